// platform/atomic_file.h: replacing a file whole, so that readers see the old or the new content.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillane {

// Writes a temporary file in the same folder, flushes it to disk, then renames it over
// `path`. On failure the previous file is left intact; throws std::system_error.
void replace_file_atomically(const std::string& path, std::string_view contents);

// The same with contents given in pieces: `write_contents(write)` calls `write` with each
// piece in order, so that long contents need not be held whole.
using WritePiece = std::function<void(std::string_view piece)>;
void replace_file_atomically(const std::string& path, const std::function<void(const WritePiece& write)>& write_contents);

}  // namespace quillane
