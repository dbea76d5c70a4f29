// todolist.json as it may be found: read, written in the file's layout, and read back.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "fuzz_support.h"
#include "platform/unicode_text.h"
#include "tools/todo_file.h"

using namespace quillane;

namespace {

void write_file(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) fuzz::fail("cannot write the to-do file");
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0) fuzz::fail("cannot write the to-do file");
        done += static_cast<std::size_t>(wrote);
    }
    ::close(fd);
}

// What the JSON library reads in UTF-8 JSON text: a list of texts, or nothing (the empty list).
TaskList library_reading(std::string_view bytes) {
    if (first_invalid_utf8(bytes) || bytes.starts_with("\xEF\xBB\xBF")) return {};
    if (bytes.find('\0') != std::string_view::npos) return {};  // the library would stop reading there
    const nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return {};
    TaskList tasks;
    for (const nlohmann::json& task : value) {
        if (!task.is_string()) return {};
        tasks.push_back(task.get<std::string>());
    }
    return tasks;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::silence_standard_output();
    TODO_FILE = (fuzz::private_folder() / "todolist.json").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    write_file(TODO_FILE, bytes);
    const TaskList tasks = load_tasks();
    fuzz::check(tasks == library_reading(bytes), "the list is what the JSON library reads");
    const std::string text = tasks_text(tasks);
    write_file(TODO_FILE, text);
    fuzz::check(load_tasks() == tasks, "the list read back from its own layout is the list");

    // The same bytes as a list of tasks, one a line: what the file keeps of each.
    TaskList typed;
    TaskList kept;
    for (std::string_view rest(reinterpret_cast<const char*>(data), size); !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        typed.emplace_back(rest.substr(0, end));
        kept.push_back(valid_utf8(typed.back()));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    write_file(TODO_FILE, tasks_text(typed));
    fuzz::check(load_tasks() == kept, "every task is read back, bad bytes as U+FFFD");
    return 0;
}
