// app/help.h: the help screen.
#pragma once

namespace quillane {

// Prints the table of commands in their five groups, from the active catalogue.
void show_help();

}  // namespace quillane
