/*
 * Checks how many terminal columns a text takes and how it is shaped into glyphs for output. Width
 * is counted per visible cluster, and control characters count as the visible text that replaces
 * them. TextShaper can store its glyphs in a ShapedText or, built without one, only measure; the
 * last suite runs both ways on the same text and requires equal results.
 */
#include "console/width.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct WidthCase {
    const char* name;
    std::string text;
    int width;
};

class WidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WidthTest, Measures) { EXPECT_EQ(display_width(GetParam().text), GetParam().width) << GetParam().text; }

// A tab runs to the next multiple of 8: "ab" ends at column 2, the tab at 8, and "c" makes 9. The
// escape character shows as "^[", 2 columns, and "[31m" adds 4. With several lines the widest one
// counts.
INSTANTIATE_TEST_SUITE_P(
    Width, WidthTest,
    ::testing::Values(WidthCase{"empty", "", 0},
                      WidthCase{"ascii", "Paris", 5},
                      WidthCase{"precomposed_e_acute", "\xc3\xa9t\xc3\xa9", 3},
                      WidthCase{"combining_acute", "e\xcc\x81t", 2},
                      WidthCase{"cjk", "中文", 4},
                      WidthCase{"rocket", "🚀", 2},
                      WidthCase{"sun_alone", "☀", 1},
                      WidthCase{"sun_with_vs16", "☀️", 2},
                      WidthCase{"wastebasket_with_vs16", "🗑️", 2},
                      WidthCase{"desktop_with_vs16", "🖥️ CPU", 6},
                      WidthCase{"zwj_family", "👨‍👩‍👧", 2},
                      WidthCase{"flag", "🇫🇷", 2},
                      WidthCase{"two_flags", "🇫🇷🇬🇧", 4},
                      WidthCase{"escape_in_caret_form", "\x1b[31m", 6},
                      WidthCase{"delete", "\x7f", 2},
                      WidthCase{"c1_control", "\xc2\x9b", 4},
                      WidthCase{"invalid_byte", "a\xff" "b", 3},
                      WidthCase{"tab_to_next_stop", "ab\tc", 9},
                      WidthCase{"widest_line", "abc\nabcdef\nab", 6}),
    [](const ::testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

TEST(ShapeTest, ControlCharactersBecomeVisibleText) {
    const ShapedText shaped = shape({{"a\x1b" "b\r\x07\x7f\xc2\x9b\xff\n", {}}});
    EXPECT_EQ(shaped.bytes, "a^[b^M^G^?\\x9b\xEF\xBF\xBD");
    // The line break is kept as a glyph but adds nothing to bytes.
    EXPECT_EQ(shaped.glyphs.back().kind, GlyphKind::line_break);
}

// The accent arrives in a second run with another style, yet joins the "e" before it. The glyph is
// 1 + 2 = 3 bytes long, and "x" becomes the second glyph.
TEST(ShapeTest, ClusterTakesTheStyleOfItsFirstCharacter) {
    Style bold;
    bold.flags = kBold;
    const ShapedText shaped = shape({{"e", bold}, {"\xcc\x81x", {}}});
    ASSERT_EQ(shaped.glyphs.size(), 2u);
    EXPECT_EQ(shaped.styles[shaped.glyphs[0].style], bold);
    EXPECT_EQ(shaped.glyphs[0].size, 3u);
}

struct MeasureCase {
    const char* name;
    std::string text;
    // True when shaping leaves the bytes unchanged; a widened tab, a dropped line break or a
    // replaced character makes it false.
    bool as_is;  // its own bytes, kept
};

class MeasureTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(MeasureTest, MeasuringFindsWhatShapingFinds) {
    ShapedText shaped;
    // The shaper writes into shaped, which therefore has to outlive it.
    TextShaper shaper(shaped);
    shaper.run(GetParam().text, {});
    const TextRange kept = shaper.finish();
    TextShaper measure;
    measure.run(GetParam().text, {});
    const TextRange measured = measure.finish();
    // Callers can rely on a measure for layout only if both ways agree on width and line breaks.
    EXPECT_EQ(measured.widest_line, kept.widest_line);
    EXPECT_EQ(measured.line_breaks, kept.line_breaks);
    EXPECT_EQ(kept.as_is, GetParam().as_is);
    EXPECT_EQ(measured.as_is, GetParam().as_is);
    EXPECT_EQ(measured.begin, measured.end) << "a measure holds no glyph";
}

INSTANTIATE_TEST_SUITE_P(
    Measure, MeasureTest,
    ::testing::Values(MeasureCase{"empty", "", true},
                      MeasureCase{"ascii", "Paris", true},
                      MeasureCase{"wide_and_joined", "é 🚀 中文 👨‍👩‍👧 🇫🇷 ☀️", true},
                      MeasureCase{"combining_after_ascii", "ae\xcc\x81", true},
                      MeasureCase{"tab_widened", "a\tb", false},
                      MeasureCase{"line_break_dropped", "one\ntwo", false},
                      MeasureCase{"escape_in_caret_form", "\x1b[31m", false},
                      MeasureCase{"c1_control", "\xc2\x85", false},
                      MeasureCase{"invalid_byte", "a\xff" "b", false}),
    [](const ::testing::TestParamInfo<MeasureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillane
