/*
 * Turns text into a banner of large letters drawn with a FIGlet 2 font. render_figlet finds the
 * font file and reads it whole, parse_font cuts it into lines that stay views of those contents,
 * and Banner lays out the decoded text one character at a time, decoding a glyph when it is first
 * used. The contents must therefore outlive the Font, and the Font the Banner. Banner merges
 * glyphs into the rows of one pending line, which is written to the output when it is full or a
 * newline comes.
 */
#include "platform/figlet.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace quillane {
namespace {

// The layout follows figlet 2.2.5 step by step, so that the banners are byte-identical to it.

constexpr int kMaxFontWidth = 255;  // figlet's MAXLEN: the longest font line it reads
// Far above any real font; a taller header would have every character hold that many rows.
constexpr int kMaxFontHeight = 1000;
// The Unicode codes of Ä, Ö, Ü, ä, ö, ü and ß. The font file stores these glyphs untagged after
// the ASCII ones, so the order here decides which glyph gets which code.
constexpr std::array<long, 7> kDeutschCodes{196, 214, 220, 228, 246, 252, 223};

// These values are bits of the font header's layout field, which parse_font can store unchanged in
// smush_mode, so they must keep the format's numbering. The low six choose merging rules; 64 and
// 128 choose between closing up and merging.
constexpr int kSmushEqual = 1;
constexpr int kSmushLowline = 2;
constexpr int kSmushHierarchy = 4;
constexpr int kSmushPair = 8;
constexpr int kSmushBigX = 16;
constexpr int kSmushHardblank = 32;
constexpr int kKerning = 64;
constexpr int kSmushing = 128;

// A hardblank byte outside ASCII never equals a decoded character in figlet either.
constexpr char32_t kNoHardblank = 0xFFFFFFFF;

using Row = std::u32string;
using Glyph = std::vector<Row>;

// The characters stay as the lines of the file until a text uses them.
struct Font {
    // Holds its column like a visible character while glyphs are fitted together, and becomes a
    // blank when put_row writes it.
    char32_t hardblank = kNoHardblank;
    int height = 1;
    // A sum of the layout bits above; with neither kKerning nor kSmushing set, glyphs stand side
    // by side at full width.
    int smush_mode = 0;
    bool right_to_left = false;
    // Views of the contents given to parse_font, which must stay alive and unmoved as long as this
    // Font is used.
    std::vector<std::string_view> rows;                // `height` lines per character
    std::unordered_map<long, std::size_t> first_row;  // character code -> its first line
};

// Reading with figlet's own line rules: "\r", "\n" and "\r\n" end a line.
class FontReader {
public:
    explicit FontReader(std::string_view bytes) : bytes_(bytes) {}

    int get() { return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_++]) : EOF; }

    bool at_end() const { return pos_ >= bytes_.size(); }

    // Up to `max_length` bytes of one line, with its line break when one came within them
    // (`ended` tells). False when the end of the file was met, even after some bytes.
    bool read_line(std::string_view& line, int max_length, bool* ended = nullptr) {
        const std::size_t available = bytes_.size() - pos_;
        const std::size_t limit = std::min(available, static_cast<std::size_t>(std::max(max_length, 0)));
        const char* begin = bytes_.data() + pos_;
        std::size_t length = 0;
        while (length < limit && begin[length] != '\n' && begin[length] != '\r') ++length;
        if (ended != nullptr) *ended = length < limit;
        if (length < limit) {
            line = std::string_view(begin, length + 1);
            pos_ += length + 1;
            if (begin[length] == '\r') {
                // The line is already set here although the result is false; callers decide
                // whether such a last line counts.
                if (pos_ == bytes_.size()) return false;  // figlet met the end looking for "\n"
                if (bytes_[pos_] == '\n') ++pos_;
            }
            return true;
        }
        line = std::string_view(begin, length);
        pos_ += length;
        if (limit == available) return false;
        ++pos_;  // figlet reads one byte more before it sees the length used up, and drops it
        return true;
    }

    void skip_to_end_of_line() {
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_++];
            if (c == '\n') return;
            if (c == '\r') {
                if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
                return;
            }
        }
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

