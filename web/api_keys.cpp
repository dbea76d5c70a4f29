/*
 * Reads the service keys from an INI-style file and expands "%(name)s" references when a key is
 * looked up. load_api_keys reads the bytes and hands them to parse_config, which collects the
 * lines of each entry and joins them into raw values. The resulting KeySet holds its own copies,
 * so later changes to the file do not reach it. References are resolved in KeySet::get, so a bad
 * one surfaces at the lookup and not while loading.
 */
#include "web/api_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "app/paths.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/unicode_text.h"

namespace quillane {
namespace {

constexpr std::string_view kKeySection = "API_KEYS";
constexpr std::string_view kDefaultSection = "DEFAULT";
// The value looked up is level 1, so a chain of references fails on reaching level 11.
constexpr int kMaxInterpolationDepth = 10;
// References may fan out at each of the ten levels: these bound a lookup's time and memory.
constexpr std::size_t kMaxReferences = 10000;
constexpr std::size_t kMaxAddedBytes = 1 << 20;

// Lines end at LF, CR LF or a lone CR, as a text file is read on every system.
std::vector<std::string_view> split_lines(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\r\nb\rc" gives "a", "b" and "c":
    // the LF after a CR is skipped, or it would count as an empty line and shift the line numbers
    // in the error messages.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n' && text[at] != '\r') continue;
        lines.push_back(text.substr(start, at - start));
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        start = at + 1;
    }
    // A text that ends with a line break yields no extra empty line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::string line_label(std::size_t number) { return "line " + std::to_string(number); }

// "[name]" at the start of the line; the name runs to the last "]" on it.
std::optional<std::string> section_header(std::string_view value) {
    // Searching from the right lets a name contain brackets: "[a]b]" names the section "a]b". "[]"
    // has its bracket at 1, below 2, and is no header, so the caller goes on to treat it as an
    // entry line.
    if (!value.starts_with('[')) return std::nullopt;
    const std::size_t close = value.rfind(']');
    if (close == std::string_view::npos || close < 2) return std::nullopt;
    return std::string(value.substr(1, close - 1));
}

using Entries = std::map<std::string, std::vector<std::string>>;

// Turns the collected lines of each entry into one value: {"a", "", "b", ""} becomes "a\n\nb". The
// first line is kept even when empty, so an entry with nothing after its separator gives an empty
// value and does not disappear.
std::map<std::string, std::string> joined(const Entries& entries) {
    std::map<std::string, std::string> values;
    for (const auto& [name, lines] : entries) {
        std::size_t count = lines.size();
        while (count > 1 && lines[count - 1].empty()) --count;  // trailing empty lines are dropped
        std::string value;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) value += '\n';
            value += lines[i];
        }
        values.emplace(name, std::move(value));
    }
    return values;
}

