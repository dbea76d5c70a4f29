// console/width.h: text cut into grapheme clusters with their display widths, made safe
// for a terminal (invalid bytes as U+FFFD, control characters in caret form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/markup.h"

namespace quillane {

enum class GlyphKind : std::uint8_t { text, space, tab, line_break };

// One grapheme cluster (or one visible form of a control character) of a ShapedText.
struct Glyph {
    std::uint32_t offset;  // into ShapedText::bytes
    std::uint32_t size;
    std::uint32_t style;   // index into ShapedText::styles
    std::uint8_t width;    // columns; a tab's width depends on where it falls
    GlyphKind kind;
};

struct ShapedText {
    std::string bytes;  // terminal-safe: no control character but the line breaks
    std::vector<Glyph> glyphs;
    std::vector<Style> styles;
};

ShapedText shape(const std::vector<Span>& spans);

// Columns of a tab that starts at `column`.
inline int tab_width(int column) { return 8 - column % 8; }

// Columns taken by plain text (no markup) on a terminal: the widest of its lines.
int display_width(std::string_view text);

}  // namespace quillane
