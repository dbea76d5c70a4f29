// tests/fuzz/terminal_safety.h: what drawn console text may send to a terminal.
#pragma once

#include <string_view>

#include "console/output_mode.h"
#include "fuzz_support.h"
#include "platform/unicode_text.h"

namespace quillane::fuzz {

// Valid UTF-8 with no control character but the line break, apart from the SGR sequences
// of colour mode and the OSC 8 sequences of link mode (their targets free of controls too).
inline void check_terminal_safe(std::string_view drawn, const OutputMode& mode) {
    check(!first_invalid_utf8(drawn), "drawn text is valid UTF-8");
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        const auto byte = static_cast<unsigned char>(drawn[at]);
        if (byte == 0x1b && mode.colour && drawn.substr(at).starts_with("\x1b[")) {
            const std::size_t end = drawn.find('m', at);
            check(end != std::string_view::npos, "an SGR sequence ends");
            for (std::size_t i = at + 2; i < end; ++i) {
                check((drawn[i] >= '0' && drawn[i] <= '9') || drawn[i] == ';', "an SGR sequence holds only numbers");
            }
            at = end;
            continue;
        }
        if (byte == 0x1b && mode.links && drawn.substr(at).starts_with("\x1b]8;;")) {
            const std::size_t end = drawn.find("\x1b\\", at + 5);
            check(end != std::string_view::npos, "an OSC 8 sequence ends");
            for (std::size_t i = at + 5; i < end; ++i) {
                const auto c = static_cast<unsigned char>(drawn[i]);
                check(c >= 0x20 && c != 0x7f, "a link target holds no control character");
                if (c == 0xC2 && i + 1 < end) {
                    const auto next = static_cast<unsigned char>(drawn[i + 1]);
                    check(next < 0x80 || next > 0x9f, "a link target holds no C1 control character");
                }
            }
            at = end + 1;
            continue;
        }
        check(byte == '\n' || (byte >= 0x20 && byte != 0x7f), "no control character reaches the terminal raw");
        if (byte == 0xC2 && at + 1 < drawn.size()) {
            const auto next = static_cast<unsigned char>(drawn[at + 1]);
            check(next < 0x80 || next > 0x9f, "no C1 control character reaches the terminal raw");
        }
    }
}

}  // namespace quillane::fuzz
