/*
 * Draws random bytes from the kernel and turns them into unbiased indices. A request for an index
 * takes 64-bit words from a per-thread buffer, which is refilled whole once spent, and redraws the
 * words that would favour some results.
 */
#include "platform/secure_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace quillane {
namespace {

// Bytes drawn ahead, so that a long password costs a few system calls, not one per character.
class WordBuffer {
public:
    std::uint64_t next() {
        if (used_ == words_.size()) {
            secure_random_bytes(std::as_writable_bytes(std::span(words_)));
            // Reset only after the fill succeeds: if it throws, the buffer still counts as spent.
            used_ = 0;
        }
        return words_[used_++];
    }

private:
    std::array<std::uint64_t, 32> words_{};
    std::size_t used_ = words_.size();
};

}  // namespace

void secure_random_bytes(std::span<std::byte> out) {
    while (!out.empty()) {
        const ssize_t got = ::getrandom(out.data(), out.size(), 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        out = out.subspan(static_cast<std::size_t>(got));
    }
}

std::uint64_t uniform_index(std::uint64_t n, const std::function<std::uint64_t()>& next_word) {
    if (n == 0) throw std::invalid_argument("uniform_index: empty range");
    // Unsigned wraparound makes 0 - n equal 2^64 - n, which has the same remainder. For n = 10
    // this is 6, so words 0 to 5 are redrawn.
    const std::uint64_t rejected_below = (0 - n) % n;  // 2^64 mod n
    std::uint64_t word = next_word();
    while (word < rejected_below) word = next_word();
    return word % n;
}

std::uint64_t secure_random_index(std::uint64_t n) {
    thread_local WordBuffer buffer;
    return uniform_index(n, [] { return buffer.next(); });
}

}  // namespace quillane
