// i18n/fill.cpp: filling named placeholders with the text forms of their values.
#include "i18n/fill.h"

#include <charconv>
#include <optional>

#include "i18n/number_text.h"

namespace quillane {

namespace {

// The same default that printf has for "%f".
constexpr int kDefaultFixedDecimals = 6;

// The number of decimals of a fixed-point format code ".Nf" or "f", or nothing for any other code.
std::optional<int> fixed_decimals(std::string_view format_code) {
    if (format_code == "f") {
        return kDefaultFixedDecimals;
    }
    // Three characters are the least that hold a dot, a digit and the "f".
    if (format_code.size() < 3 || format_code.front() != '.' || format_code.back() != 'f') {
        return std::nullopt;
    }
    const std::string_view digits = format_code.substr(1, format_code.size() - 2);
    int decimals = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), decimals);
    // The number has to fill the whole space between dot and "f": ".2f" gives 2, while ".2xf"
    // stops early, ".-1f" parses as negative and too many digits overflow, so these give nothing.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || decimals < 0) {
        return std::nullopt;
    }
    return decimals;
}

template <typename Whole>
std::string whole_text(Whole number) {
    // The longest 64-bit value takes 20 characters, sign included. to_chars writes no terminator,
    // so the string is cut at result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// The first pair with the name wins if it occurs twice. The pointer leads into `values` and lasts
// no longer than it does.
const FillValue* find_value(const FillValues& values, std::string_view name) {
    for (const auto& [value_name, value] : values) {
        if (value_name == name) {
            return &value;
        }
    }
    return nullptr;
}

}  // namespace

// A string ignores the format code. For numbers a code that fixed_decimals does not know counts as
// no code, so a bad one never fails.
std::string FillValue::format(std::string_view format_code) const {
    if (const auto* text = std::get_if<std::string>(&value_)) {
        return *text;
    }
    const std::optional<int> decimals = fixed_decimals(format_code);
    if (const auto* number = std::get_if<double>(&value_)) {
        return decimals ? fixed_text(*number, *decimals) : float_text(*number);
    }
    if (const auto* number = std::get_if<long long>(&value_)) {
        return decimals ? fixed_text(static_cast<double>(*number), *decimals) : whole_text(*number);
    }
    const auto number = std::get<unsigned long long>(value_);
    return decimals ? fixed_text(static_cast<double>(number), *decimals) : whole_text(number);
}

// Goes through the text once, and inserted values go straight to the result, so braces inside a
// value are not filled in turn.
std::string fill(std::string_view text, const FillValues& values) {
    std::string filled;
    filled.reserve(text.size());
    std::size_t position = 0;
    while (true) {
        const std::size_t open = text.find('{', position);
        // A missing "{" is passed on as it is, since npos + 1 would wrap to 0 and search from the
        // start.
        const std::size_t close = open == std::string_view::npos ? open : text.find_first_of("{}", open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        if (text[close] == '{') {
            // A second opening brace starts the next candidate; the first one stays as written.
            filled.append(text.substr(position, close - position));
            // In "{a{b}" this copies "{a" and goes on at the second brace, so "b" is the name
            // looked up.
            position = close;
            continue;
        }
        const std::string_view field = text.substr(open + 1, close - open - 1);
        const std::size_t colon = field.find(':');
        // Without a colon the count is npos and the name is the whole field; "{n:.2f}" splits into
        // "n" and ".2f".
        const std::string_view name = field.substr(0, colon);
        const std::string_view format_code =
            colon == std::string_view::npos ? std::string_view() : field.substr(colon + 1);
        filled.append(text.substr(position, open - position));
        if (const FillValue* value = find_value(values, name)) {
            filled += value->format(format_code);
        } else {
            // An unknown name stays in the text, braces and format code included.
            filled.append(text.substr(open, close + 1 - open));
        }
        position = close + 1;
    }
    // Also copies an opening brace that was never closed, along with all that follows it.
    filled.append(text.substr(position));
    return filled;
}

}  // namespace quillane
