// app/fatal_error.h: the last line of defence around the main loop.
#pragma once

namespace quillane {

// Runs `main` and returns the process status: 0 when it returns, the status of an
// ExitRequest, or after an escaping error, the fatal-error report and log (0, or 1 when
// its pause meets the end of input). Ctrl+C passes through.
int run_with_fatal_error_handler();

}  // namespace quillane
