// tools/todo.h: the to-do command, one action or its own prompt mode.
#pragma once

#include <string>
#include <vector>

#include "tools/todo_file.h"

namespace quillane {

// `todo` with words: one action; without: the to-do prompt mode.
void manage_todo(const std::vector<std::string>& args);

}  // namespace quillane
