#include "tools/todo_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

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
    TaskList tasks;
    std::string error;           // for reported failures
    bool keep_aside = false;     // a regular file with content that is not a readable list
    std::optional<FileIdentity> identity;
};

std::string errno_text(int error) { return std::string(std::strerror(error)) + ": '" + TODO_FILE + "'"; }

// Builds the list straight from the parser's events; the whole text is parsed even after
// a value that is not a text, so that malformed JSON is still told apart from a wrong shape.
class TaskListReader : public nlohmann::json::json_sax_t {
public:
    TaskList tasks;
    bool shape_ok = true;

    bool null() override { return other_value(); }
    bool boolean(bool) override { return other_value(); }
    bool number_integer(number_integer_t) override { return other_value(); }
    bool number_unsigned(number_unsigned_t) override { return other_value(); }
    bool number_float(number_float_t, const string_t&) override { return other_value(); }
    bool string(string_t& text) override {
        if (depth_ != 1) return other_value();
        if (shape_ok) tasks.push_back(std::move(text));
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
// backslash or control character. Eight bytes at a time, since tasks rarely hold any.
std::size_t plain_run_length(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    const auto special = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + at, sizeof block);
        const std::uint64_t quotes = block ^ (kOnes * '"');
        const std::uint64_t backslashes = block ^ (kOnes * '\\');
        const std::uint64_t found = ((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) |
                                    ((block - kOnes * 0x20) & ~block);
        if (found & kHighs) break;
    }
    while (at < text.size() && !special(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// The file as this program writes it: an array of texts, read without the general parser.
// Anything unusual gives nothing, and the general parser then decides what the file is.
class FastTaskListReader {
public:
    explicit FastTaskListReader(std::string_view text) : text_(text) {}

    std::optional<TaskList> read() {
        TaskList tasks;
        skip_space();
        if (!take('[')) return std::nullopt;
        skip_space();
        if (take(']')) return finish(std::move(tasks));
        for (;;) {
            skip_space();
            std::optional<std::string> task = read_string();
            if (!task) return std::nullopt;
            tasks.push_back(std::move(*task));
            skip_space();
            if (take(']')) return finish(std::move(tasks));
            if (!take(',')) return std::nullopt;
        }
    }

private:
    std::optional<TaskList> finish(TaskList tasks) {
        skip_space();
        if (at_ != text_.size()) return std::nullopt;
        return tasks;
    }

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) ++at_;
    }

    bool take(char expected) {
        if (at_ >= text_.size() || text_[at_] != expected) return false;
        ++at_;
        return true;
    }

    std::optional<std::string> read_string() {
        if (!take('"')) return std::nullopt;
        std::string text;
        for (;;) {
            const std::size_t run = plain_run_length(text_.substr(at_));
            text.append(text_.substr(at_, run));
            at_ += run;
            if (at_ >= text_.size()) return std::nullopt;
            const char c = text_[at_++];
            if (c == '"') return text;
            if (c != '\\' || at_ >= text_.size()) return std::nullopt;  // a raw control character
            switch (text_[at_++]) {
                case '"': text += '"'; break;
                case '\\': text += '\\'; break;
                case '/': text += '/'; break;
                case 'b': text += '\b'; break;
                case 'f': text += '\f'; break;
                case 'n': text += '\n'; break;
                case 'r': text += '\r'; break;
                case 't': text += '\t'; break;
                case 'u': {
                    const std::optional<unsigned> unit = read_hex4();
                    // Surrogates are left to the general parser.
                    if (!unit || (*unit >= 0xD800 && *unit <= 0xDFFF)) return std::nullopt;
                    append_utf8(text, *unit);
                    break;
                }
                default:
                    return std::nullopt;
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

    std::string_view text_;
    std::size_t at_ = 0;
};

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
    std::string contents(regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536, '\0');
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
    if (std::optional<TaskList> tasks = FastTaskListReader(contents).read()) {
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

TaskList load_tasks() {
    ReadResult result = read_and_remember();
    if (result.state == FileState::reported_failure) {
        console().print(fill("[red]Error loading tasks: {e}[/red]", {{"e", escape(result.error)}}));
    }
    return std::move(result.tasks);
}

std::string tasks_text(const TaskList& tasks) {
    if (tasks.empty()) return "[]";
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t expected_size = 3;
    for (const std::string& task : tasks) expected_size += task.size() + 8;
    std::string text;
    text.reserve(expected_size + expected_size / 16);
    text += "[";
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        text += index == 0 ? "\n    \"" : ",\n    \"";
        const std::string repaired = first_invalid_utf8(tasks[index]) ? valid_utf8(tasks[index]) : std::string();
        const std::string_view task = repaired.empty() ? std::string_view(tasks[index]) : std::string_view(repaired);
        // Only the escapes JSON requires; everything else, non-ASCII included, as itself.
        for (std::size_t at = 0; at < task.size();) {
            const std::size_t run_end = at + plain_run_length(task.substr(at));
            text.append(task.substr(at, run_end - at));
            if (run_end == task.size()) break;
            switch (const char c = task[run_end]) {
                case '"': text += "\\\""; break;
                case '\\': text += "\\\\"; break;
                case '\b': text += "\\b"; break;
                case '\f': text += "\\f"; break;
                case '\n': text += "\\n"; break;
                case '\r': text += "\\r"; break;
                case '\t': text += "\\t"; break;
                default:
                    text += "\\u00";
                    text += kHex[(c >> 4) & 0xF];
                    text += kHex[c & 0xF];
            }
            at = run_end + 1;
        }
        text += '"';
    }
    return text + "\n]";
}

void save_tasks(const TaskList& tasks) {
    try {
        set_aside_unreadable();
        replace_file_atomically(TODO_FILE, tasks_text(tasks));
    } catch (const std::exception& failure) {
        console().print(fill("[red]Error saving tasks: {e}[/red]", {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
