/*
 * Checks the reading of a whole decimal number from text, with nullopt for text that is not one.
 */
#include "tools/whole_number.h"

#include <gtest/gtest.h>
#include <limits>

namespace quillane {
namespace {

// Numbers too large are clamped, and the negative limit is -kMax, not the type's minimum. Spaces
// may surround the number but not follow its sign.
TEST(WholeNumber, Table) {
    constexpr long long kMax = std::numeric_limits<long long>::max();
    const struct {
        const char* text;
        std::optional<long long> value;
    } cases[] = {
        {"2", 2},      {"+2", 2},       {"-1", -1},          {" 16 ", 16},    {"007", 7},
        {"99999999999999999999", kMax}, {"-99999999999999999999", -kMax},
        {"", std::nullopt}, {"two", std::nullopt}, {"2.5", std::nullopt}, {"+", std::nullopt},
        {"1e3", std::nullopt}, {"- 1", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_whole_number(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quillane
