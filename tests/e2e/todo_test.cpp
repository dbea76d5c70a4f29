// The to-do list: both forms, the file layout, read failures and the set-aside file.
#include <filesystem>
#include <gtest/gtest.h>

#include "e2e/support/quillane_run.h"

namespace quillane::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Builds the expected JSON text with four spaces of indent, one task per line and no newline at
// the end. Tasks are not escaped, so those with quotes, backslashes or control characters need a
// hand-written expectation.
std::string tasks_file(std::initializer_list<std::string_view> tasks) {
    if (tasks.size() == 0) return "[]";
    std::string text = "[\n";
    std::size_t index = 0;
    for (const std::string_view task : tasks) {
        // The counter is raised before the comparison: with two tasks the first gives 1 < 2 and a
        // comma, the second 2 < 2 and none.
        text += "    \"" + std::string(task) + "\"" + (++index < tasks.size() ? ",\n" : "\n");
    }
    return text + "]";
}

// Each test gets a new Sandbox, but runs within one test share it, so a list saved by one run is
// what the next run loads.
class Todo : public ::testing::Test {
protected:
    void SetUp() override { sandbox.set_language("en"); }
    // The appended q ends the program from the main prompt; without it the session would end by
    // running out of input.
    RunResult run(std::string_view input) { return sandbox.run(std::string(input) + "q\n"); }
    std::optional<std::string> file() const { return sandbox.read_data_file("todolist.json"); }
    Sandbox sandbox;
};

TEST_F(Todo, ListWithoutAFileShowsTheEmptyRowAndAddCreatesTheFile) {
    const RunResult listed = run("todo list\n");
    EXPECT_TRUE(contains(listed.output, "📝 My To-Do List"));
    EXPECT_TRUE(contains(listed.output, "🎉"));
    EXPECT_TRUE(contains(listed.output, "No tasks at the moment. Well done!"));
    // Listing must not create the file as a side effect; the first add does.
    EXPECT_FALSE(file());

    const RunResult added = run("todo add Buy Milk\n");
    EXPECT_TRUE(contains(added.output, "✅ Task added: 'buy milk'")) << "the main prompt lower-cases the line";
    EXPECT_FALSE(contains(added.output, "My To-Do List")) << "the one-shot form shows no list";
    EXPECT_EQ(file(), tasks_file({"buy milk"}));
}

