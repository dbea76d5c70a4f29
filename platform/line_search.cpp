#include "platform/line_search.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/interrupt.h"
#include "platform/utf8_check.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillane {
namespace {

constexpr int kInvalid = 0;
constexpr int kIncomplete = -1;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// Length of the well-formed UTF-8 sequence at p, kInvalid, or kIncomplete when the bytes up to
// `end` are a well-formed start cut short.
int sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) return 1;
    int length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (in_range(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3, low = 0xA0;
    } else if (lead == 0xED) {
        length = 3, high = 0x9F;  // no surrogates
    } else if (in_range(lead, 0xE1, 0xEF)) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4, low = 0x90;
    } else if (in_range(lead, 0xF1, 0xF3)) {
        length = 4;
    } else if (lead == 0xF4) {
        length = 4, high = 0x8F;  // nothing above U+10FFFF
    } else {
        return kInvalid;
    }
    for (int i = 1; i < length; ++i) {
        if (p + i >= end) return kIncomplete;
        if (!in_range(p[i], i == 1 ? low : 0x80, i == 1 ? high : 0xBF)) return kInvalid;
    }
    return length;
}

bool all_ascii(const unsigned char* p, std::size_t n) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        bits |= word;
    }
    for (std::size_t i = n - n % 8; i < n; ++i) bits |= p[i];
    return (bits & 0x8080808080808080ULL) == 0;
}

// Length of the longest prefix made of whole valid sequences.
std::size_t valid_prefix(const unsigned char* p, std::size_t n) {
    constexpr std::size_t kBlock = 64;
    std::size_t i = 0;
    while (i < n) {
        while (n - i >= kBlock && all_ascii(p + i, kBlock)) i += kBlock;
        const std::size_t stop = std::min(n, i + kBlock);
        while (i < stop) {
            if (p[i] < 0x80) {
                ++i;
                continue;
            }
            const int length = sequence_length(p + i, p + n);
            if (length <= 0) return i;
            i += static_cast<std::size_t>(length);
        }
    }
    return i;
}

#if defined(__x86_64__)
namespace avx2 {

// The first place of `text` (two bytes or more) in [p, end): candidates where its first and
// last bytes both match, 32 places at a time, then compared whole.
__attribute__((target("avx2"))) const char* find_text(const char* p, const char* end, std::string_view text) {
    const std::size_t length = text.size();
    const __m256i first = _mm256_set1_epi8(text.front());
    const __m256i last = _mm256_set1_epi8(text.back());
    const char* start = p;
    for (; end - start >= static_cast<std::ptrdiff_t>(length + 31); start += 32) {
        const __m256i heads = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start));
        const __m256i tails = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(start + length - 1));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(heads, first), _mm256_cmpeq_epi8(tails, last))));
        while (mask != 0) {
            const char* candidate = start + __builtin_ctz(mask);
            if (std::memcmp(candidate + 1, text.data() + 1, length - 2) == 0) return candidate;
            mask &= mask - 1;
        }
    }
    const void* found = ::memmem(start, static_cast<std::size_t>(end - start), text.data(), length);
    return found != nullptr ? static_cast<const char*>(found) : end;
}

}  // namespace avx2
#endif

// The first place of `text` (not empty) in [p, end), or end.
const char* find_text(const char* p, const char* end, std::string_view text) {
    if (text.size() == 1) {
        const void* found = std::memchr(p, text[0], static_cast<std::size_t>(end - p));
        return found != nullptr ? static_cast<const char*>(found) : end;
    }
#if defined(__x86_64__)
    if (cpu_has_avx2()) return avx2::find_text(p, end, text);
#endif
    const void* found = ::memmem(p, static_cast<std::size_t>(end - p), text.data(), text.size());
    return found != nullptr ? static_cast<const char*>(found) : end;
}

