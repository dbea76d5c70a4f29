/*
 * Writes plain messages straight to standard output, flushing the console's buffer first so that
 * the two kinds of output keep their order.
 */
#include "app/plain_output.h"

#include <ctime>

#include "console/console.h"
#include "platform/terminal.h"

namespace quillane {

void print_plain(std::string_view text) {
    console().flush();
    std::string line(text);
    line += '\n';
    write_all(1, line);
}

bool pause_for_enter(std::string_view prompt) {
    console().flush();
    write_all(1, prompt);
    try {
        // An empty line still has a value, so Enter alone gives true.
        return read_line(0).has_value();
    } catch (const NoConsole&) {
        return false;
    } catch (const std::system_error&) {
        return false;
    }
}

std::string local_time_text() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace quillane