TEST_F(Todo, OneShotActionsAndTheirMessages) {
    const struct {
        const char* name;
        const char* input;
        const char* expected;
    } cases[] = {
        {"add alone", "todo add\n", "Please specify a task to add."},
        {"help is no action", "todo help\n", "Unknown action 'help'."},
        {"exit is no action", "todo exit\n", "Unknown action 'exit'."},
        {"brackets shown as typed", "todo add [bold]x[/] [/x]\n", "✅ Task added: '[bold]x[/] [/x]'"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(c.input);
        EXPECT_TRUE(contains(result.output, c.expected)) << c.name << "\n" << result.output;
    }
}

TEST_F(Todo, DeleteCases) {
    // Whole numbers outside 1 to 3 get the invalid-number message, even one too large for 64 bits,
    // while words, fractions and a missing number get the request for a valid one. A leading plus
    // and extra words after the number are accepted.
    const struct {
        const char* words;
        const char* message;  // empty: removed
        std::initializer_list<std::string_view> left;
    } cases[] = {
        {"2", "", {"one", "three"}},
        {"+2", "", {"one", "three"}},
        {"2 extra", "", {"one", "three"}},
        {"0", "Invalid task number.", {"one", "two", "three"}},
        {"4", "Invalid task number.", {"one", "two", "three"}},
        {"-1", "Invalid task number.", {"one", "two", "three"}},
        {"99999999999999999999", "Invalid task number.", {"one", "two", "three"}},
        {"", "Please provide a valid task number to delete.", {"one", "two", "three"}},
        {"two", "Please provide a valid task number to delete.", {"one", "two", "three"}},
        {"2.5", "Please provide a valid task number to delete.", {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because a successful delete leaves two tasks and would
        // change what the next number refers to.
        sandbox.write_data_file("todolist.json", tasks_file({"one", "two", "three"}));
        const RunResult result = run("todo del " + std::string(c.words) + "\n");
        // An empty message stands for success, and in these cases success means that task 2, two,
        // is removed.
        const std::string expected = *c.message ? c.message : "❌ Task removed: 'two'";
        EXPECT_TRUE(contains(result.output, expected)) << "del " << c.words << "\n" << result.output;
        EXPECT_EQ(file(), tasks_file(c.left)) << "del " << c.words;
    }
}

TEST_F(Todo, ClearWritesAnEmptyListEvenWhenEmpty) {
    sandbox.write_data_file("todolist.json", tasks_file({"one"}));
    // The second round starts from the list that the first one emptied and must still confirm and
    // write the same two bytes.
    for (int time = 0; time < 2; ++time) {
        const RunResult result = run("todo clear\n");
        EXPECT_TRUE(contains(result.output, "🗑️ All tasks have been deleted."));
        EXPECT_EQ(file(), "[]");
    }
}

TEST_F(Todo, FileLayoutByteForByte) {
    run("todo add say \"hi\" back\\slash\ntodo add \x01 bell\x07 é 🚀\n");
    EXPECT_EQ(file(), "[\n    \"say \\\"hi\\\" back\\\\slash\",\n    \"\\u0001 bell\\u0007 é 🚀\"\n]");
    const RunResult listed = run("todo list\n");
    EXPECT_TRUE(contains(listed.output, "say \"hi\" back\\slash")) << listed.output;
    EXPECT_TRUE(contains(listed.output, "^A bell^G é 🚀")) << "control characters are made visible";
}

TEST_F(Todo, ModeKeepsCaseLeavesOnItsWordsAndShowsTheList) {
    // Seven lines are read inside the mode: the add, the empty line, the blank line, quit, list,
    // del 1 and EXIT. That gives the seven prompts counted below; the last q belongs to the main
    // prompt. The run of spaces in the task shrinks to one, but its capitals stay.
    const RunResult result = sandbox.run("todo\nadd Buy   Milk\n\n   \nquit\nlist\ndel 1\nEXIT\nq\n");
    EXPECT_TRUE(contains(result.output, "You are in To-Do mode."));
    EXPECT_TRUE(contains(result.output, "✅ Task added: 'Buy Milk'"));
    EXPECT_TRUE(contains(result.output, "Command not recognized. Type 'help' for assistance.")) << "quit is no leave word";
    EXPECT_TRUE(contains(result.output, "❌ Task removed: 'Buy Milk'"));
    EXPECT_TRUE(contains(result.output, "Returning to main menu."));
    EXPECT_TRUE(result.output.ends_with("Goodbye! - ZANTIQ\n")) << "the main prompt takes over again";
    EXPECT_EQ(count_of(result.output, "(todo) >>> "), 7u) << "empty answers just prompt again";
    EXPECT_EQ(file(), "[]");

    for (const char* leave : {"Q", "Back", "exit"}) {
        const RunResult left = sandbox.run(std::string("todo\n") + leave + "\nq\n");
        EXPECT_TRUE(contains(left.output, "Returning to main menu.\n>>> Goodbye")) << leave;
    }
}

TEST_F(Todo, ModeAnswersHelpAndShowsNoListAfterAFailedDelete) {
    sandbox.write_data_file("todolist.json", tasks_file({"one"}));
    // Task 5 does not exist in a list of one, so the delete fails and the list is not drawn a
    // second time.
    const RunResult result = sandbox.run("todo\nhelp\ndel 5\nexit\nq\n");
    EXPECT_TRUE(contains(result.output, "Commands: add <task>, list, del <#>, clear, exit."));
    EXPECT_EQ(count_of(result.output, "My To-Do List"), 1u) << "only the list shown on entering";
}

TEST_F(Todo, CtrlCLeavesTheModeAndTheProgramGoesOn) {
    // The interrupt waits for the mode's prompt and q waits for the return message, so the signal
    // arrives inside the mode and q is read by the main prompt.
    const RunResult result = sandbox.run_steps({{.text = "todo\n"},
                                                {.wait_for = "(todo) >>> ", .interrupt = true},
                                                {.wait_for = "Returning to main menu.", .text = "q\n"}});
    // A program killed by SIGINT would show up here as 128 + 2 = 130.
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(result.output, "Returning to main menu.\n>>> Goodbye! - ZANTIQ")) << result.output;
    EXPECT_FALSE(contains(result.output, "Forced shutdown"));
}

TEST_F(Todo, SilentReadFailuresReadAsEmpty) {
    // An empty file, JSON that breaks off and valid JSON behind a UTF-8 byte-order mark are shown
    // as an empty list without an error line.
    for (const char* contents : {"", "[\"a\",", "\xEF\xBB\xBF[\"a\"]"}) {
        sandbox.write_data_file("todolist.json", contents);
        const RunResult result = run("todo list\n");
        EXPECT_TRUE(contains(result.output, "No tasks at the moment.")) << contents;
        EXPECT_FALSE(contains(result.output, "Error loading tasks")) << contents;
    }
}

TEST_F(Todo, ReportedReadFailuresPrintTheLoadLine) {
    const struct {
        const char* name;
        const char* contents;
        std::size_t lines;
    } cases[] = {
        {"invalid UTF-8, read twice by list", "[\"caf\xE9\"]", 2},
        {"not a list", "{\"a\": 1}", 2},
        {"not texts", "[1, 2]", 2},
    };
    // Here the file is read twice for a single list command, and each reading reports the problem,
    // hence two lines per case.
    for (const auto& c : cases) {
        sandbox.write_data_file("todolist.json", c.contents);
        const RunResult result = run("todo list\n");
        EXPECT_EQ(count_of(result.output, "Error loading tasks: "), c.lines) << c.name << "\n" << result.output;
        // The error has to appear above the list, not after it.
        EXPECT_LT(result.output.find("Error loading tasks"), result.output.find("My To-Do List")) << c.name;
        EXPECT_TRUE(contains(result.output, "No tasks at the moment.")) << c.name;
    }
}

TEST_F(Todo, AnUnreadableFileIsSetAsideBeforeTheFirstSave) {
    const std::string original = "[\"precious\", oops";
    sandbox.write_data_file("todolist.json", original);
    // At the default 80 columns the path could be broken across lines, and count_of would then
    // miss it.
    sandbox.set_env("COLUMNS", "500");  // the long path on one line
    const RunResult result = run("todo add new\ntodo add newer\n");
    // The first add finds broken JSON, moves it aside and starts a new list; the second add loads
    // that list normally, so a single copy is kept.
    EXPECT_EQ(file(), tasks_file({"new", "newer"}));
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(sandbox.data_dir())) {
        if (entry.path().filename().string().starts_with("todolist.json.unreadable-")) kept.push_back(entry.path());
    }
    // An assertion that stops the test, since front() on an empty vector is undefined.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(read_file(kept.front().string()), original);
    EXPECT_EQ(count_of(result.output, kept.front().string()), 1u) << "the user is told once\n" << result.output;
}

TEST_F(Todo, AFailedSaveKeepsThePreviousFileAndStillConfirms) {
    // A folder with the file's name makes the save fail. The confirmation is still printed, and
    // the folder must be left in place.
    fs::create_directories(sandbox.data_dir() + "/todolist.json");
    const RunResult result = run("todo add x\n");
    EXPECT_TRUE(contains(result.output, "Error saving tasks: ")) << result.output;
    EXPECT_TRUE(contains(result.output, "✅ Task added: 'x'"));
    EXPECT_TRUE(fs::is_directory(sandbox.data_dir() + "/todolist.json"));
}

}  // namespace
}  // namespace quillane::testing
