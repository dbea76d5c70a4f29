// Any markup drawn at widths 1 to 200, with and without colour and links; any text escaped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/markup.h"
#include "console/render.h"
#include "console/width.h"
#include "fuzz_support.h"
#include "terminal_safety.h"

using namespace quillane;

// Input: a width byte, a mode byte, then the markup.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    OutputMode mode;
    mode.width = 1 + data[0] % 200;
    mode.colour = (data[1] & 1) != 0;
    mode.links = (data[1] & 2) != 0;
    mode.cursor = mode.colour;
    const std::string_view markup(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::string drawn = render_markup(markup, mode);
    fuzz::check_terminal_safe(drawn, mode);
    if (!mode.colour && !mode.links) {
        // A glyph wider than the line (a wide character, "\x85") stands alone on it.
        for (std::string_view rest = drawn; !rest.empty();) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            fuzz::check(display_width(rest.substr(0, end)) <= std::max(mode.width, 4), "a line fits the width");
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }

    // Escaped, any text prints as itself: one plain run holding exactly its characters.
    std::string joined;
    for (const Span& span : parse_markup(escape(markup))) {
        fuzz::check(span.style == Style{}, "escaped text carries no style");
        joined += span.text;
    }
    fuzz::check(joined == markup, "escaped text reads back as itself");
    return 0;
}
