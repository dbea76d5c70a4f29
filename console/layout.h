// console/layout.h: shaped text laid out in lines of terminal bytes at a width.
#pragma once

#include <compare>
#include <cstdint>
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

// A place between two clusters: a glyph, and inside an ASCII run, the characters before it.
struct TextPosition {
    std::size_t glyph = 0;
    std::uint32_t offset = 0;
    auto operator<=>(const TextPosition&) const = default;
};

// The clusters of one laid-out line.
struct LineSlice {
    TextPosition begin;
    TextPosition end;
};

// Wrapped at spaces to `width` columns (none when width <= 0); a word longer than a line
// is broken; the white space at a break is dropped.
std::vector<RenderedLine> wrap(const ShapedText& text, int width, const OutputMode& mode);

// The lines of one text of `text` wrapped as above, added to `lines` (at least one).
void wrap_slices(const ShapedText& text, const TextRange& range, int width, std::vector<LineSlice>& lines);

// Appends a line's bytes to `out`, its styles closed at its end; returns its columns.
int write_slice(const ShapedText& text, LineSlice slice, const OutputMode& mode, std::string& out);

// Everything on one line (line breaks read as spaces), cut with "…" to `width` columns.
RenderedLine single_line(const ShapedText& text, int width, const OutputMode& mode);
RenderedLine single_line(const ShapedText& text, const TextRange& range, int width, const OutputMode& mode);

int widest_line(const ShapedText& text);
int widest_word(const ShapedText& text);

// `line` filled with spaces to `width` columns; `left_only` leaves no trailing spaces.
RenderedLine justify(RenderedLine line, int width, Justify how, bool left_only = false);

// The same for a line of `columns` columns at the end of `out`, from `start` on; returns
// its new columns.
int justify_end(std::string& out, std::size_t start, int columns, int width, Justify how, bool left_only = false);

// Our own plain characters (borders, guides, spinner) in a style.
std::string styled(std::string_view plain, const Style& style, const OutputMode& mode);
// The same appended to `out`: the bytes of a one-line text in one style without a link.
void append_styled(std::string& out, std::string_view plain, const Style& style, const OutputMode& mode);

// The OSC 8 target as it may go on the wire: control characters dropped, spaces and
// non-ASCII bytes percent-encoded.
std::string safe_link_target(std::string_view address);

}  // namespace quillane
