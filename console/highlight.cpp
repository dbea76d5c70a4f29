/*
 * Colours one line of text in two passes over an array with one mark per byte. Scanner first gives
 * the bytes their kind, trying a quoted string, then a URL or path, then a number wherever a token
 * may start; occurrences of the emphasis then set a high bit on top of the kind. A last loop joins
 * neighbouring bytes with equal marks into runs and hands them to the sink in text order, so the
 * runs cover the whole text without overlapping. The overload that returns spans goes the same way
 * through a collecting sink.
 */
#include "console/highlight.h"

#include <algorithm>
#include <array>
#include <string>

namespace quillane {
namespace {

enum Kind : unsigned char { kPlain, kNumber, kString, kPath };
constexpr unsigned char kEmphasised = 0x80;  // marked on top of the kind

// Terminal colour codes indexed by Kind, so their order must match the enum; 0 leaves the default
// colour.
constexpr std::uint16_t kKindColour[] = {0, 36, 32, 35};
constexpr std::uint16_t kEmphasisColour = 33;

// Bytes from 0x80 up count as word characters, which keeps the UTF-8 bytes of a letter such as "é"
// inside its word: "é1" gives no number.
constexpr std::array<bool, 256> kWordChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    }
    return table;
}();

bool word_char(unsigned char c) { return kWordChars[c]; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool hex_digit(unsigned char c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Characters that end a path or a URL.
bool path_end(unsigned char c) {
    return space(c) || c == '"' || c == '\'' || c == '<' || c == '>' || c == '|' || c == ',' || c == ';' ||
           c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}';
}

// `prefix` must be in lower case, since only the text is folded. `at` must not lie past the end of
// the text, or the unsigned subtraction wraps round.
bool starts_with_no_case(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Past the end this gives 0, which is neither a digit nor a word character, so the scans below
    // can look ahead without checking the length.
    unsigned char at(std::size_t i) const { return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0; }

    // Length of a URL or path starting at `i`, trailing punctuation left out; 0 for none.
    std::size_t link_like(std::size_t i) const {
        const unsigned char first = at(i);
        // Quick way out for characters that can start no link. The test for ':' lets a drive
        // letter through, as in "C:\".
        if (first != 'h' && first != 'H' && first != '/' && first != '.' && first != '~' && at(i + 1) != ':') return 0;
        std::size_t prefix = 0;
        if (starts_with_no_case(text_, i, "http://")) prefix = 7;
        else if (starts_with_no_case(text_, i, "https://")) prefix = 8;
        else if (at(i) == '/') prefix = 1;
        else if (at(i) == '.' && at(i + 1) == '/') prefix = 2;
        else if (at(i) == '.' && at(i + 1) == '.' && at(i + 2) == '/') prefix = 3;
        else if (at(i) == '~' && at(i + 1) == '/') prefix = 2;
        else if (letter(at(i)) && at(i + 1) == ':' && (at(i + 2) == '\\' || at(i + 2) == '/')) prefix = 3;
        if (prefix == 0) return 0;
        // A lone "/" (division, "//" comments) is no path: a name must follow the first slash.
        if (prefix == 1 && !(word_char(at(i + 1)) || at(i + 1) == '.' || at(i + 1) == '-' || at(i + 1) == '~')) {
            return 0;
        }
        std::size_t end = i + prefix;
        while (end < text_.size() && !path_end(at(end))) ++end;
        // Punctuation that belongs to the sentence is given back: "/src/a.cpp:12:" loses its last
        // colon but keeps ":12". Stopping at the prefix leaves "../" whole.
        while (end > i + prefix) {
            const unsigned char last = at(end - 1);
            if (last != '.' && last != ':' && last != '!' && last != '?') break;
            --end;
        }
        if (prefix > 3 && end == i + prefix) return 0;  // "http://" with nothing after it
        return end - i;
    }

    // The length includes both quotes; 0 means that the closing one is missing. A backslash hides
    // the byte after it, so an escaped quote does not end the string.
    std::size_t quoted(std::size_t i) const {
        const unsigned char quote = at(i);
        for (std::size_t j = i + 1; j < text_.size(); ++j) {
            if (at(j) == '\\') {
                ++j;
            } else if (at(j) == quote) {
                return j + 1 - i;
            }
        }
        return 0;
    }

    // Length of a number at `i` that ends at a word boundary; 0 for none.
    std::size_t number(std::size_t i) const {
        std::size_t j = i;
        if (at(j) == '-') ++j;
        if (!digit(at(j))) return 0;
        // Without a hex digit after "0x" the zero is read as a decimal number, and the 'x' behind
        // it then makes the last check refuse it.
        if (at(j) == '0' && (at(j + 1) == 'x' || at(j + 1) == 'X') && hex_digit(at(j + 2))) {
            j += 2;
            while (hex_digit(at(j))) ++j;
        } else {
            while (digit(at(j))) ++j;
            if (at(j) == '.' && digit(at(j + 1))) {
                ++j;
                while (digit(at(j))) ++j;
            }
            // The exponent is taken only when a digit follows: "1.5e-3" is one number, while "2em"
            // stops before the 'e' and is refused below.
            if ((at(j) == 'e' || at(j) == 'E')) {
                std::size_t k = j + 1;
                if (at(k) == '+' || at(k) == '-') ++k;
                if (digit(at(k))) {
                    while (digit(at(k))) ++k;
                    j = k;
                }
            }
        }
        return word_char(at(j)) ? 0 : j - i;
    }

    // The kind of each byte into `kinds`, which holds text_.size() of them.
    void mark_kinds(unsigned char* kinds) const {
        std::fill_n(kinds, text_.size(), kPlain);
        std::size_t i = 0;
        while (i < text_.size()) {
            const unsigned char c = at(i);
            const bool after_word = i > 0 && word_char(at(i - 1));
            std::size_t length = 0;
            Kind kind = kPlain;
            // A token may start only where no word character comes before. So the apostrophe in
            // "don't" opens no string, the slash in "src/a" starts no path, and "10-5" gives the
            // numbers 10 and 5 with a plain minus between them.
            if (!after_word) {
                // Strings come first, so a path inside quotes takes the string's colour. An
                // unclosed quote leaves `length` at 0 and falls through to the other tests.
                if ((c == '"' || c == '\'') && (length = quoted(i)) != 0) kind = kString;
                else if ((length = link_like(i)) != 0) kind = kPath;
                else if ((length = number(i)) != 0) kind = kNumber;
            }
            if (kind == kPlain) {
                // Skip the rest of a word at once, so that "abc123" gives no number.
                std::size_t j = i + 1;
                if (word_char(c)) {
                    while (j < text_.size() && word_char(at(j))) ++j;
                }
                i = j;
                continue;
            }
            std::fill_n(kinds + i, length, kind);
            i += length;
        }
    }

private:
    std::string_view text_;
};

}  // namespace

