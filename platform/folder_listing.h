// platform/folder_listing.h: the entry names of one folder.
#pragma once

#include <string>
#include <vector>

namespace quillane {

// The names in the order the file system lists them, without "." and "..".
// Throws std::system_error (naming the path) when the folder cannot be listed, and
// Interrupted on Ctrl+C.
std::vector<std::string> list_folder(const std::string& path);

}  // namespace quillane