// As valid_prefix, quicker when the whole buffer is valid (the usual case).
std::size_t valid_prefix_of_chunk(const unsigned char* p, std::size_t n) {
    if (cpu_has_avx2()) {
        // Leave out a sequence cut by the end; the caller carries it to the next chunk.
        std::size_t cut = n;
        for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
            const unsigned char byte = p[n - back];
            if (byte < 0x80) break;
            if (byte >= 0xC0) {
                const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                if (length > back) cut = n - back;
                break;
            }
        }
        if (known_valid_utf8(p, cut)) return cut;
    }
    return valid_prefix(p, n);
}

// Drops invalid bytes from data[0, n) in place and returns the new length. A well-formed
// start cut short by the end goes to `carry` (unless this is the end of the file).
std::size_t clean_in_place(char* data, std::size_t n, bool at_end, char* carry, std::size_t& carry_length) {
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    std::size_t read = valid_prefix_of_chunk(bytes, n);
    if (read == n) return n;
    std::size_t written = read;
    while (read < n) {
        const int length = sequence_length(bytes + read, bytes + n);
        if (length == kIncomplete) {
            if (!at_end) {
                carry_length = n - read;
                std::memcpy(carry, data + read, carry_length);
            }
            break;
        }
        if (length == kInvalid) {
            ++read;
            continue;
        }
        const std::size_t run = static_cast<std::size_t>(length) + valid_prefix(bytes + read + length, n - read - length);
        std::memmove(data + written, data + read, run);
        written += run;
        read += run;
    }
    return written;
}

const char* find_break(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\r') return p;
    }
    return end;
}

// The last line break in [begin, end), or nullptr.
const char* find_last_break(const char* begin, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - begin >= 16; end -= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)));
        if (mask != 0) return end - 16 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
    }
#endif
    while (end > begin) {
        --end;
        if (*end == '\n' || *end == '\r') return end;
    }
    return nullptr;
}

// Line breaks in [begin, end): each LF, and each CR not followed by an LF. Both ends are
// line starts, so no CR LF pair is cut by them.
std::uint64_t count_breaks(const char* begin, const char* end) {
    std::uint64_t breaks = 0;
    const char* p = begin;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i one = _mm_set1_epi8(1);
    const __m128i zero = _mm_setzero_si128();
    while (end - p > 16) {  // each block also looks at the byte after it
        __m128i sums = zero;  // per-byte counters, emptied before they overflow
        for (int round = 0; round < 255 && end - p > 16; ++round, p += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i lone_cr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(block, cr));
            sums = _mm_add_epi8(sums, _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), lone_cr), one));
        }
        const __m128i total = _mm_sad_epu8(sums, zero);
        breaks += static_cast<std::uint64_t>(_mm_cvtsi128_si32(total)) +
                  static_cast<std::uint64_t>(_mm_extract_epi16(total, 4));
    }
#endif
    for (; p < end; ++p) {
        breaks += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
    }
    return breaks;
}

// The position after the line break at `line_break`.
const char* after_break(const char* line_break, const char* end) {
    const char* next = line_break + 1;
    if (*line_break == '\r' && next < end && *next == '\n') ++next;
    return next;
}

// data[0, size) begins at a line start; every line in it ends with a break, except perhaps
// the last one at the end of the file. `line_number` is the number of the first line and
// becomes that of the line after the region.
void scan_region(const char* data, std::size_t size, std::string_view text, std::uint64_t& line_number,
                 const LineSearcher::OnHit& on_hit, bool last_of_file) {
    const char* const end = data + size;
    const char* line = data;
    if (text.empty()) {
        while (line < end) {
            const char* line_break = find_break(line, end);
            on_hit(line_number, std::string_view(line, static_cast<std::size_t>(line_break - line)));
            if (line_break == end) return;
            line = after_break(line_break, end);
            ++line_number;
        }
        return;
    }
    while (line < end) {
        const char* found = find_text(line, end, text);
        if (found == end) {
            if (!last_of_file) line_number += count_breaks(line, end);
            return;
        }
        const char* previous_break = find_last_break(line, found);
        const char* hit_line = previous_break != nullptr ? previous_break + 1 : line;
        line_number += count_breaks(line, hit_line);
        const char* line_break = find_break(found + text.size(), end);
        on_hit(line_number, std::string_view(hit_line, static_cast<std::size_t>(line_break - hit_line)));
        if (line_break == end) return;
        line = after_break(line_break, end);
        ++line_number;
    }
}

}  // namespace