bool is_c_space(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Font lines are UTF-8; a byte that starts no valid sequence is taken as Latin-1.
Row decode_font_line(std::string_view bytes) {
    Row row;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        // Leads 0xC0 and 0xC1 could only begin overlong forms, and those from 0xF5 up lie beyond
        // 0x10FFFF, so they get length 0 and fall back to Latin-1.
        int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5   ? 4
                                                                   : 0;
        char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length > 0 && i + length <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Surrogates and codes past the Unicode range are refused here, and overlong forms of
        // three and four bytes on the next line.
        if (valid && length > 1 && ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)) valid = false;
        if (valid && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000))) valid = false;
        // Just the lead byte is used up, so the bytes after it are examined afresh. The bytes C3
        // A4 give (3 << 6) | 0x24 = 0xE4, and a lone E4 also ends as 0xE4.
        if (!valid) {
            row.push_back(lead);
            ++i;
        } else {
            row.push_back(code);
            i += length;
        }
    }
    return row;
}

// One row of a character: trailing blanks go, then the run of end marks before them.
Row glyph_row(std::string_view line) {
    Row row = decode_font_line(line);
    std::size_t end = row.size();
    while (end > 0 && is_c_space(row[end - 1])) --end;
    if (end > 0) {
        // The end mark is whatever character stands last, so a font may choose its own. " _ @@"
        // becomes " _ ", three columns wide: blanks are trimmed before the marks go, and those in
        // front of the marks belong to the glyph.
        const char32_t end_mark = row[end - 1];
        while (end > 0 && row[end - 1] == end_mark) --end;
    }
    row.resize(end);
    return row;
}

// Adds exactly `height` lines even when the file ends early, because decode_glyph indexes that
// many from first_row without a check.
void read_glyph_lines(FontReader& reader, Font& font, long code) {
    font.first_row[code] = font.rows.size();  // a later definition wins
    std::string_view line;
    for (int row = 0; row < font.height; ++row) {
        // A line cut off by the end of the file counts as blank, even if some bytes of it were
        // read.
        if (!reader.read_line(line, kMaxFontWidth)) line = {};
        font.rows.push_back(line);
    }
}

// Returns `height` rows in every case. A code the font lacks takes the glyph for code 0, and
// without that one the rows are empty and the character has no width.
Glyph decode_glyph(const Font& font, long code) {
    auto found = font.first_row.find(code);
    if (found == font.first_row.end()) found = font.first_row.find(0);  // figlet's stand-in
    Glyph glyph(font.height);
    if (found == font.first_row.end()) return glyph;
    for (int row = 0; row < font.height; ++row) glyph[row] = glyph_row(font.rows[found->second + row]);
    return glyph;
}

// The code of a code-tagged character, read as C's "%li" does (decimal, 0x hex, 0 octal).
std::optional<long> code_tag(std::string_view line) {
    // A copy, because strtol needs a terminating zero and the view has none.
    const std::string text(line);
    char* end = nullptr;
    const long code = std::strtol(text.c_str(), &end, 0);
    if (end == text.c_str()) return std::nullopt;
    return code;
}

