// Any text as a banner in the four fonts the prompt offers, at widths 1 to 200.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/figlet.h"

using namespace quillane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<const char*, 4> kFonts = {"standard", "big", "slant", "small"};
    if (size < 1) return 0;
    const int width = 1 + data[0] % 200;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (const char* font : kFonts) (void)render_figlet(text, font, width);
    return 0;
}
