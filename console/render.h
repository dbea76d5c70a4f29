// console/render.h: the console's objects and markup drawn as terminal text for a mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/layout.h"

namespace quillane {

// Appends the lines joined by line breaks, with no line break after the last, to `out`;
// returns how many lines there are.
std::size_t render_to(std::string& out, const Renderable& object, const OutputMode& mode);
std::size_t render_to(std::string& out, const Panel& panel, const OutputMode& mode);
std::size_t render_to(std::string& out, const Table& table, const OutputMode& mode);
std::size_t render_to(std::string& out, const Tree& tree, const OutputMode& mode);
std::size_t render_to(std::string& out, const StyledText& text, const OutputMode& mode);
std::size_t render_to(std::string& out, const HighlightedLine& line, const OutputMode& mode);
std::size_t render_markup_to(std::string& out, std::string_view markup, const OutputMode& mode);

std::string render(const Renderable& object, const OutputMode& mode);
std::string render_markup(std::string_view markup, const OutputMode& mode);

}  // namespace quillane
