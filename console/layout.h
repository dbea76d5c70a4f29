// console/layout.h: shaped text laid out in lines of terminal bytes at a width.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/width.h"

namespace quillane {

// One line ready for the terminal; every style it opens is closed at its end.
struct RenderedLine {
    std::string bytes;
    int width = 0;
};

// Wrapped at spaces to `width` columns (none when width <= 0); a word longer than a line
// is broken; the white space at a break is dropped.
std::vector<RenderedLine> wrap(const ShapedText& text, int width, const OutputMode& mode);

// Everything on one line (line breaks read as spaces), cut with "…" to `width` columns.
RenderedLine single_line(const ShapedText& text, int width, const OutputMode& mode);

int widest_line(const ShapedText& text);
int widest_word(const ShapedText& text);

// `line` filled with spaces to `width` columns; `left_only` leaves no trailing spaces.
RenderedLine justify(RenderedLine line, int width, Justify how, bool left_only = false);

// Our own plain characters (borders, guides, spinner) in a style.
std::string styled(std::string_view plain, const Style& style, const OutputMode& mode);

// The OSC 8 target as it may go on the wire: control characters dropped, spaces and
// non-ASCII bytes percent-encoded.
std::string safe_link_target(std::string_view address);

}  // namespace quillane
