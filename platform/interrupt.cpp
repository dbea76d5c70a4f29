/*
 * Turns SIGINT into a flag and a byte in a pipe: loops test the flag, and a poll can wait on the
 * pipe. throw_if_interrupted turns the flag into an exception in ordinary code, outside the signal
 * handler. The flag, the pipe and the tick are shared by the whole process.
 */
#include "platform/interrupt.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace quillane {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
std::function<void()> g_wait_tick;
int g_wakeup[2] = {-1, -1};

// Does nothing beyond what a signal handler may do, and restores errno for the code it
// interrupted. The pipe is non-blocking, so a full one cannot hang the handler.
extern "C" void on_sigint(int) {
    g_interrupted = 1;
    const int saved_errno = errno;
    if (g_wakeup[1] >= 0) {
        const ssize_t ignored = ::write(g_wakeup[1], "!", 1);
        (void)ignored;
    }
    errno = saved_errno;
}

constexpr auto kTickInterval = std::chrono::milliseconds(50);

}  // namespace

void install_interrupt_handler() {
    if (g_wakeup[0] < 0 && ::pipe2(g_wakeup, O_CLOEXEC | O_NONBLOCK) != 0) g_wakeup[0] = g_wakeup[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() noexcept { return g_interrupted != 0; }

// The pipe is emptied as well, or a later poll would wake at once for an old Ctrl+C.
void clear_interrupt() noexcept {
    g_interrupted = 0;
    char drained[64];
    while (g_wakeup[0] >= 0 && ::read(g_wakeup[0], drained, sizeof drained) > 0) {
    }
}

int interrupt_wakeup_fd() noexcept { return g_wakeup[0]; }

void throw_if_interrupted() {
    if (g_wait_tick) g_wait_tick();
    if (g_interrupted) {
        // Cleared before the throw, so an interrupt already reported is not raised again by the
        // next wait.
        clear_interrupt();
        throw Interrupted{};
    }
}

void set_wait_tick(std::function<void()> tick) { g_wait_tick = std::move(tick); }

void sleep_interruptibly(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    throw_if_interrupted();
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // A sleep of 120 ms runs as steps of about 50, 50 and 20 ms, with a check after each.
        const auto step = std::min<Clock::duration>(deadline - now, kTickInterval);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
        timespec request{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
        nanosleep(&request, nullptr);  // EINTR ends the step early; the check below sees the flag
        throw_if_interrupted();
    }
}

}  // namespace quillane
