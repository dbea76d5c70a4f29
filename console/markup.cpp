/*
 * Turns markup into runs of plain characters with styles, and escapes plain text so that it comes
 * back unchanged. `parse_markup` cuts its input at brackets and backslashes, hands text pieces to
 * a Parser and bracketed contents to `apply_tag`, which opens or closes entries on the Parser's
 * stack. The Parser joins neighbouring pieces of one style and passes finished runs to the sink;
 * the last one leaves only through `finish`. Tags and the style-word functions look words up in
 * the same table.
 */
#include "console/markup.h"

#include <array>
#include <cstring>

#include "console/console.h"

namespace quillane {
namespace {

struct StyleWord {
    std::string_view name;
    std::uint8_t flags;
    std::uint16_t colour;
};

// A word's index here is its bit in a WordSet mask. Colour 0 means that the word sets no colour,
// so "bold" after "red" leaves the red in place.
constexpr std::array<StyleWord, 14> kStyleWords{{
    {"bold", kBold, 0},
    {"dim", kDim, 0},
    {"italic", kItalic, 0},
    {"underline", kUnderline, 0},
    {"red", 0, 31},
    {"green", 0, 32},
    {"yellow", 0, 33},
    {"blue", 0, 34},
    {"magenta", 0, 35},
    {"cyan", 0, 36},
    {"white", 0, 37},
    {"bright_magenta", 0, 95},
    {"orange", 0, 256 + 214},
    {"grey50", 0, 256 + 244},
}};

// Bit per known word, so a closing tag matches an opening one with the same word set.
struct WordSet {
    std::uint32_t mask = 0;
    Style style;
};

// All or nothing: an unknown word, or no word at all, gives nullopt. Flags add up and the last
// colour wins. "red bold" and "bold red" both give mask 0x11 (bits 0 and 4), so either closes the
// other.
std::optional<WordSet> parse_word_set(std::string_view words) {
    WordSet set;
    std::size_t start = 0;
    while (start < words.size()) {
        if (words[start] == ' ') {
            ++start;
            continue;
        }
        std::size_t end = words.find(' ', start);
        if (end == std::string_view::npos) end = words.size();
        const std::string_view word = words.substr(start, end - start);
        bool known = false;
        for (std::size_t i = 0; i < kStyleWords.size(); ++i) {
            if (kStyleWords[i].name == word) {
                set.mask |= 1u << i;
                set.style.flags |= kStyleWords[i].flags;
                if (kStyleWords[i].colour != 0) set.style.colour = kStyleWords[i].colour;
                known = true;
                break;
            }
        }
        if (!known) return std::nullopt;
        start = end;
    }
    if (set.mask == 0) return std::nullopt;
    return set;
}

// The fourteen words use bits 0 to 13, so a word set's mask never equals this one.
constexpr std::uint32_t kLinkMask = 0x8000'0000u;

struct OpenTag {
    std::uint32_t mask;  // kLinkMask for a link
    Style style;
};

// Where `a` or `b` first occurs from `from` on (memchr is much faster than find_first_of).
std::size_t find_either(std::string_view text, char a, char b, std::size_t from) {
    if (from >= text.size()) return std::string_view::npos;
    const char* const start = text.data() + from;
    const std::size_t length = text.size() - from;
    const auto* at_a = static_cast<const char*>(std::memchr(start, a, length));
    const std::size_t before_a = at_a != nullptr ? static_cast<std::size_t>(at_a - start) : length;
    // Only the part before the first `a` is searched, so a hit here is the earlier of the two.
    const auto* at_b = static_cast<const char*>(std::memchr(start, b, before_a));
    if (at_b != nullptr) return from + static_cast<std::size_t>(at_b - start);
    return at_a != nullptr ? from + before_a : std::string_view::npos;
}

class Parser {
public:
    Parser(const Style& base, RunSink& sink) : base_(base), current_(base), sink_(sink) {}

    // Styles are compared, not tags: in "a[bold][/bold]b" both pieces have the base style and
    // leave as one run "ab". An empty `held_` means that nothing is pending.
    void text(std::string_view s) {
        if (!held_.empty() && !(current_ == held_style_)) end_run();
        if (held_.empty()) {
            held_style_ = current_;
            held_ = s;  // a run made of one piece of the markup is passed on as it stands
            return;
        }
        // The first join copies the held piece into `joined_`; later ones find it there already
        // and only append.
        if (held_.data() != joined_.data()) joined_.assign(held_);
        joined_ += s;
        // Taken anew after each append, which may have moved the string's buffer.
        held_ = joined_;
    }

    void open(OpenTag tag) {
        stack_.push_back(std::move(tag));
        restyle();
    }

    // Closes the most recent tag that `matches`; false when none does.
    template <typename Matches>
    bool close(Matches matches) {
        for (std::size_t i = stack_.size(); i-- > 0;) {
            if (matches(stack_[i])) {
                // The tag may lie below others, which stay open: after "[bold][red]x[/bold]" the
                // text goes on in red.
                stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
                restyle();
                return true;
            }
        }
        return false;
    }

