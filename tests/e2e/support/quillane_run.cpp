/*
 * Runs the program named by QUILLANE_BINARY as a child process against a scripted dialogue and
 * collects what it prints. A Sandbox builds a private home folder and a complete environment; run
 * wraps its input as a single step, and run_steps spawns the child on three pipes and loops over
 * poll, feeding text, gathering both output streams and releasing further steps as the output
 * allows. TempDir owns the folder, so files written during one run are there for the next until
 * the Sandbox goes. Free functions cover file access, substring counting and capturing another
 * program's standard output.
 */
#include "e2e/support/quillane_run.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quillane::testing {
namespace {

namespace fs = std::filesystem;

const char* const kServiceVariables[] = {
    "QUILLANE_EXCHANGERATE_URL", "QUILLANE_WEATHERAPI_URL", "QUILLANE_GNEWS_URL",   "QUILLANE_IP_URL",
    "QUILLANE_SHORTENER_URL",    "QUILLANE_WIKIPEDIA_URL",  "QUILLANE_OPENAI_URL", "QUILLANE_LAROUSSE_URL",
    "QUILLANE_DICTIONARY_URL",   "QUILLANE_JOKES_URL",
};

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        // With O_CLOEXEC the child keeps just the copies that dup2 makes on 0, 1 and 2. If it
        // inherited the write end of its own input pipe, it would not see end of file when the
        // parent closes stdin.
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_end = fds[0];
        write_end = fds[1];
    }
};

// Setting the descriptor to -1 makes a second close harmless, and it marks the stream as finished
// both for the loop condition in run_steps and for poll, which skips negative descriptors.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quillane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave folders without permissions behind; give them back first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    // The iterator visits what is below the root but not the root itself. Errors are swallowed
    // here and in the removal because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

Sandbox::Sandbox() {
    std::signal(SIGPIPE, SIG_IGN);  // a program that ended early must not kill the test
    fs::create_directories(home());
    fs::create_directories(config_home());
    env_["HOME"] = home();
    env_["XDG_CONFIG_HOME"] = config_home();
    env_["COLUMNS"] = "80";
    env_["LANG"] = "C.UTF-8";
    env_["TERM"] = "xterm";
    if (const char* path = std::getenv("PATH")) env_["PATH"] = path;
    for (const char* variable : kServiceVariables) env_[variable] = "http://127.0.0.1:9";
}

void Sandbox::set_language(std::string_view code) {
    // The code is pasted in without JSON escaping, so it must not contain quotes or backslashes.
    write_data_file("settings.json", "{\n    \"language\": \"" + std::string(code) + "\"\n}");
}

void Sandbox::write_data_file(std::string_view name, std::string_view contents) const {
    fs::create_directories(data_dir());
    write_file(data_dir() + "/" + std::string(name), contents);
}

std::optional<std::string> Sandbox::read_data_file(std::string_view name) const {
    return read_file(data_dir() + "/" + std::string(name));
}

RunResult Sandbox::run(std::string_view input, const RunOptions& options) const {
    return run_steps({Step{.text = std::string(input)}}, options);
}

RunResult Sandbox::run_steps(const std::vector<Step>& steps, const RunOptions& options) const {
    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.close_stdin) {
        posix_spawn_file_actions_addclose(&actions, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, in.read_end, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out.write_end, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, 2);
    const std::string working_dir = options.working_dir.empty() ? root() : options.working_dir;
    // posix_spawn_file_actions_addchdir_np is a glibc extension (2.29+).
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    std::vector<std::string> environment;
    for (const auto& [name, value] : env_) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers refer to the strings in environment, so that vector has to be complete first: a
    // later push_back could move the strings and leave envp dangling.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = QUILLANE_BINARY;
    char* argv[] = {binary.data(), nullptr};

    pid_t child = -1;
    const int spawned = posix_spawn(&child, binary.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its copies of the child's ends. While it held a write end of out or
    // err, read would not report end of file and the loop below would run into the timeout.
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);
    if (spawned != 0) throw std::runtime_error(std::string("cannot start quillane: ") + std::strerror(spawned));
    if (options.close_stdin) close_fd(in.write_end);

    RunResult result;
    std::size_t step = 0;
    std::string pending_input;
    // Releases as many steps as it can. A step with text stops the loop until that text is
    // written; an interrupt leaves pending_input empty, so the next step is looked at right away.
    // For a text, an interrupt and a waiting text, the first call queues the first, and later
    // calls send SIGINT and then hold until wait_for shows up.
    auto advance_steps = [&] {
        while (pending_input.empty() && step < steps.size()) {
            const Step& next = steps[step];
            // The search covers the output from the start of the run, so a text that was already
            // printed earlier satisfies the wait at once.
            if (!next.wait_for.empty() && result.output.find(next.wait_for) == std::string::npos) return;
            if (next.action) next.action();
            if (next.interrupt) {
                ::kill(child, SIGINT);
            } else {
                pending_input = next.text;
            }
            ++step;
        }
        if (pending_input.empty() && step == steps.size() && !options.keep_stdin_open) close_fd(in.write_end);
    };

    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    advance_steps();
    while (out.read_end >= 0 || err.read_end >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timed_out = true;
            ::kill(child, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0},
                         {pending_input.empty() ? -1 : in.write_end, POLLOUT, 0}};
        // Waits at most 50 ms, or less near the deadline: 30000 ms left gives 50, 20 ms left gives
        // 20. After EINTR the revents are still 0, so the round does no reading or writing.
        if (::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 50))) < 0 && errno != EINTR) break;
        char chunk[65536];
        for (int index = 0; index < 2; ++index) {
            if (fds[index].revents == 0) continue;
            int& fd = index == 0 ? out.read_end : err.read_end;
            const ssize_t count = ::read(fd, chunk, sizeof chunk);
            if (count > 0) {
                (index == 0 ? result.output : result.errors).append(chunk, static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close_fd(fd);
            }
        }
        if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t written = ::write(in.write_end, pending_input.data(), pending_input.size());
            if (written > 0) {
                pending_input.erase(0, static_cast<std::size_t>(written));
            } else if (written < 0 && errno == EPIPE) {
                // The child has closed its input, so the rest of the text and the remaining steps
                // are dropped; the loop goes on to collect its last output.
                pending_input.clear();
                step = steps.size();
            }
        }
        advance_steps();
    }
    close_fd(in.write_end);
    close_fd(out.read_end);
    close_fd(err.read_end);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed at the timeout by SIGKILL, signal 9, yields 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void write_file(const std::string& path, std::string_view contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::size_t count_of(std::string_view haystack, std::string_view needle) {
    std::size_t count = 0;
    // Matches do not overlap: aa occurs twice in aaaa. The needle must not be empty, since the
    // search moves on by its length.
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

std::string program_output(const std::vector<std::string>& argv) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return "<pipe failed>";
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves without running the exit handlers or
        // flushing the stdio buffers copied from the parent; the caller just gets an empty string.
        _exit(127);
    }
    close(pipe_ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return output;
}

}  // namespace quillane::testing
