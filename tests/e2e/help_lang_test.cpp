// The help screen and the language switch.
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "e2e/support/quillane_run.h"

namespace quillane::testing {
namespace {

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The first words of the command column, in order, from the printed help table.
std::vector<std::string> first_column(const std::string& output) {
    std::vector<std::string> cells;
    std::istringstream lines(output);
    // Set at the border below the table's head and never cleared, so the column titles are not
    // collected.
    bool in_body = false;
    for (std::string line; std::getline(lines, line);) {
        in_body = in_body || line.starts_with("┡");
        if (!in_body || !line.starts_with("│")) continue;
        // The box sign takes three bytes in UTF-8. The search for the second one starts at offset
        // 3 to skip the first, and the cell is what lies between them.
        const std::string cell = line.substr(std::string("│").size(), line.find("│", 3) - std::string("│").size());
        std::istringstream words(cell);
        std::string word;
        // A cell without words adds nothing, as on the further lines of a wrapped description. A
        // group title starts with "---", so its next word is joined on: "--- Web" gives "---Web".
        // Aliases after a command's first word are left out.
        if (words >> word) cells.push_back(word == "---" ? "---" + [&] { std::string rest; words >> rest; return rest; }() : word);
    }
    return cells;
}

TEST(Help, EnglishHasFiveGroupsAndTwentyCommands) {
    Sandbox sandbox;
    sandbox.set_language("en");
    // The extra word has no effect; the whole table is still printed.
    const RunResult result = sandbox.run("help todo\nq\n");
    EXPECT_TRUE(contains(result.output, "💎 Available Commands v3.1 💎 by ZANTIQ"));
    EXPECT_TRUE(contains(result.output, "Command (Alias)"));
    // Five group titles and twenty commands, in printed order. The comparison covers the order as
    // well as the names.
    const std::vector<std::string> expected = {
        "---Productivity", "todo", "convert", "search", "---Utilities", "tree", "disk", "org", "sys",
        "---Web", "weather", "news", "ip", "shorten", "wiki", "def", "---Creative", "qrcode", "ascii", "pass", "timer",
        "---General", "lang", "help", "q"};
    EXPECT_EQ(first_column(result.output), expected) << result.output;
    EXPECT_TRUE(contains(result.output, "Task manager (add, list, del, clear)."));
}

TEST(Help, FrenchAddsTheJokesRowBeforeTheGeneralGroup) {
    Sandbox sandbox;
    sandbox.set_language("fr");
    const RunResult result = sandbox.run("help\nq\n");
    const std::vector<std::string> column = first_column(result.output);
    const auto timer = std::find(column.begin(), column.end(), "timer");
    // Stops the test here, because the next checks read the entries after this one.
    ASSERT_NE(timer, column.end()) << result.output;
    EXPECT_EQ(*(timer + 1), "joke");
    EXPECT_EQ(*(timer + 2), "---Général");
    // The 25 entries of the English table and the joke row.
    EXPECT_EQ(column.size(), 26u);
    EXPECT_TRUE(contains(result.output, "Raconte une blague par thème."));
    EXPECT_TRUE(contains(result.output, "💎 Commandes Disponibles v3.1 💎 ZANTIQ"));
}

TEST(Help, FitsEightyColumns) {
    for (const char* code : {"en", "fr"}) {
        Sandbox sandbox;
        sandbox.set_language(code);
        const RunResult result = sandbox.run("help\nq\n");
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            // Keeps the lines that open with one of these four table borders; prompts, titles and
            // other text are not measured.
            if (!(line.starts_with("│") || line.starts_with("┃") || line.starts_with("┏") || line.starts_with("└"))) continue;
            std::size_t columns = 0;
            // Counts the bytes that do not continue a UTF-8 character, which gives code points: é
            // has two bytes and counts once.
            for (const unsigned char c : line) columns += (c & 0xC0) != 0x80;
            EXPECT_LE(columns, 80u) << code << ": " << line;
            // A row broken by a width that is too small would end without its right border.
            EXPECT_TRUE(line.ends_with("│") || line.ends_with("┃") || line.ends_with("┓") || line.ends_with("┘"))
                << code << ": " << line;
        }
    }
}

TEST(Lang, UsageAndAlreadySet) {
    const struct {
        const char* stored;
        const char* input;
        const char* expected;
    } cases[] = {
        {"en", "lang\n", "Usage: lang <fr|en>"},
        {"en", "lang de\n", "Usage: lang <fr|en>"},
        {"en", "lang english\n", "Usage: lang <fr|en>"},
        {"fr", "lang\n", "Usage : lang <fr|en>"},
        {"en", "lang en\n", "Language is already set to English."},
        {"en", "LANG EN\n", "Language is already set to English."},
        {"fr", "lang fr\n", "La langue est déjà le Français."},
    };
    // A new sandbox for each row keeps the stored language of one case out of the next.
    for (const auto& c : cases) {
        Sandbox sandbox;
        sandbox.set_language(c.stored);
        const RunResult result = sandbox.run(std::string(c.input) + "q\n");
        EXPECT_TRUE(contains(result.output, c.expected)) << c.input << "\n" << result.output;
        // The file is compared byte for byte, indentation included: neither a wrong code nor the
        // current one may change it.
        EXPECT_EQ(sandbox.read_data_file("settings.json"), "{\n    \"language\": \"" + std::string(c.stored) + "\"\n}");
    }
}

TEST(Lang, FrenchToEnglishSwitchesEverythingAtOnce) {
    Sandbox sandbox;
    sandbox.set_language("fr");
    // The second word after "lang" is ignored. The joke command and its alias belong to the French
    // table, so after the switch both must be unknown, which gives the two messages counted below.
    const RunResult result = sandbox.run("lang en fr\nblg\njoke\nhelp\nq\n");
    EXPECT_EQ(sandbox.read_data_file("settings.json"), "{\n    \"language\": \"en\"\n}");
    const auto changed = result.output.find("Language changed to 'en'. Please restart the application.");
    ASSERT_NE(changed, std::string::npos) << result.output;
    // The English banner must be printed after the confirmation; rfind takes its last occurrence.
    EXPECT_LT(changed, result.output.rfind("🚀 Kavrilo v3.1 - Productivity Mode 🚀 - By ZANTIQ"));
    EXPECT_EQ(count_of(result.output, "Command not recognized. Type 'help' for assistance."), 2u);
    // The help table asked for after the switch has no joke row.
    EXPECT_FALSE(contains(result.output, "Tells a random joke by category."));
    EXPECT_TRUE(result.output.ends_with("Goodbye! - ZANTIQ\n"));
}

TEST(Lang, EnglishToFrenchBringsTheFrenchRow) {
    Sandbox sandbox;
    sandbox.set_language("en");
    // The same session shows the new texts, so the confirmation, the banner and the table are all
    // expected in French without a second start.
    const RunResult result = sandbox.run("lang fr\nhelp\nq\n");
    EXPECT_TRUE(contains(result.output, "Langue changée en 'fr'. Veuillez redémarrer l'application."));
    EXPECT_TRUE(contains(result.output, "🚀 Kavrilo v3.1 - Mode Productivité 🚀 - Par ZANTIQ"));
    EXPECT_TRUE(contains(result.output, "Raconte une blague par thème."));
    EXPECT_TRUE(result.output.ends_with("À bientôt ! - ZANTIQ\n"));
}

TEST(Lang, AFailingWikipediaClientRollsBack) {
    Sandbox sandbox;
    sandbox.set_language("en");
    // The ftp scheme makes setting up the client fail, at the start as well as during the switch.
    sandbox.set_env("QUILLANE_WIKIPEDIA_URL", "ftp://{lang}.example");
    // After the refused switch, help shows which catalogue and table are in use and wiki shows
    // that there is still no client.
    const RunResult result = sandbox.run("lang fr\nhelp\nwiki\nq\n");
    EXPECT_TRUE(contains(result.output, "Warning: Could not initialize Wikipedia for language 'en': ")) << "at start";
    // The warning is in French because the requested catalogue is already active when the client
    // is built. That is why a failure has to bring the old one back.
    EXPECT_TRUE(contains(result.output, "Attention: Impossible d'initialiser Wikipedia pour la langue 'fr': "))
        << "in the requested language\n" << result.output;
    EXPECT_FALSE(contains(result.output, "Langue changée"));
    // The stored language is English again after the failed switch.
    EXPECT_EQ(sandbox.read_data_file("settings.json"), "{\n    \"language\": \"en\"\n}");
    EXPECT_FALSE(contains(result.output, "Raconte une blague")) << "the tables are left as they were";
    EXPECT_TRUE(contains(result.output, "Displays this help message.")) << "the previous catalogue is back";
    EXPECT_TRUE(contains(result.output, "Wikipedia module not initialized properly."));
    EXPECT_TRUE(result.output.ends_with("Goodbye! - ZANTIQ\n"));
}

TEST(Lang, RollBackWithoutAStoredCodeWritesNull) {
    Sandbox sandbox;
    sandbox.set_language("fr");
    sandbox.set_env("QUILLANE_WIKIPEDIA_URL", "ftp://{lang}.example");
    const std::string settings = sandbox.data_dir() + "/settings.json";
    // Runs the input in steps. The settings file disappears once the first prompt is shown, so the
    // program has started in French but finds no stored code to return to. Help is typed only
    // after the warning, when the switch has failed.
    const RunResult result = sandbox.run_steps({
        {.wait_for = ">>> ", .text = "lang en\n", .action = [&] { std::filesystem::remove(settings); }},
        {.wait_for = "Warning: Could not initialize Wikipedia for language 'en'", .text = "help\n"},
    });
    EXPECT_EQ(read_file(settings), "{\n    \"language\": null\n}");
    EXPECT_TRUE(contains(result.output, "Displays this help message.")) << "English when there was no previous code";
    // A stored null counts as no choice, so the next start greets the user as on a first run.
    EXPECT_TRUE(sandbox.run("").output.starts_with("--- Bienvenue / Welcome to Quillane ---"));
}

}  // namespace
}  // namespace quillane::testing
