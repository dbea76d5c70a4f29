/*
 * Turns typed text into a long long by trimming it, taking off one sign and folding in the digits.
 */
#include "tools/whole_number.h"

#include <limits>

#include "platform/unicode_text.h"

namespace quillane {

std::optional<long long> parse_whole_number(std::string_view text) {
    text = trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Testing before multiplying avoids overflow; once at kMax, further digits leave it there.
        magnitude = magnitude > (kMax - digit) / 10 ? kMax : magnitude * 10 + digit;
    }
    return negative ? -magnitude : magnitude;
}

}  // namespace quillane
