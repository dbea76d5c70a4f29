#include "tools/todo_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "console/console.h"
#include "i18n/fill.h"
#include "platform/atomic_file.h"
#include "platform/unicode_text.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

enum class FileState { missing, list, silent_failure, reported_failure };

// Which version of the file a read saw: a save compares it with the file on disk.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileIdentity identity_of(const struct stat& info) { return {info.st_dev, info.st_ino, info.st_size, info.st_mtim}; }

struct ReadResult {
    FileState state = FileState::missing;
    TaskTexts tasks;
    std::string error;           // for reported failures
    bool keep_aside = false;     // a regular file with content that is not a readable list
    std::optional<FileIdentity> identity;
};

constexpr std::size_t kPieceBytes = 64 * 1024;  // of the file's text written at a time
constexpr std::size_t kKeptBytes = 16 * 1024 * 1024;  // larger buffers of a dropped list are given back

std::string errno_text(int error) { return std::string(std::strerror(error)) + ": '" + TODO_FILE + "'"; }

// Builds the list straight from the parser's events; the whole text is parsed even after
// a value that is not a text, so that malformed JSON is still told apart from a wrong shape.
class TaskListReader : public nlohmann::json::json_sax_t {
public:
    TaskTexts tasks;
    bool shape_ok = true;

    bool null() override { return other_value(); }
    bool boolean(bool) override { return other_value(); }
    bool number_integer(number_integer_t) override { return other_value(); }
    bool number_unsigned(number_unsigned_t) override { return other_value(); }
    bool number_float(number_float_t, const string_t&) override { return other_value(); }
    bool string(string_t& text) override {
        if (depth_ != 1) return other_value();
        if (shape_ok) tasks.push_back(text);
        return true;
    }
    bool binary(binary_t&) override { return other_value(); }
    bool start_object(std::size_t) override {
        ++depth_;
        return other_value();
    }
    bool key(string_t&) override { return true; }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (depth_++ != 0) shape_ok = false;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool other_value() {
        shape_ok = false;
        return true;
    }
    int depth_ = 0;
};

