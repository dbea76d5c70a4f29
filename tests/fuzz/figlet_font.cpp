// Any file as a font (found first through FIGLET_FONTDIR), then a text in it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "platform/figlet.h"

using namespace quillane;

namespace {

// Stores the first part of the input as a font file and draws the second part with it. The
// initializer points FIGLET_FONTDIR at the folder used here, so the name "fuzzed" leads to this
// file; folder and file name must stay in step.
std::string font_path() { return (fuzz::private_folder() / "fuzzed.flf").string(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("FIGLET_FONTDIR", fuzz::private_folder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [font, text] = fuzz::two_parts(std::string_view(reinterpret_cast<const char*>(data), size));
    // O_TRUNC matters because the path is reused: a shorter font would otherwise keep the tail of
    // the last one.
    const int fd = ::open(font_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fuzz::fail("cannot write the font file");
    // write may take fewer bytes than asked.
    for (std::size_t done = 0; done < font.size();) {
        const ssize_t wrote = ::write(fd, font.data() + done, font.size() - done);
        if (wrote <= 0) fuzz::fail("cannot write the font file");
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
    try {
        (void)render_figlet(text.empty() ? std::string_view("Hi there") : text, "fuzzed", 80);
    } catch (const FontNotFound&) {
        fuzz::fail("the font written is not found");
    } catch (const std::runtime_error&) {
        // A file that is not a font.
    }
    return 0;
}