// Gives the whole file or nothing: a read error part of the way through discards what was
// gathered. Calls cut short by a signal are repeated, so a signal does not look like an unreadable
// file.
std::optional<std::string> read_file_bytes(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Expands one value for one lookup. It keeps references to the maps and the option name, so it
// must not outlive them, and its reference count runs on across nested expansions, which makes the
// limit apply to the lookup as a whole.
class Interpolation {
public:
    Interpolation(const std::map<std::string, std::string>& section, const std::map<std::string, std::string>& defaults,
                  const std::string& option)
        : section_(section), defaults_(defaults), option_(option) {}

    std::string expand(std::string_view value) {
        std::string out;
        // The limit is on growth, so a long value without references is not refused for its own
        // length.
        size_limit_ = value.size() + kMaxAddedBytes;
        expand_into(out, value, 1);
        return out;
    }

private:
    // The section comes before the defaults, in the same order as KeySet::get, so a reference and
    // a direct lookup of one name start from the same raw value.
    const std::string* find(const std::string& name) const {
        if (const auto found = section_.find(name); found != section_.end()) return &found->second;
        if (const auto found = defaults_.find(name); found != defaults_.end()) return &found->second;
        return nullptr;
    }

    [[noreturn]] void fail(const std::string& what) const {
        throw InterpolationError("bad value substitution in option '" + option_ + "' of section '" +
                                 std::string(kKeySection) + "': " + what);
    }

    // Copies text up to the next '%', handles what follows it and repeats, appending to the one
    // shared `out`. With b = "5%%", the value "x%(b)s" appends "x", goes down to level 2 for b,
    // appends "5" and then "%", giving "x5%".
    void expand_into(std::string& out, std::string_view rest, int depth) {
        // This also ends circular references: a value that refers to itself goes one level deeper
        // each time until it fails here.
        if (depth > kMaxInterpolationDepth) fail("references nested more than 10 deep");
        while (!rest.empty()) {
            if (out.size() > size_limit_) fail("references add more than 1 MiB to the value");
            const std::size_t percent = rest.find('%');
            if (percent == std::string_view::npos) {
                out += rest;
                break;
            }
            out += rest.substr(0, percent);
            rest.remove_prefix(percent);
            const char next = rest.size() > 1 ? rest[1] : '\0';
            if (next == '%') {
                out += '%';
                rest.remove_prefix(2);
            } else if (next == '(') {
                const std::size_t close = rest.find(')', 2);
                // In "%(b)s" the bracket is found at 3 and the 's' at 4. A bracket at 2 means an
                // empty name, and the length test must precede the read of the character after the
                // bracket.
                if (close == std::string_view::npos || close == 2 || close + 1 >= rest.size() || rest[close + 1] != 's') {
                    fail("a '%(' reference must have the form '%(name)s'");
                }
                if (++references_ > kMaxReferences) fail("more than 10000 references to expand");
                // Entry names are stored in lower case by parse_config, so the reference has to be
                // lowered to match.
                const std::string name = to_lower(rest.substr(2, close - 2));
                rest.remove_prefix(close + 2);
                const std::string* value = find(name);
                if (!value) fail("it refers to '" + name + "', which is not set");
                // A value without '%' is copied directly and uses up no level of nesting.
                if (value->find('%') != std::string::npos) {
                    expand_into(out, *value, depth + 1);
                } else {
                    out += *value;
                }
            } else {
                fail("'%' must be followed by '%' or '('");
            }
        }
        // The check in the loop runs before a piece is added, so the last piece still has to be
        // checked here.
        if (out.size() > size_limit_) fail("references add more than 1 MiB to the value");
    }

    const std::map<std::string, std::string>& section_;
    const std::map<std::string, std::string>& defaults_;
    const std::string& option_;
    std::size_t references_ = 0;
    std::size_t size_limit_ = 0;
};

}  // namespace