// The length of the prefix of `text` that a JSON string holds as it is: no quotation mark,
// backslash or control character. Sixteen or eight bytes at a time, since tasks rarely hold any.
std::size_t plain_run_length(std::string_view text) {
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i last_control = _mm_set1_epi8(0x1F);
    for (; at + 16 <= text.size(); at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(block, last_control), block);
        const __m128i special =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)), control);
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special)); mask != 0) {
            return at + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto special = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + at, sizeof block);
        const std::uint64_t quotes = block ^ (kOnes * '"');
        const std::uint64_t backslashes = block ^ (kOnes * '\\');
        const std::uint64_t found = ((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) |
                                    ((block - kOnes * 0x20) & ~block);
        if (found & kHighs) {
            // The lowest byte flagged is the first special one (the others may be flagged wrongly).
            if constexpr (std::endian::native == std::endian::little) {
                return at + static_cast<std::size_t>(std::countr_zero(found & kHighs)) / 8;
            }
            break;
        }
    }
    while (at < text.size() && !special(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

}  // namespace

// The file as this program writes it: an array of texts, read without the general parser,
// and written in that layout.
class TaskFileLayout {
public:
    // The tasks of `contents` when it is such an array (the texts without escapes left where
    // they stand); nothing when anything is unusual, and `contents` is left as it was.
    static std::optional<TaskTexts> read(std::string& contents) {
        TaskFileLayout layout;
        layout.tasks_.file_bytes_ = std::move(contents);
        layout.text_ = layout.tasks_.file_bytes_;
        layout.tasks_.tasks_ = std::move(TaskTexts::spare().tasks);
        layout.tasks_.tasks_.clear();
        // Room at once for as many tasks as the file can hold in our layout (eight bytes at least each).
        layout.tasks_.tasks_.reserve(layout.text_.size() / 8);
        const bool read = layout.read_list();
        if (read) return std::move(layout.tasks_);
        contents = std::move(layout.tasks_.file_bytes_);
        return std::nullopt;
    }

    // A buffer to read the file into: the one of the last list dropped, if any.
    static std::string reading_buffer() {
        std::string buffer = std::move(TaskTexts::spare().file_bytes);
        buffer.clear();
        return buffer;
    }

    // Appends the file's text to `out`, calling `spill` (when set) after each task.
    static void write(const TaskTexts& tasks, std::string& out, const std::function<void()>& spill) {
        if (tasks.empty()) {
            out += "[]";
            return;
        }
        out += "[";
        for (std::size_t index = 0; index < tasks.size(); ++index) {
            out += index == 0 ? "\n    \"" : ",\n    \"";
            if (tasks.tasks_[index].plain) {
                out += tasks[index];
            } else {
                append_escaped_text(out, tasks[index]);
            }
            out += '"';
            if (spill) spill();
        }
        out += "\n]";
    }

private:
    // Only the escapes JSON requires; everything else, non-ASCII included, as itself.
    static void append_escaped_text(std::string& out, std::string_view task) {
        static constexpr char kHex[] = "0123456789abcdef";
        for (std::size_t at = 0; at < task.size();) {
            const std::size_t run_end = at + plain_run_length(task.substr(at));
            out.append(task.substr(at, run_end - at));
            if (run_end == task.size()) break;
            switch (const char c = task[run_end]) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    out += "\\u00";
                    out += kHex[(c >> 4) & 0xF];
                    out += kHex[c & 0xF];
            }
            at = run_end + 1;
        }
    }

    bool read_list() {
        skip_space();
        if (!take('[')) return false;
        skip_space();
        if (take(']')) return at_end();
        for (;;) {
            skip_space();
            if (!read_string()) return false;
            skip_space();
            if (take(']')) return at_end();
            if (!take(',')) return false;
        }
    }

    bool at_end() {
        skip_space();
        return at_ == text_.size();
    }

    void skip_space() {
        constexpr std::string_view kNextLine = "\n    ";  // between two tasks, in the file's own layout
        if (text_.substr(at_, kNextLine.size()) == kNextLine) at_ += kNextLine.size();
        constexpr std::uint64_t kSpaces = 1ULL << ' ' | 1ULL << '\n' | 1ULL << '\r' | 1ULL << '\t';
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_]);
            if (c > ' ' || !(kSpaces >> c & 1)) return;
            ++at_;
        }
    }

    bool take(char expected) {
        if (at_ >= text_.size() || text_[at_] != expected) return false;
        ++at_;
        return true;
    }

    bool read_string() {
        if (!take('"')) return false;
        const std::size_t start = at_;
        // Most texts run to their closing quotation mark with no escape or control character.
        const std::size_t run = plain_run_length(text_.substr(start));
        if (start + run < text_.size() && text_[start + run] == '"') {
            tasks_.add(start, run, true, false);
            at_ = start + run + 1;
            return true;
        }
        // The text is decoded into the added texts.
        std::string& decoded = tasks_.added_;
        const std::size_t offset = decoded.size();
        for (;;) {
            const std::size_t run = plain_run_length(text_.substr(at_));
            decoded.append(text_.substr(at_, run));
            at_ += run;
            if (at_ >= text_.size()) return false;
            const char c = text_[at_++];
            if (c == '"') {
                tasks_.add(offset, decoded.size() - offset, false, true);
                return true;
            }
            if (c != '\\' || at_ >= text_.size()) return false;  // a raw control character
            switch (text_[at_++]) {
                case '"': decoded += '"'; break;
                case '\\': decoded += '\\'; break;
                case '/': decoded += '/'; break;
                case 'b': decoded += '\b'; break;
                case 'f': decoded += '\f'; break;
                case 'n': decoded += '\n'; break;
                case 'r': decoded += '\r'; break;
                case 't': decoded += '\t'; break;
                case 'u': {
                    const std::optional<unsigned> unit = read_hex4();
                    // Surrogates are left to the general parser.
                    if (!unit || (*unit >= 0xD800 && *unit <= 0xDFFF)) return false;
                    append_utf8(decoded, *unit);
                    break;
                }
                default:
                    return false;
            }
        }
    }

    std::optional<unsigned> read_hex4() {
        if (at_ + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (int digit = 0; digit < 4; ++digit) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
            else return std::nullopt;
        }
        return value;
    }

    static void append_utf8(std::string& text, unsigned code_point) {
        if (code_point < 0x80) {
            text += static_cast<char>(code_point);
        } else if (code_point < 0x800) {
            text += static_cast<char>(0xC0 | (code_point >> 6));
            text += static_cast<char>(0x80 | (code_point & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (code_point >> 12));
            text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (code_point & 0x3F));
        }
    }

    TaskTexts tasks_;
    std::string_view text_;  // the file's bytes, in tasks_
    std::size_t at_ = 0;
};

TaskTexts::~TaskTexts() {
    Spare& kept = spare();
    if (file_bytes_.capacity() > kept.file_bytes.capacity() && file_bytes_.capacity() <= kKeptBytes) {
        kept.file_bytes = std::move(file_bytes_);
    }
    if (tasks_.capacity() > kept.tasks.capacity() && tasks_.capacity() * sizeof(Task) <= kKeptBytes) {
        kept.tasks = std::move(tasks_);
    }
}

TaskTexts::Spare& TaskTexts::spare() {
    thread_local Spare buffers;
    return buffers;
}

TaskTexts::TaskTexts(const TaskList& tasks) {
    tasks_.reserve(tasks.size());
    for (const std::string& task : tasks) push_back(task);
}

void TaskTexts::push_back(std::string_view text) {
    const std::size_t offset = added_.size();
    if (first_invalid_utf8(text)) {
        added_ += valid_utf8(text);
    } else {
        added_ += text;
    }
    const std::size_t size = added_.size() - offset;
    add(offset, size, plain_run_length(std::string_view(added_).substr(offset)) == size, true);
}

void TaskTexts::erase(std::size_t index) { tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(index)); }

TaskList TaskTexts::list() const {
    TaskList list;
    list.reserve(size());
    for (std::size_t index = 0; index < size(); ++index) list.emplace_back((*this)[index]);
    return list;
}

