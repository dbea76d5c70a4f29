// platform/interrupt.h: Ctrl+C as a flag that every wait checks.
#pragma once

#include <chrono>
#include <functional>

namespace quillane {

// Thrown by a wait when Ctrl+C arrived. Deliberately not a std::exception, so that
// `catch (const std::exception&)` in handlers and the dispatcher lets it pass to the loop.
struct Interrupted {};

// SIGINT sets the flag; no SA_RESTART, so a blocking read returns EINTR at once.
void install_interrupt_handler();

bool interrupt_requested() noexcept;
void clear_interrupt() noexcept;

// Readable once Ctrl+C arrived, so a blocking wait can poll it beside its own descriptor
// and never miss a signal that came just before it blocked; -1 before the handler is set.
int interrupt_wakeup_fd() noexcept;

// Runs the wait tick, then throws Interrupted (clearing the flag) when Ctrl+C came.
// Every loop that waits or walks calls it.
void throw_if_interrupted();

// Called by every wait at least every few tens of milliseconds; the console's status
// spinner animates through it. An empty function removes it.
void set_wait_tick(std::function<void()> tick);

// Sleeps for the duration, ticking and answering Ctrl+C within about 50 ms.
void sleep_interruptibly(std::chrono::milliseconds duration);

}  // namespace quillane
