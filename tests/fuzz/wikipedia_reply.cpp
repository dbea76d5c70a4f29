// A reply of the MediaWiki query as any server may send it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "web/wikipedia.h"
#include "web/http.h"

using namespace quillane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json reply;
    try {
        reply = Reply{.status = 200, .body = std::string(reinterpret_cast<const char*>(data), size)}.json();
    } catch (const InvalidJson&) {
        return 0;
    }
    try {
        (void)parse_page_reply(reply, "Title");
    } catch (const std::runtime_error&) {
        // An API error.
    }
    return 0;
}
