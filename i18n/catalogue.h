// i18n/catalogue.h: the two message catalogues and the active one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillane {

using Catalogue = std::unordered_map<std::string, std::string>;

// "fr" gives the French catalogue, anything else (or nothing) the English one; a new copy
// on every call.
Catalogue get_lang_strings(std::optional<std::string_view> lang_code);

// The process-wide active catalogue `lang`; empty until the main loop sets it.
const Catalogue& active_catalogue();
void set_active_catalogue(Catalogue catalogue);

// The active catalogue's text for `key`, or `default_text` when it lacks the key.
std::string msg(std::string_view key, std::string_view default_text);

}  // namespace quillane
