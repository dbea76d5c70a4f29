// The line searcher on any file and text, against the plain reading of its rules.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "platform/line_search.h"
#include "platform/unicode_text.h"

using namespace quillane;

namespace {

using Hits = std::vector<std::pair<std::uint64_t, std::string>>;

// The length of the well-formed sequence at `at`, or 0.
std::size_t sequence_at(std::string_view bytes, std::size_t at) {
    // Plain char may be signed, and bytes from 0x80 up would then compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    // Leads 80 to C1 and F5 to FF fall through to 0. low and high narrow only the second byte: E0
    // and F0 raise its start to refuse overlong forms, ED lowers its end to refuse surrogates, and
    // F4 lowers it to stay within U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else return 0;
    // Must come before the later bytes are read; a sequence cut off by the end counts as invalid.
    if (at + length > bytes.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

// Drops a single byte on failure and tries again at the next, so E2 41 loses E2 and keeps 41.
std::string reference_clean(std::string_view bytes) {
    std::string clean;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequence_at(bytes, at);
        if (length == 0) {
            ++at;
        } else {
            clean.append(bytes.substr(at, length));
            at += length;
        }
    }
    return clean;
}

// Lines end at CR, LF or the pair CR LF, and empty lines are counted: "a\r\n\nb" gives "a" as 1,
// "" as 2 and "b" as 3. A final line break opens no further line, and an empty text matches every
// line.
Hits reference_search(std::string_view content, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return {};
    const std::string clean = reference_clean(content);
    Hits hits;
    std::uint64_t number = 1;
    for (std::size_t start = 0; start < clean.size(); ++number) {
        const std::size_t end = std::min(clean.find_first_of("\r\n", start), clean.size());
        const std::string line = clean.substr(start, end - start);
        if (line.find(text) != std::string::npos) hits.emplace_back(number, line);
        start = end + 1;
        if (end < clean.size() && clean[end] == '\r' && start < clean.size() && clean[start] == '\n') ++start;
    }
    return hits;
}

}  // namespace

// Input: a chunk size byte, a flags byte, the file, then "\xff\xfe" and the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Below 0xF0 the size is 1 to 64, so 0x41 (65) gives 2; from 0xF0 up it is a power of two,
    // from 1 to 32768 at 0xFF.
    const std::size_t chunk_size = data[0] < 0xF0 ? 1 + data[0] % 64 : std::size_t{1} << (data[0] - 0xF0);
    const bool size_known = (data[1] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    // Cutting at the last separator lets the file part contain that byte pair itself.
    const std::size_t cut = rest.rfind("\xff\xfe");
    const std::string_view content = cut == std::string_view::npos ? rest : rest.substr(0, cut);
    const std::string_view text = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);

    const std::string clean = drop_invalid_utf8(content);
    fuzz::check(clean == reference_clean(content), "drop_invalid_utf8 keeps exactly the valid sequences");
    fuzz::check(!first_invalid_utf8(clean), "what is kept is valid UTF-8");

    const int fd = ::memfd_create("line_search_fuzz", MFD_CLOEXEC);
    if (fd < 0) fuzz::fail("memfd_create failed");
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) fuzz::fail("write failed");
    const Hits expected = reference_search(content, text);
    LineSearcher searcher(chunk_size);
    // Twice through one searcher: the buffer kept from the first file must not change the second.
    for (int round = 0; round < 2; ++round) {
        ::lseek(fd, 0, SEEK_SET);
        Hits hits;
        // The last argument is 0 when the size is withheld, which an empty file also gives.
        searcher.search(
            fd, text,
            [&](std::uint64_t number, std::string_view line) { hits.emplace_back(number, std::string(line)); },
            size_known ? content.size() : 0);
        fuzz::check(hits == expected, "the searcher finds the lines the plain reading finds");
    }
    ::close(fd);
    return 0;
}
