// The amount answer of the currency converter.
#include "tools/currency.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillane {
namespace {

TEST(ParseAmount, Numbers) {
    struct Case {
        const char* text;
        double value;
    };
    // Surrounding blanks, no-break spaces included, do not count. A value too large for a double
    // becomes an infinity of its sign, and one too small becomes 0.0.
    const Case cases[] = {
        {"100", 100.0},       {"-5", -5.0},   {"+5", 5.0},       {"1e3", 1000.0},       {"1E-2", 0.01},
        {"2.", 2.0},          {".5", 0.5},    {"  12.5 \t", 12.5}, {"\xC2\xA0" "7\xC2\xA0", 7.0},
        {"1e400", INFINITY},  {"-1e400", -INFINITY}, {"1e-400", 0.0}, {"INF", INFINITY}, {"-Infinity", -INFINITY},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = parse_amount(c.text);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    // NaN stays out of the table because it is unequal even to itself, so EXPECT_EQ would fail on
    // a right answer.
    const std::optional<double> nan = parse_amount("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(ParseAmount, NotNumbers) {
    // Near misses: a number at the front is not enough, so "5$" and "1 000" give no value.
    for (const char* text : {"", " ", "12,5", "abc", "1e", "e3", ".", "+", "1_000", "0x10", "1 000", "--1", "infinit",
                             "nan1", "5$"}) {
        EXPECT_FALSE(parse_amount(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace quillane
