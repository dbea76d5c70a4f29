/*
 * Turns styled text into glyphs with column widths while building a copy of its bytes that a
 * terminal can show. TextShaper::run sorts its input into stretches of printable ASCII, which
 * become long runs, control characters, which get a visible form or a glyph of their own, and
 * other code points, which are gathered into an open cluster. That cluster outlives the call, so a
 * mark at the start of one run can still join the end of the run before it, and finish() has to
 * close the last one. Glyph offsets are counted in end_, which moves ahead of the bytes until
 * run() copies them. Without an output the same path keeps just the columns and line breaks.
 */
#include "console/width.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <utf8proc.h>

namespace quillane {
namespace {

constexpr utf8proc_int32_t kReplacement = 0xFFFD;
constexpr utf8proc_int32_t kVariationSelector16 = 0xFE0F;
constexpr utf8proc_int32_t kZeroWidthJoiner = 0x200D;
constexpr std::uint32_t kLongestRun = 0xFFFF;  // what Glyph::width holds
// Below the first combining mark no two characters join into one cluster.
constexpr utf8proc_int32_t kFirstJoining = 0x300;
constexpr std::size_t kStyleLookBack = 8;

bool regional_indicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

bool printable(unsigned char byte) { return byte >= 0x20 && byte < 0x7F; }

// Where the printable ASCII from `from` on ends, eight bytes at a time while it lasts.
std::size_t printable_end(std::string_view text, std::size_t from) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t end = from;
    while (end + 8 <= text.size()) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end, 8);
        // The high bit of a byte is set here when the byte is below 0x20. The subtraction can
        // borrow from the next byte up, and the addition below can carry out of 0xFF, so flags
        // above the lowest one prove nothing.
        const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word;
        const std::uint64_t delete_or_more = word | (word + kOnes);
        if (const std::uint64_t stops = (below_space | delete_or_more) & kHighBits; stops != 0) {
            // The lowest byte flagged is the first that is not printable (the others may be wrongly).
            if constexpr (std::endian::native == std::endian::little) {
                // For "abc\n" and four more bytes the newline flags bit 31, and 31 / 8 gives index
                // 3.
                return end + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
            }
            // On other byte orders the lowest flag is not the first character, so the loop below
            // finds the stop byte by byte.
            break;
        }
        end += 8;
    }
    while (end < text.size() && printable(static_cast<unsigned char>(text[end]))) ++end;
    return end;
}

// utf8proc's answers below depend on their arguments alone, and the few characters beyond
// ASCII in a table's texts come back row after row: the last answers are kept.
constexpr std::uint32_t kKeptAnswers = 64;

// The sum is unsigned so that it wraps instead of overflowing. Two questions may share a slot; the
// later answer then replaces the earlier one.
constexpr std::uint32_t answer_slot(std::int32_t a, std::int32_t b) {
    return (static_cast<std::uint32_t>(a) * 31u + static_cast<std::uint32_t>(b)) % kKeptAnswers;
}

// The state is part of the question as well as of the answer: the same pair can break or join
// depending on what came before, as in a row of regional indicators. A kept answer must therefore
// also restore the state that utf8proc left behind.
bool grapheme_break(std::int32_t previous, std::int32_t cp, std::int32_t& state) {
    struct Answer {
        std::int32_t previous = -1;  // never asked: a cluster has begun before a break is asked for
        std::int32_t cp = -1;
        std::int32_t state_before = 0;
        std::int32_t state_after = 0;
        bool breaks = false;
    };
    thread_local std::array<Answer, kKeptAnswers> answers;
    Answer& answer = answers[answer_slot(previous, cp)];
    if (answer.previous != previous || answer.cp != cp || answer.state_before != state) {
        answer.previous = previous;
        answer.cp = cp;
        // Saved before the call, which overwrites `state` in place.
        answer.state_before = state;
        answer.breaks = utf8proc_grapheme_break_stateful(previous, cp, &state);
        answer.state_after = state;
        return answer.breaks;
    }
    state = answer.state_after;
    return answer.breaks;
}

