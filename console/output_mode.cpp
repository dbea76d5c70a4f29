/*
 * Decides which terminal features may be used and how wide lines are. `detect_output_mode` gathers
 * the process's real state, and `output_mode` decides from its arguments alone.
 */
#include "console/output_mode.h"

#include <algorithm>
#include <cstdlib>

#include "platform/terminal.h"

namespace quillane {
namespace {

// Wider than any screen; keeps a wild COLUMNS from building huge lines.
constexpr int kMaximumWidth = 10'000;

// Accepts digits only, so "120x" and "-5" give nothing, and neither does zero. Clamping inside the
// loop keeps a long string of digits from overflowing: "99999" ends as 10000.
std::optional<int> positive_number(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    long long value = 0;
    for (const char c : *text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > kMaximumWidth) value = kMaximumWidth;
    }
    if (value <= 0) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

OutputMode output_mode(bool is_tty, const Environment& env, std::optional<int> tty_width) {
    OutputMode mode;
    const bool dumb = env.term && *env.term == "dumb";
    const bool no_color = env.no_color && !env.no_color->empty();
    // NO_COLOR leaves cursor movement on; it takes away only colours and, through `colour`, links.
    mode.cursor = is_tty && !dumb;
    mode.colour = mode.cursor && !no_color;
    mode.links = mode.colour;
    if (is_tty && tty_width && *tty_width > 0) {
        mode.width = std::min(*tty_width, kMaximumWidth);
    } else if (const std::optional<int> columns = positive_number(env.columns)) {
        mode.width = *columns;
    }
    return mode;
}

OutputMode detect_output_mode() {
    const Environment env{variable("NO_COLOR"), variable("TERM"), variable("COLUMNS")};
    const bool tty = is_terminal(1);
    // Off a terminal no width is asked for, which leaves COLUMNS or the default 80.
    return output_mode(tty, env, tty ? terminal_columns(1) : std::nullopt);
}

}  // namespace quillane
