// platform/shared_library.h: a library opened with dlopen at first use.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace quillane {

struct LibraryUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SharedLibrary {
public:
    // Tries each file name in turn; throws LibraryUnavailable when none opens.
    explicit SharedLibrary(std::initializer_list<const char*> file_names);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of a symbol; throws LibraryUnavailable when it is missing.
    void* symbol(const char* name) const;

    template <typename Function>
    Function* function(const char* name) const {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    void* handle_ = nullptr;
    std::string name_;
};

}  // namespace quillane