int char_width(std::int32_t cp) {
    struct Answer {
        std::int32_t cp = -1;
        int width = 0;
    };
    thread_local std::array<Answer, kKeptAnswers> answers;
    Answer& answer = answers[answer_slot(cp, 0)];
    if (answer.cp != cp) answer = {cp, utf8proc_charwidth(cp)};
    return answer.width;
}

}  // namespace

// Empty text counts as printable, since the scan ends at 0, which is also its size.
bool is_printable_ascii(std::string_view text) { return printable_end(text, 0) == text.size(); }

// Starts at the present end of `out`, whose glyphs and bytes stay untouched. `out` is held by
// pointer and must outlive the shaper, and nothing else may append to it until finish().
TextShaper::TextShaper(ShapedText& out)
    : out_(&out), first_glyph_(out.glyphs.size()), end_(static_cast<std::uint32_t>(out.bytes.size())) {}

// Text that is already terminal-safe (nearly all) is copied in one piece once read.
void TextShaper::run(std::string_view text, const Style& style) {
    static constexpr char kHex[] = "0123456789abcdef";
    if (text.empty()) return;
    if (out_ != nullptr) style_ = style_index(style);
    std::size_t copied = 0;  // the text before it is in out_->bytes
    // Copies the pending text up to `at`, then `with` in place of `length` source bytes. The bytes
    // appended must match what end_ was advanced by, or later glyph offsets point to the wrong
    // place.
    const auto replace = [&](std::size_t at, std::size_t length, std::string_view with) {
        if (length > 0) as_is_ = false;
        if (out_ == nullptr) return;
        if (at > copied) out_->bytes.append(text.data() + copied, at - copied);
        if (!with.empty()) out_->bytes += with;
        copied = at + length;
    };
    const auto shown_as = [&](std::size_t at, std::size_t length, std::string_view form, GlyphKind kind) {
        standalone(form, kind);
        replace(at, length, form);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (printable(byte)) {
            const std::size_t end = printable_end(text, i + 1);
            printable_ascii(text.substr(i, end - i));
            i = end;
            continue;
        }
        if (byte < 0x80) {
            if (byte == '\n') {
                // A line break or a tab adds a glyph of size 0 and no bytes; whoever draws the
                // glyph supplies the effect.
                shown_as(i, 1, {}, GlyphKind::line_break);
            } else if (byte == '\t') {
                shown_as(i, 1, {}, GlyphKind::tab);
            } else if (byte < 0x20) {
                // Adding 0x40 gives the caret letter: escape, 0x1B, becomes 0x5B and shows as
                // "^[", two columns.
                const char caret[2] = {'^', static_cast<char>(byte + 0x40)};
                shown_as(i, 1, {caret, 2}, GlyphKind::text);
            } else {
                shown_as(i, 1, "^?", GlyphKind::text);
            }
            ++i;
            continue;
        }
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(
            reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
            static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        // Just one byte is given up, so reading resumes at the next one: 0xE2 followed by "A"
        // gives U+FFFD and then a normal "A". The cluster is sized by the three bytes written, not
        // the one read.
        if (length <= 0) {
            constexpr std::string_view kReplacementBytes = "\xEF\xBF\xBD";
            code_point(kReplacement, kReplacementBytes.size());
            replace(i, 1, kReplacementBytes);
            ++i;
            continue;
        }
        // U+0080 to U+009F are control characters too, though two bytes long in UTF-8. U+009B is
        // shown as the four characters "\x9b".
        if (cp <= 0x9F) {
            const char visible[4] = {'\\', 'x', kHex[cp >> 4], kHex[cp & 0xF]};
            shown_as(i, static_cast<std::size_t>(length), {visible, 4}, GlyphKind::text);
        } else {
            code_point(cp, static_cast<std::uint32_t>(length));
        }
        i += static_cast<std::size_t>(length);
    }
    // Copies what is left after the last replacement; the length of 0 leaves as_is_ alone.
    replace(text.size(), 0, {});
}

TextRange TextShaper::finish() {
    close_cluster();
    const std::size_t end = out_ != nullptr ? out_->glyphs.size() : 0;
    // widest_line_ is brought up to date at line breaks, so the last line is still to be compared.
    return {first_glyph_, end, std::max(widest_line_, column_), line_breaks_, as_is_};
}

std::uint32_t TextShaper::style_index(const Style& style) {
    // The cells of a table repeat a few styles: look back a little before adding one.
    const std::size_t count = out_->styles.size();
    // Written as a sum because count - 8 would wrap below zero with few styles. With 20 styles it
    // tries indices 19 down to 12, so an equal style further back is added again.
    for (std::size_t i = count; i > 0 && i + kStyleLookBack > count; --i) {
        if (out_->styles[i - 1] == style) return static_cast<std::uint32_t>(i - 1);
    }
    out_->styles.push_back(style);
    return static_cast<std::uint32_t>(count);
}

// Of a run of printable ASCII only the first character (after a prepended mark) and the
// last (before a combining mark, see reopen_ascii_tail) can join another into a cluster.
void TextShaper::printable_ascii(std::string_view run) {
    // After such a character the first ASCII one goes through the break rules; if it does not
    // join, it becomes a cluster of its own, which close_cluster turns back into ASCII.
    if (open_ && previous_ >= kFirstJoining) {
        code_point(static_cast<unsigned char>(run.front()), 1);
        run.remove_prefix(1);
        if (run.empty()) return;
    }
    close_cluster();
    const auto count = static_cast<std::uint32_t>(run.size());
    // The run starts at end_, so this comes before end_ moves.
    add_ascii(end_, count, style_);
    end_ += count;
    previous_ = static_cast<unsigned char>(run.back());
    state_ = 0;
    ascii_tail_ = true;
}

// A combining mark after a run of ASCII takes its last character into a cluster.
void TextShaper::reopen_ascii_tail() {
    // Takes back the column counted for the character, because close_cluster will count the whole
    // cluster. For "abe" and U+0301 the run shrinks to "ab" and a cluster of three bytes and one
    // column starts at "e".
    --column_;
    start_cluster(previous_, end_ - 1, 1);
    if (out_ == nullptr) return;
    Glyph& run = out_->glyphs.back();
    // start_cluster took the current style, which may belong to a later run than the character
    // does.
    cluster_style_ = run.style;
    if (--run.size == 0) {
        out_->glyphs.pop_back();
    } else {
        run.width = static_cast<std::uint16_t>(run.size);
    }
}

// Adds one character of `size` output bytes, either to the open cluster or as the start of a new
// one. With no cluster open and no ASCII tail, at the start of a text or after a standalone form,
// it starts one unasked.
void TextShaper::code_point(std::int32_t cp, std::uint32_t size) {
    bool starts_cluster = true;
    if (open_ || ascii_tail_) {
        if (cp < kFirstJoining && previous_ < kFirstJoining) {
            state_ = 0;
        } else {
            starts_cluster = grapheme_break(previous_, cp, state_);
        }
    }
    // Has to happen while end_ still marks the end of the ASCII run and its glyph is still the
    // last.
    if (!starts_cluster && ascii_tail_) reopen_ascii_tail();
    ascii_tail_ = false;
    if (starts_cluster) {
        close_cluster();
        start_cluster(cp, end_, cp < 0x80 ? 1 : char_width(cp));
    } else if (after_joiner_) {
        // A character joined on by a zero width joiner makes the cluster two columns, as in emoji
        // sequences.
        wide_sequence_ = true;
    }
    // These updates follow start_cluster, which resets the flags and the count they set. A second
    // regional indicator in a cluster completes a flag, two columns wide.
    if (cp == kVariationSelector16) wide_sequence_ = true;
    if (regional_indicator(cp) && ++regional_indicators_ >= 2) wide_sequence_ = true;
    after_joiner_ = cp == kZeroWidthJoiner;
    end_ += size;
    previous_ = cp;
}

void TextShaper::start_cluster(std::int32_t cp, std::uint32_t start, int width) {
    open_ = true;
    cluster_start_ = start;
    // A cluster has one style, that of its first character, even if its marks come from a later
    // run.
    cluster_style_ = style_;
    first_width_ = width;
    wide_sequence_ = false;
    after_joiner_ = false;
    regional_indicators_ = 0;
    previous_ = cp;
}

void TextShaper::standalone(std::string_view form, GlyphKind kind) {
    close_cluster();
    ascii_tail_ = false;
    // Nothing may join across a standalone form, so what the break rules remember is cleared.
    previous_ = -1;
    state_ = 0;
    const auto size = static_cast<std::uint32_t>(form.size());
    if (out_ != nullptr) {
        // A tab is stored with width 0 because its columns depend on where it is drawn; column_
        // below does count them.
        out_->glyphs.push_back({end_, size, style_, static_cast<std::uint16_t>(kind == GlyphKind::text ? size : 0), kind});
    }
    end_ += size;
    if (kind == GlyphKind::line_break) {
        widest_line_ = std::max(widest_line_, column_);
        column_ = 0;
        ++line_breaks_;
    } else {
        column_ += kind == GlyphKind::tab ? tab_width(column_) : static_cast<int>(size);
    }
}

void TextShaper::close_cluster() {
    if (!open_) return;
    open_ = false;
    const std::uint32_t size = end_ - cluster_start_;
    if (size == 1) {  // one printable ASCII character: control characters are never clusters
        add_ascii(cluster_start_, 1, cluster_style_);
        return;
    }
    // The first character decides the width and joined marks add nothing; a negative answer counts
    // as 0.
    const int width = wide_sequence_ ? 2 : std::max(first_width_, 0);
    if (out_ != nullptr) {
        out_->glyphs.push_back({cluster_start_, size, cluster_style_, static_cast<std::uint16_t>(width), GlyphKind::text});
    }
    column_ += width;
}

// ASCII characters right after a run of this text in its style lengthen it.
void TextShaper::add_ascii(std::uint32_t offset, std::uint32_t count, std::uint32_t style) {
    if (count == 0) return;
    column_ += static_cast<int>(count);
    if (out_ == nullptr) return;
    // Keeps the run from lengthening a glyph of an earlier text in the same `out`.
    if (out_->glyphs.size() > first_glyph_) {
        Glyph& last = out_->glyphs.back();
        if (last.kind == GlyphKind::ascii_run && last.style == style && last.offset + last.size == offset &&
            last.size + count <= kLongestRun) {
            last.size += count;
            last.width = static_cast<std::uint16_t>(last.size);
            return;
        }
    }
    // Glyph::width has 16 bits, so 70000 characters become runs of 65535 and 4465.
    while (count > 0) {
        const std::uint32_t taken = std::min(count, kLongestRun);
        out_->glyphs.push_back({offset, taken, style, static_cast<std::uint16_t>(taken), GlyphKind::ascii_run});
        offset += taken;
        count -= taken;
    }
}

ShapedText shape(const std::vector<Span>& spans) {
    ShapedText out;
    TextShaper shaper(out);
    for (const Span& span : spans) shaper.run(span.text, span.style);
    shaper.finish();
    // Empty runs add no style, so without this a text with no characters would leave index 0
    // invalid.
    if (out.styles.empty()) out.styles.emplace_back();
    return out;
}

// Walks the glyphs again to place the tabs: "ab\tc" reaches column 2, the tab adds 6, and "c" ends
// at 9. Control characters count with the width of their visible form.
int display_width(std::string_view text) {
    ShapedText shaped;
    TextShaper shaper(shaped);
    shaper.run(text, {});
    shaper.finish();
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
