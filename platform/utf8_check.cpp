/*
 * Decides whether a whole buffer is well-formed UTF-8, in steps of 32 bytes where AVX2 is
 * available. Table lookups on each byte and the one before it give error bits, which are compared
 * with the places where a third or fourth byte of a sequence is due. Differences gather in one
 * error vector that is tested once after the last block, so the result carries no position.
 * Without AVX2, or on another architecture, known_valid_utf8 returns false for any input.
 */
#include "platform/utf8_check.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillane {

#if defined(__x86_64__)
namespace {

// Whole-buffer UTF-8 validation with AVX2 after Keiser and Lemire, "Validating UTF-8 in less
// than one instruction per byte" (2021): three nibble lookups classify each pair of bytes.
constexpr std::uint8_t kTooShort = 1 << 0;
constexpr std::uint8_t kTooLong = 1 << 1;
constexpr std::uint8_t kOverlong3 = 1 << 2;
constexpr std::uint8_t kTooLarge = 1 << 3;
constexpr std::uint8_t kSurrogate = 1 << 4;
constexpr std::uint8_t kOverlong2 = 1 << 5;
constexpr std::uint8_t kTooLarge1000 = 1 << 6;
// Sharing a bit with kTooLarge1000 loses nothing: both are faults, and all eight bits of the byte
// are in use.
constexpr std::uint8_t kOverlong4 = 1 << 6;
// Two continuation bytes in a row are no fault in themselves. This has to be the top bit, because
// it is cancelled against the top bit of must_continue.
constexpr std::uint8_t kTwoConts = 1 << 7;
// These three depend on the high nibbles alone, so each entry of the low-nibble table has to let
// them through.
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(const std::uint8_t (&t)[16]) {
    // The byte shuffle looks up within each 16-byte half separately, so both halves need the
    // table.
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(half);
}

// The block shifted by n bytes, with the end of the previous block coming in.
template <int N>
__attribute__((target("avx2"))) inline __m256i previous(__m256i block, __m256i prior) {
    // alignr also works per half, so the permute first puts the end of prior before the start of
    // block. For N = 1, byte 0 becomes byte 31 of prior and byte 16 becomes byte 15 of block.
    return _mm256_alignr_epi8(block, _mm256_permute2x128_si256(prior, block, 0x21), 16 - N);
}

__attribute__((target("avx2"))) bool all_valid_avx2(const unsigned char* p, std::size_t n) {
    // A fault bit survives only if all three tables set it. For C3 A9 the first two leave
    // kTooShort, which entry A of the third lacks, so the result is 0; for C0 80 kOverlong2 is in
    // all three and remains.
    static constexpr std::uint8_t kByte1High[16] = {
        kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
        kTwoConts, kTwoConts, kTwoConts, kTwoConts,
        kTooShort | kOverlong2,
        kTooShort,
        kTooShort | kOverlong3 | kSurrogate,
        kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
    static constexpr std::uint8_t kByte1Low[16] = {
        kCarry | kOverlong3 | kOverlong2 | kOverlong4,
        kCarry | kOverlong2,
        kCarry, kCarry,
        kCarry | kTooLarge,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000,
        kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
        kCarry | kTooLarge | kTooLarge1000, kCarry | kTooLarge | kTooLarge1000};
    static constexpr std::uint8_t kByte2High[16] = {
        kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
        kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
        kTooShort, kTooShort, kTooShort, kTooShort};
    const __m256i byte1_high = table(kByte1High);
    const __m256i byte1_low = table(kByte1Low);
    const __m256i byte2_high = table(kByte2High);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high_bits = _mm256_set1_epi8(static_cast<char>(0x80));
    // Saturating subtraction of 0x60 sets the top bit only from E0 upwards: E0 gives 80, DF gives
    // 7F.
    const __m256i third_byte = _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80));
    const __m256i fourth_byte = _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80));
    // A block may not end inside a sequence: its last three bytes are held to these.
    const __m256i incomplete_limit = _mm256_setr_epi8(
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
        static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));

    __m256i error = _mm256_setzero_si256();
    // Zeros act as ASCII before the buffer, so a continuation byte at the very start is found as
    // kTooLong.
    __m256i prior = _mm256_setzero_si256();
    alignas(32) unsigned char last[32] = {};
    for (std::size_t i = 0; i < n; i += 32) {
        __m256i block;
        if (i + 32 <= n) {
            block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        } else {
            // A full load would read past p + n. The zeros behind the tail count as ASCII, so a
            // sequence cut off there shows as kTooShort.
            std::memcpy(last, p + i, n - i);
            block = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
        }
        // No branch on ASCII blocks: mixed text would mispredict it.
        const __m256i prev1 = previous<1>(block, prior);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(byte1_high, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(byte1_low, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(byte2_high, _mm256_and_si256(_mm256_srli_epi16(block, 4), nibble)));
        const __m256i must_continue = _mm256_or_si256(_mm256_subs_epu8(previous<2>(block, prior), third_byte),
                                                      _mm256_subs_epu8(previous<3>(block, prior), fourth_byte));
        // The XOR finds both missing and surplus continuations. In E2 82 AC, the last byte has
        // kTwoConts from the tables and 80 from must_continue, which cancel.
        error = _mm256_or_si256(error, _mm256_xor_si256(_mm256_and_si256(must_continue, high_bits), special));
        prior = block;
    }
    // A zero-padded last block is caught above; a full one may still end inside a sequence.
    error = _mm256_or_si256(error, _mm256_subs_epu8(prior, incomplete_limit));
    return _mm256_testz_si256(error, error) != 0;
}


}  // namespace

bool cpu_has_avx2() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// The order of the operands matters: running the vector code without AVX2 would raise an illegal
// instruction.
bool known_valid_utf8(const unsigned char* p, std::size_t n) { return cpu_has_avx2() && all_valid_avx2(p, n); }

#else

bool cpu_has_avx2() { return false; }

bool known_valid_utf8(const unsigned char*, std::size_t) { return false; }

#endif

}  // namespace quillane
