/*
 * Moves a file by the least costly way the file system allows, with no step that overwrites an
 * existing target. An atomic rename comes first; where that form of rename is unsupported a hard
 * link stands in, and across volumes, or where links fail too, the content is copied. Failing
 * calls surface as exceptions carrying errno, and in the copy path the source is unlinked last, so
 * an earlier error leaves it in place.
 */
#include "platform/file_moves.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/interrupt.h"

namespace quillane {
namespace {

constexpr std::size_t kCopyBlock = 256 * 1024;

[[noreturn]] void throw_errno(int error) { throw std::system_error(error, std::generic_category()); }


// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".", so the result can be opened as a
// folder.
std::string parent_folder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

void copy_content(int from, int to) {
    std::vector<char> block(kCopyBlock);
    for (;;) {
        throw_if_interrupted();
        const ssize_t got = ::read(from, block.data(), block.size());
        if (got == 0) return;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno);
        }
        // A write may take fewer bytes than asked, so the rest of the block is sent from where it
        // stopped.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, block.data() + written, static_cast<std::size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR) {
                    throw_if_interrupted();
                    continue;
                }
                throw_errno(errno);
            }
            written += put;
        }
    }
}

// A new name is sure to survive a crash once its folder is flushed too. A folder that cannot be
// opened or does not support fsync is passed over.
void flush_folder_entry(const std::string& path) {
    UniqueFd folder(::open(parent_folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return;
    if (::fsync(folder.get()) != 0 && errno != EINVAL && errno != EROFS) throw_errno(errno);
}

// Removes the source of a finished copy; when that fails the copy goes, so nothing is doubled.
void remove_source_after_copy(const std::string& source, const std::string& target) {
    if (::unlink(source.c_str()) == 0) return;
    const int error = errno;
    ::unlink(target.c_str());
    throw_errno(error);
}

void move_link_across(const std::string& source, const std::string& target) {
    std::vector<char> destination(4096);
    for (;;) {
        const ssize_t length = ::readlink(source.c_str(), destination.data(), destination.size());
        if (length < 0) throw_errno(errno);
        // readlink cuts a long destination without an error, so a result that fills the buffer may
        // be incomplete and is read again with twice the room: 4096, then 8192.
        if (static_cast<std::size_t>(length) < destination.size()) {
            destination.resize(static_cast<std::size_t>(length));
            break;
        }
        destination.resize(destination.size() * 2);
    }
    destination.push_back('\0');
    if (::symlink(destination.data(), target.c_str()) != 0) throw_errno(errno);  // EEXIST: never replaced
    remove_source_after_copy(source, target);
}

void copy_across(const std::string& source, const std::string& target) {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) throw_errno(errno);
    if (S_ISLNK(status.st_mode)) return move_link_across(source, target);
    if (!S_ISREG(status.st_mode)) throw_errno(ENOTSUP);

    UniqueFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (from.get() < 0) throw_errno(errno);
    // Reads the status again from the open file, so mode and times belong to the file whose
    // content is copied.
    if (::fstat(from.get(), &status) != 0) throw_errno(errno);
    // O_EXCL: the target is ours alone, whatever appears at that name meanwhile.
    UniqueFd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    // Stays outside the try block: on EEXIST the catch below would unlink a file that this call
    // did not create.
    if (to.get() < 0) throw_errno(errno);
    try {
        copy_content(from.get(), to.get());
        // Set after the content, so the copy stays at 0600 while it is being filled.
        if (::fchmod(to.get(), status.st_mode & 07777) != 0) throw_errno(errno);
        // Writing changes the modification time, so the times follow the last write.
        const timespec times[2] = {status.st_atim, status.st_mtim};
        if (::futimens(to.get(), times) != 0) throw_errno(errno);
        if (::fsync(to.get()) != 0) throw_errno(errno);
        if (to.close() != 0) throw_errno(errno);
        flush_folder_entry(target);
    } catch (...) {
        ::unlink(target.c_str());
        throw;
    }
    remove_source_after_copy(source, target);
}

// A hard link fails when the name is taken, so link then unlink never replaces either.
bool moved_by_link(const std::string& source, const std::string& target) {
    if (::link(source.c_str(), target.c_str()) != 0) {
        const int error = errno;
        // These errors mean a hard link cannot be made here, so the caller copies instead; EEXIST
        // and the rest are thrown.
        if (error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK) return false;
        throw_errno(error);
    }
    if (::unlink(source.c_str()) != 0) {
        const int error = errno;
        ::unlink(target.c_str());
        throw_errno(error);
    }
    return true;
}

}  // namespace

void move_without_replacing(const std::string& source, const std::string& target) {
    // renameat2 with RENAME_NOREPLACE: a check before rename would race.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    const int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        if (moved_by_link(source, target)) return;
    } else if (error != EXDEV) {
        throw_errno(error);
    }
    copy_across(source, target);
}

}  // namespace quillane
