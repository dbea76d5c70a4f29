#include "platform/unicode_text.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

TEST(UnicodeText, LowerCase) {
    EXPECT_EQ(to_lower("HELP"), "help");
    EXPECT_EQ(to_lower("ÉCOLE Été ÇA"), "école été ça");
    EXPECT_EQ(to_lower("ΣΟΦΊΑ"), "σοφία");
    EXPECT_EQ(to_lower("A\xFF" "B"), "a\xFF" "b") << "bytes that are not UTF-8 are kept";
    EXPECT_EQ(to_upper("usd é"), "USD É");
}

TEST(UnicodeText, TrimAndSplitOnUnicodeWhiteSpace) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> words;
        const char* trimmed;
    } cases[] = {
        {"ascii runs", "  todo   add\tx \n", {"todo", "add", "x"}, "todo   add\tx"},
        {"no-break space", "\xC2\xA0todo\xC2\xA0list\xC2\xA0", {"todo", "list"}, "todo\xC2\xA0list"},
        {"ideographic space and em space", "a\xE3\x80\x80" "b\xE2\x80\x83" "c", {"a", "b", "c"}, "a\xE3\x80\x80" "b\xE2\x80\x83" "c"},
        {"only spaces", " \t ", {}, ""},
        {"empty", "", {}, ""},
        {"separators 1C-1F split", "a\x1c" "b", {"a", "b"}, "a\x1c" "b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split_words(c.text), c.words) << c.name;
        EXPECT_EQ(trim(c.text), c.trimmed) << c.name;
    }
}

TEST(UnicodeText, CodePointsAndValidity) {
    EXPECT_EQ(code_point_count("é🚀a"), 3u);
    EXPECT_EQ(first_code_points("é🚀a", 2), "é🚀");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(valid_utf8("caf\xE9!"), "caf\xEF\xBF\xBD!");
    EXPECT_EQ(valid_utf8("café"), "café");
}

}  // namespace
}  // namespace quillane
