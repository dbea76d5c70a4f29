/*
 * Checks that escape sequences in a prompt come out enclosed in a marker character, here a bar,
 * while the visible text stays outside.
 */
#include "platform/line_editor.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

TEST(LineEditor, EscapeSequencesAreMarkedSoTheyDoNotCountAsWidth) {
    const struct {
        const char* name;
        const char* prompt;
        const char* marked;
    } cases[] = {
        {"plain", ">>> ", ">>> "},
        {"colours", "\x1b[1m(todo) >>> \x1b[0m", "|\x1b[1m|(todo) >>> |\x1b[0m|"},
        {"hyperlink", "\x1b]8;;http://x\x1b\\a\x1b]8;;\x1b\\", "|\x1b]8;;http://x\x1b\\|a|\x1b]8;;\x1b\\|"},
        {"unfinished sequence", "a\x1b[3", "a|\x1b[3|"},
    };
    // A sequence cut off by the end of the prompt is still closed with a marker.
    for (const auto& c : cases) EXPECT_EQ(mark_escape_sequences(c.prompt, '|'), c.marked) << c.name;
}

}  // namespace
}  // namespace quillane
