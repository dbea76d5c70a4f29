#include "tools/todo.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/atomic_file.h"
#include "platform/interrupt.h"
#include "platform/unicode_text.h"
#include "tools/whole_number.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

enum class FileState { missing, list, silent_failure, reported_failure };

struct ReadResult {
    FileState state;
    TaskList tasks;
    std::string error;  // for reported failures
};

std::string errno_text(int error) { return std::string(std::strerror(error)) + ": '" + TODO_FILE + "'"; }

std::optional<std::string> read_whole_file(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    std::string contents;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count > 0) {
            contents.append(chunk, static_cast<std::size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            error = errno;
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return contents;
}

ReadResult read_task_file() {
    struct stat info {};
    if (::stat(TODO_FILE.c_str(), &info) != 0 && errno == ENOENT) return {FileState::missing, {}, ""};
    int error = 0;
    const std::optional<std::string> contents = read_whole_file(TODO_FILE, error);
    if (!contents) {
        if (error == ENOENT) return {FileState::silent_failure, {}, ""};  // vanished meanwhile
        return {FileState::reported_failure, {}, errno_text(error)};
    }
    if (valid_utf8(*contents) != *contents) {
        return {FileState::reported_failure, {}, "the file is not valid UTF-8 text: '" + TODO_FILE + "'"};
    }
    // The JSON reader would skip a byte-order mark; a file starting with one is not JSON text.
    if (contents->starts_with("\xEF\xBB\xBF")) return {FileState::silent_failure, {}, ""};
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(*contents);
    } catch (const nlohmann::json::parse_error&) {
        return {FileState::silent_failure, {}, ""};
    }
    if (!value.is_array()) return {FileState::reported_failure, {}, "the file does not hold a list of tasks"};
    TaskList tasks;
    for (const auto& task : value) {
        if (!task.is_string()) return {FileState::reported_failure, {}, "the file does not hold a list of tasks"};
        tasks.push_back(task.get<std::string>());
    }
    return {FileState::list, std::move(tasks), ""};
}

bool holds_only_white_space(const std::string& path) {
    int error = 0;
    const std::optional<std::string> contents = read_whole_file(path, error);
    return contents && trim(*contents).empty();
}

std::string set_aside_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return TODO_FILE + ".unreadable-" + stamp;
}

// A file that holds something other than a readable list is kept under another name, so
// that a save never destroys what the user may still want.
void set_aside_unreadable() {
    const ReadResult current = read_task_file();
    if (current.state == FileState::missing || current.state == FileState::list) return;
    std::error_code kind_failure;
    if (!fs::is_regular_file(TODO_FILE, kind_failure) || holds_only_white_space(TODO_FILE)) return;
    std::string target = set_aside_name();
    for (int attempt = 2; fs::exists(target); ++attempt) target = set_aside_name() + "-" + std::to_string(attempt);
    std::error_code failure;
    fs::rename(TODO_FILE, target, failure);
    if (failure) return;  // the save then reports what is wrong with the path
    console().print(fill("[yellow]The unreadable to-do file was kept as {path}[/yellow]", {{"path", escape(target)}}));
}

void show_task_list() {
    const TaskList tasks = load_tasks();
    Table table{.title = msg("todo_list_title", "My To-Do List"), .style = "green", .header_style = "bold magenta"};
    table.columns = {{.heading = msg("todo_col_num", "#"), .style = "bold cyan", .width = 4},
                     {.heading = msg("todo_col_task", "Task"), .style = "white"}};
    if (tasks.empty()) {
        table.rows.push_back({"🎉", msg("todo_no_tasks", "No tasks at the moment.")});
    }
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        table.rows.push_back({std::to_string(index + 1), escape(tasks[index])});
    }
    console().print(table);
}

std::string join_words(std::vector<std::string>::const_iterator begin, std::vector<std::string>::const_iterator end) {
    std::string text;
    for (auto word = begin; word != end; ++word) {
        if (!text.empty()) text += ' ';
        text += *word;
    }
    return text;
}

void print_added(const std::string& task) {
    console().print(fill(msg("todo_added", "[green]Task added: '{task}'[/green]"), {{"task", escape(task)}}));
}

enum class DeleteOutcome { removed, invalid, missing };

