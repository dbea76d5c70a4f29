/*
 * Pins down the unbiased drawing of random indices and the filling of byte buffers. The first test
 * hands uniform_index scripted words, so acceptance and rejection can be checked exactly. The
 * other two draw from the real source, where only ranges and counts can be checked, with bounds
 * wide enough for chance.
 */
#include "platform/secure_random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace quillane {
namespace {

TEST(SecureRandom, WordsThatWouldBiasTheIndexAreDrawnAgain) {
    // 2^64 mod 3 = 1: the word 0 is the one extra that would make index 0 likelier.
    const struct {
        const char* name;
        std::uint64_t n;
        std::vector<std::uint64_t> words;
        std::uint64_t index;
        std::size_t words_used;
    } cases[] = {
        {"first word accepted", 3, {5}, 2, 1},
        {"biased word rejected", 3, {0, 4}, 1, 2},
        {"largest word accepted", 3, {std::numeric_limits<std::uint64_t>::max()}, 0, 1},
        {"power of two rejects nothing", 64, {0}, 0, 1},
        {"94 rejects words below 2^64 mod 94 = 72", 94, {0, 71, 72}, 72, 3},
        {"one index", 1, {12345}, 0, 1},
    };
    for (const auto& c : cases) {
        std::size_t used = 0;
        // The at() call throws if more words are drawn than the case scripts. With n = 3 the word
        // 0 is rejected, then 4 gives 4 mod 3 = 1, so used ends at 2.
        const std::uint64_t index = uniform_index(c.n, [&] { return c.words.at(used++); });
        EXPECT_EQ(index, c.index) << "secure_random/" << c.name;
        EXPECT_EQ(used, c.words_used) << "secure_random/" << c.name;
    }
}

TEST(SecureRandom, IndicesStayInRangeAndCoverIt) {
    constexpr std::uint64_t kRange = 94;
    constexpr int kDraws = 94 * 500;
    std::array<int, kRange> counts{};
    for (int i = 0; i < kDraws; ++i) {
        const std::uint64_t index = secure_random_index(kRange);
        // Has to stop the test, because the next line uses index to write into counts.
        ASSERT_LT(index, kRange);
        ++counts[index];
    }
    // Expected 500 each (sd about 22): bounds 7 sd away, so a fair source never fails them.
    for (std::uint64_t i = 0; i < kRange; ++i) {
        EXPECT_GT(counts[i], 345) << "secure_random/index " << i;
        EXPECT_LT(counts[i], 655) << "secure_random/index " << i;
    }
}

TEST(SecureRandom, FillsLargeBuffers) {
    std::vector<std::byte> bytes(100000, std::byte{0});
    secure_random_bytes(bytes);
    std::array<int, 256> counts{};
    for (const std::byte b : bytes) ++counts[static_cast<unsigned>(b)];
    // If only half the buffer were filled, the nonzero values would average about 195 and fail.
    for (const int count : counts) EXPECT_GT(count, 200);  // about 390 each
}

}  // namespace
}  // namespace quillane
