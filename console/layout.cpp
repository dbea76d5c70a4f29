/*
 * Fits shaped text into lines of a given width in terminal columns and writes them as bytes with
 * escape codes. Wrapping works in two steps: Wrapper cuts the text into slices, which are only
 * pairs of positions in the ShapedText, and LineWriter later turns a slice into bytes, so the text
 * must stay unchanged in between. A tab's width depends on where it stands, so measuring and
 * writing both carry the current column and start again from 0 on a new line. A written line
 * closes its own style and link, which lets callers pad it or put other output next to it.
 */
#include "console/layout.h"

#include <algorithm>

namespace quillane {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
// A link sequence with an empty target ends the link that is open.
constexpr std::string_view kLinkEnd = "\x1b]8;;\x1b\\";
constexpr std::string_view kEllipsis = "…";

// Digits come out lowest first and are then copied in reverse. The buffer holds eight, so `value`
// must stay below 100000000; the do-while makes 0 give "0".
void append_number(std::string& out, unsigned value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out += digits[--count];
}

// Writes one sequence with the codes joined by semicolons, e.g. "1;32" for bold green. A style
// with nothing set would give an empty sequence, which terminals take as a reset, so callers test
// for a plain style first.
void append_sgr(std::string& out, const Style& style) {
    out += "\x1b[";
    bool first = true;
    const auto code = [&](unsigned value) {
        if (!first) out += ';';
        first = false;
        append_number(out, value);
    };
    if (style.flags & kBold) code(1);
    if (style.flags & kDim) code(2);
    if (style.flags & kItalic) code(3);
    if (style.flags & kUnderline) code(4);
    // Colours from 256 up are palette entries stored with 256 added: 464 is written as 38;5;208.
    // Smaller values are themselves the code.
    if (style.colour >= 256) {
        code(38);
        code(5);
        code(style.colour - 256u);
    } else if (style.colour != 0) {
        code(style.colour);
    }
    out += 'm';
}

int columns_of(const Glyph& glyph, int column) {
    if (glyph.kind == GlyphKind::tab) return tab_width(column);
    // A line break counts as one column because single_line() shows it as a space; slices made by
    // the wrapper contain none.
    if (glyph.kind == GlyphKind::line_break) return 1;
    return glyph.width;
}

// Positions step through the clusters of a text: within a run, one character at a time.
TextPosition after(const ShapedText& text, TextPosition at) {
    // `at` must lie before the end of the text. In a run of three characters at glyph 2 the steps
    // are {2,0}, {2,1}, {2,2}, {3,0}; the offset goes back to 0 at a new glyph, so that positions
    // compare correctly.
    const Glyph& glyph = text.glyphs[at.glyph];
    if (glyph.kind == GlyphKind::ascii_run && at.offset + 1 < glyph.size) return {at.glyph, at.offset + 1};
    return {at.glyph + 1, 0};
}

bool white_space_at(const ShapedText& text, TextPosition at) {
    const Glyph& glyph = text.glyphs[at.glyph];
    if (glyph.kind == GlyphKind::ascii_run) return text.bytes[glyph.offset + at.offset] == ' ';
    return glyph.kind == GlyphKind::tab;
}

int columns_at(const ShapedText& text, TextPosition at, int column) {
    const Glyph& glyph = text.glyphs[at.glyph];
    return glyph.kind == GlyphKind::ascii_run ? 1 : columns_of(glyph, column);
}

int line_columns(const ShapedText& text, std::size_t begin, std::size_t end) {
    int column = 0;
    for (std::size_t i = begin; i < end; ++i) column += columns_of(text.glyphs[i], column);
    return column;
}

// Writes clusters of one line, with style changes as escape codes; the bytes between two
// changes (or tabs) are copied at once.
class LineWriter {
public:
    LineWriter(const ShapedText& text, const OutputMode& mode, std::string& out)
        : text_(text), mode_(mode), out_(out) {}

