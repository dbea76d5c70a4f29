/*
 * Runs LineSearcher on in-memory files and compares the (line number, line) pairs it reports with
 * expected ones. Every text is searched with several chunk sizes, down to one byte, so that line
 * breaks and multi-byte characters fall across reads. Named cases pin one rule each, while random
 * texts are checked against reference_search, which cleans and splits the whole text at once.
 * Further tests cover very long lines, one searcher used for several files, and a failing
 * descriptor.
 */
#include "platform/line_search.h"

#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace quillane {
namespace {

using Hits = std::vector<std::pair<std::uint64_t, std::string>>;

// Holds an open descriptor until destruction, so the object has to outlive the search that reads
// from fd().
class MemoryFile {
public:
    explicit MemoryFile(std::string_view content) : fd_(memfd_create("line_search_test", MFD_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        // The write leaves the offset at the end of the content; without the rewind that follows,
        // a reader starting at the current offset would find nothing.
        EXPECT_EQ(::write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~MemoryFile() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

// With the size known, a short read ends the file; without it, only a read of nothing does.
Hits search_text(std::string_view content, std::string_view text, std::size_t chunk_size = 256 * 1024,
                 bool size_known = false) {
    MemoryFile file(content);
    LineSearcher searcher(chunk_size);
    Hits hits;
    // The line is copied into an owning string because the hits are used after the callback has
    // returned. A size of 0 stands for unknown, so empty content makes the same call whichever way
    // size_known is set.
    searcher.search(
        file.fd(), text,
        [&](std::uint64_t number, std::string_view line) { hits.emplace_back(number, std::string(line)); },
        size_known ? content.size() : 0);
    return hits;
}

// The plain reading of the rules: clean the whole text, split it into lines, test each one.
Hits reference_search(std::string_view content, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) return {};
    // Cleaning comes before splitting, so "\r\xff\n" turns into "\r\n" and counts as one break,
    // not two.
    const std::string clean = drop_invalid_utf8(content);
    Hits hits;
    std::uint64_t number = 1;
    std::size_t start = 0;
    // The loop ends once start reaches the end, so a final break opens no further empty line:
    // "a\n" has one line and empty content has none.
    while (start < clean.size()) {
        std::size_t end = clean.find_first_of("\r\n", start);
        const std::string line = clean.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(text) != std::string::npos) hits.emplace_back(number, line);
        if (end == std::string::npos) break;
        start = end + 1;
        if (clean[end] == '\r' && start < clean.size() && clean[start] == '\n') ++start;
        ++number;
    }
    return hits;
}

struct Case {
    const char* name;
    std::string content;
    std::string text;
    Hits expected;
};

TEST(LineSearch, NamedCases) {
    // A literal is split after a hex escape when the next letter is itself a hex digit, as in
    // "ab\xff" "cd", since the escape would otherwise swallow it. Content with a nul byte needs
    // its length spelled out.
    const std::vector<Case> cases = {
        {"lf_endings", "alpha\nbeta\nalpha again\n", "alpha", {{1, "alpha"}, {3, "alpha again"}}},
        {"crlf_endings", "alpha\r\nbeta\r\nalpha again\r\n", "alpha", {{1, "alpha"}, {3, "alpha again"}}},
        {"lone_cr_endings", "alpha\rbeta\ralpha again\r", "alpha", {{1, "alpha"}, {3, "alpha again"}}},
        {"no_final_break", "alpha\nbeta\nalpha again", "alpha", {{1, "alpha"}, {3, "alpha again"}}},
        {"mixed_endings", "a\r\n\rb\n\r\nb", "b", {{3, "b"}, {5, "b"}}},
        {"case_sensitive", "error\nError\n", "Error", {{2, "Error"}}},
        {"many_hits_on_one_line_once", "xx xx xx\n", "xx", {{1, "xx xx xx"}}},
        {"empty_text_every_line", "a\n\nb", "", {{1, "a"}, {2, ""}, {3, "b"}}},
        {"empty_file", "", "", {}},
        {"text_with_line_break_found_nowhere", "a\nb\n", "a\nb", {}},
        {"invalid_byte_dropped_before_test", "ab\xff" "cd\n", "bc", {{1, "abcd"}}},
        {"invalid_bytes_between_cr_and_lf_make_one_break", "x\r\xff\xfe\ny\n", "y", {{2, "y"}}},
        {"truncated_sequence_at_end_dropped", "abc\xe2\x82", "abc", {{1, "abc"}}},
        {"truncated_sequence_inside_dropped", "a\xe2\x82" "b", "ab", {{1, "ab"}}},
        {"surrogate_dropped", "a\xed\xa0\x80" "b", "ab", {{1, "ab"}}},
        {"overlong_dropped", "a\xc0\xaf" "b", "ab", {{1, "ab"}}},
        {"above_unicode_dropped", "a\xf4\x90\x80\x80" "b", "ab", {{1, "ab"}}},
        {"valid_multibyte_kept", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n", "\xc3\xa9", {{1, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"}}},
        {"byte_order_mark_kept", "\xef\xbb\xbfhead\n", "head", {{1, "\xef\xbb\xbfhead"}}},
        {"nul_bytes_are_text", std::string("a\0b\n", 4), "b", {{1, std::string("a\0b", 3)}}},
    };
    for (const Case& item : cases) {
        // Chunks of one to three bytes cut through breaks and multi-byte sequences at every
        // position; the large one holds each case whole.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{256 * 1024}}) {
            EXPECT_EQ(search_text(item.content, item.text, chunk), item.expected) << item.name << " with chunks of " << chunk;
            EXPECT_EQ(search_text(item.content, item.text, chunk, true), item.expected)
                << item.name << " with chunks of " << chunk << " and the size known";
        }
    }
}

