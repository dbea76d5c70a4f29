// app/first_run.h: asking the language at the very first start.
#pragma once

#include <string>

namespace quillane {

// Asks until the answer is "fr" or "en", stores it and returns it. Throws EndOfInput when
// the input ends, NoConsole when there is no console input or output at all.
std::string first_run_setup();

}  // namespace quillane
