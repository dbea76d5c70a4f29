// Whole numbers and amounts as the user may type them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/unicode_text.h"
#include "tools/currency.h"
#include "tools/whole_number.h"

using namespace quillane;

namespace {

// The plain reading: trimmed, an optional sign, digits, the magnitude clamped to that of
// the largest long long (so both signs saturate alike).
std::optional<long long> reference_whole_number(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign leaves nothing behind it and is no number; a second sign, as in "+-5", fails the
    // digit test below.
    if (text.empty()) return std::nullopt;
    constexpr __int128 kMax = std::numeric_limits<long long>::max();
    __int128 magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Clamping at each digit keeps the product within __int128 however long the text is,
        // because the magnitude is at most kMax before it is multiplied by ten. The loop runs on
        // after the clamp, so a letter behind a long row of digits still refuses the text.
        // "-9223372036854775808" ends as -9223372036854775807.
        magnitude = std::min(magnitude * 10 + (c - '0'), kMax);
    }
    return static_cast<long long>(negative ? -magnitude : magnitude);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::check(parse_whole_number(text) == reference_whole_number(text), "whole numbers read as written, saturated");

    if (const std::optional<double> amount = parse_amount(text)) {
        // strtod reads up to a terminator, which the view into the fuzzer's bytes does not have,
        // hence the copy.
        const std::string trimmed(trim(text));
        // NaN is unequal even to itself, so the comparison with strtod below is kept to finite
        // amounts.
        if (!std::isinf(*amount) && !std::isnan(*amount)) {
            char* end = nullptr;
            const double expected = std::strtod(trimmed.c_str(), &end);
            fuzz::check(end == trimmed.c_str() + trimmed.size(), "an amount is a whole number text for strtod");
            fuzz::check(expected == *amount, "an amount has the value strtod reads");
        }
    }
    return 0;
}