TEST(LineSearch, AgreesWithThePlainReadingOnRandomTexts) {
    // Several pieces are halves of characters, so chance decides what is valid: "\xc3" followed by
    // "\xa9" joins into one kept character, while either one alone is dropped.
    const std::vector<std::string> pieces = {"a", "b", "ab", "\n", "\r", "\r\n", "\xff", "\xc3", "\xa9", "\xc3\xa9",
                                             "\xe2\x82", "\xac", "\xf0\x9f\x98\x80", " ", "x"};
    const std::vector<std::string> texts = {"", "a", "ab", "ba", "\xc3\xa9", "a\xc3\xa9", "aa", "x a"};
    // The fixed seed gives the same texts on each run, so the round number in a failure message is
    // enough to find the text again.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::string content;
        const int count = static_cast<int>(random() % (round % 4 == 0 ? 600 : 60));  // some past the 32-byte blocks
        for (int i = 0; i < count; ++i) content += pieces[random() % pieces.size()];
        const std::string& text = texts[random() % texts.size()];
        const Hits expected = reference_search(content, text);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{7}, std::size_t{4096}}) {
            // Even rounds pass the size and odd ones leave it unknown. The longer texts come on
            // multiples of 4, so they are searched with the size known.
            ASSERT_EQ(search_text(content, text, chunk, round % 2 == 0), expected)
                << "round " << round << ", chunks of " << chunk << ", text '" << text << "'";
        }
    }
}

TEST(LineSearch, LongLinesAcrossManyChunks) {
    // The line starts in the first chunk of 4096 bytes, but its only 'Z' lies at offset 299996 of
    // the content, 73 full chunks later. The hit must still carry the line from its first byte.
    std::string line(300000, 'q');
    line[299990] = 'Z';
    const std::string content = "first\n" + line + "\nlast";
    const Hits hits = search_text(content, "Z", 4096);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].first, 2u);
    EXPECT_EQ(hits[0].second, line);
    EXPECT_EQ(search_text(content, "last", 4096), (Hits{{3, "last"}}));
}

TEST(LineSearch, ReusedForFileAfterFile) {
    // With chunks of 8 bytes the first chunk is "one\r\ntwo", so the hit ends exactly at a chunk
    // edge. Line numbers must start at 1 again for each file, and nothing may be left over from
    // the one before.
    LineSearcher searcher(8);
    for (int round = 0; round < 3; ++round) {
        MemoryFile file("one\r\ntwo\r\nthree two\r\n");
        Hits hits;
        searcher.search(file.fd(), "two", [&](std::uint64_t number, std::string_view line) {
            hits.emplace_back(number, std::string(line));
        });
        EXPECT_EQ(hits, (Hits{{2, "two"}, {3, "three two"}}));
    }
}

TEST(LineSearch, ReadFailureThrows) {
    LineSearcher searcher;
    EXPECT_THROW(searcher.search(-1, "a", [](std::uint64_t, std::string_view) {}), std::system_error);
}

TEST(LineSearch, DropInvalidUtf8) {
    // "\x80\xbf" are continuation bytes without a lead byte, and the final "\xc3" is a lead byte
    // without its continuation.
    EXPECT_EQ(drop_invalid_utf8("ok\x80\xbf" "fine\xc3"), "okfine");
    // "\xe0\x80\x80" is an overlong form; "\xe0\xa0\x80" is the smallest character that needs
    // three bytes, so it stays.
    EXPECT_EQ(drop_invalid_utf8("\xe0\x80\x80" "\xe0\xa0\x80"), "\xe0\xa0\x80");
}

}  // namespace
}  // namespace quillane