void TaskTexts::add(std::size_t offset, std::size_t size, bool plain, bool added) {
    if (size > UINT32_MAX) throw std::length_error("a task is too long");
    tasks_.push_back({offset, static_cast<std::uint32_t>(size), plain, added});
}

namespace {

ReadResult read_task_file() {
    const int fd = ::open(TODO_FILE.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Missing, or vanished since: both read as the empty list without a word.
        if (errno == ENOENT) return {};
        return {.state = FileState::reported_failure, .error = errno_text(errno)};
    }
    ReadResult result;
    struct stat info {};
    if (::fstat(fd, &info) == 0) result.identity = identity_of(info);
    const bool regular = S_ISREG(info.st_mode);
    // Read straight into the text, in one call for a file that does not grow meanwhile.
    std::string contents = TaskFileLayout::reading_buffer();
    contents.resize(regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536);
    std::size_t length = 0;
    for (;;) {
        if (length == contents.size()) contents.resize(contents.size() * 2);
        const ssize_t count = ::read(fd, contents.data() + length, contents.size() - length);
        if (count > 0) {
            length += static_cast<std::size_t>(count);
        } else if (count == 0) {
            contents.resize(length);
            break;
        } else if (errno != EINTR) {
            result.state = FileState::reported_failure;
            result.error = errno_text(errno);
            ::close(fd);
            return result;
        }
    }
    ::close(fd);

    // Only a file that is not a readable list is looked at for content worth keeping.
    result.keep_aside = regular && contents.find_first_not_of(" \t\r\n") != std::string::npos;
    if (first_invalid_utf8(contents)) {
        result.state = FileState::reported_failure;
        result.error = "the file is not valid UTF-8 text: '" + TODO_FILE + "'";
        return result;
    }
    if (std::optional<TaskTexts> tasks = TaskFileLayout::read(contents)) {
        result.state = FileState::list;
        result.keep_aside = false;
        result.tasks = std::move(*tasks);
        return result;
    }
    // The JSON reader would skip a byte-order mark and stop at a NUL byte; JSON text holds neither.
    TaskListReader reader;
    if (contents.starts_with("\xEF\xBB\xBF") || contents.find('\0') != std::string::npos ||
        !nlohmann::json::sax_parse(contents, &reader)) {
        result.state = FileState::silent_failure;
        return result;
    }
    if (!reader.shape_ok) {
        result.state = FileState::reported_failure;
        result.error = "the file does not hold a list of tasks";
        return result;
    }
    result.state = FileState::list;
    result.keep_aside = false;
    result.tasks = std::move(reader.tasks);
    return result;
}

// Whether the file read last held something other than a readable list.
struct LastRead {
    std::optional<FileIdentity> identity;
    bool keep_aside = false;
};
LastRead g_last_read;

ReadResult read_and_remember() {
    ReadResult result = read_task_file();
    g_last_read = {result.identity, result.keep_aside};
    return result;
}

std::string set_aside_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return TODO_FILE + ".unreadable-" + stamp;
}

bool holds_unreadable_content() {
    struct stat info {};
    if (::stat(TODO_FILE.c_str(), &info) != 0) return false;
    if (g_last_read.identity && *g_last_read.identity == identity_of(info)) return g_last_read.keep_aside;
    return read_and_remember().keep_aside;  // changed since it was read
}

// A file that holds something other than a readable list is kept under another name, so
// that a save never destroys what the user may still want.
void set_aside_unreadable() {
    if (!holds_unreadable_content()) return;
    std::string target = set_aside_name();
    for (int attempt = 2; fs::exists(target); ++attempt) target = set_aside_name() + "-" + std::to_string(attempt);
    std::error_code failure;
    fs::rename(TODO_FILE, target, failure);
    if (failure) return;  // the save then reports what is wrong with the path
    console().print(fill("[yellow]The unreadable to-do file was kept as {path}[/yellow]", {{"path", escape(target)}}));
}

}  // namespace

TaskTexts load_task_texts() {
    ReadResult result = read_and_remember();
    if (result.state == FileState::reported_failure) {
        console().print(fill("[red]Error loading tasks: {e}[/red]", {{"e", escape(result.error)}}));
    }
    return std::move(result.tasks);
}

TaskList load_tasks() { return load_task_texts().list(); }

std::string tasks_text(const TaskList& tasks) {
    std::string text;
    TaskFileLayout::write(TaskTexts(tasks), text, {});
    return text;
}

void save_tasks(const TaskTexts& tasks) {
    try {
        set_aside_unreadable();
        replace_file_atomically(TODO_FILE, [&](const WritePiece& write) {
            std::string piece;
            piece.reserve(kPieceBytes + 4096);
            TaskFileLayout::write(tasks, piece, [&] {
                if (piece.size() >= kPieceBytes) {
                    write(piece);
                    piece.clear();
                }
            });
            write(piece);
        });
    } catch (const std::exception& failure) {
        console().print(fill("[red]Error saving tasks: {e}[/red]", {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
