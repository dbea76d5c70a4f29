// i18n/number_text.cpp: shortest round-trip and fixed-point text forms of doubles.
#include "i18n/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace quillane {

namespace {

constexpr int kLowestFixedExponent = -4;
constexpr int kFirstExponentFormExponent = 16;

// "inf", "-inf" and "nan" (without sign) for the values that have no digits.
std::string non_finite_text(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    return value < 0 ? "-inf" : "inf";
}

}  // namespace

std::string float_text(double value) {
    if (!std::isfinite(value)) {
        return non_finite_text(value);
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

    // scientific is "[-]D[.DDD]e±XX": split it into sign, significant digits and exponent.
    const std::size_t e_at = scientific.find('e');
    int exponent = 0;
    std::from_chars(scientific.data() + e_at + 2, scientific.data() + scientific.size(), exponent);
    if (scientific[e_at + 1] == '-') {
        exponent = -exponent;
    }
    if (exponent < kLowestFixedExponent || exponent >= kFirstExponentFormExponent) {
        return std::string(scientific);
    }
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (const char c : scientific.substr(negative ? 1 : 0, e_at - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }

    std::string text = negative ? "-" : "";
    if (exponent < 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
        return text;
    }
    const std::size_t whole_digits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole_digits) {
        text += digits;
        text.append(whole_digits - digits.size(), '0');
        text += ".0";
    } else {
        text += digits.substr(0, whole_digits);
        text += '.';
        text += digits.substr(whole_digits);
    }
    return text;
}

std::string fixed_text(double value, int decimals) {
    if (!std::isfinite(value)) {
        return non_finite_text(value);
    }
    decimals = std::max(decimals, 0);
    // to_chars rounds the exact binary value and, unlike printf, ignores the locale's decimal mark.
    std::string text(static_cast<std::size_t>(decimals) + 320, '\0');
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, decimals);
    text.resize(static_cast<std::size_t>(result.ptr - text.data()));
    return text;
}

}  // namespace quillane
