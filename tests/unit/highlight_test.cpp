/*
 * Runs the highlighter over short texts and compares the coloured runs with a readable
 * expectation. Each case passes its text and emphasis word to highlight(), and described() folds
 * the returned spans back into one string with tags around the styles it knows. The joined string
 * covers the order of the spans, their boundaries and the plain text between them in one
 * comparison.
 */
#include "console/highlight.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

// "<kind:text>" for each coloured run, the plain text as it stands.
std::string described(const std::vector<Span>& spans) {
    std::string out;
    for (const Span& span : spans) {
        const char* kind = nullptr;
        // A hit must carry bold and nothing else besides colour 33. Colour 33 without bold matches
        // no branch and comes out as plain text, so the comparison fails.
        if (span.style.flags == kBold && span.style.colour == 33) kind = "hit";
        else if (span.style.colour == 36) kind = "number";
        else if (span.style.colour == 32) kind = "string";
        else if (span.style.colour == 35) kind = "path";
        if (kind == nullptr) {
            // Unknown styles get no tag, so a wrong colour shows up as a missing tag. Two adjacent
            // plain spans cannot be told from a single one here.
            out += span.text;
        } else {
            out += std::string("<") + kind + ":" + span.text + ">";
        }
    }
    return out;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct HighlightCase {
    const char* name;
    std::string text;
    std::string emphasis;
    std::string expected;
};

class HighlightTest : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(HighlightTest, Colours) {
    EXPECT_EQ(described(highlight(GetParam().text, GetParam().emphasis)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Highlight, HighlightTest,
    ::testing::Values(
        HighlightCase{"numbers", "line 42 of -3.5e2 or 0x1F", "", "line <number:42> of <number:-3.5e2> or <number:0x1F>"},
        HighlightCase{"digits_inside_words", "abc123 v3 x1y", "", "abc123 v3 x1y"},
        HighlightCase{"quoted_strings", "say \"hi there\" and 'yo'", "", "say <string:\"hi there\"> and <string:'yo'>"},
        HighlightCase{"escaped_quote_inside", "\"a\\\"b\" c", "", "<string:\"a\\\"b\"> c"},
        HighlightCase{"apostrophes_are_not_quotes", "don't stop, it's fine", "", "don't stop, it's fine"},
        HighlightCase{"unterminated_quote", "\"open", "", "\"open"},
        HighlightCase{"paths", "/etc/hosts ./a ../b ~/c C:\\Users\\x", "",
                      "<path:/etc/hosts> <path:./a> <path:../b> <path:~/c> <path:C:\\Users\\x>"},
        HighlightCase{"path_without_trailing_dot", "see /tmp/x.", "", "see <path:/tmp/x>."},
        HighlightCase{"no_path_for_slashes_between_words", "a / b and/or // note", "", "a / b and/or // note"},
        HighlightCase{"urls", "at https://x.org/a?b=1, or HTTP://y.", "", "at <path:https://x.org/a?b=1>, or <path:HTTP://y>."},
        HighlightCase{"emphasis_every_occurrence", "error in error.log", "error", "<hit:error> in <hit:error>.log"},
        HighlightCase{"emphasis_over_colours", "x = \"id 42\"", "42", "x = <string:\"id ><hit:42><string:\">"},
        HighlightCase{"emphasis_is_case_sensitive", "Error error", "error", "Error <hit:error>"},
        HighlightCase{"markup_not_read", "[bold]x[/] \\[red]", "", "[bold]x[/] \\[red]"},
        HighlightCase{"empty", "", "x", ""}),
    [](const ::testing::TestParamInfo<HighlightCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillane
