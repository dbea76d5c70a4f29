// tools/whole_number.h: reading a typed whole number.
#pragma once

#include <optional>
#include <string_view>

namespace quillane {

// A decimal whole number with an optional sign and surrounding white space ("+2", " 16 ");
// however long, saturated to the range of long long. Nothing when it is not one.
std::optional<long long> parse_whole_number(std::string_view text);

}  // namespace quillane
