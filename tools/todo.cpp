/*
 * Carries out the to-do commands, either one action given as arguments or a prompt that repeats
 * until a leave word or Ctrl+C. No task list is kept between commands: each one loads the file,
 * changes the loaded copy, saves the whole list and then reports. The table is drawn from a fresh
 * read, so it shows what the file holds after a save. Both ways of working share the delete, clear
 * and message helpers.
 */
#include "tools/todo.h"

#include <charconv>
#include <iterator>
#include <optional>

#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/interrupt.h"
#include "platform/unicode_text.h"
#include "tools/whole_number.h"

namespace quillane {
namespace {

void show_task_list() {
    const TaskTexts tasks = load_task_texts();
    Table table{.title = msg("todo_list_title", "My To-Do List"), .style = "green", .header_style = "bold magenta"};
    table.columns = {{.heading = msg("todo_col_num", "#"), .style = "bold cyan", .width = 4},
                     {.heading = msg("todo_col_task", "Task"), .style = "white"}};
    if (tasks.empty()) {
        // An empty list still gets one ordinary row, as the callback below then supplies none.
        table.rows.push_back({"🎉", msg("todo_no_tasks", "No tasks at the moment.")});
    }
    // Cells are produced on request as views, either into `tasks` or into the caller's scratch
    // string, so `tasks` has to live until the print is done. Row 0 is shown as 1, the number that
    // "del" expects.
    table.plain_rows = {tasks.size(), [&](std::size_t row, std::size_t column, std::string& scratch) {
                            if (column == 1) return tasks[row];
                            // A 64-bit number has at most 20 digits, so to_chars cannot run out of
                            // room. It writes no terminator; the returned pointer marks the end.
                            char digits[24];
                            scratch.assign(digits, std::to_chars(digits, std::end(digits), row + 1).ptr);
                            return std::string_view(scratch);
                        }};
    console().print(table);
}

// Puts one space between words, so "buy" and "milk" become "buy milk"; an empty range gives an
// empty text.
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

// The prompt mode redraws the list only after `removed`; the single action ignores the outcome.
enum class DeleteOutcome { removed, invalid, missing };

// `words` are the words after "del"; the first is the task number.
DeleteOutcome delete_task(TaskTexts& tasks, const std::vector<std::string>& words) {
    // Words after the number are ignored: "del 2 5" deletes task 2 only.
    const std::optional<long long> number = words.empty() ? std::nullopt : parse_whole_number(words.front());
    if (!number) {
        console().print(msg("todo_del_missing", "[red]Please provide a valid task number to delete.[/red]"));
        return DeleteOutcome::missing;
    }
    // With three tasks, 1 to 3 pass while 0, -1 and 4 are refused. Testing the sign first means
    // the cast only sees positive numbers.
    if (*number < 1 || static_cast<unsigned long long>(*number) > tasks.size()) {
        console().print(msg("todo_del_invalid", "[red]Invalid task number.[/red]"));
        return DeleteOutcome::invalid;
    }
    const auto index = static_cast<std::size_t>(*number - 1);
    // Copied before the erase, since afterwards the same index would name the following task or
    // lie past the end.
    const std::string removed(tasks[index]);
    tasks.erase(index);
    save_tasks(tasks);
    console().print(fill(msg("todo_removed", "[red]Task removed: '{task}'[/red]"), {{"task", escape(removed)}}));
    return DeleteOutcome::removed;
}

// Saves an empty list, written as "[]", rather than deleting the file.
void clear_tasks() {
    save_tasks(TaskTexts());
    console().print(msg("todo_all_cleared", "[bold red]All tasks have been deleted.[/bold red]"));
}

// `args` must not be empty; manage_todo sees to that. The action is matched exactly, so "ADD" is
// unknown here although the prompt mode accepts it.
void run_one_action(const std::vector<std::string>& args) {
    const std::string& action = args.front();
    if (action == "list") {
        load_task_texts();  // read as for every action, then dropped: the display reads the file again
        show_task_list();
        return;
    }
    // Loaded before the action is looked at, so even an unknown action reports a file that fails
    // to load.
    TaskTexts tasks = load_task_texts();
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
    // `words` must hold at least one word. Only the command is lower-cased; the task's words keep
    // their case.
    const std::string command = to_lower(words.front());
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    // Read anew for each command, so a change made to the file between two prompts is picked up
    // instead of being overwritten with an old copy.
    TaskTexts tasks = load_task_texts();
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
        // After a refused number only the error message appears, without the table.
        if (delete_task(tasks, rest) == DeleteOutcome::removed) show_task_list();
    } else if (command == "clear") {
        clear_tasks();
        show_task_list();
    } else if (command == "help") {
        console().print(msg("todo_help", "Commands: add, list, del, clear, exit."));
    } else {
        console().print(msg("cmd_not_found", "[bold red]Command not recognized.[/bold red]"));
    }
    // Unknown commands and failed deletes end up here too, so only a leave word stops the loop.
    return true;
}

void run_todo_mode() {
    console().print(Panel{.body = msg("todo_mode_intro", ""), .title = msg("todo_mode_title", ""), .border_style = "green"});
    show_task_list();
    // The try encloses the whole loop, so an interrupt ends the mode rather than a single prompt,
    // and both ways out reach the closing message.
    try {
        for (;;) {
            const std::string answer(trim(console().input(msg("todo_prompt", "\n(todo) >>> "))));
            // Blank answers just prompt again, which also keeps an empty word list away from
            // run_mode_command.
            if (answer.empty()) continue;
            if (!run_mode_command(split_words(answer))) break;
        }
    } catch (const Interrupted&) {
        // Ctrl+C leaves the to-do mode only; the program goes on.
    }
    console().print(msg("todo_exit", "[yellow]Returning to main menu.[/yellow]"));
}

}  // namespace

void manage_todo(const std::vector<std::string>& args) {
    if (args.empty()) {
        run_todo_mode();
    } else {
        run_one_action(args);
    }
}

}  // namespace quillane
