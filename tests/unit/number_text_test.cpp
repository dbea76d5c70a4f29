// tests/unit/number_text_test.cpp: shortest round-trip and fixed-point text forms.
#include "i18n/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace quillane {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(FloatText, Table) {
    struct Case {
        const char* name;
        double value;
        const char* text;
    };
    // The form changes at two edges: values from 1e16 up and values below 1e-4 take an exponent of
    // at least two digits. 9999999999999998 is the last double before the upper edge. Fixed forms
    // of whole values keep ".0", zero keeps its sign, and nan never shows one.
    const Case cases[] = {
        {"whole_value_gets_point_zero", 100.0, "100.0"},
        {"zero", 0.0, "0.0"},
        {"negative_zero", -0.0, "-0.0"},
        {"fraction", 12.5, "12.5"},
        {"negative_fraction", -12.5, "-12.5"},
        {"shortest_digits", 0.1, "0.1"},
        {"seventeen_digits", 0.30000000000000004, "0.30000000000000004"},
        {"exponent_from_1e16", 1e16, "1e+16"},
        {"exponent_with_fraction", 1.5e16, "1.5e+16"},
        {"largest_below_1e16_fixed", 9999999999999998.0, "9999999999999998.0"},
        {"1e15_fixed", 1e15, "1000000000000000.0"},
        {"fraction_near_1e15", 123456789012345.6, "123456789012345.6"},
        {"1e-4_fixed", 1e-4, "0.0001"},
        {"below_1e-4_exponent", 9.9e-5, "9.9e-05"},
        {"1e-5_exponent", 1e-5, "1e-05"},
        {"small_exponent", 2.5e-7, "2.5e-07"},
        {"big_exponent", 1e22, "1e+22"},
        {"exact_binary_fraction", 123456789.125, "123456789.125"},
        {"smallest_subnormal", 5e-324, "5e-324"},
        {"largest_double", 1.7976931348623157e308, "1.7976931348623157e+308"},
        {"infinity", kInf, "inf"},
        {"negative_infinity", -kInf, "-inf"},
        {"nan", kNan, "nan"},
        {"negative_nan", -kNan, "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(float_text(c.value), c.text) << c.name;
    }
}

// The significant digits of a text form as an integer and the power of ten of its last digit.
struct Decimal {
    // The value is digits times ten to the exponent, with the sign left out: "12.5" is "125" and
    // -1.
    std::string digits;
    int exponent;
};

// Takes the text of a finite number, in fixed or exponent form. For "1.5e+16" it gathers the
// digits "15", counts -1 for the one after the point and adds 16, which gives 15 times ten to the
// 15th.
Decimal decimal_of(const std::string& text) {
    Decimal decimal{"", 0};
    bool after_point = false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] == '.') {
            after_point = true;
        } else {
            decimal.digits += text[i];
            decimal.exponent -= after_point ? 1 : 0;
        }
    }
    if (i < text.size()) {
        // atoi starts just after the 'e' and takes the sign and leading zeros itself, as in "+16"
        // or "-05".
        decimal.exponent += std::atoi(text.c_str() + i + 1);
    }
    // Leading zeros ("0.0001") and trailing zeros ("100.0") are not significant.
    const std::size_t first = decimal.digits.find_first_not_of('0');
    // When all digits are zero, all but the last are erased, so zero keeps one digit and the
    // string is never empty.
    decimal.digits.erase(0, first == std::string::npos ? decimal.digits.size() - 1 : first);
    // Each zero removed raises the exponent, which keeps the value: "100.0" arrives as "1000" and
    // -1 and leaves as "1" and 2.
    while (decimal.digits.size() > 1 && decimal.digits.back() == '0') {
        decimal.digits.pop_back();
        ++decimal.exponent;
    }
    return decimal;
}

bool reads_back_as(const std::string& text, double value) {
    // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
    return std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)) == std::bit_cast<std::uint64_t>(value);
}

