// Any reply body read as JSON, as every web tool reads it, and its values shown as text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "platform/unicode_text.h"
#include "web/http.h"

using namespace quillane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nlohmann::ordered_json value;
    try {
        value = Reply{.status = 200, .body = std::string(reinterpret_cast<const char*>(data), size)}.json();
    } catch (const InvalidJson&) {
        return 0;
    }
    fuzz::check(!first_invalid_utf8(json_text(value)), "a value is shown as valid UTF-8");
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            fuzz::check(&json_member(value, name) == &member, "each member is found by its name");
            (void)json_text(member);
        }
    }
    try {
        (void)json_member(value, "data");
    } catch (const std::runtime_error&) {
        // Not an object, or no such member.
    }
    return 0;
}
