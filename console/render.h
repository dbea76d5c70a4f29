// console/render.h: the console's objects and markup drawn as terminal text for a mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/layout.h"

namespace quillane {

std::vector<RenderedLine> render_lines(const Renderable& object, const OutputMode& mode);
std::vector<RenderedLine> render_markup_lines(std::string_view markup, const OutputMode& mode);

// The lines joined by line breaks, with no line break after the last.
std::string render(const Renderable& object, const OutputMode& mode);
std::string render_markup(std::string_view markup, const OutputMode& mode);

}  // namespace quillane
