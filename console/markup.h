// console/markup.h: style words and the markup parser ("[bold red]text[/bold red]").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

enum StyleFlag : std::uint8_t { kBold = 1, kDim = 2, kItalic = 4, kUnderline = 8 };

// What a run of text looks like. `colour` is an SGR foreground: 0 for none, 30-37 and
// 90-97 as they stand, 256 + n for the 256-colour palette entry n.
struct Style {
    std::uint8_t flags = 0;
    std::uint16_t colour = 0;
    std::string link;  // empty: no hyperlink

    bool plain() const { return flags == 0 && colour == 0; }
    bool same_look(const Style& other) const { return flags == other.flags && colour == other.colour; }
    bool operator==(const Style&) const = default;
};

// `over` laid on top of `base`: flags add up, a colour or link in `over` replaces.
Style combine(const Style& base, const Style& over);

// "bold green" as a style; nothing when a word is unknown or there is no word.
std::optional<Style> parse_style_words(std::string_view words);

// Style words of an object (panel border, column); unknown words are ignored.
Style style_of(std::string_view words);

struct Span {
    std::string text;
    Style style;
    bool operator==(const Span&) const = default;
};

// Takes runs of plain characters in order; a run's text lives only during the call.
class RunSink {
public:
    virtual void run(std::string_view text, const Style& style) = 0;

protected:
    ~RunSink() = default;
};

// Runs of plain characters with their styles; neighbouring runs of one style are merged.
// Never fails: anything that is not a well-formed tag prints as it stands.
std::vector<Span> parse_markup(std::string_view markup, const Style& base = {});

// The same runs given to `sink`, without copying text that needs no unescaping.
void parse_markup(std::string_view markup, const Style& base, RunSink& sink);

// Collects runs as spans.
class SpanCollector final : public RunSink {
public:
    void run(std::string_view text, const Style& style) override { spans.push_back({std::string(text), style}); }
    std::vector<Span> spans;
};

}  // namespace quillane
