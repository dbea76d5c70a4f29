/*
 * Compares the spans that parse_markup produces with spans assembled by run, whose styles come
 * from style words instead of tags. The parse table covers nesting, closing order, links, escapes
 * and the many bracketed texts that must stay literal. escape has its own table, and a random
 * round trip then joins both functions: whatever escape returns has to parse back to the original
 * text in one span.
 */
#include "console/markup.h"

#include <gtest/gtest.h>

#include <random>

#include "console/console.h"

namespace quillane {
namespace {

// The result of parse_style_words is dereferenced unchecked, so words must be valid style words;
// empty words skip the parser and give the default style. The link is set apart because it is not
// a style word.
Span run(std::string text, std::string_view words = {}, std::string link = {}) {
    Style style = words.empty() ? Style{} : *parse_style_words(words);
    style.link = std::move(link);
    return {std::move(text), style};
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within the table.
struct MarkupCase {
    const char* name;
    std::string markup;
    std::vector<Span> spans;
};

class MarkupTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupTest, Parses) {
    // Whole span lists are compared, so literal brackets must be merged with the text around them:
    // "[/bold]x" with nothing open is one span, not two.
    EXPECT_EQ(parse_markup(GetParam().markup), GetParam().spans) << GetParam().markup;
}

// Closing tags need not follow the nesting. In "[bold][red]a[/bold]b[/red]c" the first closing tag
// takes bold away from under red, so a is bold red, b only red and c plain. Backslashes are
// doubled once more by C++: "\\\\[bold]" is the markup \\[bold], an escaped backslash followed by
// a real tag.
INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupTest,
    ::testing::Values(
        MarkupCase{"plain", "hello", {run("hello")}},
        MarkupCase{"empty", "", {}},
        MarkupCase{"one_style", "[bold]a[/bold]b", {run("a", "bold"), run("b")}},
        MarkupCase{"two_words", "[bold green]a[/bold green]", {run("a", "bold green")}},
        MarkupCase{"close_words_any_order", "[bold green]a[/green bold]b", {run("a", "bold green"), run("b")}},
        MarkupCase{"nested", "[red]a[bold]b[/bold]c[/red]", {run("a", "red"), run("b", "red bold"), run("c", "red")}},
        MarkupCase{"inner_colour_wins", "[red]a[blue]b[/blue]c[/red]", {run("a", "red"), run("b", "blue"), run("c", "red")}},
        MarkupCase{"close_most_recent", "[bold]a[/]b", {run("a", "bold"), run("b")}},
        MarkupCase{"close_out_of_order", "[bold][red]a[/bold]b[/red]c",
                   {run("a", "bold red"), run("b", "red"), run("c")}},
        MarkupCase{"unclosed_runs_to_end", "[italic]a", {run("a", "italic")}},
        MarkupCase{"every_word", "[dim underline orange]a[/dim underline orange][grey50 bright_magenta]b[/]",
                   {run("a", "dim underline orange"), run("b", "grey50 bright_magenta")}},
        MarkupCase{"link", "[link=https://x.org/a?b=1]go[/link]!", {run("go", "", "https://x.org/a?b=1"), run("!")}},
        MarkupCase{"styled_link", "[bold][link=http://a]x[/link][/bold]", {run("x", "bold", "http://a")}},
        MarkupCase{"literal_section", "[API_KEYS]", {run("[API_KEYS]")}},
        MarkupCase{"literal_choices", "[1/2/3]", {run("[1/2/3]")}},
        MarkupCase{"literal_empty_brackets", "[]", {run("[]")}},
        MarkupCase{"literal_unclosed_bracket", "[x", {run("[x")}},
        MarkupCase{"literal_open_word_only", "[bold", {run("[bold")}},
        MarkupCase{"literal_capitals", "[Bold]a", {run("[Bold]a")}},
        MarkupCase{"literal_bracket_before_tag", "[[red]a[/red]]", {run("["), run("a", "red"), run("]")}},
        MarkupCase{"closing_bracket_alone", "a]b", {run("a]b")}},
        MarkupCase{"unmatched_closing", "[/bold]x", {run("[/bold]x")}},
        MarkupCase{"unmatched_close_all", "x[/]", {run("x[/]")}},
        MarkupCase{"unmatched_link_close", "[/link]", {run("[/link]")}},
        MarkupCase{"unmatched_unknown_close", "[/x]", {run("[/x]")}},
        MarkupCase{"closing_other_word_set", "[bold]a[/red]", {run("a[/red]", "bold")}},
        MarkupCase{"escaped_bracket", "\\[bold]a", {run("[bold]a")}},
        MarkupCase{"escaped_backslash", "a\\\\b", {run("a\\b")}},
        MarkupCase{"escaped_backslash_then_tag", "\\\\[bold]x[/bold]", {run("\\"), run("x", "bold")}},
        MarkupCase{"other_backslash_literal", "C:\\new\\x", {run("C:\\new\\x")}},
        MarkupCase{"trailing_backslash", "a\\", {run("a\\")}},
        MarkupCase{"line_break", "a\n[red]b[/red]", {run("a\n"), run("b", "red")}}),
    [](const ::testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

// The parameterised cases run as Markup/MarkupTest, so a plain TEST can use the name MarkupTest.
// The base style applies outside tags too, and a tag adds to it.
TEST(MarkupTest, BaseStyleUnderTags) {
    EXPECT_EQ(parse_markup("a[red]b[/red]", *parse_style_words("bold")), (std::vector{run("a", "bold"), run("b", "bold red")}));
}

TEST(MarkupTest, ObjectStyleIgnoresUnknownWords) {
    // The unknown word is skipped alone; the words on both sides of it still take effect.
    EXPECT_EQ(style_of("bold nonsense green"), *parse_style_words("bold green"));
    EXPECT_EQ(style_of(""), Style{});
}

struct EscapeCase {
    const char* name;
    std::string text;
    std::string markup;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, Escapes) { EXPECT_EQ(escape(GetParam().text), GetParam().markup); }

// A backslash is doubled and an opening bracket gets one in front, so the two characters \[ become
// the four \\\[. A closing bracket is left as it is.
INSTANTIATE_TEST_SUITE_P(Escape, EscapeTest,
                         ::testing::Values(EscapeCase{"plain", "buy milk", "buy milk"},
                                           EscapeCase{"tag", "[bold]", "\\[bold]"},
                                           EscapeCase{"closing", "[/x]", "\\[/x]"},
                                           EscapeCase{"backslash", "C:\\x\\", "C:\\\\x\\\\"},
                                           EscapeCase{"escaped_looking", "\\[", "\\\\\\["}),
                         [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

// Any text, alone or between tags, prints as itself once escaped.
TEST(EscapeTest, RoundTripsRandomText) {
    // These characters readily form tags, links and escapes. The last two bytes make one character
    // together but are picked singly, so many texts are not valid UTF-8.
    static constexpr char kAlphabet[] = "[]\\/ab =link\n\x1b\xc3\xa9";
    std::mt19937 random(20240601);
    // The array size counts the terminating nul, so the last usable index is the size less 2: 15
    // for these 16 characters.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::uniform_int_distribution<int> length(0, 24);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) text += kAlphabet[pick(random)];
        // Empty text parses to no spans at all, not to one empty span.
        const std::vector<Span> expected = text.empty() ? std::vector<Span>{} : std::vector{run(text)};
        ASSERT_EQ(parse_markup(escape(text)), expected) << text;
        const std::vector<Span> inside = text.empty() ? std::vector<Span>{} : std::vector{run(text, "bold")};
        // Between tags, the end of the escaped text must not affect the closing tag: a text ending
        // in a backslash ends in two once escaped, so the bracket of [/bold] after it is still
        // read as a tag.
        ASSERT_EQ(parse_markup("[bold]" + escape(text) + "[/bold]"), inside) << text;
    }
}

}  // namespace
}  // namespace quillane