// Goes through the lines once, with `current` as the open section and `entry_name` as the entry
// that may still grow. Duplicates and misplaced text throw at once, while unreadable lines are
// gathered so that one message can list them together.
ConfigFile parse_config(std::string_view text) {
    if (const auto invalid = first_invalid_utf8(text)) {
        static constexpr char kHex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(text[*invalid]);
        throw ConfigError(std::string("the file is not valid UTF-8 (byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0f] +
                          " at offset " + std::to_string(*invalid) + ")");
    }

    std::map<std::string, Entries> sections;
    Entries defaults;
    // Points at `defaults` or into `sections`; std::map does not move its elements on insertion,
    // so the pointer survives the adding of further sections.
    Entries* current = nullptr;
    std::string section_name;
    std::optional<std::string> entry_name;  // the entry that an indented line continues
    std::size_t indent_level = 0;
    std::set<std::pair<std::string, std::string>> names_seen;
    std::vector<std::size_t> bad_lines;

    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::size_t number = index + 1;
        const std::string_view line = lines[index];
        const std::string_view stripped = trim(line);
        const bool comment = stripped.starts_with('#') || stripped.starts_with(';');
        // A comment line inside a value is dropped without ending the value, so a deeper indented
        // line after it still continues the entry.
        if (stripped.empty() || comment) {
            // An empty line inside a value is kept (trailing ones are dropped at the end).
            if (!comment && current && entry_name && !entry_name->empty()) (*current)[*entry_name].emplace_back();
            continue;
        }
        const std::size_t indent = code_point_count(line.substr(0, static_cast<std::size_t>(stripped.data() - line.data())));
        // Deeper is measured against the line that began the entry, as continuation lines leave
        // indent_level alone. After "a = 1", an indented "b = 2" is therefore more text for a,
        // giving "1\nb = 2", and an indented "[x]" opens no section.
        if (current && entry_name && !entry_name->empty() && indent > indent_level) {
            (*current)[*entry_name].emplace_back(stripped);
            continue;
        }
        indent_level = indent;

        if (const auto header = section_header(stripped)) {
            section_name = *header;
            // The [DEFAULT] entries are kept outside `sections`, so that header may appear again
            // and adds to the same entries; another repeated header is an error.
            if (sections.contains(*header)) {
                throw ConfigError("section '" + *header + "' already exists (" + line_label(number) + ")");
            }
            current = *header == kDefaultSection ? &defaults : &sections[*header];
            entry_name.reset();
            continue;
        }
        if (!current) throw ConfigError("text before the first section header (" + line_label(number) + ")");

        // The first of the two separators splits the line, so "a = b:c" gives the name "a" and the
        // value "b:c".
        const std::size_t separator = stripped.find_first_of("=:");
        if (separator == std::string_view::npos) {
            bad_lines.push_back(number);
            continue;
        }
        const std::string name = to_lower(trim(stripped.substr(0, separator)));
        if (name.empty()) bad_lines.push_back(number);
        // The name is already in lower case, so "Key" and "key" in one section clash.
        if (!names_seen.emplace(section_name, name).second) {
            throw ConfigError("option '" + name + "' in section '" + section_name + "' already exists (" +
                              line_label(number) + ")");
        }
        (*current)[name] = {std::string(trim(stripped.substr(separator + 1)))};
        entry_name = name;
    }

    if (!bad_lines.empty()) {
        std::string text_of_fault = "lines that are neither a section, an entry nor a comment:";
        for (std::size_t i = 0; i < bad_lines.size(); ++i) text_of_fault += (i ? ", " : " ") + std::to_string(bad_lines[i]);
        throw ConfigError(text_of_fault);
    }

    ConfigFile file;
    for (const auto& [name, entries] : sections) file.sections.emplace(name, joined(entries));
    file.defaults = joined(defaults);
    return file;
}

KeySet::KeySet(std::map<std::string, std::string> section, std::map<std::string, std::string> defaults)
    : section_(std::move(section)), defaults_(std::move(defaults)) {}

// An entry of the section hides a default of the same name, even when the entry is empty. Such an
// entry gives an empty string, which differs from the nothing returned for an absent name.
std::optional<std::string> KeySet::get(std::string_view name) const {
    const std::string key = to_lower(name);
    const std::string* raw = nullptr;
    if (const auto found = section_.find(key); found != section_.end()) {
        raw = &found->second;
    } else if (const auto found_default = defaults_.find(key); found_default != defaults_.end()) {
        raw = &found_default->second;
    }
    if (!raw) return std::nullopt;
    return Interpolation(section_, defaults_, key).expand(*raw);
}

KeySet load_api_keys() {
    const std::string& path = CONFIG_FILE;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        console().print(fill(msg("config_not_found", "[bold red]Error: Configuration file not found at {path}.[/bold red]"),
                             {{"path", escape(path)}}));
        return {};
    }
    try {
        // A file that cannot be opened or read counts as one without sections.
        const std::optional<std::string> text = read_file_bytes(path);
        const ConfigFile file = text ? parse_config(*text) : ConfigFile{};
        const auto section = file.sections.find(std::string(kKeySection));
        // The section must exist under this exact name: [DEFAULT] entries alone do not make a key
        // set. An unreadable file arrives here with no sections and gets this same message.
        if (section == file.sections.end()) {
            console().print(
                msg("config_section_missing", "[bold red]Error: [API_KEYS] section missing in 'config.ini'.[/bold red]"));
            return {};
        }
        return KeySet(section->second, file.defaults);
    } catch (const ConfigError& failure) {
        console().print(fill("[red]Error reading config file {path}: {e}[/red]",
                             {{"path", escape(path)}, {"e", escape(failure.what())}}));
        return {};
    }
}

// The placeholders are sought anywhere in the value and with exact case, so "YOUR_KEY_HERE" is
// refused too.
bool is_usable_key(const std::optional<std::string>& value) {
    return value && !value->empty() && value->find("YOUR_KEY") == std::string::npos &&
           value->find("VOTRE_CLE") == std::string::npos;
}

}  // namespace quillane
