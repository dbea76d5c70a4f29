/*
 * Checks letter case, white space, code point counts and UTF-8 validity on text outside ASCII.
 * Most expectations are written out by hand. The search for the first invalid byte is instead
 * compared with a plain utf8proc decoder on random texts, since errors there can depend on where a
 * sequence falls.
 */
#include "platform/unicode_text.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <random>

namespace quillane {
namespace {

TEST(UnicodeText, LowerCase) {
    EXPECT_EQ(to_lower("HELP"), "help");
    EXPECT_EQ(to_lower("ÉCOLE Été ÇA"), "école été ça");
    EXPECT_EQ(to_lower("ΣΟΦΊΑ"), "σοφία");
    // The literal is split because a hex escape would otherwise take the following B as another
    // digit.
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

// Asking for more code points than there are returns the whole text.
TEST(UnicodeText, CodePointsAndValidity) {
    EXPECT_EQ(code_point_count("é🚀a"), 3u);
    EXPECT_EQ(first_code_points("é🚀a", 2), "é🚀");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(valid_utf8("caf\xE9!"), "caf\xEF\xBF\xBD!");
    EXPECT_EQ(valid_utf8("café"), "café");
}

// The first bad byte found by decoding one sequence at a time.
std::optional<std::size_t> first_undecodable(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        utf8proc_int32_t code_point = -1;
        const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                                         static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
        // Zero or a negative length means nothing was decoded; going on would loop forever or move
        // backwards.
        if (length <= 0) return at;
        at += static_cast<std::size_t>(length);
    }
    return std::nullopt;
}

TEST(UnicodeText, FirstInvalidByteAgreesWithDecodingOnLongRandomTexts) {
    const std::vector<std::string> pieces = {"a", " ", "\n", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x9a\x80",
                                             "\xff", "\xc3", "\xe2\x82", "\xc0\xaf", "\xe0\x80\x80",
                                             "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"};
    std::mt19937 random(20261221);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 120);  // most past one 32-byte block
        const bool valid_only = round % 2 == 0;
        // The first six pieces are valid, the rest are broken, overlong, surrogate or out of
        // range. Broken pieces can join into a valid character, as "\xc3" and "\x80" do, so the
        // expected result comes from decoding and not from the pieces picked.
        for (int i = 0; i < count; ++i) text += pieces[random() % (valid_only ? 6 : pieces.size())];
        ASSERT_EQ(first_invalid_utf8(text), first_undecodable(text)) << "round " << round;
    }
}

}  // namespace
}  // namespace quillane
