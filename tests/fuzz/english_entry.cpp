// An entry of the English dictionary service as any server may send it.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "console/markup.h"
#include "i18n/catalogue.h"
#include "web/definitions.h"
#include "web/http.h"

using namespace quillane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_active_catalogue(get_lang_strings("en"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json entry;
    try {
        entry = Reply{.status = 200, .body = std::string(reinterpret_cast<const char*>(data), size)}.json();
    } catch (const InvalidJson&) {
        return 0;
    }
    try {
        for (const std::string& line : english_definition_lines(entry)) (void)parse_markup(line);
    } catch (const std::exception&) {
        // A member missing or of the wrong kind.
    }
    return 0;
}