Font parse_font(std::string_view contents, std::string_view name) {
    FontReader reader(contents);
    std::string magic;
    // Past the end, get returns EOF, which becomes a char that cannot match the magic, so a file
    // that is too short is rejected below.
    for (int i = 0; i < 4; ++i) magic.push_back(static_cast<char>(reader.get()));

    std::string_view header_line;
    bool header_ended = false;
    if (!reader.read_line(header_line, kMaxFontWidth, &header_ended)) header_line = {};
    // A header longer than the limit is cut, and its remainder must be skipped so that it is not
    // counted as the first comment line.
    if (!header_line.empty() && !header_ended) reader.skip_to_end_of_line();
    const std::string header(header_line);

    char hardblank = 0;
    // The zeros stand for fields the header leaves out. After the magic, "a$ 6 5 16 15 11" gives
    // hardblank '$', height 6, max_length 16, old_layout 15 and comment_lines 11; the 'a' and the
    // 5 are read but not stored, so fields is 5.
    int height = 0, max_length = 0, old_layout = 0, comment_lines = 0, print_direction = 0, full_layout = 0;
    // sscanf itself, so that odd headers are read exactly as figlet reads them.
    const int fields = std::sscanf(header.c_str(), "%*c%c %d %*d %d %d %d %d %d", &hardblank, &height, &max_length,
                                   &old_layout, &comment_lines, &print_direction, &full_layout);
    if (max_length > kMaxFontWidth) throw std::runtime_error("font '" + std::string(name) + "': character is too wide");
    if (height > kMaxFontHeight) throw std::runtime_error("font '" + std::string(name) + "': character is too tall");
    if (magic != "flf2" || fields < 5) {
        throw std::runtime_error("font '" + std::string(name) + "' is not a FIGlet 2 font file");
    }
    // A header may claim billions of comment lines; past the end there is nothing to skip.
    for (int i = 0; i < comment_lines && !reader.at_end(); ++i) reader.skip_to_end_of_line();

    Font font;
    font.hardblank = static_cast<unsigned char>(hardblank) < 0x80 ? static_cast<char32_t>(hardblank) : kNoHardblank;
    // At least one row, since select_glyph takes a glyph's width from its first row.
    font.height = std::max(height, 1);
    font.right_to_left = fields >= 6 && print_direction == 1;
    // The seventh field states the layout in full. Without it the older field decides: 0 closes
    // glyphs up, a negative value keeps full width, and a positive one carries the first five
    // rules, so 15 becomes 15 | 128 = 143.
    if (fields >= 7) {
        font.smush_mode = full_layout;
    } else if (old_layout == 0) {
        font.smush_mode = kKerning;
    } else if (old_layout < 0) {
        font.smush_mode = 0;
    } else {
        font.smush_mode = (old_layout & 31) | kSmushing;
    }
    max_length = std::max(max_length, 1) + 100;

    // The 95 printable ASCII glyphs and then the seven above carry no code of their own and are
    // known by position alone; with a height of 6 they take 102 * 6 = 612 lines.
    for (long code = ' '; code <= '~'; ++code) read_glyph_lines(reader, font, code);
    for (const long code : kDeutschCodes) read_glyph_lines(reader, font, code);
    std::string_view line;
    // From here each glyph follows a line that begins with its code. The first line without a
    // number ends the font.
    while (reader.read_line(line, max_length + 1)) {
        const std::optional<long> code = code_tag(line);
        if (!code) break;
        read_glyph_lines(reader, font, *code);
    }
    return font;
}

