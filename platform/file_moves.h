// platform/file_moves.h: moving a file without ever replacing what is already there.
#pragma once

#include <string>

namespace quillane {

// Moves `source` to the path `target`. Fails with EEXIST when `target` exists, even if it
// appears during the move. Across volumes the file is copied (content, permission bits and
// times) into a target created exclusively, flushed, and only then is the source removed;
// a symbolic link is moved as a link. Throws std::system_error; on failure `source` stays.
void move_without_replacing(const std::string& source, const std::string& target);

}  // namespace quillane
