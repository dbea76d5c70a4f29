// The Unicode text operations on any bytes, held to what they promise of each other.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/unicode_text.h"

using namespace quillane;

namespace {

// Compares addresses, not characters: an equal text in another buffer does not count as a part. An
// empty part passes when it points anywhere from the beginning to the end of the whole.
bool is_within(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = !first_invalid_utf8(text);

    const std::string repaired = valid_utf8(text);
    fuzz::check(!first_invalid_utf8(repaired), "valid_utf8 gives valid UTF-8");
    // One equality covers both directions: a valid text must come back unchanged, and an invalid
    // one must come back different.
    fuzz::check((repaired == text) == valid, "valid_utf8 changes exactly the texts that are not valid");
    // Holds only if code_point_count takes each bad byte of the raw text as one code point, the
    // same measure by which valid_utf8 replaces it.
    fuzz::check(code_point_count(repaired) == code_point_count(text), "one U+FFFD for each bad byte");
    if (const auto invalid = first_invalid_utf8(text)) {
        fuzz::check(*invalid < text.size(), "the first bad byte lies inside the text");
        fuzz::check(!first_invalid_utf8(text.substr(0, *invalid)), "everything before the first bad byte is valid");
        fuzz::check(repaired.starts_with(text.substr(0, *invalid)), "valid_utf8 keeps the valid beginning");
    }

    for (const std::string& mapped : {to_lower(text), to_upper(text)}) {
        // Mapping is no repair: a text with bad bytes must still have some afterwards, so both
        // sides of the comparison are false for it.
        fuzz::check(!first_invalid_utf8(mapped) == valid, "case mapping keeps the text valid, or not");
        fuzz::check(code_point_count(mapped) == code_point_count(text), "case mapping maps each code point to one");
    }

    const std::string_view trimmed = trim(text);
    fuzz::check(is_within(trimmed, text), "trim gives a part of the text");
    fuzz::check(trim(trimmed) == trimmed, "trimming twice changes nothing");
    const std::vector<std::string> words = split_words(text);
    fuzz::check(split_words(trimmed) == words, "the white space at the ends makes no word");
    fuzz::check(words.empty() == trimmed.empty(), "a text with something but white space has a word");
    // front() and back() need at least one word, and a blank text has none.
    if (!words.empty()) {
        fuzz::check(trimmed.starts_with(words.front()) && trimmed.ends_with(words.back()),
                    "the trimmed text runs from the first word to the last");
    }
    for (const std::string& word : words) {
        fuzz::check(!word.empty() && trim(word) == word, "a word is not empty and holds no white space at its ends");
        fuzz::check(split_words(word).size() == 1, "a word is one word");
    }

    const std::size_t count = code_point_count(text);
    fuzz::check(count <= text.size(), "no more code points than bytes");
    fuzz::check(first_code_points(text, count) == text, "all the code points are the whole text");
    fuzz::check(first_code_points(text, count + 1) == text, "more code points than there are are the whole text");
    // The division rounds down, so five code points give a half of two, and an empty text or a
    // single code point gives an empty half. A cut in the middle of a multi-byte sequence would
    // upset the count in the check.
    const std::string_view half = first_code_points(text, count / 2);
    fuzz::check(text.starts_with(half) && code_point_count(half) == count / 2, "the first code points begin the text");
    return 0;
}
