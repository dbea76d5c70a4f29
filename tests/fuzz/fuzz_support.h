// tests/fuzz/fuzz_support.h: what the fuzz targets share.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quillane::fuzz {

// A broken property: reported like a crash, so libFuzzer keeps the input.
[[noreturn]] inline void fail(std::string_view what) {
    std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

inline void check(bool holds, std::string_view what) {
    if (!holds) fail(what);
}

// The process-wide console writes to standard output; the runs need none of it.
inline void silence_standard_output() {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

// A fresh folder of this process under the system's temporary folder, removed at exit.
inline const std::filesystem::path& private_folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("quillane-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(private_folder(), ignored);
        });
        return made;
    }();
    return folder;
}

// The input cut in two at its first "\xff\xfe" (the second part is empty without one).
inline std::pair<std::string_view, std::string_view> two_parts(std::string_view input) {
    const std::size_t cut = input.find("\xff\xfe");
    if (cut == std::string_view::npos) return {input, {}};
    return {input.substr(0, cut), input.substr(cut + 2)};
}

}  // namespace quillane::fuzz
