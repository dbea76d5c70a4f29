/*
 * Replaces a file by writing a temporary beside it and renaming that over the path; rename swaps
 * the name in one step only within one file system. The overload for whole contents passes them as
 * a single piece to the other, which does the work. An exception on the way removes the temporary
 * and reaches the caller.
 */
#include "platform/atomic_file.h"

#include "platform/unique_fd.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quillane {
namespace {

[[noreturn]] void fail(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

void replace_file_atomically(const std::string& path, std::string_view contents) {
    replace_file_atomically(path, [&](const WritePiece& write) { write(contents); });
}

void replace_file_atomically(const std::string& path, const std::function<void(const WritePiece& write)>& write_contents) {
    std::string temporary = path + ".tmp-XXXXXX";
    UniqueFd file(mkstemp(temporary.data()));
    if (!file.valid()) fail(errno, path);

    // mkstemp makes the file 0600; give it the mode a plain creation would have.
    const mode_t mask = umask(0);
    // The mask can be read only by setting it, so the old value goes back at once.
    umask(mask);
    fchmod(file.get(), 0666 & ~mask);

    try {
        write_contents([&](std::string_view piece) {
            for (std::size_t done = 0; done < piece.size();) {
                const ssize_t written = ::write(file.get(), piece.data() + done, piece.size() - done);
                if (written < 0) {
                    if (errno == EINTR) continue;
                    fail(errno, path);
                }
                done += static_cast<std::size_t>(written);
            }
        });
        // The data must be on disk before the rename, or a crash could leave the path naming an
        // incomplete file.
        if (::fsync(file.get()) != 0) fail(errno, path);
        if (file.close() != 0) fail(errno, path);
        if (std::rename(temporary.c_str(), path.c_str()) != 0) fail(errno, path);
    } catch (...) {  // a failed write, flush or rename, or a failure of whatever makes the pieces
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace quillane
