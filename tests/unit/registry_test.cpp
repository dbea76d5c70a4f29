/*
 * Checks that the command and alias tables keep their order and that only the language "fr" adds
 * entries, and compares the settings text byte for byte.
 */
#include "app/registry.h"

#include <gtest/gtest.h>

#include "app/settings.h"

namespace quillane {
namespace {

// Returns the keys in the order entries() gives them, so the comparisons below check order as well
// as content.
std::vector<std::string> keys_of(const auto& table) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : table.entries()) keys.push_back(key);
    return keys;
}

TEST(Registry, FrenchAddsOnlyTheJokes) {
    const CommandTables english = build_commands_and_aliases("en");
    const CommandTables french = build_commands_and_aliases("fr");
    // The language code is matched by exact case: "FR" gets the same commands as English.
    const CommandTables other = build_commands_and_aliases("FR");
    std::vector<std::string> expected = {"todo", "convert", "search", "tree", "disk", "org", "sys",
                                         "weather", "news", "ip", "shorten", "wiki", "def", "qrcode",
                                         "ascii", "pass", "timer", "lang", "help"};
    EXPECT_EQ(keys_of(english.commands), expected);
    // The extra command must come last, after the shared ones.
    expected.push_back("blg");
    EXPECT_EQ(keys_of(french.commands), expected);
    EXPECT_EQ(keys_of(other.commands), keys_of(english.commands));
    EXPECT_EQ(keys_of(english.aliases), (std::vector<std::string>{"q", "quit", "exit", "url", "mdp"}));
    EXPECT_EQ(keys_of(french.aliases), (std::vector<std::string>{"q", "quit", "exit", "url", "mdp", "joke"}));
    EXPECT_EQ(*french.aliases.find("joke"), "blg");
    EXPECT_EQ(*english.aliases.find("quit"), "q");
}

TEST(Settings, LayoutIsThreeLines) {
    EXPECT_EQ(settings_text("fr"), "{\n    \"language\": \"fr\"\n}");
    // Without a language the value is a bare null, not a quoted string, and the text ends without
    // a line break.
    EXPECT_EQ(settings_text(std::nullopt), "{\n    \"language\": null\n}");
}

}  // namespace
}  // namespace quillane
