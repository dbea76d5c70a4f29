/*
 * Keeps the interface language in a small JSON file. Reading gives nothing for a file it cannot
 * use, and saving prints a failure instead of throwing it, so neither stops the program.
 */
#include "app/settings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "console/console.h"
#include "i18n/fill.h"
#include "platform/atomic_file.h"

namespace quillane {

std::optional<std::string> load_settings() {
    std::ifstream file(SETTINGS_FILE, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    // The JSON reader would skip a byte-order mark; a file starting with one is not JSON text.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    try {
        // Throws on malformed text, which the handler below turns into nothing.
        const auto settings = nlohmann::json::parse(text);
        if (!settings.is_object()) return std::nullopt;
        const auto language = settings.find("language");
        if (language == settings.end() || !language->is_string()) return std::nullopt;
        return language->get<std::string>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string settings_text(std::optional<std::string_view> lang_code) {
    nlohmann::ordered_json settings;
    settings["language"] = lang_code ? nlohmann::ordered_json(std::string(*lang_code)) : nlohmann::ordered_json(nullptr);
    // Four-space indent and unescaped non-ASCII; the replace handler puts U+FFFD for invalid
    // UTF-8, where the default would throw.
    return settings.dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

void save_settings(std::optional<std::string_view> lang_code) {
    try {
        // The text is built inside the try, so its failure is reported like one of writing.
        replace_file_atomically(SETTINGS_FILE, settings_text(lang_code));
    } catch (const std::exception& failure) {
        console().print(fill("[red]Error saving settings: {e}[/red]", {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
