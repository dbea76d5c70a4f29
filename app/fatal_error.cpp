/*
 * Runs the main loop and turns what escapes it into a process status. An ExitRequest gives its own
 * status, while a std::exception is shown on the screen and appended to a log together with the
 * steps it unwound. The report is built inside the catch block, since the exception's type is read
 * there.
 */
#include "app/fatal_error.h"

#include <cxxabi.h>
#include <fstream>
#include <memory>
#include <optional>
#include <typeinfo>

#include "app/call_trace.h"
#include "app/main_loop.h"
#include "app/paths.h"
#include "app/plain_output.h"

namespace quillane {
namespace {

// The type name of the exception being handled.
std::string current_exception_kind() {
    // Gives null outside a handler, so the caller must still be inside its catch block.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "unknown";
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free as the deleter.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? name.get() : type->name();
}

std::string trace_text(const std::vector<std::string>& steps, const std::string& kind, const std::string& text) {
    std::string trace = "Traceback (most recent call last):\n";
    for (const std::string& step : steps) trace += "  in " + step + "\n";
    return trace + kind + ": " + text + "\n";
}

// Appends the record; the log's path, or nothing when it could not be written.
std::optional<std::string> write_fatal_log(const std::string& text, const std::string& trace) {
    std::string log_path;
    try {
        log_path = get_app_data_path("Torvek_fatal_error.log");
    } catch (const DataFolderError& failure) {
        report_data_folder_failure(failure);
        return std::nullopt;
    }
    std::ofstream log(log_path, std::ios::app | std::ios::binary);
    log << local_time_text() << " - Fatal error: " << text << '\n' << trace;
    log.close();
    // Checked after close, because buffered text may fail to reach the disk only then.
    if (!log) return std::nullopt;
    return log_path;
}

int report_fatal_error(const std::exception& failure) {
    const std::string text = failure.what();
    const std::string trace = trace_text(CallTrace::take_unwound(), current_exception_kind(), text);
    print_plain("A fatal error occurred outside the main loop: " + text);
    if (const auto log_path = write_fatal_log(text, trace)) {
        print_plain("Error details logged to: " + *log_path);
    } else {
        print_plain("Could not write error details to log file.");
    }
    // The pause comes last so that the messages can be read; Enter gives 0, ended input 1.
    return pause_for_enter() ? 0 : 1;
}

}  // namespace

int run_with_fatal_error_handler() {
    try {
        main();
        return 0;
    } catch (const ExitRequest& exit) {
        return exit.status;
    } catch (const std::exception& failure) {
        return report_fatal_error(failure);
    }
}

}  // namespace quillane