    // Tracks columns by whole glyphs and corrects for the cut runs at both ends, so a long run
    // costs one step and not one per character.
    void write(TextPosition begin, TextPosition end) {
        if (!(begin < end)) return;
        // An end inside a run still needs that run's glyph: {4,3} visits glyph 4, {4,0} stops
        // before it.
        const std::size_t last = end.offset > 0 ? end.glyph + 1 : end.glyph;
        std::uint32_t from = byte_at(begin);  // the bytes before it are written
        // For a start at offset 3 in a run of 10, this takes off 3 and the loop adds 10, leaving
        // the 7 columns really written.
        column_ -= static_cast<int>(begin.offset);  // counted again with the whole run below
        for (std::size_t g = begin.glyph; g < last; ++g) {
            const Glyph& glyph = text_.glyphs[g];
            const bool blank = glyph.kind == GlyphKind::tab || glyph.kind == GlyphKind::line_break;
            if (glyph.style != style_index_ || blank) {
                // Pending bytes must go out before the style changes, or they would take the new
                // look. When the slice starts inside a run, the glyph's offset is not past `from`
                // and nothing is written yet.
                if (glyph.offset > from) {
                    out_.append(text_.bytes.data() + from, glyph.offset - from);
                    from = glyph.offset;
                }
                if (glyph.style != style_index_) restyle(glyph.style);
                if (blank) {
                    // The blank is written as spaces, and `from` is not moved past it, so this
                    // relies on tabs and line breaks having no bytes of their own in the text.
                    const int columns = columns_of(glyph, column_);
                    out_.append(static_cast<std::size_t>(columns), ' ');
                    column_ += columns;
                    continue;
                }
            }
            column_ += glyph.width;
        }
        // Takes back the part of the last run beyond the end: a run of 10 cut at offset 4 gives
        // back 6 columns.
        if (end.offset > 0) column_ -= text_.glyphs[end.glyph].width - static_cast<int>(end.offset);
        const std::uint32_t to = byte_at(end);
        out_.append(text_.bytes.data() + from, to - from);
    }

    // Closes the style and link first, so these bytes appear in the default look. The caller gives
    // their width, as it is not measured here.
    void plain(std::string_view bytes, int columns) {
        close();
        out_ += bytes;
        column_ += columns;
    }

    int finish() {
        close();
        return column_;
    }

private:
    // Equal to no real index, so the first glyph after a start or a close() goes through
    // restyle().
    static constexpr std::uint32_t kNoStyle = ~std::uint32_t{0};

    void restyle(std::uint32_t index) {
        style_index_ = index;
        const Style& style = text_.styles[index];
        // Two style indices can have the same look; comparing flags and colour avoids codes that
        // change nothing.
        if (mode_.colour && (style.flags != flags_ || style.colour != colour_)) {
            // Terminal attributes add up, so going from bold green to plain green needs a reset
            // before the new codes.
            if (flags_ != 0 || colour_ != 0) out_ += kReset;
            if (!style.plain()) append_sgr(out_, style);
            flags_ = style.flags;
            colour_ = style.colour;
        }
        // Links are handled apart from colour, since a style reset does not end them and either
        // may be switched off in the mode.
        if (mode_.links && style.link != link_) {
            if (!link_.empty()) out_ += kLinkEnd;
            link_ = {};
            // An address with nothing left after cleaning opens no link; `link_` then stays empty,
            // so no end sequence is written for it either.
            if (const std::string target = safe_link_target(style.link); !target.empty()) {
                out_ += "\x1b]8;;";
                out_ += target;
                out_ += "\x1b\\";
                link_ = style.link;
            }
        }
    }

    std::uint32_t byte_at(TextPosition at) const {
        // The position after the last glyph has no glyph to ask, so it maps to the end of the
        // bytes.
        if (at.glyph == text_.glyphs.size()) return static_cast<std::uint32_t>(text_.bytes.size());
        return text_.glyphs[at.glyph].offset + at.offset;
    }

