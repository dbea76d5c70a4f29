// app/main_loop.h: the interactive loop and the dispatcher.
#pragma once

#include <string_view>

#include "app/registry.h"

namespace quillane {

// Ends the process with a status from inside `main` (the start-up exits); not an error.
struct ExitRequest {
    int status;
};

// Settles the language, greets the user and reads command lines until a quit word, the
// end of input or Ctrl+C.
void main();

// Runs one command line; false when the loop must end (a quit word).
bool process_command(std::string_view command_line, CommandTable& commands, AliasTable& aliases);

// A new Wikipedia page client for the code in `wiki_wiki`; throws what creation throws.
void create_wiki_client(std::string_view lang_code);

// The welcome panel of the active catalogue.
void print_welcome_panel();

}  // namespace quillane
