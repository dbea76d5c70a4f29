// web/api_keys.h: the service keys of config.ini, section [API_KEYS].
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillane {

// A lookup whose "%" interpolation fails (a stray percent sign, a missing reference).
struct InterpolationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A snapshot of [API_KEYS] (with [DEFAULT]) at one moment; empty after any failure.
class KeySet {
public:
    KeySet() = default;
    KeySet(std::map<std::string, std::string> section, std::map<std::string, std::string> defaults);

    // The value for `name` (matched without case), interpolated; nothing when absent.
    // Throws InterpolationError.
    std::optional<std::string> get(std::string_view name) const;

private:
    std::map<std::string, std::string> section_;   // names lower-cased, raw values
    std::map<std::string, std::string> defaults_;
};

// A config.ini that is malformed or not UTF-8; the text describes the fault.
struct ConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// config.ini as parsed: sections by exact name, entries by lower-cased name, raw values.
struct ConfigFile {
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::string> defaults;  // the [DEFAULT] entries
};

// Parses the text of config.ini; throws ConfigError.
ConfigFile parse_config(std::string_view text);

// Reads CONFIG_FILE afresh; prints at most one message about the file and never fails.
KeySet load_api_keys();

// Present, not empty, and holding neither "YOUR_KEY" nor "VOTRE_CLE".
bool is_usable_key(const std::optional<std::string>& value);

}  // namespace quillane