    void close() {
        if (flags_ != 0 || colour_ != 0) out_ += kReset;
        if (!link_.empty()) out_ += kLinkEnd;
        flags_ = 0;
        colour_ = 0;
        link_ = {};
        style_index_ = kNoStyle;
    }

    const ShapedText& text_;
    const OutputMode& mode_;
    std::string& out_;
    int column_ = 0;
    std::uint32_t style_index_ = kNoStyle;
    std::uint8_t flags_ = 0;  // the look written so far
    std::uint16_t colour_ = 0;
    std::string_view link_;  // the link open, one of text_.styles
};

// Greedy wrapping of one logical line at a time. At width 7, "foo bar baz" gives "foo bar" and
// "baz"; the white space at the break belongs to neither slice. Slices keep within the width,
// except where a single cluster is wider than a whole line. A width of 0 or less means no
// wrapping.
class Wrapper {
public:
    Wrapper(const ShapedText& text, int width, std::vector<LineSlice>& out) : text_(text), width_(width), out_(out) {}

    void logical_line(std::size_t begin, std::size_t end) {
        const TextPosition stop{end, 0};
        // A line that fits stays whole, as the loop below would leave it.
        if (width_ <= 0 || line_columns(text_, begin, end) <= width_) {
            // An empty logical line also ends here as one empty slice, which keeps blank lines in
            // the output.
            emit({begin, 0}, stop);
            return;
        }
        TextPosition line_start{begin, 0};
        int column = 0;
        TextPosition at = line_start;
        while (at < stop) {
            TextPosition word_start = at;
            int gap = 0;
            while (word_start < stop && white_space_at(text_, word_start)) {
                // The gap so far is added to the column because a tab's width depends on where it
                // begins.
                gap += columns_at(text_, word_start, column + gap);
                word_start = after(text_, word_start);
            }
            if (word_start == stop) {
                // Trailing white space: keep what fits.
                TextPosition last = at;
                while (last < stop && column + columns_at(text_, last, column) <= width_) {
                    column += columns_at(text_, last, column);
                    last = after(text_, last);
                }
                emit(line_start, last);
                return;
            }
            int word = 0;
            const TextPosition word_end = end_of_word(word_start, stop, word);
            // From `line_start` to `at` is what the line already holds, `column` wide. The gap is
            // counted only together with the word after it.
            if (column + gap + word <= width_) {
                column += gap + word;
                at = word_end;
                continue;
            }
            // The line holds something, so it ends before the gap and the word starts the next one
            // at column 0. Its measured width still holds there, because words contain no tabs.
            if (at > line_start) {
                emit(line_start, at);
                line_start = word_start;
                column = 0;
                at = word_start;
                if (word <= width_) {
                    column = word;
                    at = word_end;
                    continue;
                }
            }
            // The word is longer than a line: break it wherever the line is full.
            for (; at < word_end; at = after(text_, at)) {
                // An indent at the start of the line is walked here too, even if the word alone
                // would fit: at width 4, "  abcdef" becomes "  ab" and "cdef". The last piece
                // stays open, so a following word can join it.
                int columns = columns_at(text_, at, column);
                if (column + columns > width_) {
                    if (white_space_at(text_, at)) {  // leading white space that does not fit is dropped
                        if (at > line_start) emit(line_start, at);
                        column = 0;
                        line_start = after(text_, at);
                        continue;
                    }
                    // When the cluster is already first on its line there is nothing to emit; it
                    // stays there although it is too wide, and the loop still moves on.
                    if (at > line_start) {
                        emit(line_start, at);
                        column = 0;
                        line_start = at;
                        columns = columns_at(text_, at, 0);
                    }
                }
                column += columns;
            }
        }
        emit(line_start, stop);
    }

private:
    // Where the word at `at` ends (white space or `stop`), its columns added to `columns`;
    // within a run, at the next space.
    TextPosition end_of_word(TextPosition at, TextPosition stop, int& columns) const {
        // A word may cross glyphs and so style changes: a bold "ab" followed by a plain "cd"
        // counts as one word of 4 columns. `stop` lies on a glyph boundary, so it cannot cut a
        // run.
        while (at < stop) {
            const Glyph& glyph = text_.glyphs[at.glyph];
            if (glyph.kind == GlyphKind::tab) return at;
            if (glyph.kind != GlyphKind::ascii_run) {
                columns += glyph.width;
                at = {at.glyph + 1, 0};
                continue;
            }
            const std::string_view rest(text_.bytes.data() + glyph.offset + at.offset, glyph.size - at.offset);
            const std::size_t space = rest.find(' ');
            // With no space found, `space` is the largest value of its type and the minimum is the
            // rest of the run.
            columns += static_cast<int>(std::min(space, rest.size()));
            if (space != std::string_view::npos) return {at.glyph, at.offset + static_cast<std::uint32_t>(space)};
            at = {at.glyph + 1, 0};
        }
        return at;
    }

