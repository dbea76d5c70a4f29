/*
 * Collects a folder's names in a vector through readdir, checking for Ctrl+C at the start and
 * after each further 1024 names.
 */
#include "platform/folder_listing.h"

#include <cerrno>
#include <dirent.h>
#include <string_view>
#include <system_error>

#include "platform/interrupt.h"

namespace quillane {

std::vector<std::string> list_folder(const std::string& path) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) throw std::system_error(errno, std::generic_category(), path);
    std::vector<std::string> names;
    for (;;) {
        if ((names.size() & 1023) == 0) {
            try {
                throw_if_interrupted();
            } catch (...) {
                ::closedir(folder);
                throw;
            }
        }
        // readdir returns null both at the end and on failure; errno, cleared before the call,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    // Saved first, as closedir may change errno.
    const int error = errno;
    ::closedir(folder);
    if (error != 0) throw std::system_error(error, std::generic_category(), path);
    return names;
}

}  // namespace quillane