LineSearcher::LineSearcher(std::size_t chunk_size) : chunk_size_(chunk_size < 1 ? 1 : chunk_size) {}

void LineSearcher::search(int fd, std::string_view text, const OnHit& on_hit, std::uint64_t expected_size) {
    // No line holds a line break, so such a text is found nowhere.
    if (text.find_first_of("\r\n") != std::string_view::npos) return;

    constexpr std::size_t kCarryRoom = 4;
    if (buffer_.size() < chunk_size_ + kCarryRoom) buffer_.resize(chunk_size_ + kCarryRoom);
    std::size_t length = 0;  // buffer_[0, length): the start of a line not yet complete, then new text
    char carry[kCarryRoom];
    std::size_t carry_length = 0;
    bool drop_leading_lf = false;  // the last region ended with CR; an LF now completes that break
    std::uint64_t line_number = 1;
    std::uint64_t total_read = 0;
    bool at_end = false;

    while (!at_end) {
        // Fill a chunk first: a file that fits whole is scanned once, at its end, where the
        // lines after its last hit need no counting.
        const std::size_t unscanned = length;
        while (!at_end && length - unscanned < chunk_size_) {
            throw_if_interrupted();
            if (buffer_.size() - length < chunk_size_ / 2 + kCarryRoom + 1) {
                buffer_.resize(std::max(buffer_.size() * 2, length + chunk_size_ + kCarryRoom));
            }
            char* fresh = buffer_.data() + length;
            std::memcpy(fresh, carry, carry_length);
            const std::size_t room =
                std::min(buffer_.size() - length - carry_length, chunk_size_ - (length - unscanned));
            ssize_t got;
            while ((got = ::read(fd, fresh + carry_length, room)) < 0) {
                if (errno != EINTR) throw std::system_error(errno, std::generic_category());
                throw_if_interrupted();
            }
            total_read += static_cast<std::uint64_t>(got);
            // A short read of a regular file that reached its known size is its end: one read fewer.
            at_end = got == 0 || (expected_size > 0 && total_read >= expected_size && static_cast<std::size_t>(got) < room);
            std::size_t fresh_length = carry_length + static_cast<std::size_t>(got);
            carry_length = 0;
            fresh_length = clean_in_place(fresh, fresh_length, at_end, carry, carry_length);
            if (drop_leading_lf && fresh_length > 0) {
                if (fresh[0] == '\n') std::memmove(fresh, fresh + 1, --fresh_length);
                drop_leading_lf = false;
            }
            length += fresh_length;
        }
        if (at_end) {
            scan_region(buffer_.data(), length, text, line_number, on_hit, true);
            break;
        }
        const char* last_break = find_last_break(buffer_.data() + unscanned, buffer_.data() + length);
        if (last_break == nullptr) continue;
        const std::size_t complete = static_cast<std::size_t>(last_break - buffer_.data()) + 1;
        scan_region(buffer_.data(), complete, text, line_number, on_hit, false);
        drop_leading_lf = *last_break == '\r' && complete == length;
        std::memmove(buffer_.data(), buffer_.data() + complete, length - complete);
        length -= complete;
    }
    if (buffer_.size() > 4 * (chunk_size_ + kCarryRoom)) {
        std::vector<char>(chunk_size_ + kCarryRoom).swap(buffer_);  // one long line must not keep its room
    }
}

std::string drop_invalid_utf8(std::string_view text) {
    std::string clean(text);
    char carry[4];
    std::size_t carry_length = 0;
    clean.resize(clean_in_place(clean.data(), clean.size(), true, carry, carry_length));
    return clean;
}

}  // namespace quillane
