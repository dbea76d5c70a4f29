// tools/currency.h: the currency converter (ExchangeRate rates).
#pragma once

#include <optional>
#include <string_view>

namespace quillane {

// Asks for an amount and two currency codes and prints the amount converted at the latest
// rate; needs `exchangerate_api_key` in config.ini.
void convert_currency();

// A decimal floating-point number with optional sign, fraction and exponent, or inf,
// infinity or nan in any case; white space around it is ignored. Nothing for anything else
// (a comma as decimal separator, letters, an empty text).
std::optional<double> parse_amount(std::string_view text);

}  // namespace quillane
