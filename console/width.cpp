#include "console/width.h"

#include <algorithm>

#include <utf8proc.h>

namespace quillane {
namespace {

constexpr utf8proc_int32_t kReplacement = 0xFFFD;
constexpr utf8proc_int32_t kVariationSelector16 = 0xFE0F;
constexpr utf8proc_int32_t kZeroWidthJoiner = 0x200D;

bool regional_indicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

class Shaper {
public:
    void set_style(std::uint32_t style) { style_ = style; }

    void line_break() { standalone({}, 0, GlyphKind::line_break); }
    void tab() { standalone({}, 0, GlyphKind::tab); }
    void visible_control(std::string_view visible) {
        standalone(visible, static_cast<std::uint8_t>(visible.size()), GlyphKind::text);
    }

    void code_point(utf8proc_int32_t cp, std::string_view encoded) {
        bool starts_cluster = true;
        if (open_) {
            if (cp < 0x80 && previous_ < 0x80) {
                state_ = 0;  // two ASCII characters never join (CR LF never comes here)
            } else {
                starts_cluster = utf8proc_grapheme_break_stateful(previous_, cp, &state_);
            }
        }
        if (starts_cluster) {
            finish();
            open_ = true;
            cluster_start_ = static_cast<std::uint32_t>(out_.bytes.size());
            cluster_style_ = style_;
            first_width_ = cp < 0x80 ? 1 : utf8proc_charwidth(cp);
            wide_sequence_ = false;
            after_joiner_ = false;
            regional_indicators_ = 0;
        } else if (after_joiner_) {
            wide_sequence_ = true;
        }
        if (cp == kVariationSelector16) wide_sequence_ = true;
        if (regional_indicator(cp) && ++regional_indicators_ >= 2) wide_sequence_ = true;
        after_joiner_ = cp == kZeroWidthJoiner;
        out_.bytes += encoded;
        previous_ = cp;
    }

    ShapedText finish_all(std::vector<Style> styles) {
        finish();
        out_.styles = std::move(styles);
        return std::move(out_);
    }

private:
    void standalone(std::string_view bytes, std::uint8_t width, GlyphKind kind) {
        finish();
        previous_ = -1;
        state_ = 0;
        out_.glyphs.push_back({static_cast<std::uint32_t>(out_.bytes.size()),
                               static_cast<std::uint32_t>(bytes.size()), style_, width, kind});
        out_.bytes += bytes;
    }

    void finish() {
        if (!open_) return;
        open_ = false;
        const auto size = static_cast<std::uint32_t>(out_.bytes.size()) - cluster_start_;
        const int width = wide_sequence_ ? 2 : std::max(first_width_, 0);
        const bool space = size == 1 && out_.bytes[cluster_start_] == ' ';
        out_.glyphs.push_back({cluster_start_, size, cluster_style_, static_cast<std::uint8_t>(width),
                               space ? GlyphKind::space : GlyphKind::text});
    }

    ShapedText out_;
    std::uint32_t style_ = 0;
    bool open_ = false;
    std::uint32_t cluster_start_ = 0;
    std::uint32_t cluster_style_ = 0;
    int first_width_ = 0;
    bool wide_sequence_ = false;
    bool after_joiner_ = false;
    int regional_indicators_ = 0;
    utf8proc_int32_t previous_ = -1;
    utf8proc_int32_t state_ = 0;
};

void shape_text(Shaper& shaper, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '\n') {
                shaper.line_break();
            } else if (byte == '\t') {
                shaper.tab();
            } else if (byte < 0x20) {
                const char caret[2] = {'^', static_cast<char>(byte + 0x40)};
                shaper.visible_control({caret, 2});
            } else if (byte == 0x7F) {
                shaper.visible_control("^?");
            } else {
                shaper.code_point(byte, text.substr(i, 1));
            }
            ++i;
            continue;
        }
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(
            reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (length <= 0) {
            shaper.code_point(kReplacement, "\xEF\xBF\xBD");
            ++i;
            continue;
        }
        if (cp <= 0x9F) {
            const char visible[4] = {'\\', 'x', kHex[cp >> 4], kHex[cp & 0xF]};
            shaper.visible_control({visible, 4});
        } else {
            shaper.code_point(cp, text.substr(i, static_cast<std::size_t>(length)));
        }
        i += static_cast<std::size_t>(length);
    }
}

}  // namespace

ShapedText shape(const std::vector<Span>& spans) {
    Shaper shaper;
    std::vector<Style> styles;
    styles.reserve(spans.size());
    for (const Span& span : spans) {
        shaper.set_style(static_cast<std::uint32_t>(styles.size()));
        styles.push_back(span.style);
        shape_text(shaper, span.text);
    }
    if (styles.empty()) styles.emplace_back();
    return shaper.finish_all(std::move(styles));
}

int display_width(std::string_view text) {
    const ShapedText shaped = shape({{std::string(text), {}}});
    int widest = 0;
    int column = 0;
    for (const Glyph& glyph : shaped.glyphs) {
        if (glyph.kind == GlyphKind::line_break) {
            column = 0;
            continue;
        }
        column += glyph.kind == GlyphKind::tab ? tab_width(column) : glyph.width;
        widest = std::max(widest, column);
    }
    return widest;
}

}  // namespace quillane