    void emit(TextPosition begin, TextPosition end) { out_.push_back({begin, end}); }

    const ShapedText& text_;
    int width_;
    std::vector<LineSlice>& out_;
};

// Visits the stretches between line breaks, leaving the breaks out. There is one more visit than
// breaks, so an empty range gives one empty line and a break at the end gives an empty last line.
template <typename Visit>
void for_each_logical_line(const ShapedText& text, const TextRange& range, Visit visit) {
    std::size_t begin = range.begin;
    for (;;) {
        std::size_t end = begin;
        while (end < range.end && text.glyphs[end].kind != GlyphKind::line_break) ++end;
        visit(begin, end);
        if (end == range.end) return;
        begin = end + 1;
    }
}

// All of `text` as one text, measured.
TextRange whole(const ShapedText& text) {
    TextRange range{0, text.glyphs.size()};
    for_each_logical_line(text, range, [&](std::size_t begin, std::size_t end) {
        range.widest_line = std::max(range.widest_line, line_columns(text, begin, end));
        // An end before the end of the range can only be a line break.
        if (end < range.end) ++range.line_breaks;
    });
    return range;
}

}  // namespace

// Slices are complete before any bytes are written, so `lines` gets its final size at once. The
// widths are those reported by the writer, with tabs expanded.
std::vector<RenderedLine> wrap(const ShapedText& text, int width, const OutputMode& mode) {
    std::vector<LineSlice> slices;
    wrap_slices(text, whole(text), width, slices);
    std::vector<RenderedLine> lines(slices.size());
    for (std::size_t i = 0; i < slices.size(); ++i) lines[i].width = write_slice(text, slices[i], mode, lines[i].bytes);
    return lines;
}

// Appends to `lines` without clearing it. `range` must carry its measured `widest_line` and
// `line_breaks`: the shortcut trusts them, and a width that is too small there would leave a long
// line uncut.
void wrap_slices(const ShapedText& text, const TextRange& range, int width, std::vector<LineSlice>& lines) {
    if (range.line_breaks == 0 && (width <= 0 || range.widest_line <= width)) {  // as most table cells
        lines.push_back({{range.begin, 0}, {range.end, 0}});
        return;
    }
    Wrapper wrapper(text, width, lines);
    for_each_logical_line(text, range, [&](std::size_t begin, std::size_t end) { wrapper.logical_line(begin, end); });
}

int write_slice(const ShapedText& text, LineSlice slice, const OutputMode& mode, std::string& out) {
    // A fresh writer per slice starts at column 0, just as the wrapper measured it, so tabs come
    // out as wide as they were counted.
    LineWriter writer(text, mode, out);
    writer.write(slice.begin, slice.end);
    return writer.finish();
}

RenderedLine single_line(const ShapedText& text, int width, const OutputMode& mode) {
    return single_line(text, whole(text), width, mode);
}

