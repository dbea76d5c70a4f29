// app/plain_output.h: the plain texts of start-up and fatal errors, printed without markup.
#pragma once

#include <string>
#include <string_view>

namespace quillane {

// `text` and a line break, in order with what the console printed before.
void print_plain(std::string_view text);

// Shows "Press Enter to exit..." (or `prompt`) and waits for a line. False when the input
// is closed or ended, which ends the wait at once.
bool pause_for_enter(std::string_view prompt = "Press Enter to exit...");

// The local time as "%Y-%m-%d %H:%M:%S".
std::string local_time_text();

}  // namespace quillane
