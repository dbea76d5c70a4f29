/*
 * Reads lines and writes bytes on raw file descriptors with poll, read and write, so that an
 * interrupt can end a wait for input. Bytes that arrive after a line break stay in a buffer kept
 * per descriptor for the life of the process, and the next read_line call starts from them.
 * Standard descriptors found closed at the start are recorded in a shared flag array, which
 * descriptor_open consults and read_line turns into NoConsole. That record is only right if
 * reserve_standard_descriptors runs before anything else opens a file.
 */
#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

#include "platform/interrupt.h"

namespace quillane {
namespace {

struct LineBuffer {
    std::string pending;
    bool ended = false;
};

LineBuffer& buffer_of(int fd) {
    static std::map<int, LineBuffer> buffers;
    return buffers[fd];
}

std::string take_line(std::string& pending, std::size_t end) {
    std::string line = pending.substr(0, end);
    // Counting end + 1 bytes removes the line break too; for an unterminated last line the count
    // passes the end and erase just empties the string. With "ab\r\ncd" and end 3, the line is
    // "ab" and "cd" stays pending.
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool g_standard_closed[3] = {false, false, false};

}  // namespace

void reserve_standard_descriptors() noexcept {
    // Upward order matters: the lower numbers are already taken, so open returns exactly fd.
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            g_standard_closed[fd] = true;
            // Takes the lowest free descriptor, which is this one.
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        }
    }
}

bool is_terminal(int fd) noexcept { return isatty(fd) == 1; }

bool descriptor_open(int fd) noexcept {
    // /dev/null holds the number by now, so fcntl alone would report it as open.
    if (fd >= 0 && fd < 3 && g_standard_closed[fd]) return false;
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

std::optional<int> terminal_columns(int fd) noexcept {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return std::nullopt;
}

std::optional<std::string> read_line(int fd) {
    if (!descriptor_open(fd)) throw NoConsole("the console input is not available");
    LineBuffer& buffer = buffer_of(fd);
    for (;;) {
        if (const auto end = buffer.pending.find('\n'); end != std::string::npos) {
            return take_line(buffer.pending, end);
        }
        // Leftover bytes without a line break are returned once as a last line; the next call
        // finds nothing pending and reports the end.
        if (buffer.ended) {
            if (buffer.pending.empty()) return std::nullopt;
            return take_line(buffer.pending, buffer.pending.size());
        }
        throw_if_interrupted();
        pollfd waits[2] = {{fd, POLLIN, 0}, {interrupt_wakeup_fd(), POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot wait for the console input");
        }
        if (interrupt_requested()) throw_if_interrupted();
        if (waits[0].revents & POLLNVAL) throw NoConsole("the console input is not available");
        // Only the wakeup descriptor or a signal ended the wait, so a read here could block.
        if (waits[0].revents == 0) continue;
        char chunk[4096];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            buffer.pending.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0) {
            // In a terminal, Ctrl+D on a non-empty line returns its bytes, so 0 means an empty line.
            buffer.ended = true;
        } else if (errno == EINTR) {
            throw_if_interrupted();
        } else if (errno == EBADF) {
            throw NoConsole("the console input is not available");
        } else {
            throw std::system_error(errno, std::generic_category(), "cannot read the console input");
        }
    }
}

void write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void ignore_broken_pipes() noexcept { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace quillane
