// tests/e2e/support/quillane_run.h: running the built quillane binary in a sandbox.
//
// A Sandbox is a temporary folder with its own HOME and XDG_CONFIG_HOME (the data folder is
// data_dir()), COLUMNS=80, LANG=C.UTF-8, and every QUILLANE_*_URL pointing at a closed port
// on 127.0.0.1 unless the test sets it, so no test can reach the internet.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct RunResult {
    std::string output;  // standard output
    std::string errors;  // standard error
    int status = -1;     // exit status, or 128 + signal
    bool timed_out = false;
};

// One step of a dialogue: wait until the output holds `wait_for` (when not empty), run
// `action` (to change files between two commands), then send `text`, or Ctrl+C (SIGINT)
// when `interrupt` is set.
struct Step {
    std::string wait_for;
    std::string text;
    bool interrupt = false;
    std::function<void()> action;
};

struct RunOptions {
    std::chrono::milliseconds timeout{30000};
    std::string working_dir;     // empty: the sandbox root
    bool close_stdin = false;    // start with standard input closed (no console at all)
    bool keep_stdin_open = false;  // do not close standard input after the last step
};

class Sandbox {
public:
    Sandbox();

    const std::string& root() const { return dir_.path(); }
    std::string home() const { return root() + "/home"; }
    std::string config_home() const { return root() + "/config"; }
    std::string data_dir() const { return config_home() + "/Quillane"; }

    // settings.json as the program writes it.
    void set_language(std::string_view code);
    void write_data_file(std::string_view name, std::string_view contents) const;
    std::optional<std::string> read_data_file(std::string_view name) const;
    void write_config(std::string_view ini) const { write_data_file("config.ini", ini); }

    void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
    void unset_env(const std::string& name) { env_.erase(name); }

    RunResult run(std::string_view input, const RunOptions& options = {}) const;
    RunResult run_steps(const std::vector<Step>& steps, const RunOptions& options = {}) const;

private:
    TempDir dir_;
    std::map<std::string, std::string> env_;
};

// Helpers for files outside the data folder.
void write_file(const std::string& path, std::string_view contents);
std::optional<std::string> read_file(const std::string& path);

// Standard output of a program run without a shell, so that any text passes unchanged; its
// error output is dropped.
std::string program_output(const std::vector<std::string>& argv);

// How many times `needle` occurs in `haystack`.
std::size_t count_of(std::string_view haystack, std::string_view needle);

}  // namespace quillane::testing