std::vector<Span> highlight(std::string_view text, std::string_view emphasis) {
    SpanCollector collector;
    highlight(text, emphasis, collector);
    // A member of a local object is not moved by a plain return, so the move is spelled out to
    // avoid copying the spans.
    return std::move(collector.spans);
}

void highlight(std::string_view text, std::string_view emphasis, RunSink& sink) {
    unsigned char short_line[256];  // the marks of most lines fit here
    std::vector<unsigned char> long_line;
    unsigned char* marks = short_line;
    if (text.size() > sizeof short_line) {
        long_line.resize(text.size());
        marks = long_line.data();
    }
    Scanner(text).mark_kinds(marks);
    // An empty emphasis would be found at the same position for ever, because the search advances
    // by its size.
    if (!emphasis.empty()) {
        for (std::size_t at = text.find(emphasis); at != std::string_view::npos;
             at = text.find(emphasis, at + emphasis.size())) {
            // The kind stays under the bit, so an emphasis that crosses from plain text into a
            // number comes out as two runs of the same look.
            for (std::size_t k = at; k < at + emphasis.size(); ++k) marks[k] |= kEmphasised;
        }
    }
    std::size_t start = 0;
    while (start < text.size()) {
        const unsigned char mark = marks[start];
        std::size_t end = start + 1;
        while (end < text.size() && marks[end] == mark) ++end;
        Style style;
        style.colour = kKindColour[mark & ~kEmphasised];
        if (mark & kEmphasised) {
            style.flags = kBold;
            style.colour = kEmphasisColour;
        }
        sink.run(text.substr(start, end - start), style);
        start = end;
    }
}

}  // namespace quillane