// The input as figlet's UTF-8 mode reads it: lax about continuation bytes, 0x80 for a byte
// that cannot start a character, and a missing byte read as the end of input (-1).
std::vector<char32_t> decode_text(std::string_view text) {
    std::vector<char32_t> codes;
    std::size_t pos = 0;
    // At the end it returns EOF without moving, so a cut-off sequence can ask for further bytes
    // and still stop the outer loop.
    const auto next = [&]() -> int { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF; };
    while (pos < text.size()) {
        const int lead = next();
        if (lead < 0x80) {
            codes.push_back(static_cast<char32_t>(lead));
            continue;
        }
        if (lead < 0xC0 || lead > 0xFD) {
            codes.push_back(0x80);
            continue;
        }
        int continuation_bytes = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF8 ? 3 : lead < 0xFC ? 4 : 5;
        // The shift leaves the payload bits of the lead: 0x1F for one continuation byte, 0x0F for
        // two, down to 0x01 for five. The following bytes are taken unchecked, so C3 41 gives (3
        // << 6) | 1 = 0xC1 and uses up the 'A'; a missing byte adds 0x3F, so a final C3 gives
        // 0xFF.
        char32_t code = static_cast<char32_t>(lead) & (0x3Fu >> continuation_bytes);
        while (continuation_bytes-- > 0) code = (code << 6) | (static_cast<char32_t>(next()) & 0x3F);
        codes.push_back(code);
    }
    return codes;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return;
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Rows behave as C strings: reading past the end gives 0 and a 0 written ends the row.
char32_t char_at(const Row& row, int index) {
    return index >= 0 && static_cast<std::size_t>(index) < row.size() ? row[index] : U'\0';
}

// The index must not be negative. Writing past the end fills the gap with zeros, at which c_string
// then cuts the row.
void put_char(Row& row, int index, char32_t c) {
    if (static_cast<std::size_t>(index) >= row.size()) row.resize(index + 1, U'\0');
    row[index] = c;
}

// A start beyond the row gives an empty result, which add_char relies on when the overlap is
// longer than a short row.
Row c_string(const Row& row, int from = 0) {
    if (from < 0 || static_cast<std::size_t>(from) >= row.size()) return {};
    const std::size_t end = row.find(U'\0', from);
    return row.substr(from, end == Row::npos ? Row::npos : end - from);
}

// figlet tests membership with strchr, which compares the low byte and also matches 0.
bool in_set(const char* set, char32_t c) { return std::strchr(set, static_cast<char>(c & 0xFF)) != nullptr; }

// Builds the banner one line at a time. rows_ holds the pending line as merged glyph rows and
// line_text_ the characters in it, so that split_line can lay them out again. One Banner renders
// one text, because render moves the output away.
class Banner {
public:
    // Lines hold at most width - 1 columns and width * 4 + 100 characters: 79 and 420 for a width
    // of 80. The second limit matters for characters that add little or no width.
    Banner(const Font& font, int width)
        : font_(font), width_(width), limit_(width - 1), input_limit_(width * 4 + 100), rows_(font.height) {}

    std::string render(const std::vector<char32_t>& text) {
        // -1: a forced break, blanks are absorbed; 0: only blanks so far; 1: a word, no break
        // yet; 2: blanks after a word; 3: a word after a break.
        int word_break = 0;
        for (char32_t c : text) {
            // Tabs become blanks and the other C spaces line ends. The next line drops the
            // remaining control characters but lets 0 through, which looks up the glyph for code
            // 0.
            if (c < 0x80 && is_c_space(c)) c = (c == '\t' || c == ' ') ? U' ' : U'\n';
            if ((c > 0 && c < ' ' && c != '\n') || c == 127) continue;

            bool retry = false;
            do {
                retry = false;
                // The line has just been broken by force, so blanks are swallowed, and so is one
                // newline, which would otherwise print an extra empty line.
                if (word_break == -1) {
                    if (c == ' ') break;
                    if (c == '\n') {
                        word_break = 0;
                        break;
                    }
                    word_break = 0;
                }
                if (c == '\n') {
                    print_line();
                    word_break = 0;
                } else if (add_char(c)) {
                    // For "ab cd" the state runs 1, 1, 2, 3, 3. Leading blanks leave it at 0,
                    // since a break there would have no word before it.
                    word_break = c != ' ' ? (word_break >= 2 ? 3 : 1) : (word_break > 0 ? 2 : 0);
                } else if (line_length_ == 0) {
                    // A character wider than the whole line is printed alone, cut to the width.
                    for (const Row& row : *current_) {
                        // Right-to-left text begins at the right, so the rightmost columns are
                        // kept; put_row on its own would keep the left ones.
                        const bool cut_left = font_.right_to_left && width_ > 1 && static_cast<int>(row.size()) > limit_;
                        put_row(cut_left ? row.substr(row.size() - limit_) : row);
                    }
                    word_break = -1;
                } else if (c == ' ') {
                    // State 2 means blanks already end the line, and splitting prints it without
                    // them. Otherwise the line ends in a word, or holds blanks alone, and goes out
                    // as it is.
                    if (word_break == 2) {
                        split_line();
                    } else {
                        print_line();
                    }
                    word_break = -1;
                } else {
                    if (word_break >= 2) {
                        split_line();
                    } else {
                        print_line();
                    }
                    // After state 3 the start of the current word has moved to the new line, hence
                    // 1; in the other cases the line is empty.
                    word_break = word_break == 3 ? 1 : 0;
                    // The character has not been placed yet. Each retry finds less on the line,
                    // and an empty line takes the branch that prints the character alone, so the
                    // loop ends.
                    retry = true;
                }
            } while (retry);
        }
        if (line_length_ != 0) print_line();
        return std::move(output_);
    }

private:
    void select_glyph(char32_t c) {
        const long code = static_cast<long>(c);
        auto cached = glyphs_.find(code);
        if (cached == glyphs_.end()) cached = glyphs_.emplace(code, decode_glyph(font_, code)).first;
        // Elements of an unordered_map keep their address when it grows, so the pointer survives
        // later insertions.
        current_ = &cached->second;
        // Must come before the new width is stored; smush needs the widths of both neighbours.
        previous_width_ = current_width_;
        current_width_ = static_cast<int>(current_->front().size());
    }

    // Gives the character that replaces two meeting ones, or 0 if they may not share a column.
    // Blanks yield in any mode, and the rules are tried in order, the first match deciding.
    char32_t smush(char32_t left, char32_t right) const {
        if (left == ' ') return right;
        if (right == ' ') return left;
        // A glyph narrower than two columns could vanish entirely in a merge, so next to one only
        // blanks are given up.
        if (previous_width_ < 2 || current_width_ < 2) return 0;
        const int mode = font_.smush_mode;
        if ((mode & kSmushing) == 0) return 0;
        const char32_t hardblank = font_.hardblank;
        // Smushing without a single rule bit: any two visible characters may merge.
        if ((mode & 63) == 0) {
            if (left == hardblank) return right;
            if (right == hardblank) return left;
            return font_.right_to_left ? left : right;  // the later character of the text wins
        }
        if ((mode & kSmushHardblank) && left == hardblank && right == hardblank) return left;
        if (left == hardblank || right == hardblank) return 0;
        if ((mode & kSmushEqual) && left == right) return left;
        if (mode & kSmushLowline) {
            if (left == '_' && in_set("|/\\[]{}()<>", right)) return right;
            if (right == '_' && in_set("|/\\[]{}()<>", left)) return left;
        }
        // The classes rank |, /\, [], {}, (), <> from low to high, and the higher one stays: '|'
        // with '/' gives '/', and '(' with '<' gives '<'. Two characters of the same class do not
        // match here.
        if (mode & kSmushHierarchy) {
            if (left == '|' && in_set("/\\[]{}()<>", right)) return right;
            if (right == '|' && in_set("/\\[]{}()<>", left)) return left;
            if (in_set("/\\", left) && in_set("[]{}()<>", right)) return right;
            if (in_set("/\\", right) && in_set("[]{}()<>", left)) return left;
            if (in_set("[]", left) && in_set("{}()<>", right)) return right;
            if (in_set("[]", right) && in_set("{}()<>", left)) return left;
            if (in_set("{}", left) && in_set("()<>", right)) return right;
            if (in_set("{}", right) && in_set("()<>", left)) return left;
            if (in_set("()", left) && in_set("<>", right)) return right;
            if (in_set("()", right) && in_set("<>", left)) return left;
        }
        if (mode & kSmushPair) {
            if ((left == '[' && right == ']') || (right == '[' && left == ']')) return '|';
            if ((left == '{' && right == '}') || (right == '{' && left == '}')) return '|';
            if ((left == '(' && right == ')') || (right == '(' && left == ')')) return '|';
        }
        if (mode & kSmushBigX) {
            // The order counts: "/\" gives '|', "\/" gives 'Y' and "><" gives 'X', while "<>" does
            // not merge.
            if (left == '/' && right == '\\') return '|';
            if (right == '/' && left == '\\') return 'Y';
            if (left == '>' && right == '<') return 'X';
        }
        return 0;
    }

    // How many columns the current character may overlap the line, the least over all rows.
    int smush_amount() const {
        if ((font_.smush_mode & (kSmushing | kKerning)) == 0) return 0;
        // Starting from the glyph's own width keeps the overlap within it, so the columns add_char
        // computes for right-to-left text are not negative.
        int most = current_width_;
        for (int r = 0; r < font_.height; ++r) {
            const Row& line = rows_[r];
            const Row& glyph = (*current_)[r];
            const int line_size = static_cast<int>(c_string(line).size());
            char32_t edge_left = 0, edge_right = 0;
            int amount = 0;
            if (font_.right_to_left) {
                most = std::min(most, line_size);  // only this way round, as in figlet
                int glyph_edge = static_cast<int>(glyph.size());
                edge_left = char_at(glyph, glyph_edge);
                while (glyph_edge > 0 && (edge_left == 0 || edge_left == ' ')) edge_left = char_at(glyph, --glyph_edge);
                int line_edge = 0;
                while ((edge_right = char_at(line, line_edge)) == ' ') ++line_edge;
                amount = line_edge + current_width_ - 1 - glyph_edge;
            } else {
                int line_edge = line_size;
                edge_left = char_at(line, line_edge);
                while (line_edge > 0 && (edge_left == 0 || edge_left == ' ')) edge_left = char_at(line, --line_edge);
                int glyph_edge = 0;
                while ((edge_right = char_at(glyph, glyph_edge)) == ' ') ++glyph_edge;
                // Counts the blank columns between the last visible character of the line and the
                // first of the glyph. For line row "/_ " and glyph row " |_ " that is 1 + 3 - 1 -
                // 1 = 2, and the test below makes it 3 if '_' and '|' may merge.
                amount = glyph_edge + line_length_ - 1 - line_edge;
            }
            // The search stopped at column 0 without finding a visible character, so that column
            // is free as well.
            if (edge_left == 0 || edge_left == ' ') {
                ++amount;
            } else if (edge_right != 0 && smush(edge_left, edge_right) != 0) {
                ++amount;
            }
            most = std::min(most, amount);
        }
        return most;
    }

    // Appends a character to the pending line, or returns false and leaves the line as it was. The
    // glyph stays selected even then, and render uses it to print a character that is too wide.
    bool add_char(char32_t c) {
        select_glyph(c);
        const int amount = smush_amount();
        // With a width of 80, a line of 70 columns takes a glyph of 12 that overlaps by 3, as 70 +
        // 12 - 3 = 79 is still within the limit.
        if (line_length_ + current_width_ - amount > limit_ || static_cast<int>(line_text_.size()) + 1 > input_limit_) {
            return false;
        }
        for (int r = 0; r < font_.height; ++r) {
            Row& line = rows_[r];
            const Row& glyph = (*current_)[r];
            if (font_.right_to_left) {
                // The glyph goes to the left of the line: its last `amount` columns are merged
                // with the line's first ones, and the rest of the line follows.
                Row joined = glyph;
                for (int k = 0; k < amount; ++k) {
                    const int column = current_width_ - amount + k;
                    put_char(joined, column, smush(char_at(joined, column), char_at(line, k)));
                }
                line = c_string(joined) + c_string(line, amount);
            } else {
                for (int k = 0; k < amount; ++k) {
                    // On an empty line the column would be negative. Clamped to 0, it receives
                    // zeros that c_string cuts away, so blank columns shared by all rows at the
                    // glyph's left edge disappear at the start of a line.
                    const int column = std::max(line_length_ - amount + k, 0);
                    put_char(line, column, smush(char_at(line, column), char_at(glyph, k)));
                }
                line = c_string(line) + c_string(glyph, amount);
            }
        }
        // The first row stands for the whole line, just as a glyph's first row gives its width.
        line_length_ = static_cast<int>(rows_[0].size());
        line_text_.push_back(c);
        return true;
    }

    void put_row(const Row& row) {
        int length = static_cast<int>(row.size());
        if (width_ > 1) {
            length = std::min(length, width_ - 1);
            // Pads on the left so that right-to-left rows end at the same column: a width of 80
            // and a row of 30 give 49 blanks.
            if (font_.right_to_left) output_.append(std::max(width_ - 1 - length, 0), ' ');
        }
        for (int i = 0; i < length; ++i) {
            const char32_t c = row[i];
            // Hardblanks turn into blanks only now, because smush has to tell the two apart.
            append_utf8(output_, c == font_.hardblank ? U' ' : c);
        }
        output_.push_back('\n');
    }

    void clear_line() {
        // The rows are emptied, not removed; their number must stay equal to the font's height.
        for (Row& row : rows_) row.clear();
        line_length_ = 0;
        line_text_.clear();
    }

    // An empty pending line still writes one output line per row, so a blank line in the text is
    // as tall as a line of letters.
    void print_line() {
        for (const Row& row : rows_) put_row(row);
        clear_line();
    }

    // Breaks the line at its last run of blanks: the words before it are printed, the
    // characters after it start the next line.
    void split_line() {
        // A copy, because clear_line empties line_text_ and add_char fills it again.
        const std::vector<char32_t> text = line_text_;
        int i = static_cast<int>(text.size()) - 1;
        int last_space = i;
        bool seen_space = false;
        // Walks back over the last word and then over the blanks before it. For "ab  cd" it stops
        // with i = 1 and last_space = 3, so "ab" is printed, "cd" starts the next line and both
        // blanks are dropped. render calls this only in states 2 and 3, when a word with blanks
        // after it exists.
        for (; i >= 0; --i) {
            if (!seen_space && text[i] == ' ') {
                seen_space = true;
                last_space = i;
            }
            if (seen_space && text[i] != ' ') break;
        }
        clear_line();
        // The characters are laid out again because merged columns cannot be taken apart.
        for (int k = 0; k <= i; ++k) add_char(text[k]);
        print_line();
        for (std::size_t k = last_space + 1; k < text.size(); ++k) add_char(text[k]);
    }

    const Font& font_;
    const int width_;
    const int limit_;
    const int input_limit_;
    std::vector<Row> rows_;
    std::vector<char32_t> line_text_;
    int line_length_ = 0;
    std::unordered_map<long, Glyph> glyphs_;  // decoded on first use
    const Glyph* current_ = nullptr;
    int current_width_ = 0;
    int previous_width_ = 0;
    std::string output_;
};

// The name is joined to a font folder, so a slash or ".." could lead out of it, and a zero byte
// would end the path early when the file is opened.
bool is_plain_file_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find("..") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// POSIX reads: iostreams would cost more to set up than the whole banner.
std::string read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open font file " + path.string() + ": " + std::strerror(errno));
    std::string contents;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, because close may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot read font file " + path.string() + ": " + std::strerror(error));
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return contents;
}

}  // namespace

