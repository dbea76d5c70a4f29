#include "console/layout.h"

#include <algorithm>

namespace quillane {
namespace {

constexpr std::string_view kReset = "\x1b[0m";
constexpr std::string_view kLinkEnd = "\x1b]8;;\x1b\\";
constexpr std::string_view kEllipsis = "…";

void append_number(std::string& out, unsigned value) {
    char digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count > 0) out += digits[--count];
}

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
    if (style.colour >= 256) {
        code(38);
        code(5);
        code(style.colour - 256u);
    } else if (style.colour != 0) {
        code(style.colour);
    }
    out += 'm';
}

bool white_space(const Glyph& glyph) { return glyph.kind == GlyphKind::space || glyph.kind == GlyphKind::tab; }

int columns_of(const Glyph& glyph, int column) {
    if (glyph.kind == GlyphKind::tab) return tab_width(column);
    if (glyph.kind == GlyphKind::line_break) return 1;
    return glyph.width;
}

// Writes glyphs [begin, end) of one line, with style changes as escape codes.
class LineWriter {
public:
    LineWriter(const ShapedText& text, const OutputMode& mode) : text_(text), mode_(mode) {}

    void glyphs(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) glyph(text_.glyphs[i]);
    }

    void glyph(const Glyph& glyph) {
        const Style& style = text_.styles[glyph.style];
        if (mode_.colour && !style.same_look(look_)) {
            if (!look_.plain()) line_.bytes += kReset;
            if (!style.plain()) append_sgr(line_.bytes, style);
            look_.flags = style.flags;
            look_.colour = style.colour;
        }
        if (mode_.links && style.link != link_) {
            if (!link_.empty()) line_.bytes += kLinkEnd;
            link_.clear();
            if (const std::string target = safe_link_target(style.link); !target.empty()) {
                line_.bytes += "\x1b]8;;";
                line_.bytes += target;
                line_.bytes += "\x1b\\";
                link_ = style.link;
            }
        }
        const int columns = columns_of(glyph, line_.width);
        if (glyph.kind == GlyphKind::tab || glyph.kind == GlyphKind::line_break) {
            line_.bytes.append(static_cast<std::size_t>(columns), ' ');
        } else {
            line_.bytes.append(text_.bytes, glyph.offset, glyph.size);
        }
        line_.width += columns;
    }

    void plain(std::string_view bytes, int columns) {
        close();
        line_.bytes += bytes;
        line_.width += columns;
    }

    RenderedLine finish() {
        close();
        return std::move(line_);
    }

private:
    void close() {
        if (!look_.plain()) line_.bytes += kReset;
        if (!link_.empty()) line_.bytes += kLinkEnd;
        look_ = {};
        link_.clear();
    }

    const ShapedText& text_;
    const OutputMode& mode_;
    RenderedLine line_;
    Style look_;
    std::string link_;
};

class Wrapper {
public:
    Wrapper(const ShapedText& text, int width, const OutputMode& mode, std::vector<RenderedLine>& out)
        : text_(text), glyphs_(text.glyphs), width_(width), mode_(mode), out_(out) {}

    void logical_line(std::size_t begin, std::size_t end) {
        if (width_ <= 0) {
            emit(begin, end);
            return;
        }
        std::size_t line_start = begin;
        int column = 0;
        std::size_t i = begin;
        while (i < end) {
            std::size_t word_start = i;
            int gap = 0;
            while (word_start < end && white_space(glyphs_[word_start])) {
                gap += columns_of(glyphs_[word_start], column + gap);
                ++word_start;
            }
            if (word_start == end) {
                // Trailing white space: keep what fits.
                std::size_t last = i;
                while (last < end && column + columns_of(glyphs_[last], column) <= width_) {
                    column += columns_of(glyphs_[last], column);
                    ++last;
                }
                emit(line_start, last);
                return;
            }
            std::size_t word_end = word_start;
            int word = 0;
            while (word_end < end && !white_space(glyphs_[word_end])) word += glyphs_[word_end++].width;
            if (column + gap + word <= width_) {
                column += gap + word;
                i = word_end;
                continue;
            }
            if (i > line_start) {
                emit(line_start, i);
                line_start = word_start;
                column = 0;
                i = word_start;
                if (word <= width_) {
                    column = word;
                    i = word_end;
                    continue;
                }
            }
            // The word is longer than a line: break it wherever the line is full.
            for (std::size_t g = i; g < word_end; ++g) {
                int columns = columns_of(glyphs_[g], column);
                if (column + columns > width_) {
                    if (white_space(glyphs_[g])) {  // leading white space that does not fit is dropped
                        if (g > line_start) emit(line_start, g);
                        column = 0;
                        line_start = g + 1;
                        continue;
                    }
                    if (g > line_start) {
                        emit(line_start, g);
                        column = 0;
                        line_start = g;
                        columns = columns_of(glyphs_[g], 0);
                    }
                }
                column += columns;
            }
            i = word_end;
        }
        emit(line_start, end);
    }

private:
    void emit(std::size_t begin, std::size_t end) {
        LineWriter writer(text_, mode_);
        writer.glyphs(begin, end);
        out_.push_back(writer.finish());
    }