// Keeps everything on one line, with line breaks shown as spaces, and cuts what is too wide with
// an ellipsis. At width 8, "highlight" becomes "highlig…". Before a double-width character the
// result can be one column short of `width`, so callers should use the returned width.
RenderedLine single_line(const ShapedText& text, const TextRange& range, int width, const OutputMode& mode) {
    RenderedLine line;
    LineWriter writer(text, mode, line.bytes);
    const TextPosition begin{range.begin, 0};
    const TextPosition end{range.end, 0};
    if (line_columns(text, range.begin, range.end) <= width) {
        writer.write(begin, end);
        line.width = writer.finish();
        return line;
    }
    // One column is kept for the ellipsis. At width 1 only the ellipsis remains; at 0 the room is
    // negative and the line stays empty.
    const int room = width - 1;
    int column = 0;
    TextPosition at = begin;
    for (; at < end; at = after(text, at)) {
        const int columns = columns_at(text, at, column);
        if (column + columns > room) break;
        column += columns;
    }
    writer.write(begin, at);
    if (width > 0) writer.plain(kEllipsis, 1);
    line.width = writer.finish();
    return line;
}

int widest_line(const ShapedText& text) { return whole(text).widest_line; }

int widest_word(const ShapedText& text) {
    int widest = 0;
    int word = 0;
    for (TextPosition at; at.glyph < text.glyphs.size(); at = after(text, at)) {
        // Line breaks need their own test, since white_space_at() is false for them.
        if (text.glyphs[at.glyph].kind == GlyphKind::line_break || white_space_at(text, at)) {
            word = 0;
        } else {
            word += columns_at(text, at, 0);
            widest = std::max(widest, word);
        }
    }
    return widest;
}

RenderedLine justify(RenderedLine line, int width, Justify how, bool left_only) {
    line.width = justify_end(line.bytes, 0, line.width, width, how, left_only);
    return line;
}

// Pads the part of `out` from `start` on, which must be `columns` wide, and returns its new width.
// Centring 5 columns in 10 puts 2 spaces before and 3 after; with `left_only` the 3 are left out
// and the result is 7. A part that already fills the width is neither padded nor cut.
int justify_end(std::string& out, std::size_t start, int columns, int width, Justify how, bool left_only) {
    const int room = width - columns;
    if (room <= 0) return columns;
    int left = 0;
    if (how == Justify::right) left = room;
    if (how == Justify::center) left = room / 2;
    const int right = left_only ? 0 : room - left;
    // Inserted at `start`, so what `out` held before that point stays in place.
    if (left > 0) out.insert(start, static_cast<std::size_t>(left), ' ');
    out.append(static_cast<std::size_t>(right), ' ');
    return columns + left + right;
}

std::string styled(std::string_view plain, const Style& style, const OutputMode& mode) {
    std::string out;
    out.reserve(plain.size() + 16);
    append_styled(out, plain, style, mode);
    return out;
}

// Only flags and colour are applied; a link in `style` is not written. Empty text gets no codes,
// even when colour is on.
void append_styled(std::string& out, std::string_view plain, const Style& style, const OutputMode& mode) {
    if (!mode.colour || style.plain() || plain.empty()) {
        out += plain;
        return;
    }
    append_sgr(out, style);
    out += plain;
    out += kReset;
}

// Makes an address fit inside a link sequence. Control characters are dropped, as they could end
// the sequence early and spill the rest onto the screen. A '%' is kept as it is, so an address
// that is already encoded is not encoded twice.
std::string safe_link_target(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target;
    target.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // In UTF-8 the control characters U+0080 to U+009F are 0xC2 and one more byte, so both
        // bytes are skipped together.
        if (byte == 0xC2 && i + 1 < address.size()) {
            const auto next = static_cast<unsigned char>(address[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // a C1 control character
                ++i;
                continue;
            }
        }
        // Encoded byte by byte: a space becomes "%20" and "é" becomes "%C3%A9".
        if (byte >= 0x80 || byte == ' ') {
            target += '%';
            target += kHex[byte >> 4];
            target += kHex[byte & 0xF];
        } else {
            target += static_cast<char>(byte);
        }
    }
    return target;
}

}  // namespace quillane