std::vector<std::filesystem::path> figlet_font_folders() {
    std::vector<std::filesystem::path> folders;
    // The configured folder comes first and so takes precedence over the system ones; an empty
    // variable counts as unset.
    if (const char* configured = std::getenv("FIGLET_FONTDIR"); configured != nullptr && *configured != '\0') {
        folders.emplace_back(configured);
    }
    folders.emplace_back("/usr/share/figlet");
    folders.emplace_back("/usr/local/share/figlet");
    return folders;
}

std::string render_figlet(std::string_view text, std::string_view font_name, int width) {
    std::string file_name(font_name);
    constexpr std::string_view kSuffix = ".flf";
    // An ending in any letter case is removed and the lower-case one added back, so "standard" and
    // "standard.FLF" both look for "standard.flf".
    if (file_name.size() > kSuffix.size() &&
        std::equal(kSuffix.begin(), kSuffix.end(), file_name.end() - kSuffix.size(),
                   [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
        file_name.resize(file_name.size() - kSuffix.size());
    }
    if (!is_plain_file_name(file_name)) throw FontNotFound("unknown font");
    file_name += kSuffix;

    for (const std::filesystem::path& folder : figlet_font_folders()) {
        const std::filesystem::path candidate = folder / file_name;
        // With an error code, a missing or unreadable folder counts as not having the font and the
        // search goes on, where the other overload would throw.
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) continue;
        const std::string contents = read_whole_file(candidate);  // the font's lines view it
        const Font font = parse_font(contents, font_name);
        // The first file found decides: if it cannot be read or parsed, the exception leaves the
        // loop and later folders are not tried.
        return Banner(font, width).render(decode_text(text));
    }
    throw FontNotFound("font '" + std::string(font_name) + "' not found");
}

}  // namespace quillane