    const ShapedText& text_;
    const std::vector<Glyph>& glyphs_;
    int width_;
    const OutputMode& mode_;
    std::vector<RenderedLine>& out_;
};

template <typename Visit>
void for_each_logical_line(const ShapedText& text, Visit visit) {
    std::size_t begin = 0;
    const std::size_t count = text.glyphs.size();
    for (;;) {
        std::size_t end = begin;
        while (end < count && text.glyphs[end].kind != GlyphKind::line_break) ++end;
        visit(begin, end);
        if (end == count) return;
        begin = end + 1;
    }
}

}  // namespace

std::vector<RenderedLine> wrap(const ShapedText& text, int width, const OutputMode& mode) {
    std::vector<RenderedLine> lines;
    Wrapper wrapper(text, width, mode, lines);
    for_each_logical_line(text, [&](std::size_t begin, std::size_t end) { wrapper.logical_line(begin, end); });
    return lines;
}

RenderedLine single_line(const ShapedText& text, int width, const OutputMode& mode) {
    LineWriter writer(text, mode);
    int total = 0;
    for (const Glyph& glyph : text.glyphs) total += columns_of(glyph, total);
    if (total <= width) {
        writer.glyphs(0, text.glyphs.size());
        return writer.finish();
    }
    const int room = width - 1;
    int column = 0;
    for (const Glyph& glyph : text.glyphs) {
        const int columns = columns_of(glyph, column);
        if (column + columns > room) break;
        writer.glyph(glyph);
        column += columns;
    }
    if (width > 0) writer.plain(kEllipsis, 1);
    return writer.finish();
}

int widest_line(const ShapedText& text) {
    int widest = 0;
    for_each_logical_line(text, [&](std::size_t begin, std::size_t end) {
        int column = 0;
        for (std::size_t i = begin; i < end; ++i) column += columns_of(text.glyphs[i], column);
        widest = std::max(widest, column);
    });
    return widest;
}

int widest_word(const ShapedText& text) {
    int widest = 0;
    int word = 0;
    for (const Glyph& glyph : text.glyphs) {
        if (white_space(glyph) || glyph.kind == GlyphKind::line_break) {
            word = 0;
        } else {
            word += glyph.width;
            widest = std::max(widest, word);
        }
    }
    return widest;
}

RenderedLine justify(RenderedLine line, int width, Justify how, bool left_only) {
    const int room = width - line.width;
    if (room <= 0) return line;
    int left = 0;
    if (how == Justify::right) left = room;
    if (how == Justify::center) left = room / 2;
    const int right = left_only ? 0 : room - left;
    line.bytes.insert(0, static_cast<std::size_t>(left), ' ');
    line.bytes.append(static_cast<std::size_t>(right), ' ');
    line.width += left + right;
    return line;
}

std::string styled(std::string_view plain, const Style& style, const OutputMode& mode) {
    if (!mode.colour || style.plain() || plain.empty()) return std::string(plain);
    std::string out;
    out.reserve(plain.size() + 16);
    append_sgr(out, style);
    out += plain;
    out += kReset;
    return out;
}

std::string safe_link_target(std::string_view address) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string target;
    target.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        if (byte == 0xC2 && i + 1 < address.size()) {
            const auto next = static_cast<unsigned char>(address[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {  // a C1 control character
                ++i;
                continue;
            }
        }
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
