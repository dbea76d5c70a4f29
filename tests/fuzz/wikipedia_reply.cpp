// A reply of the MediaWiki query as any server may send it.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "web/wikipedia.h"

using namespace quillane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::ordered_json reply = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (reply.is_discarded()) return 0;
    try {
        (void)parse_page_reply(reply, "Title");
    } catch (const std::runtime_error&) {
        // An API error.
    }
    return 0;
}
