// A Larousse page as any server may send it: the HTML reader, then the definitions found in it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/markup.h"
#include "i18n/catalogue.h"
#include "platform/html.h"
#include "web/definitions.h"

using namespace quillane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_active_catalogue(get_lang_strings("fr"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        HtmlDocument page = HtmlDocument::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        if (const auto lines = larousse_definition_lines(page)) {
            for (const std::string& line : *lines) (void)parse_markup(line);
        }
    } catch (const HtmlError&) {
    }
    return 0;
}
