// platform/secure_random.h: the kernel's cryptographically secure random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace quillane {

// Fills `out` from getrandom(2), retrying after EINTR. Throws std::system_error.
void secure_random_bytes(std::span<std::byte> out);

// A uniform index in [0, n) for n >= 1, drawn from the secure source.
std::uint64_t secure_random_index(std::uint64_t n);

// A uniform index in [0, n) from uniform 64-bit words: words below 2^64 mod n are drawn
// again, so that every index has the same number of words (no modulo bias).
std::uint64_t uniform_index(std::uint64_t n, const std::function<std::uint64_t()>& next_word);

}  // namespace quillane
