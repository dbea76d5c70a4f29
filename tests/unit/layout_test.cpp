/*
 * Checks how marked-up text is laid out for a terminal. Markup is parsed into spans, shape() turns
 * the spans into measured text, and wrap() or single_line() cuts that text to a width and writes
 * the bytes for an output mode. Fixed cases pin the exact bytes, and a randomised test at the end
 * compares two ways of shaping the same text.
 */
#include "console/layout.h"

#include <gtest/gtest.h>

#include <random>

namespace quillane {
namespace {

// The modes differ in what reaches the output: plain text alone, text with style sequences, or
// both styles and hyperlinks. The width to wrap at is passed separately.
constexpr OutputMode kPlain{false, false, false, 80};
constexpr OutputMode kColour{true, true, false, 80};
constexpr OutputMode kLinks{true, true, true, 80};

// Runs the whole path from markup to output and keeps only the bytes of each line, dropping the
// measured widths.
std::vector<std::string> wrapped(std::string_view markup, int width, const OutputMode& mode = kPlain) {
    std::vector<std::string> lines;
    for (const RenderedLine& line : wrap(shape(parse_markup(markup)), width, mode)) lines.push_back(line.bytes);
    return lines;
}

// Widths are in terminal columns, not bytes or characters: a Chinese character takes two, so a
// width of 5 holds two of them and leaves a column empty. At width 1 such a character still gets a
// line of its own, too wide, since otherwise no progress could be made. Tabs run to the next
// multiple of eight.
struct WrapCase {
    const char* name;
    std::string markup;
    int width;
    std::vector<std::string> lines;
};

class WrapTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, Wraps) { EXPECT_EQ(wrapped(GetParam().markup, GetParam().width), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Wrap, WrapTest,
    ::testing::Values(
        WrapCase{"fits", "the quick fox", 80, {"the quick fox"}},
        WrapCase{"at_spaces", "the quick brown fox", 10, {"the quick", "brown fox"}},
        WrapCase{"space_run_dropped_at_break", "aaaa    bbbb", 6, {"aaaa", "bbbb"}},
        WrapCase{"long_word_broken", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        WrapCase{"long_word_on_its_own_line", "ab abcdefghij", 5, {"ab", "abcde", "fghij"}},
        WrapCase{"wide_characters_kept_whole", "中文中文中", 5, {"中文", "中文", "中"}},
        WrapCase{"emoji_with_vs16_counted_two", "☀️☀️☀️", 5, {"☀️☀️", "☀️"}},
        WrapCase{"indentation_kept", "  [cyan]1[/cyan] - General", 80, {"  1 - General"}},
        WrapCase{"trailing_spaces_kept", "(todo) >>> ", 80, {"(todo) >>> "}},
        WrapCase{"line_breaks", "a\n\nb\n", 80, {"a", "", "b", ""}},
        WrapCase{"empty_text_is_one_line", "", 80, {""}},
        WrapCase{"tab_expanded", "a\tb\tc", 80, {"a       b       c"}},
        WrapCase{"controls_in_caret_form", "x\x1b[2J\r\x07y", 80, {"x^[[2J^M^Gy"}},
        WrapCase{"width_one_never_loops", "ab 中", 1, {"a", "b", "中"}}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

TEST(LayoutTest, WrappedLinesKeepTheirStyleAndCloseIt) {
    // Each line opens its own style and resets it before its end, so a line can be printed alone.
    // The second line repeats the red because bold is nested in it.
    EXPECT_EQ(wrapped("[red]aaa [bold]bbb[/bold][/red] c", 3, kColour),
              (std::vector<std::string>{"\x1b[31maaa\x1b[0m", "\x1b[1;31mbbb\x1b[0m", "c"}));
}

TEST(LayoutTest, SgrCodesForEveryStyleWord) {
    // The attributes come out in the order of their codes, not of the words: dim is 2 and italic
    // is 3, though italic is written first.
    EXPECT_EQ(wrapped("[bold italic dim underline]a[/][orange]b[/orange][grey50]c[/grey50][bright_magenta]d[/]", 80,
                      kColour),
              (std::vector<std::string>{"\x1b[1;2;3;4ma\x1b[0m\x1b[38;5;214mb\x1b[0m\x1b[38;5;244mc\x1b[0m\x1b[95md\x1b[0m"}));
}

TEST(LayoutTest, LinksOnlyWhenTheModeHasThem) {
    const std::string markup = "see [link=https://x.org/a b]the page[/link]";
    EXPECT_EQ(wrapped(markup, 80, kLinks),
              (std::vector<std::string>{"see \x1b]8;;https://x.org/a%20b\x1b\\the page\x1b]8;;\x1b\\"}));
    EXPECT_EQ(wrapped(markup, 80, kColour), (std::vector<std::string>{"see the page"}));
    EXPECT_EQ(wrapped(markup, 80, kPlain), (std::vector<std::string>{"see the page"}));
}

TEST(LayoutTest, LinkIsClosedAndReopenedOnEachWrappedLine) {
    // Without the closing sequence the terminal would go on treating whatever is printed next as
    // part of the link.
    EXPECT_EQ(wrapped("[link=http://a]one two[/link]", 3, kLinks),
              (std::vector<std::string>{"\x1b]8;;http://a\x1b\\one\x1b]8;;\x1b\\", "\x1b]8;;http://a\x1b\\two\x1b]8;;\x1b\\"}));
}

TEST(LayoutTest, LinkTargetCannotBreakOutOfItsSequence) {
    // A link sequence ends at ESC with a backslash or at BEL, so control characters are dropped;
    // the backslash alone ends nothing and stays. The literal is split because the a would
    // otherwise be read as part of the hex escape.
    EXPECT_EQ(safe_link_target("http://x/\x1b\\\x07\x9c\xc2\x9c\x7f" "a"), "http://x/\\%9Ca");
    EXPECT_EQ(safe_link_target("https://fr.wikipedia.org/wiki/\xc3\x89t\xc3\xa9"),
              "https://fr.wikipedia.org/wiki/%C3%89t%C3%A9");
}

TEST(LayoutTest, SingleLineCutWithEllipsis) {
    const ShapedText text = shape(parse_markup("Fetching\nweather data"));
    EXPECT_EQ(single_line(text, 80, kPlain).bytes, "Fetching weather data");
    // The ellipsis takes one of the ten columns, which leaves nine for "Fetching" and the space.
    const RenderedLine cut = single_line(text, 10, kPlain);
    EXPECT_EQ(cut.bytes, "Fetching …");
    EXPECT_EQ(cut.width, 10);
}

TEST(LayoutTest, JustifiesWithSpaces) {
    EXPECT_EQ(justify({"ab", 2}, 6, Justify::left).bytes, "ab    ");
    EXPECT_EQ(justify({"ab", 2}, 6, Justify::right).bytes, "    ab");
    // Five columns are spare: two go to the left and the odd one to the right. The last argument,
    // when true, leaves out the padding on the right.
    EXPECT_EQ(justify({"ab", 2}, 7, Justify::center).bytes, "  ab   ");
    EXPECT_EQ(justify({"ab", 2}, 7, Justify::center, true).bytes, "  ab");
}

std::vector<std::string> bytes_of(const std::vector<RenderedLine>& lines) {
    std::vector<std::string> bytes;
    // Adds the measured width to the bytes, so that lines with equal text but a different width
    // compare as unequal.
    for (const RenderedLine& line : lines) bytes.push_back(line.bytes + "|" + std::to_string(line.width));
    return bytes;
}

// Spans of one character each (a byte that starts no UTF-8 sequence stays with the one before),
// bold and plain by turns, so that no two characters share a glyph.
std::vector<Span> one_span_per_character(const std::string& text) {
    Style bold;
    bold.flags = kBold;
    std::vector<Span> spans;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        // The number of spans so far serves as the index: even ones are plain, odd ones bold.
        // Plain output writes no styles, so this leaves no trace in the bytes compared.
        spans.push_back({text.substr(i, end - i), spans.size() % 2 == 0 ? Style{} : bold});
        i = end;
    }
    return spans;
}

// Printable ASCII is shaped as runs that wrapping and cutting split; one glyph per character
// is the general case they must match, at every width.
TEST(LayoutTest, AsciiRunsLayOutAsSingleCharacters) {
    // Mixes words and blanks with combining marks, wide and joined characters, flags, controls and
    // broken UTF-8, so that runs of ASCII are interrupted in many ways.
    static const std::vector<std::string> kPieces = {
        "a", "word", "longerwordthanaline", "  ", " ", "\t", "\n", ".", "(x)", "é", "e\xcc\x81", "abc\xcc\x81",
        "中文", "🚀", "☀️", "👨‍👩‍👧", "🇫🇷", "\xd8\x80x", "\x1b", "\x7f", "\xc2\x9b", "\xff", "\xe2\x82", "123"};
    // The fixed seed gives the same texts on every run with the same library, so a failure can be
    // repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) text += kPieces[pick(random)];
        const ShapedText runs = shape({{text, {}}});
        const ShapedText characters = shape(one_span_per_character(text));
        ASSERT_EQ(runs.bytes, characters.bytes) << text;
        ASSERT_EQ(widest_line(runs), widest_line(characters)) << text;
        // Goes from zero, where nothing fits, to more than most of the texts need.
        for (const int width : {0, 1, 2, 3, 4, 7, 10, 16, 30, 80}) {
            ASSERT_EQ(bytes_of(wrap(runs, width, kPlain)), bytes_of(wrap(characters, width, kPlain)))
                << text << " at " << width;
            ASSERT_EQ(single_line(runs, width, kPlain).bytes, single_line(characters, width, kPlain).bytes)
                << text << " at " << width;
        }
    }
}

}  // namespace
}  // namespace quillane
