// platform/unicode_text.h: the Unicode text operations of command lines and answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// Lower case per code point (é for É); bytes that are not UTF-8 are kept as they are.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Without Unicode white space at both ends.
std::string_view trim(std::string_view text);

// The words between runs of Unicode white space.
std::vector<std::string> split_words(std::string_view text);

// The byte offset of the first byte that is not part of valid UTF-8, or nothing.
std::optional<std::size_t> first_invalid_utf8(std::string_view text);

// Bytes that are not valid UTF-8 replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

// The number of code points, and the first `count` of them.
std::size_t code_point_count(std::string_view text);
std::string_view first_code_points(std::string_view text, std::size_t count);

}  // namespace quillane
