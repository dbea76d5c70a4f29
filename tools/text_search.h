// tools/text_search.h: `search`, the lines that hold a text in the text files below a folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

inline constexpr std::uint64_t kSearchSizeLimit = 5 * 1024 * 1024;  // larger files are not read

// Asks the text and the folder, walks the folder and prints the hits as they are found.
void search_in_files();

// The name, lower-cased, ends with one of the searched extensions (".txt", ".py", ...).
bool is_searched_name(std::string_view name);

// One of the folder names the walk never enters (exact, case-sensitive).
bool is_excluded_folder(std::string_view name);

// The folder as typed joined with a name by "/" (no second "/" after one that ends it).
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace quillane