// Neither decimal with one significant digit fewer that brackets `value` reads back as it.
bool one_digit_fewer_fails(double value, int digit_count) {
    // A single digit cannot be shortened, and the precision computed below would be negative.
    if (digit_count <= 1) {
        return true;
    }
    char rounded[64];
    // The %e form prints one digit before the point and the given number after it, so digit_count
    // - 2 yields digit_count - 1 significant digits. For 0.30000000000000004, with 17 digits, it
    // prints 3.000000000000000e-01.
    std::snprintf(rounded, sizeof rounded, "%.*e", digit_count - 2, std::fabs(value));
    const Decimal nearest = decimal_of(rounded);
    const long long mantissa = std::atoll(nearest.digits.c_str());
    const bool above = std::strtod(rounded, nullptr) > std::fabs(value);
    // The digits above come from the absolute value, so the sign has to be put back before
    // anything is compared with value.
    const std::string sign = value < 0 ? "-" : "";
    const std::string other =
        sign + std::to_string(above ? mantissa - 1 : mantissa + 1) + "e" + std::to_string(nearest.exponent);
    return !reads_back_as(sign + rounded, value) && !reads_back_as(other, value);
}

TEST(FloatText, RandomDoublesAreShortestRoundTrip) {
    std::mt19937_64 random(20240601);
    std::uniform_real_distribution<double> near_1e15(1e15, 1e16);
    for (int i = 0; i < 50000; ++i) {
        // One value in four lies between 1e15 and 1e16, the last decade written in fixed form. The
        // others are random bit patterns, which spread over all exponents and include subnormals.
        const double value = i % 4 == 0 ? near_1e15(random) : std::bit_cast<double>(random());
        // Random bits can also form infinities and nans, which have no digits for decimal_of to
        // read.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = float_text(value);
        ASSERT_TRUE(reads_back_as(text, value)) << text;
        const Decimal decimal = decimal_of(text);
        ASSERT_TRUE(one_digit_fewer_fails(value, static_cast<int>(decimal.digits.size()))) << text;
        // This is the power of ten of the first digit, which decides the form: 9.9e-05 gives "99"
        // and -6, so -6 + 2 - 1 = -5, which is below -4 and calls for an exponent.
        const int leading_exponent = decimal.exponent + static_cast<int>(decimal.digits.size()) - 1;
        const bool exponent_form = text.find('e') != std::string::npos;
        ASSERT_EQ(exponent_form, leading_exponent < -4 || leading_exponent >= 16) << text;
    }
}

TEST(FixedText, Table) {
    struct Case {
        const char* name;
        double value;
        int decimals;
        const char* text;
    };
    // Rounding works on the exact binary value. 2.675 is stored slightly below its decimal form
    // and so rounds down to 2.67, while 0.125 and 0.375 are exact ties and go to the even digit,
    // 0.12 and 0.38. A negative value that rounds to zero keeps its minus sign.
    const Case cases[] = {
        {"pads_to_two_decimals", 1234.5, 2, "1234.50"},
        {"rounds_exact_binary_value_down", 2.675, 2, "2.67"},
        {"exact_tie_to_even", 0.125, 2, "0.12"},
        {"exact_tie_up_to_even", 0.375, 2, "0.38"},
        {"negative_rounds_from_binary", -1.005, 2, "-1.00"},
        {"negative_zero", -0.0, 2, "-0.00"},
        {"tiny_negative", -0.001, 2, "-0.00"},
        {"subnormal", 5e-324, 2, "0.00"},
        {"large_value", 1e20, 2, "100000000000000000000.00"},
        {"no_decimals_tie_to_even", 2.5, 0, "2"},
        {"no_decimals_rounds_up", 1.5, 0, "2"},
        {"infinity", kInf, 2, "inf"},
        {"negative_infinity", -kInf, 2, "-inf"},
        {"nan", kNan, 2, "nan"},
        {"negative_nan", -kNan, 2, "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.name;
    }
}

TEST(FixedText, LargestDoubleHasAllItsDigits) {
    const std::string text = fixed_text(1.7976931348623157e308, 2);
    // The largest double has 309 digits before the point; the point and two decimals make 312.
    EXPECT_EQ(text.size(), 312u);
    EXPECT_EQ(text.substr(0, 8), "17976931");
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
}

}  // namespace
}  // namespace quillane
