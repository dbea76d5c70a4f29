// console/output_mode.h: what the console may send, decided from the terminal and environment.
#pragma once

#include <optional>
#include <string>

namespace quillane {

struct OutputMode {
    bool colour = false;  // SGR colours and styles
    bool cursor = false;  // cursor movement: status line, live region redraws
    bool links = false;   // OSC 8 hyperlinks
    int width = 80;
};

struct Environment {
    std::optional<std::string> no_color;
    std::optional<std::string> term;
    std::optional<std::string> columns;
};

// Colour, cursor and links only on a terminal, with NO_COLOR unset or empty and TERM not
// "dumb" (cursor movement needs only a terminal that is not dumb). Width: the terminal's,
// else a valid COLUMNS, else 80.
OutputMode output_mode(bool is_tty, const Environment& env, std::optional<int> tty_width);

// The mode for the real standard output and environment of this process.
OutputMode detect_output_mode();

}  // namespace quillane
