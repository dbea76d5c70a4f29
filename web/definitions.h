// web/definitions.h: the `def` command, from Larousse for a stored "fr", else the English
// dictionary service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillane {

class HtmlDocument;

void get_definition();

// Fetches and prints the definitions of one word from the source of `stored_language`;
// true once a panel was printed. Prints nothing else but the status line.
bool fetch_and_display(std::string_view target_word, const std::optional<std::string>& stored_language);

// The panel lines of a Larousse page, or nothing when it has no list of definitions.
// Takes the shown-apart elements out of the document.
std::optional<std::vector<std::string>> larousse_definition_lines(HtmlDocument& page);

// The panel lines of the English service's first entry. Throws when a member is missing
// or of the wrong kind.
std::vector<std::string> english_definition_lines(const nlohmann::ordered_json& entry);

}  // namespace quillane
