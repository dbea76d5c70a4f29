// tools/todo_file.h: todolist.json, read before every to-do command and written whole after
// every change.
#pragma once

#include <string>
#include <vector>

namespace quillane {

using TaskList = std::vector<std::string>;

// The list in the file at this moment; the empty list when there is none or it cannot be
// read (printing the load error line for the failures that deserve one).
TaskList load_tasks();

// Replaces the file whole with the list (a file that held no readable list is set aside
// first); a failure prints the save error line and returns normally.
void save_tasks(const TaskList& tasks);

// The file's layout: JSON with a 4-space indent, non-ASCII as itself, "[]" when empty.
std::string tasks_text(const TaskList& tasks);

}  // namespace quillane