    void finish() { end_run(); }

private:
    void end_run() {
        if (held_.empty()) return;
        sink_.run(held_, held_style_);
        held_ = {};
        joined_.clear();
    }

    // Computed again from the base, because a flag or colour set by several open tags can't be
    // subtracted when one of them closes.
    void restyle() {
        current_ = base_;
        for (const OpenTag& tag : stack_) current_ = combine(current_, tag.style);
    }

    Style base_;
    Style current_;
    RunSink& sink_;
    std::string_view held_;  // the pending run: a view of the markup, or of `joined_`
    Style held_style_;
    std::string joined_;
    std::vector<OpenTag> stack_;
};

// Reads the tag whose content is `content`; false when it is not a tag (printed as text).
bool apply_tag(Parser& parser, std::string_view content) {
    if (content.empty()) return false;
    if (content.front() == '/') {
        const std::string_view name = content.substr(1);
        // "[/]" closes whatever was opened last, a link included; with nothing open it is printed
        // as text.
        if (name.empty()) return parser.close([](const OpenTag&) { return true; });
        if (name == "link") return parser.close([](const OpenTag& tag) { return tag.mask == kLinkMask; });
        const std::optional<WordSet> set = parse_word_set(name);
        if (!set) return false;
        return parser.close([&](const OpenTag& tag) { return tag.mask == set->mask; });
    }
    if (content.starts_with("link=")) {
        Style link;
        link.link = std::string(content.substr(5));
        parser.open({kLinkMask, std::move(link)});
        return true;
    }
    const std::optional<WordSet> set = parse_word_set(content);
    if (!set) return false;
    parser.open({set->mask, set->style});
    return true;
}

}  // namespace

Style combine(const Style& base, const Style& over) {
    Style result = base;
    result.flags |= over.flags;
    if (over.colour != 0) result.colour = over.colour;
    if (!over.link.empty()) result.link = over.link;
    return result;
}

std::optional<Style> parse_style_words(std::string_view words) {
    const std::optional<WordSet> set = parse_word_set(words);
    if (!set) return std::nullopt;
    return set->style;
}

// Parses one word at a time, so an unknown word drops out alone: "bold foo red" gives bold with
// colour 31. Empty pieces between spaces give no set and are passed over.
Style style_of(std::string_view words) {
    Style style;
    std::size_t start = 0;
    while (start <= words.size()) {
        std::size_t end = words.find(' ', start);
        if (end == std::string_view::npos) end = words.size();
        if (const std::optional<WordSet> set = parse_word_set(words.substr(start, end - start))) {
            style = combine(style, set->style);
        }
        start = end + 1;
    }
    return style;
}

std::vector<Span> parse_markup(std::string_view markup, const Style& base) {
    SpanCollector collector;
    parse_markup(markup, base, collector);
    // A member is not moved implicitly on return, so without the move the spans would be copied.
    return std::move(collector.spans);
}

void parse_markup(std::string_view markup, const Style& base, RunSink& sink) {
    std::size_t next = find_either(markup, '[', '\\', 0);
    if (next == std::string_view::npos) {  // no tag and nothing escaped, as in most escaped values
        if (!markup.empty()) sink.run(markup, base);
        return;
    }
    Parser parser(base, sink);
    std::size_t i = 0;
    while (i < markup.size()) {
        // `next` is searched again only once `i` has passed it. npos is never below `i`, so after
        // the last special character the rest goes through as one piece.
        if (next < i) next = find_either(markup, '[', '\\', i);
        const std::size_t end = next == std::string_view::npos ? markup.size() : next;
        if (end > i) {
            parser.text(markup.substr(i, end - i));
            i = end;
            continue;
        }
        if (markup[i] == '\\') {
            // A backslash escapes only '[' and itself; before anything else, or at the end, it is
            // printed.
            if (i + 1 < markup.size() && (markup[i + 1] == '[' || markup[i + 1] == '\\')) {
                parser.text(markup.substr(i + 1, 1));
                i += 2;
            } else {
                parser.text(markup.substr(i, 1));
                ++i;
            }
            continue;
        }
        // A second '[' before any ']' means that the first one opens no tag: "[[bold]" prints "["
        // and then opens bold.
        const std::size_t close = find_either(markup, '[', ']', i + 1);
        if (close != std::string_view::npos && markup[close] == ']' &&
            apply_tag(parser, markup.substr(i + 1, close - i - 1))) {
            i = close + 1;
            continue;
        }
        // Only the bracket becomes text; scanning resumes right after it, so escapes and tags
        // further on are still read.
        parser.text(markup.substr(i, 1));
        ++i;
    }
    parser.finish();
}

std::string escape(std::string_view text) {
    std::size_t at = find_either(text, '[', '\\', 0);
    if (at == std::string_view::npos) return std::string(text);
    std::string result;
    result.reserve(text.size() + 8);
    std::size_t from = 0;
    for (; at != std::string_view::npos; at = find_either(text, '[', '\\', at + 1)) {
        result.append(text, from, at - from);
        result += '\\';
        // The special character itself is copied with the next piece, after its backslash: "a[b"
        // becomes "a\[b".
        from = at;
    }
    result.append(text, from);
    return result;
}

}  // namespace quillane
