/*
 * Collects the names of the steps an exception unwinds through in one process-wide list, which a
 * handler then takes and empties.
 */
#include "app/call_trace.h"

#include <algorithm>
#include <exception>

namespace quillane {
namespace {

std::vector<std::string>& trail() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

CallTrace::CallTrace(const char* name) : name_(name), uncaught_at_start_(std::uncaught_exceptions()) {}

CallTrace::~CallTrace() {
    if (std::uncaught_exceptions() > uncaught_at_start_) trail().emplace_back(name_);
}

std::vector<std::string> CallTrace::take_unwound() {
    std::vector<std::string> names = std::move(trail());
    trail().clear();
    // Unwinding destroys inner steps first, so they were appended innermost first.
    std::reverse(names.begin(), names.end());
    return names;
}

}  // namespace quillane
