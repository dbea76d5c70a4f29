// platform/line_search.h: the lines of a file that hold a text, read in bounded chunks.
#pragma once

#include <cstdint>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// Reads file after file through one reused buffer, so memory does not grow with file sizes
// (only with the longest line). The file is read as UTF-8 text: bytes that are not valid
// UTF-8 are dropped first, then lines end at LF, CR LF or a lone CR and are numbered from 1.
class LineSearcher {
public:
    // The line without its line break, invalid bytes left out.
    using OnHit = std::function<void(std::uint64_t line_number, std::string_view line)>;

    // `chunk_size` is the most read at once; tests use tiny chunks to cross every boundary.
    explicit LineSearcher(std::size_t chunk_size = 256 * 1024);

    // Calls on_hit, in order, for every line of the open file that holds `text` as an exact
    // substring (every line when `text` is empty). Answers Ctrl+C between chunks.
    // `expected_size`, the size of a regular file when opened (0: unknown), saves the last read.
    // Throws std::system_error when a read fails; hits already reported stay reported.
    void search(int fd, std::string_view text, const OnHit& on_hit, std::uint64_t expected_size = 0);

private:
    std::size_t chunk_size_;
    std::vector<char> buffer_;
};

// The bytes of `text` that form valid UTF-8, in order (the rule the searcher applies).
std::string drop_invalid_utf8(std::string_view text);

}  // namespace quillane
