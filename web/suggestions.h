// web/suggestions.h: other spellings for a text that was not found, and the chooser.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// A comma-separated suggestion text, or nothing: from the OpenAI chat completion when a key
// is set, else the Wikipedia title search, else the six local words.
std::optional<std::string> ask_ai_suggestions(std::string_view query, std::string_view context_type = "wiki",
                                              std::optional<std::string> lang_code = std::nullopt);

// Prints the suggestions as a numbered list and returns the entry picked, or nothing.
std::optional<std::string> choose_suggestion(std::string_view suggestion_text, std::string_view suggestion_key,
                                             std::string_view choice_prompt_key);

// The Ratcliff/Obershelp ratio 2·M / (|a| + |b|), counted on code points.
double similarity_ratio(std::string_view a, std::string_view b);

// The local words scoring 0.6 or more, best first (at equal scores the greater word first),
// at most five, joined with ", "; nothing when none scores.
std::optional<std::string> local_suggestions(std::string_view query);

// The entries of a suggestion text: split at commas, trimmed, empty pieces dropped.
std::vector<std::string> suggestion_entries(std::string_view suggestion_text);

}  // namespace quillane
