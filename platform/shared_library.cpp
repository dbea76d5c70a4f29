/*
 * Opens the first library that loads from a list of names and looks up symbols in it, turning each
 * failure into an exception.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace quillane {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> file_names) {
    std::string tried;
    for (const char* file_name : file_names) {
        // RTLD_NOW resolves undefined functions here, so a library lacking one fails now and the
        // next name is tried.
        handle_ = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            name_ = file_name;
            return;
        }
        if (!tried.empty()) tried += ", ";
        tried += file_name;
    }
    throw LibraryUnavailable("cannot load " + tried);
}

void* SharedLibrary::symbol(const char* name) const {
    void* address = dlsym(handle_, name);
    if (!address) throw LibraryUnavailable(name_ + " has no symbol " + name);
    return address;
}

}  // namespace quillane
