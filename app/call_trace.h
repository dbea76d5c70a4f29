// app/call_trace.h: names of the steps an escaping error left, for the fatal-error log.
#pragma once

#include <string>
#include <vector>

namespace quillane {

// Marks a step; when an exception unwinds through it, its name joins the trail.
class CallTrace {
public:
    explicit CallTrace(const char* name);
    ~CallTrace();
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    // The steps left by the last escaping error, outermost first; the trail is emptied.
    static std::vector<std::string> take_unwound();

private:
    const char* name_;
    int uncaught_at_start_;
};

}  // namespace quillane
