// console/width.h: text cut into grapheme clusters with their display widths, made safe
// for a terminal (invalid bytes as U+FFFD, control characters in caret form).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/markup.h"

namespace quillane {

// `ascii_run`: printable ASCII characters (spaces included), each a cluster of one column.
enum class GlyphKind : std::uint8_t { text, tab, line_break, ascii_run };

// One grapheme cluster (or one visible form of a control character) of a ShapedText, or
// for `ascii_run` `size` single-byte clusters, which may be cut between any two of them.
struct Glyph {
    std::uint32_t offset;  // into ShapedText::bytes
    std::uint32_t size;
    std::uint32_t style;   // index into ShapedText::styles
    std::uint16_t width;   // columns; a tab's width depends on where it falls
    GlyphKind kind;
};

// One text, or several one after another (the cells of a table), each a range of glyphs.
struct ShapedText {
    std::string bytes;  // terminal-safe: no control character but the line breaks
    std::vector<Glyph> glyphs;
    std::vector<Style> styles;
};

// The glyphs [begin, end) of one text of a ShapedText, with its measure.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    int widest_line = 0;  // columns
    std::size_t line_breaks = 0;
    bool as_is = true;  // its bytes are the runs' own: nothing was replaced, dropped or widened
};

ShapedText shape(const std::vector<Span>& spans);

// Whether every byte is printable ASCII: a text drawn as it stands, one column a byte.
bool is_printable_ascii(std::string_view text);

// Shapes the runs it is given as one more text at the end of `out`; no cluster joins two texts.
// Made without `out`, it only measures: the range it finishes with holds no glyph.
class TextShaper final : public RunSink {
public:
    explicit TextShaper(ShapedText& out);
    TextShaper() = default;
    void run(std::string_view text, const Style& style) override;
    TextRange finish();  // once, after the last run

private:
    std::uint32_t style_index(const Style& style);
    void printable_ascii(std::string_view run);
    void reopen_ascii_tail();
    void code_point(std::int32_t cp, std::uint32_t size);
    void start_cluster(std::int32_t cp, std::uint32_t start, int width);
    void standalone(std::string_view form, GlyphKind kind);
    void close_cluster();
    void add_ascii(std::uint32_t offset, std::uint32_t count, std::uint32_t style);

    ShapedText* out_ = nullptr;
    std::size_t first_glyph_ = 0;
    std::uint32_t end_ = 0;  // where the bytes read so far end in out_->bytes, once copied
    std::uint32_t style_ = 0;
    bool open_ = false;        // a cluster is open, from cluster_start_ to end_
    bool ascii_tail_ = false;  // the last glyph is a run whose last character is previous_
    std::uint32_t cluster_start_ = 0;
    std::uint32_t cluster_style_ = 0;
    int first_width_ = 0;
    bool wide_sequence_ = false;
    bool after_joiner_ = false;
    int regional_indicators_ = 0;
    std::int32_t previous_ = -1;
    std::int32_t state_ = 0;  // grapheme break state
    int column_ = 0;          // where the glyphs so far end on their line
    int widest_line_ = 0;
    std::size_t line_breaks_ = 0;
    bool as_is_ = true;
};

// Columns of a tab that starts at `column`.
inline int tab_width(int column) { return 8 - column % 8; }

// Columns taken by plain text (no markup) on a terminal: the widest of its lines.
int display_width(std::string_view text);

}  // namespace quillane
