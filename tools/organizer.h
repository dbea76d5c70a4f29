// tools/organizer.h: `org`, moving a folder's files into sub-folders named after their extensions.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

void organize_files();

// The text after the last dot, lower-cased, or "no_extension" for a name without a dot
// (empty for a name that ends in a dot).
std::string extension_of(std::string_view name);

// Never moved, counted or reported: "Torvek..." names, names ending in ".py" or ".log"
// (case-sensitive), the "exe" extension, and names ending in a dot (no extension to sort by).
bool is_protected_file(std::string_view name);

}  // namespace quillane
