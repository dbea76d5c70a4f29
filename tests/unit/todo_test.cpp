#include "tools/todo.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "app/paths.h"

namespace quillane {
namespace {

TEST(TodoFile, LayoutIsTheJsonLibrarysIndentedForm) {
    EXPECT_EQ(tasks_text({}), "[]");
    EXPECT_EQ(tasks_text({"buy milk", "appeler Léa"}), "[\n    \"buy milk\",\n    \"appeler Léa\"\n]");

    // Every escape and every kind of character, against the library's own writer.
    const std::string pieces[] = {"a", "é", "🚀", "\"", "\\", "/", "\b", "\f", "\n", "\r", "\t", "\x01", "\x1f", "\x7f", " ", "中"};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        TaskList tasks(random() % 4);
        for (std::string& task : tasks) {
            for (int length = random() % 12; length > 0; --length) task += pieces[random() % std::size(pieces)];
        }
        EXPECT_EQ(tasks_text(tasks), nlohmann::json(tasks).dump(4, ' ', false)) << nlohmann::json(tasks).dump();
    }
}

// Tested apart from the comparison above, because the library's dump throws on invalid UTF-8 by
// default.
TEST(TodoFile, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    EXPECT_EQ(tasks_text({"caf\xE9"}), "[\n    \"caf\xEF\xBF\xBD\"\n]");
}

TEST(TodoFile, ReadsWhatTheJsonLibraryReads) {
    const std::string path = (std::filesystem::temp_directory_path() / "quillane-todo-read-test.json").string();
    TODO_FILE = path;
    const auto load_text = [&](const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before load_tasks opens it.
        std::ofstream(path, std::ios::binary) << text;
        return load_tasks();
    };
    const char* texts[] = {
        R"(["a","b"])", "[\n  \"x\"\n]", R"([ "\u00e9\/\ud83d\ude80\"\\\b\f\n\r\t" ])", "\t[]\r\n", R"(["\u0041BC"])",
    };
    for (const char* text : texts) {
        EXPECT_EQ(load_text(text), nlohmann::json::parse(text).get<TaskList>()) << text;
    }
    const TaskList written = {"say \"hi\"", "tab\there", "é🚀", ""};
    EXPECT_EQ(load_text(tasks_text(written)), written);
    // Texts long and short, with escapes anywhere in them, in our layout and in others.
    const std::string pieces[] = {"a", "word ", "é", "🚀", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\x7f"};
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        TaskList tasks(random() % 4);
        for (std::string& task : tasks) {
            // In one round of three only the first four pieces are used, which need no escape, so
            // plain texts are covered as well.
            for (int length = random() % 40; length > 0; --length) task += pieces[random() % (round % 3 == 0 ? 4 : std::size(pieces))];
        }
        ASSERT_EQ(load_text(tasks_text(tasks)), tasks) << nlohmann::json(tasks).dump();
        ASSERT_EQ(load_text(nlohmann::json(tasks).dump()), tasks) << nlohmann::json(tasks).dump();
    }
    // A file that cannot be read as a list of texts gives an empty list, not an exception.
    EXPECT_EQ(load_text(R"(["a", 1])"), TaskList{}) << "not texts";
    EXPECT_EQ(load_text(R"(["a" "b"])"), TaskList{}) << "malformed";
    // The JSON library stops reading at a NUL byte; JSON text never holds one.
    EXPECT_EQ(load_text(std::string("[\"a\"]\0junk", 10)), TaskList{}) << "NUL byte, then more";
    // The length is passed because a string built from the bare literal would end before the NUL:
    // 5 bytes of JSON plus 1.
    EXPECT_EQ(load_text(std::string("[\"a\"]\0", 6)), TaskList{}) << "NUL byte at the end";
    std::filesystem::remove(path);
}

TEST(TodoFile, ALongListIsSavedInPiecesAndReadBackWhole) {
    const std::string path = (std::filesystem::temp_directory_path() / "quillane-todo-long-test.json").string();
    std::filesystem::remove(path);
    TODO_FILE = path;
    TaskList tasks;
    for (int i = 0; i < 8000; ++i) tasks.push_back("task " + std::to_string(i) + (i % 7 == 0 ? " \"é\" \\ 🚀" : " é 🚀"));
    // Adding at the end and erasing the first task before saving checks that the file follows the
    // edited list and not the original one.
    TaskTexts texts(tasks);
    texts.push_back("caf\xE9");  // read back as "caf\uFFFD"
    texts.erase(0);
    save_tasks(texts);

    TaskList expected(tasks.begin() + 1, tasks.end());
    expected.push_back("caf\xEF\xBF\xBD");
    std::ifstream file(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Writing in pieces must leave no trace at the seams: the file equals the text built in one
    // go.
    EXPECT_EQ(written, tasks_text(expected));
    EXPECT_GT(written.size(), 2 * 65536u) << "more than two pieces";
    // The first list read is dropped before the second read, which reuses its memory.
    EXPECT_EQ(load_tasks(), expected);
    EXPECT_EQ(load_tasks(), expected);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace quillane
