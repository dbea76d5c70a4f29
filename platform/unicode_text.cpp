/*
 * Walks UTF-8 text one code point at a time with decode_at, which reports an undecodable byte as
 * code point -1 of length 1, so the loops built on it advance on any input. Case mapping,
 * trimming, splitting, counting and replacement share that step and differ in what they do with
 * -1. first_invalid_utf8 works apart from it: it asks the vector check about the whole text first
 * and, without a yes, searches for the position by its own byte rules.
 */
#include "platform/unicode_text.h"

#include <cstdint>
#include <cstring>

#include <utf8proc.h>

#include "platform/utf8_check.h"

namespace quillane {
namespace {

struct Decoded {
    utf8proc_int32_t code_point;  // -1 for a byte that starts no valid sequence
    std::size_t length;
};

Decoded decode_at(std::string_view text, std::size_t at) {
    utf8proc_int32_t code_point = -1;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at);
    const utf8proc_ssize_t length = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - at), &code_point);
    // Length 1 makes the caller resume at the very next byte, so the cut-off sequence E2 82 counts
    // as two invalid bytes and not as one.
    if (length <= 0) return {-1, 1};
    return {code_point, static_cast<std::size_t>(length)};
}

// The white space of Python's str.split(): Unicode White_Space plus the separators
// U+001C..U+001F.
bool is_space(utf8proc_int32_t c) {
    // The -1 of an invalid byte reaches the default branch and is no space: trim keeps such bytes
    // and split_words makes them part of a word.
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
        case 0x1C: case 0x1D: case 0x1E: case 0x1F: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

void append_code_point(std::string& out, utf8proc_int32_t code_point) {
    utf8proc_uint8_t buffer[4];
    const auto length = utf8proc_encode_char(code_point, buffer);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

std::string map_case(std::string_view text, utf8proc_int32_t (*mapping)(utf8proc_int32_t)) {
    std::string mapped;
    // Only a first estimate, since a mapped code point may need a different number of bytes: ẞ
    // takes three, its lower case ß two.
    mapped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded next = decode_at(text, at);
        if (next.code_point < 0) {
            mapped += text[at];
        } else {
            append_code_point(mapped, mapping(next.code_point));
        }
        at += next.length;
    }
    return mapped;
}

}  // namespace

std::string to_lower(std::string_view text) { return map_case(text, utf8proc_tolower); }

std::string to_upper(std::string_view text) { return map_case(text, utf8proc_toupper); }

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded next = decode_at(text, begin);
        if (!is_space(next.code_point)) break;
        begin += next.length;
    }
    std::size_t end = begin;
    // The scan runs forward because decoding needs the lead byte first; end moves past each
    // non-space seen. For " a b " begin is 1 and end goes to 2, then 4, giving "a b". Text of
    // white space alone leaves end at begin, an empty view.
    for (std::size_t at = begin; at < text.size();) {
        const Decoded next = decode_at(text, at);
        at += next.length;
        if (!is_space(next.code_point)) end = at;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    // npos means that no word is open, so a run of several spaces adds no empty words.
    std::size_t word_start = std::string_view::npos;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded next = decode_at(text, at);
        if (is_space(next.code_point)) {
            if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start, at - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = at;
        }
        at += next.length;
    }
    if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start));
    return words;
}

std::string valid_utf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded next = decode_at(text, at);
        if (next.code_point < 0) {
            valid += "\xEF\xBF\xBD";
        } else {
            valid.append(text.substr(at, next.length));
        }
        at += next.length;
    }
    return valid;
}

std::optional<std::size_t> first_invalid_utf8(std::string_view text) {
    // A false answer may only mean that the processor lacks the vector check, so it leads to the
    // scan and is not yet a fault.
    if (known_valid_utf8(reinterpret_cast<const unsigned char*>(text.data()), text.size())) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // The bounds test makes a sequence cut off by the end of the text invalid and keeps the
    // second-byte checks below within the text.
    const auto continuation = [&](std::size_t at) { return at < text.size() && (byte(at) & 0xC0) == 0x80; };
    for (std::size_t at = 0; at < text.size();) {
        // Eight ASCII bytes at a time: the common case of whole files.
        while (at + 8 <= text.size()) {
            std::uint64_t block;
            // memcpy allows a load from an unaligned address, and the mask is the same in either
            // byte order.
            std::memcpy(&block, text.data() + at, sizeof block);
            if (block & 0x8080808080808080ULL) break;
            at += 8;
        }
        if (at >= text.size()) break;
        // C0 and C1 could only start overlong forms and F5 upwards would exceed U+10FFFF; like a
        // stray continuation byte, they reach the last branch.
        const unsigned char lead = byte(at);
        std::size_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else {
            return at;
        }
        // The offset returned is that of the lead byte even when a later byte is at fault: for 61
        // E2 28 it is 1.
        for (std::size_t i = 1; i < length; ++i) {
            if (!continuation(at + i)) return at;
        }
        if (length == 3) {
            const unsigned char second = byte(at + 1);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) return at;  // overlong, surrogate
        } else if (length == 4) {
            const unsigned char second = byte(at + 1);
            if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) return at;  // overlong, > U+10FFFF
        }
        at += length;
    }
    return std::nullopt;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    // Each invalid byte counts as one, which matches the length of the same text after valid_utf8.
    for (std::size_t at = 0; at < text.size(); at += decode_at(text, at).length) ++count;
    return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    // The cut falls between sequences, so "éa" with count 1 yields both bytes of é. A count beyond
    // the text yields all of it.
    for (; at < text.size() && count > 0; --count) at += decode_at(text, at).length;
    return text.substr(0, at);
}

}  // namespace quillane
