// console/render.h: the console's objects and markup drawn as terminal text for a mode.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/layout.h"

namespace quillane {

// Called between two lines of a drawing, free to write out what `out` holds and empty it,
// so that a long object is never held whole.
using Spill = std::function<void()>;

// Appends the lines joined by line breaks, with no line break after the last, to `out`;
// returns how many lines there are.
std::size_t render_to(std::string& out, const Renderable& object, const OutputMode& mode, const Spill& spill = {});
std::size_t render_to(std::string& out, const Panel& panel, const OutputMode& mode, const Spill& spill = {});
std::size_t render_to(std::string& out, const Table& table, const OutputMode& mode, const Spill& spill = {});
std::size_t render_to(std::string& out, const Tree& tree, const OutputMode& mode, const Spill& spill = {});
std::size_t render_to(std::string& out, const StyledText& text, const OutputMode& mode, const Spill& spill = {});
std::size_t render_to(std::string& out, const HighlightedLine& line, const OutputMode& mode, const Spill& spill = {});
std::size_t render_markup_to(std::string& out, std::string_view markup, const OutputMode& mode, const Spill& spill = {});

std::string render(const Renderable& object, const OutputMode& mode);
std::string render_markup(std::string_view markup, const OutputMode& mode);

}  // namespace quillane
