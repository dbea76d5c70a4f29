// Start-up, first run, the main loop's words and errors, and the fatal-error paths.
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "e2e/support/quillane_run.h"

namespace quillane::testing {
namespace {

namespace fs = std::filesystem;

// The greeting ends with a newline but the language prompt does not, so repeated prompts follow
// one another directly in the captured output. The tests build their expected text by plain
// concatenation and depend on that spacing.
constexpr std::string_view kGreeting = "--- Bienvenue / Welcome to Quillane ---\n";
constexpr std::string_view kLanguagePrompt = "Veuillez choisir votre langue / Please choose your language (fr / en): ";
constexpr std::string_view kEnglishTitle = "🚀 Kavrilo v3.1 - Productivity Mode 🚀 - By ZANTIQ";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

TEST(FirstRun, AsksTheLanguageStoresItAndGreetsInIt) {
    Sandbox sandbox;
    const RunResult result = sandbox.run("fr\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.starts_with(std::string(kGreeting) + std::string(kLanguagePrompt))) << result.output;
    // The comparison is byte for byte: four-space indent, and no newline after the closing brace.
    EXPECT_EQ(sandbox.read_data_file("settings.json"), "{\n    \"language\": \"fr\"\n}");
    EXPECT_TRUE(contains(result.output, "🚀 Kavrilo v3.1 - Mode Productivité 🚀 - Par ZANTIQ"));
    EXPECT_TRUE(contains(result.output, "Tapez 'help' pour voir la liste des commandes."));
    // The single input line is used up by the language question, so the first command prompt meets
    // end of input. The French closing text shows that the answer takes effect in the same run.
    EXPECT_TRUE(result.output.ends_with(">>> \nFermeture forcée...\n")) << result.output;

    // The same sandbox is reused on purpose: the second start has to find the settings file
    // written by the first.
    const RunResult second = sandbox.run("");
    EXPECT_FALSE(contains(second.output, "Bienvenue")) << "the next start goes straight to the loop";
}

TEST(FirstRun, AcceptsAnswersInAnyCaseAndAsksAgainOtherwise) {
    const struct {
        const char* name;
        const char* input;
        const char* stored;
        // Expected number of times the question is printed: one per rejected answer plus one for
        // the accepted answer. In the last case "french", "f" and the empty line are rejected and
        // "en" is accepted, giving 4.
        std::size_t prompts;
    } cases[] = {
        {"upper case with spaces", "  FR  \n", "fr", 1},
        {"mixed case", "En\n", "en", 1},
        {"wrong answers first", "french\nf\n\nen\n", "en", 4},
    };
    for (const auto& c : cases) {
        // Each case needs its own sandbox, because a language stored by an earlier case would
        // suppress the question.
        Sandbox sandbox;
        const RunResult result = sandbox.run(c.input);
        EXPECT_EQ(sandbox.read_data_file("settings.json"), "{\n    \"language\": \"" + std::string(c.stored) + "\"\n}") << c.name;
        EXPECT_EQ(count_of(result.output, kLanguagePrompt), c.prompts) << c.name;
        // Everything before the first panel corner is compared exactly, so any extra text between
        // two prompts fails the case. With no corner in the output, find returns npos and substr
        // keeps the whole output.
        const std::string before_panel = result.output.substr(0, result.output.find("╭"));
        EXPECT_EQ(before_panel, std::string(kGreeting) + [&] {
            std::string prompts;
            for (std::size_t i = 0; i < c.prompts; ++i) prompts += kLanguagePrompt;
            return prompts;
        }()) << c.name << ": a wrong answer gets no message";
    }
}

// Every case is answered with "en", while several files mention "fr", so the final contents can
// only come from the new answer. The byte-order mark case holds otherwise valid JSON and still
// counts as unusable.
TEST(Settings, UnusableFilesRunTheFirstRunAndAreRewritten) {
    const struct {
        const char* name;
        const char* contents;
    } cases[] = {
        {"invalid JSON", "{\"language\": "},
        {"an array", "[\"fr\"]"},
        {"no language member", "{\"other\": \"fr\"}"},
        {"null language", "{\"language\": null}"},
        {"a number", "{\"language\": 5}"},
        {"a byte-order mark", "\xEF\xBB\xBF{\"language\": \"fr\"}"},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        sandbox.write_data_file("settings.json", c.contents);
        const RunResult result = sandbox.run("en\n");
        EXPECT_TRUE(result.output.starts_with(kGreeting)) << c.name;
        EXPECT_EQ(sandbox.read_data_file("settings.json"), "{\n    \"language\": \"en\"\n}") << c.name;
    }
}

TEST(Settings, AnotherStoredCodeRunsInEnglishWithoutTheFrenchCommands) {
    Sandbox sandbox;
    sandbox.set_language("de");
    const RunResult result = sandbox.run("blg\njoke\n");
    EXPECT_FALSE(contains(result.output, "Bienvenue"));
    EXPECT_TRUE(contains(result.output, kEnglishTitle));
    // Two input lines and exactly two rejections: neither "blg" nor "joke" is a command when the
    // stored code is "de".
    EXPECT_EQ(count_of(result.output, "Command not recognized. Type 'help' for assistance."), 2u);
    EXPECT_FALSE(contains(result.output, "Warning")) << "a Wikipedia client for \"de\" is created";
}

TEST(Settings, ACodeThatNamesNoEditionWarnsBeforeTheWelcomePanel) {
    Sandbox sandbox;
    sandbox.set_language("x y");
    const RunResult result = sandbox.run("");
    const auto warning = result.output.find("Warning: Could not initialize Wikipedia for language 'x y': ");
    // This must stop the test on failure, since the position is used in the ordering check below
    // and npos is not a real position.
    ASSERT_NE(warning, std::string::npos) << result.output;
    EXPECT_LT(warning, result.output.find("╭"));
    EXPECT_TRUE(contains(result.output, ">>> "));
}

TEST(Loop, WordsAndErrors) {
    const struct {
        const char* name;
        const char* input;
        const char* expected_tail;
    } cases[] = {
        {"empty and blank lines print nothing", "\n   \n\t\n", ">>> >>> >>> >>> \nForced shutdown...\n"},
        {"q quits with the goodbye", "q\n", ">>> Goodbye! - ZANTIQ\n"},
        {"QUIT in capitals", "QUIT\n", ">>> Goodbye! - ZANTIQ\n"},
        {"exit with spaces around it", "  exit  \n", ">>> Goodbye! - ZANTIQ\n"},
        {"unknown command", "xyz\nq\n",
         ">>> Command not recognized. Type 'help' for assistance.\n>>> Goodbye! - ZANTIQ\n"},
        {"end of input", "", ">>> \nForced shutdown...\n"},
        {"an error in a handler names the command", "todo\n",
         "An error occurred in command 'todo': end of input\n>>> \nForced shutdown...\n"},
    };
    for (const auto& c : cases) {
        Sandbox sandbox;
        // With a language already stored, the first input line reaches the command loop instead of
        // the language question.
        sandbox.set_language("en");
        const RunResult result = sandbox.run(c.input);
        EXPECT_EQ(result.status, 0) << c.name;
        EXPECT_TRUE(result.output.ends_with(c.expected_tail)) << c.name << "\n" << result.output;
    }
}

TEST(Loop, QuitWaitsHalfASecond) {
    Sandbox sandbox;
    sandbox.set_language("en");
    // The measured time includes starting the program, so only a lower bound can be checked.
    const auto start = std::chrono::steady_clock::now();
    sandbox.run("q\n");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The no-break space literal is split before "add" because a hex escape takes in every hex digit
// that follows, and a, d and d are all hex digits.
TEST(Loop, CommandLinesAreLowerCasedAndSplitAsUnicode) {
    Sandbox sandbox;
    sandbox.set_language("en");
    // É lower-cases to é; a no-break space separates words.
    sandbox.run("TODO ADD ÉCOLE   Été\ntodo\xC2\xA0" "add deux\n");
    EXPECT_EQ(sandbox.read_data_file("todolist.json"), "[\n    \"école été\",\n    \"deux\"\n]");
}

TEST(Loop, CtrlCAtThePromptIsAForcedShutdown) {
    Sandbox sandbox;
    sandbox.set_language("en");
    // End of input prints the same closing text, so stdin is kept open to make sure the shutdown
    // comes from the interrupt. The interrupt waits for the prompt so that it arrives inside the
    // loop.
    const RunResult result = sandbox.run_steps({{.wait_for = ">>> ", .interrupt = true}}, {.keep_stdin_open = true});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.output.ends_with(">>> \nForced shutdown...\n")) << result.output;
}

TEST(FatalError, EndOfInputAtTheLanguagePromptIsLogged) {
    Sandbox sandbox;
    const RunResult result = sandbox.run("");
    const std::string log_path = sandbox.data_dir() + "/Torvek_fatal_error.log";
    EXPECT_EQ(result.status, 1) << "the pause meets the closed input";
    EXPECT_TRUE(result.output.ends_with(std::string(kLanguagePrompt) +
                                        "A fatal error occurred outside the main loop: end of input\n"
                                        "Error details logged to: " + log_path + "\nPress Enter to exit..."))
        << result.output;
    const std::optional<std::string> log = read_file(log_path);
    ASSERT_TRUE(log);
    // A search rather than a full match, because the trace follows this first line.
    EXPECT_TRUE(std::regex_search(*log, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - Fatal error: end of input\n)")))
        << *log;
    EXPECT_TRUE(contains(*log, "first_run_setup")) << "the trace names the calls";
    EXPECT_TRUE(log->ends_with("EndOfInput: end of input\n")) << *log;
    EXPECT_FALSE(sandbox.read_data_file("settings.json")) << "nothing is stored";
}

TEST(FatalError, NoConsoleInputAtAll) {
    Sandbox sandbox;
    // Unlike the empty input used above, stdin is closed here, which leads to a different message
    // and no greeting ahead of it.
    const RunResult result = sandbox.run("", {.close_stdin = true});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.output, "\nCould not get user input for language selection.\n"
                                        "Ensure the application is run from a console or terminal.\n"
                                        "Press Enter to exit..."))
        << result.output;
    EXPECT_TRUE(result.output.starts_with("CRITICAL ERROR: ")) << result.output;
}

TEST(DataFolder, MissingFoldersAreCreatedSilently) {
    Sandbox sandbox;
    sandbox.set_env("XDG_CONFIG_HOME", sandbox.root() + "/a/b/c");
    const RunResult result = sandbox.run("en\n");
    EXPECT_TRUE(result.output.starts_with(kGreeting));
    EXPECT_EQ(read_file(sandbox.root() + "/a/b/c/Quillane/settings.json"), "{\n    \"language\": \"en\"\n}");
}

TEST(DataFolder, EmptyOrRelativeXdgConfigHomeFallsBackToTheHomeFolder) {
    for (const char* value : {"", "relative/config"}) {
        // A fresh sandbox per value keeps the settings file of the first pass from satisfying the
        // check in the second.
        Sandbox sandbox;
        sandbox.set_env("XDG_CONFIG_HOME", value);
        sandbox.run("en\n");
        EXPECT_TRUE(fs::exists(sandbox.home() + "/.config/Quillane/settings.json")) << "XDG_CONFIG_HOME=" << value;
    }
}

TEST(DataFolder, AFileInItsPlaceAsksTheLanguageEveryTime) {
    Sandbox sandbox;
    // A regular file occupies the folder's path, so saving fails and the second start has no
    // stored language to read.
    write_file(sandbox.config_home() + "/Quillane", "not a folder");
    for (int start = 0; start < 2; ++start) {
        const RunResult result = sandbox.run("en\n");
        EXPECT_TRUE(result.output.starts_with(kGreeting));
        EXPECT_TRUE(contains(result.output, "Error saving settings: ")) << result.output;
        EXPECT_TRUE(contains(result.output, kEnglishTitle)) << "the run goes on with the answer";
    }
}

TEST(DataFolder, UnreachableFolderIsLoggedInTheWorkingFolder) {
    Sandbox sandbox;
    // A regular file as a parent component means the folder below it cannot be created, so the log
    // has to go elsewhere.
    write_file(sandbox.root() + "/plain-file", "");
    sandbox.set_env("XDG_CONFIG_HOME", sandbox.root() + "/plain-file/config");
    // The newline answers the closing pause; the status is still 1.
    const RunResult result = sandbox.run("\n");
    const std::string log_path = sandbox.root() + "/Torvek_startup_error.log";
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.starts_with("Critical Error log saved to: " + log_path +
                                          "\nCritical Error: Cannot access user data folder: "))
        << result.output;
    EXPECT_TRUE(result.output.ends_with("\nPress Enter to exit...")) << result.output;
    const std::optional<std::string> log = read_file(log_path);
    ASSERT_TRUE(log);
    // A full match, and "." does not match a newline, so the log must be exactly one line.
    EXPECT_TRUE(std::regex_match(*log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d - Critical Error: Cannot access user data folder: .+\n)")))
        << *log;
    EXPECT_FALSE(fs::exists(sandbox.root() + "/plain-file/config"));
}

}  // namespace
}  // namespace quillane::testing
