// platform/line_editor.h: line editing and history at a terminal (libedit, loaded at first
// use), so that arrow keys move the cursor and recall earlier lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillane {

// Reads one line at the terminal on standard input with `prompt` (rendered bytes, escape
// sequences included) shown before it; nothing at end of input (Ctrl+D on an empty line).
// Throws Interrupted on Ctrl+C, and LibraryUnavailable when libedit cannot be loaded (the
// caller then reads the plain way).
std::optional<std::string> edit_line(std::string_view prompt);

// The prompt as libedit wants it: each escape sequence between two `delimiter` characters,
// so that it is not counted as printed width.
std::string mark_escape_sequences(std::string_view prompt, char delimiter);

}  // namespace quillane
