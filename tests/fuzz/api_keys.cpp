// config.ini as the user may write it: the parser, then every lookup of the key section.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "web/api_keys.h"

using namespace quillane;

// Cuts the input into a config text and one extra name, builds a KeySet from the parsed text and
// asks it for names. A name taken from the section or the defaults must be found, while the extra
// name and the fixed one may be absent.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [text, extra_name] = fuzz::two_parts(std::string_view(reinterpret_cast<const char*>(data), size));
    ConfigFile file;
    try {
        file = parse_config(text);
    } catch (const ConfigError&) {
        return 0;
    }
    // Without the section the set gets an empty map, and the defaults are still looked up.
    const auto section = file.sections.find("API_KEYS");
    const KeySet keys(section != file.sections.end() ? section->second : std::map<std::string, std::string>{},
                      file.defaults);
    // InterpolationError is accepted even for a present name.
    const auto look_up = [&](std::string_view name, bool present) {
        try {
            const bool found = keys.get(name).has_value();
            if (present) fuzz::check(found, "an entry of the section is found by its name");
        } catch (const InterpolationError&) {
        }
    };
    if (section != file.sections.end()) {
        for (const auto& [name, value] : section->second) look_up(name, true);
    }
    for (const auto& [name, value] : file.defaults) look_up(name, true);
    look_up(extra_name, false);
    look_up("weatherapi_key", false);
    return 0;
}
