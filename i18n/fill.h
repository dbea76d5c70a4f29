// i18n/fill.h: filling named placeholders ("{task}", "{result:.2f}") with values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillane {

// A value for a placeholder: text is inserted unchanged (callers escape outside text for
// the console markup first); whole numbers in decimal; doubles in their text form.
class FillValue {
public:
    FillValue(std::string text) : value_(std::move(text)) {}
    FillValue(std::string_view text) : value_(std::string(text)) {}
    FillValue(const char* text) : value_(std::string(text)) {}
    FillValue(int number) : value_(static_cast<long long>(number)) {}
    FillValue(long number) : value_(static_cast<long long>(number)) {}
    FillValue(long long number) : value_(number) {}
    FillValue(unsigned number) : value_(static_cast<unsigned long long>(number)) {}
    FillValue(unsigned long number) : value_(static_cast<unsigned long long>(number)) {}
    FillValue(unsigned long long number) : value_(number) {}
    FillValue(double number) : value_(number) {}

    // The text form; a number with the format code ".Nf" (as in ".2f") or "f" in fixed-point with
    // N (or 6) decimals. Text ignores the code, and so do numbers for any other code.
    std::string format(std::string_view format_code) const;

private:
    std::variant<std::string, long long, unsigned long long, double> value_;
};

using FillValues = std::vector<std::pair<std::string, FillValue>>;

// Replaces each "{name}" or "{name:code}" by its value; placeholders without a value and
// values without a placeholder are left alone.
std::string fill(std::string_view text, const FillValues& values);

}  // namespace quillane
