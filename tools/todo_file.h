// tools/todo_file.h: todolist.json, read before every to-do command and written whole after
// every change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

using TaskList = std::vector<std::string>;

// A task list in one buffer: the tasks read from the file stay among the file's own bytes,
// so that a long list costs neither a string per task nor a copy of the file.
class TaskTexts {
public:
    TaskTexts() = default;
    explicit TaskTexts(const TaskList& tasks);
    TaskTexts(TaskTexts&&) noexcept = default;
    TaskTexts& operator=(TaskTexts&&) noexcept = default;
    ~TaskTexts();  // its buffers are kept for the next read to fill

    std::size_t size() const { return tasks_.size(); }
    bool empty() const { return tasks_.empty(); }
    std::string_view operator[](std::size_t index) const {
        const Task& task = tasks_[index];
        return {(task.added ? added_ : file_bytes_).data() + task.offset, task.size};
    }
    // Bytes that are not UTF-8 become U+FFFD.
    void push_back(std::string_view text);
    void erase(std::size_t index);
    TaskList list() const;

private:
    friend class TaskFileLayout;  // reads and writes the texts in the file's layout

    struct Task {
        std::size_t offset;
        std::uint32_t size;
        bool plain;  // holds nothing that the file's layout escapes
        bool added;  // in `added_`, else in `file_bytes_`
    };
    void add(std::size_t offset, std::size_t size, bool plain, bool added);

    // The buffers of the last list dropped: fresh memory costs more than reading the file
    // into it, and a command may read the file twice.
    struct Spare {
        std::string file_bytes;
        std::vector<Task> tasks;
    };
    static Spare& spare();

    std::string file_bytes_;  // the texts read as they stand in the file are pieces of it
    std::string added_;       // the texts read with escapes, and those added since
    std::vector<Task> tasks_;
};

// The list in the file at this moment; the empty list when there is none or it cannot be
// read (printing the load error line for the failures that deserve one).
TaskTexts load_task_texts();
TaskList load_tasks();

// Replaces the file whole with the list (a file that held no readable list is set aside
// first); a failure prints the save error line and returns normally.
void save_tasks(const TaskTexts& tasks);

// The file's layout: JSON with a 4-space indent, non-ASCII as itself, "[]" when empty.
std::string tasks_text(const TaskList& tasks);

}  // namespace quillane
