// i18n/number_text.h: the text forms of numbers shown to the user.
#pragma once

#include <string>

namespace quillane {

// Shortest text that reads back as the same double, with ".0" after a whole value;
// exponent form from 1e16 upwards and below 1e-4 ("1e+16", "1e-05"); "inf", "-inf", "nan".
std::string float_text(double value);

// Fixed-point with `decimals` digits after the point, rounded to nearest ("1234.50").
std::string fixed_text(double value, int decimals);

}  // namespace quillane
