#include "platform/interrupt.h"

#include <csignal>
#include <ctime>
#include <utility>

namespace quillane {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
std::function<void()> g_wait_tick;

extern "C" void on_sigint(int) { g_interrupted = 1; }

constexpr auto kTickInterval = std::chrono::milliseconds(50);

}  // namespace

void install_interrupt_handler() {
    struct sigaction action {};
    action.sa_handler = on_sigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupt_requested() noexcept { return g_interrupted != 0; }

void clear_interrupt() noexcept { g_interrupted = 0; }

void throw_if_interrupted() {
    if (g_wait_tick) g_wait_tick();
    if (g_interrupted) {
        g_interrupted = 0;
        throw Interrupted{};
    }
}

void set_wait_tick(std::function<void()> tick) { g_wait_tick = std::move(tick); }

void sleep_interruptibly(std::chrono::milliseconds duration) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + duration;
    throw_if_interrupted();
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto step = std::min<Clock::duration>(deadline - now, kTickInterval);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(step).count();
        timespec request{static_cast<time_t>(nanos / 1'000'000'000), static_cast<long>(nanos % 1'000'000'000)};
        nanosleep(&request, nullptr);  // EINTR ends the step early; the check below sees the flag
        throw_if_interrupted();
    }
}

}  // namespace quillane