// `words` are the words after "del"; the first is the task number.
DeleteOutcome delete_task(TaskList& tasks, const std::vector<std::string>& words) {
    const std::optional<long long> number = words.empty() ? std::nullopt : parse_whole_number(words.front());
    if (!number) {
        console().print(msg("todo_del_missing", "[red]Please provide a valid task number to delete.[/red]"));
        return DeleteOutcome::missing;
    }
    if (*number < 1 || static_cast<unsigned long long>(*number) > tasks.size()) {
        console().print(msg("todo_del_invalid", "[red]Invalid task number.[/red]"));
        return DeleteOutcome::invalid;
    }
    const std::string removed = tasks[static_cast<std::size_t>(*number - 1)];
    tasks.erase(tasks.begin() + (*number - 1));
    save_tasks(tasks);
    console().print(fill(msg("todo_removed", "[red]Task removed: '{task}'[/red]"), {{"task", escape(removed)}}));
    return DeleteOutcome::removed;
}

void clear_tasks() {
    save_tasks({});
    console().print(msg("todo_all_cleared", "[bold red]All tasks have been deleted.[/bold red]"));
}

void run_one_action(const std::vector<std::string>& args) {
    TaskList tasks = load_tasks();
    const std::string& action = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (action == "add") {
        if (rest.empty()) {
            console().print(msg("todo_add_missing", "[red]Please specify a task to add.[/red]"));
            return;
        }
        const std::string task = join_words(rest.begin(), rest.end());
        tasks.push_back(task);
        save_tasks(tasks);
        print_added(task);
    } else if (action == "list") {
        show_task_list();
    } else if (action == "del") {
        delete_task(tasks, rest);
    } else if (action == "clear") {
        clear_tasks();
    } else {
        console().print(fill(msg("todo_action_unknown", "[red]Unknown action '{action}'.[/red]"), {{"action", escape(action)}}));
    }
}

// One answer of the to-do mode; false for a leave word.
bool run_mode_command(const std::vector<std::string>& words) {
    const std::string command = to_lower(words.front());
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    TaskList tasks = load_tasks();
    if (command == "exit" || command == "q" || command == "back") return false;
    if (command == "add") {
        if (rest.empty()) {
            console().print(msg("todo_add_missing", "[red]Please specify a task to add.[/red]"));
            return true;
        }
        const std::string task = join_words(rest.begin(), rest.end());
        tasks.push_back(task);
        save_tasks(tasks);
        print_added(task);
        show_task_list();
    } else if (command == "list") {
        show_task_list();
    } else if (command == "del") {
        if (delete_task(tasks, rest) == DeleteOutcome::removed) show_task_list();
    } else if (command == "clear") {
        clear_tasks();
        show_task_list();
    } else if (command == "help") {
        console().print(msg("todo_help", "Commands: add, list, del, clear, exit."));
    } else {
        console().print(msg("cmd_not_found", "[bold red]Command not recognized.[/bold red]"));
    }
    return true;
}

void run_todo_mode() {
    console().print(Panel{.body = msg("todo_mode_intro", ""), .title = msg("todo_mode_title", ""), .border_style = "green"});
    show_task_list();
    try {
        for (;;) {
            const std::string answer(trim(console().input(msg("todo_prompt", "\n(todo) >>> "))));
            if (answer.empty()) continue;
            if (!run_mode_command(split_words(answer))) break;
        }
    } catch (const Interrupted&) {
        // Ctrl+C leaves the to-do mode only; the program goes on.
    }
    console().print(msg("todo_exit", "[yellow]Returning to main menu.[/yellow]"));
}

}  // namespace

TaskList load_tasks() {
    ReadResult result = read_task_file();
    if (result.state == FileState::reported_failure) {
        console().print(fill("[red]Error loading tasks: {e}[/red]", {{"e", escape(result.error)}}));
    }
    return std::move(result.tasks);
}

std::string tasks_text(const TaskList& tasks) {
    return nlohmann::json(tasks).dump(4, ' ', false, nlohmann::json::error_handler_t::replace);
}

void save_tasks(const TaskList& tasks) {
    try {
        set_aside_unreadable();
        replace_file_atomically(TODO_FILE, tasks_text(tasks));
    } catch (const std::exception& failure) {
        console().print(fill("[red]Error saving tasks: {e}[/red]", {{"e", escape(failure.what())}}));
    }
}

void manage_todo(const std::vector<std::string>& args) {
    if (args.empty()) {
        run_todo_mode();
    } else {
        run_one_action(args);
    }
}

}  // namespace quillane
