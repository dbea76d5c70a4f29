// platform/terminal.h: the process's standard streams as a terminal or a pipe.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillane {

// The console input ended (end of file, or Ctrl+D on an empty line).
struct EndOfInput : std::runtime_error {
    EndOfInput() : std::runtime_error("end of input") {}
};

// The process has no console input or output at all (the descriptor is closed).
struct NoConsole : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Called first thing: a standard descriptor the process was started without is
// remembered as closed and held by /dev/null, so that no file opened later takes its number.
void reserve_standard_descriptors() noexcept;

bool is_terminal(int fd) noexcept;
bool descriptor_open(int fd) noexcept;
std::optional<int> terminal_columns(int fd) noexcept;

// One line from the descriptor without its line break (a CR before it is dropped too);
// nothing at end of input. Reads with read(2) into its own buffer so that Ctrl+C (EINTR)
// is seen at once: throws Interrupted. Throws NoConsole for a closed descriptor.
std::optional<std::string> read_line(int fd);

// Writes everything, retrying after EINTR; a closed pipe drops the output silently.
void write_all(int fd, std::string_view bytes) noexcept;

// SIGPIPE ignored: a reader that went away must not kill the process.
void ignore_broken_pipes() noexcept;

}  // namespace quillane
