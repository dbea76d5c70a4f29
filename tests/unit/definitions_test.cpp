/*
 * Checks the display lines built from dictionary answers: parsed HTML pages for the French side
 * and JSON entries for the English side. Results are compared as whole lines, with markup,
 * numbering and order, so a change of wording or colour fails here too. The catalogue in force is
 * shared state, so the test fixture makes English active before a test body runs and puts an empty
 * one back afterwards. The saved pages are read from the test data folder, while the smaller cases
 * are written inline.
 */
#include "web/definitions.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "i18n/catalogue.h"
#include "platform/html.h"

namespace quillane {
namespace {

using Lines = std::vector<std::string>;

// Reads in binary so that the page's own encoding reaches the parser unchanged, which the
// ISO-8859-1 case needs. A file that cannot be opened gives an empty string, not an error, so a
// wrong name shows up later as a failed case.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLANE_TEST_DATA) + "/larousse/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class Definitions : public ::testing::Test {
protected:
    void SetUp() override { set_active_catalogue(get_lang_strings("en")); }
    void TearDown() override { set_active_catalogue({}); }
};

TEST_F(Definitions, LaroussePages) {
    // Numbers follow an item's place in the list, not the lines printed: when the second item is
    // left with no text, the output goes from 1 to 3. With five items three are shown, and the
    // last line counts the other 5 - 3 = 2.
    const struct {
        const char* name;
        const char* file;
        Lines lines;
    } cases[] = {
        {"five definitions: three shown, then the count of the others",
         "five_definitions.html",
         {"[bold green]1.[/bold green] Construction destin\u00e9e \u00e0 l'habitation humaine.",
          "   [italic red]Example: Une maison de campagne.[/italic red]",
          "[bold green]2.[/bold green] Logement o\u00f9 l'on habite, ; ensemble des personnes qui y vivent.",
          "[bold green]3.[/bold green] Entreprise commerciale ou industrielle.",
          "   [italic red]Example: Une maison d'\u00e9dition.[/italic red]",
          "[yellow]... and 2 more definition(s).[/yellow]"}},
        {"an item of removed elements only keeps its number",
         "second_item_removed_only.html",
         {"[bold green]1.[/bold green] Mammif\u00e8re marsupial d'Australie.",
          "[bold green]3.[/bold green] Sauteur remarquable.",
          "   [italic red]Example: Il saute comme un kangourou.[/italic red]"}},
        {"example pieces glued, definition pieces spaced",
         "split_example.html",
         {"[bold green]1.[/bold green] Action de sauter , de s'\u00e9lever.",
          "   [italic red]Example: Ungrandsaut ; l'\u00e9landu sauteur.[/italic red]"}},
        {"a list without items", "no_items.html", {}},
        {"items are taken before anything is removed",
         "nested_items.html",
         {"[bold green]1.[/bold green] Premier sens.",
          "[bold green]2.[/bold green] Second sens, pris dans les synonymes."}},
        {"ISO-8859-1 page read as windows-1252",
         "latin1.html",
         {"[bold green]1.[/bold green] Caf\u00e9 servi \u201Cbien chaud\u201D pour 2 \u20AC \u2013 ou plus\u2026",
          "   [italic red]Example: Un caf\u2019\u0081 noir.[/italic red]"}},
    };
    for (const auto& c : cases) {
        HtmlDocument page = HtmlDocument::parse(fixture(c.file));
        const std::optional<Lines> lines = larousse_definition_lines(page);
        // This tests that there is a result, not that it has lines. The page with an empty list
        // must pass here and then equal an empty vector.
        ASSERT_TRUE(lines) << c.name;
        EXPECT_EQ(*lines, c.lines) << c.name;
    }
}

TEST_F(Definitions, LaroussePageWithoutAListFindsNothing) {
    // The item has the right class but sits in a div instead of a ul. That must give no result at
    // all, which differs from the empty result of a list without items.
    HtmlDocument page = HtmlDocument::parse(
        "<html><body><div class='Definitions'><li class='DivisionDefinition'>x</li></div></body></html>");
    EXPECT_FALSE(larousse_definition_lines(page));
}

TEST_F(Definitions, LarousseTextIsEscapedForTheMarkup) {
    HtmlDocument page = HtmlDocument::parse(
        "<ul class='Definitions'><li class='DivisionDefinition'>[bold]x\\y"
        "<span class='ExempleDefinition'>[/italic red]z</span></li></ul>");
    const std::optional<Lines> lines = larousse_definition_lines(page);
    ASSERT_TRUE(lines);
    // Text from the page must not act as markup: an opening bracket gets a backslash before it and
    // a backslash is doubled, so [bold]x\y becomes \[bold]x\\y. The tags added around it stay
    // unescaped.
    EXPECT_EQ(*lines, (Lines{"[bold green]1.[/bold green] \\[bold]x\\\\y",
                             "   [italic red]Example: \\[/italic red]z[/italic red]"}));
}

TEST_F(Definitions, EnglishEntryShowsEveryMeaningWithThreeDefinitionsEach) {
    // Builds one meaning whose definitions are numbered in their text, so the expected lines show
    // which ones were kept.
    auto meaning = [](const char* part, int count) {
        nlohmann::ordered_json definitions = nlohmann::ordered_json::array();
        for (int i = 1; i <= count; ++i) {
            definitions.push_back({{"definition", std::string(part) + " sense " + std::to_string(i)}, {"synonyms", {}}});
        }
        return nlohmann::ordered_json{{"partOfSpeech", part}, {"definitions", definitions}};
    };
    // In this JSON library a braced list of pairs that start with a string becomes an object, and
    // other lists become arrays. The two meanings are objects, so their list becomes the array
    // wanted here.
    const nlohmann::ordered_json entry = {{"word", "run"}, {"meanings", {meaning("noun", 5), meaning("verb", 5)}}};
    // The limit of three and the numbering start again for the verb. Unlike the French pages, no
    // line tells how many definitions were left out.
    EXPECT_EQ(english_definition_lines(entry),
              (Lines{"\n[bold yellow](noun)[/bold yellow]", "[bold green]1.[/bold green] noun sense 1",
                     "[bold green]2.[/bold green] noun sense 2", "[bold green]3.[/bold green] noun sense 3",
                     "\n[bold yellow](verb)[/bold yellow]", "[bold green]1.[/bold green] verb sense 1",
                     "[bold green]2.[/bold green] verb sense 2", "[bold green]3.[/bold green] verb sense 3"}));
}

TEST_F(Definitions, EnglishExampleLineWheneverTheMemberIsThere) {
    const nlohmann::ordered_json entry = nlohmann::ordered_json::parse(R"({"meanings": [{"partOfSpeech": "noun [x]",
        "definitions": [{"definition": "A greeting.", "example": "Hello, [world]!"},
                        {"definition": "No example here."},
                        {"definition": "Empty example.", "example": ""}]}]})");
    // Presence of the member decides, not its content: an empty example still prints its line,
    // while a missing one prints none.
    EXPECT_EQ(english_definition_lines(entry),
              (Lines{"\n[bold yellow](noun \\[x])[/bold yellow]", "[bold green]1.[/bold green] A greeting.",
                     "   [italic red]Example: Hello, \\[world]![/italic red]",
                     "[bold green]2.[/bold green] No example here.", "[bold green]3.[/bold green] Empty example.",
                     "   [italic red]Example: [/italic red]"}));
}

TEST_F(Definitions, EnglishEntryWithAMissingMemberThrows) {
    const char* entries[] = {
        R"({"word": "x"})",
        R"({"meanings": [{"definitions": []}]})",
        R"({"meanings": [{"partOfSpeech": "noun"}]})",
        R"({"meanings": [{"partOfSpeech": "noun", "definitions": [{"example": "e"}]}]})",
        R"({"meanings": "noun"})",
        R"([])",
    };
    for (const char* text : entries) {
        // Parsing happens inside the macro as well, so the texts above must stay valid JSON. A
        // typing mistake there would throw by itself and let the test pass for the wrong reason.
        EXPECT_ANY_THROW(english_definition_lines(nlohmann::ordered_json::parse(text))) << text;
    }
}

}  // namespace
}  // namespace quillane
