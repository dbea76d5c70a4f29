// app/settings.h: the stored interface language, settings.json.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillane {

// The stored language code as written (no check that it is "fr" or "en"), or nothing when
// the file is missing, unreadable, not JSON, not an object, or its `language` is not a text.
// Never reports anything.
std::optional<std::string> load_settings();

// Replaces settings.json whole with {"language": code} (null for nothing); a failure prints
// "[red]Error saving settings: {e}[/red]" and the run goes on.
void save_settings(std::optional<std::string_view> lang_code);

// The three-line layout of settings.json.
std::string settings_text(std::optional<std::string_view> lang_code);

}  // namespace quillane
