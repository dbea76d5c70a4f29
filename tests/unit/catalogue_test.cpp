// tests/unit/catalogue_test.cpp: the two catalogues, choosing one by code, and lookup.
#include "i18n/catalogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {
namespace {

// Keys held by both catalogues.
const std::vector<std::string> kSharedKeys = {
    // start-up and main loop
    "welcome_title", "welcome_subtitle", "prompt", "goodbye", "cmd_not_found", "error_occurred",
    "forced_shutdown", "unexpected_error", "attempting_continue", "lang_error_wiki",
    "press_enter_exit",
    // help screen
    "help_title", "help_col_cmd", "help_col_desc", "help_prod_header", "help_util_header",
    "help_web_header", "help_create_header", "help_gen_header", "todo_desc", "convert_desc",
    "search_desc", "tree_desc", "disk_desc", "org_desc", "sys_desc", "weather_desc", "news_desc",
    "ip_desc", "shorten_desc", "wiki_desc", "def_desc", "qrcode_desc", "ascii_desc", "pass_desc",
    "timer_desc", "joke_desc", "lang_desc", "help_desc", "q_desc",
    // language switch
    "lang_usage", "lang_already_set", "lang_changed",
    // to-do list
    "todo_list_title", "todo_col_num", "todo_col_task", "todo_no_tasks", "todo_add_missing",
    "todo_added", "todo_removed", "todo_del_invalid", "todo_del_missing", "todo_all_cleared",
    "todo_action_unknown", "todo_mode_intro", "todo_mode_title", "todo_prompt", "todo_help",
    "todo_exit",
    // currency converter
    "convert_no_key", "convert_amount", "convert_base", "convert_target", "convert_fetching",
    "convert_success", "convert_target_not_found", "convert_api_error", "convert_value_error",
    "convert_http_error", "convert_conn_error",
    // text search
    "search_prompt_term", "search_prompt_dir", "search_dir_not_found", "search_searching",
    "search_results_header", "search_no_results",
    // tree, disk usage and system load
    "tree_prompt", "tree_error_not_dir", "tree_error_generic", "disk_title", "disk_col_device",
    "disk_col_total", "disk_col_used", "disk_col_free", "disk_col_percent", "sys_info",
    // file organizer
    "org_prompt", "org_error_not_dir", "org_status", "org_success",
    // service keys
    "config_not_found", "config_section_missing",
    // weather
    "weather_error_key", "weather_prompt", "weather_fetching", "weather_for", "weather_condition",
    "weather_temp", "weather_feels", "weather_humidity", "weather_wind", "weather_title",
    "weather_error_http_key", "weather_error_http_city", "weather_error_http_generic",
    "weather_conn_error",
    // news
    "news_error_key", "news_cat_general", "news_cat_world", "news_cat_nation", "news_cat_business",
    "news_cat_tech", "news_cat_entertainment", "news_cat_sports", "news_cat_science",
    "news_cat_health", "news_prompt_category", "news_prompt_choice", "news_prompt_keyword",
    "news_fetching", "news_no_articles", "news_title", "news_col_num", "news_col_title",
    "news_col_source", "news_error_http_key", "news_error_http_generic", "news_conn_error",
    // public IP and URL shortener
    "ip_success", "ip_fetching_error", "shorten_prompt", "shorten_error_invalid", "shorten_success",
    "shorten_error_generic",
    // Wikipedia summary
    "wiki_prompt", "wiki_fetching", "wiki_not_found", "wiki_suggestion", "wiki_choice_prompt",
    "wiki_title", "wiki_read_more",
    // word definitions
    "def_prompt", "def_not_found", "def_suggestion", "def_choice_prompt", "def_fetching",
    "def_example", "def_more", "def_title",
    // QR code and banner
    "qrcode_prompt_data", "qrcode_prompt_filename", "qrcode_success", "ascii_prompt_text",
    "ascii_prompt_font", "ascii_error_font",
    // password and timer
    "pass_prompt", "pass_success", "pass_error_value", "timer_prompt", "timer_display",
    "timer_title", "timer_done", "timer_error_value",
};

// Keys held by the French catalogue alone.
const std::vector<std::string> kFrenchOnlyKeys = {
    "joke_no_key", "joke_fallback_msg", "joke_fallback_joke", "joke_theme_general",
    "joke_theme_dev", "joke_theme_blondes", "joke_theme_beauf", "joke_theme_dark",
    "joke_prompt_theme", "joke_prompt_choice", "joke_fetching", "joke_q_title",
    "joke_prompt_answer", "joke_a_title", "joke_error_key", "joke_http_error", "joke_conn_error",
};

// Keeps the names and drops the texts, so catalogues in different languages can be compared by
// what they hold. A mismatch then prints keys, not translations.
std::set<std::string> keys_of(const Catalogue& catalogue) {
    std::set<std::string> keys;
    for (const auto& [key, text] : catalogue) {
        keys.insert(key);
    }
    return keys;
}

// The French catalogue should hold the union of both lists. A key written in both would merge into
// one here, which the count of 180 in the next test brings to light.
std::set<std::string> french_keys() {
    std::set<std::string> keys(kSharedKeys.begin(), kSharedKeys.end());
    keys.insert(kFrenchOnlyKeys.begin(), kFrenchOnlyKeys.end());
    return keys;
}

// Guards the lists themselves, on which the tests below rely. The vectors count entries as written
// and the set counts distinct ones, so 163 + 17 = 180 holds only if no key is repeated, within a
// list or across the two. One repeated key would give 179.
TEST(Catalogue, KeyListsNameEveryKeyOnce) {
    EXPECT_EQ(kSharedKeys.size(), 163u);
    EXPECT_EQ(kFrenchOnlyKeys.size(), 17u);
    EXPECT_EQ(french_keys().size(), 180u);
}

TEST(Catalogue, FrenchHoldsExactlyEveryKey) {
    const Catalogue french = get_lang_strings("fr");
    EXPECT_EQ(french.size(), 180u);
    // The size alone would miss one key lost and another added, which still makes 180; comparing
    // the sets names both.
    EXPECT_EQ(keys_of(french), french_keys());
}

TEST(Catalogue, EnglishLacksOnlyTheFrenchJokeKeys) {
    const Catalogue english = get_lang_strings("en");
    EXPECT_EQ(english.size(), 163u);
    EXPECT_EQ(keys_of(english), std::set<std::string>(kSharedKeys.begin(), kSharedKeys.end()));
    // joke_desc belongs to the help screen, so it stays in English although the other joke keys
    // are French alone.
    EXPECT_TRUE(english.contains("joke_desc"));
}

// The key is in neither list above, so a lookup of it has to fall back on the caller's default;
// the lookup tests below count on that.
TEST(Catalogue, JokeOnlyFrInNeither) {
    EXPECT_FALSE(get_lang_strings("fr").contains("joke_only_fr"));
    EXPECT_FALSE(get_lang_strings("en").contains("joke_only_fr"));
}

// Goes through the catalogues themselves and not the key lists, so it also covers a key that the
// lists fail to name.
TEST(Catalogue, NoTextIsEmpty) {
    for (const char* code : {"fr", "en"}) {
        for (const auto& [key, text] : get_lang_strings(code)) {
            EXPECT_FALSE(text.empty()) << code << "/" << key;
        }
    }
}

// Only the exact code "fr" selects French. Another language, other capitals, a region suffix, an
// empty code and no code at all give English, without an error.
TEST(Catalogue, CodeChoosesCatalogue) {
    const Catalogue french = get_lang_strings("fr");
    const Catalogue english = get_lang_strings("en");
    // If the two were equal, each row below would pass whichever catalogue came back. ASSERT ends
    // the test here in that case.
    ASSERT_NE(french, english);
    struct Case {
        const char* name;
        std::optional<std::string_view> code;
        // Points at one of the two local catalogues above, which outlive the table, so a row needs
        // no copy of its own.
        const Catalogue* expected;
    };
    const Case cases[] = {
        {"fr", "fr", &french},
        {"en", "en", &english},
        {"other_language", "de", &english},
        {"upper_case_fr", "FR", &english},
        {"fr_with_region", "fr_FR", &english},
        {"empty", "", &english},
        {"nothing", std::nullopt, &english},
    };
    for (const Case& c : cases) {
        // EXPECT_TRUE reports just the name of the row; EXPECT_EQ would print two whole catalogues
        // on a mismatch.
        EXPECT_TRUE(get_lang_strings(c.code) == *c.expected) << c.name;
    }
}

// Changing one result must leave alone both a copy taken earlier and the one a later call returns.
// This would fail if the callers shared a single catalogue.
TEST(Catalogue, EachCallGivesSeparateCopy) {
    Catalogue first = get_lang_strings("fr");
    const Catalogue second = get_lang_strings("fr");
    EXPECT_EQ(first, second);
    // The key exists already, so this overwrites its text and adds no entry.
    first["prompt"] = "changed";
    EXPECT_EQ(second.at("prompt"), ">>>");
    EXPECT_EQ(get_lang_strings("fr").at("prompt"), ">>>");
}

// Spot checks of texts where a slip is easy to miss: accents and emoji given as escapes, line
// breaks at the start or inside, style tags and placeholders. The texts are compared as stored, so
// tags such as [bold red] and fields such as {result:.2f} are still unfilled here.
TEST(Catalogue, ExactTexts) {
    struct Case {
        const char* code;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"en", "forced_shutdown", "\n[bold cyan]Forced shutdown...[/bold cyan]"},
        {"fr", "forced_shutdown", "\n[bold cyan]Fermeture forc\u00e9e...[/bold cyan]"},
        {"en", "sys_info",
         "\U0001F5A5\uFE0F [bold cyan]CPU[/bold cyan] Usage: {cpu}% | "
         "[bold magenta]RAM[/bold magenta] Usage: {ram}%"},
        {"fr", "todo_all_cleared",
         "[bold red]\U0001F5D1\uFE0F Toutes les t\u00e2ches ont \u00e9t\u00e9 supprim\u00e9es.[/bold red]"},
        {"en", "weather_title", "\u2600\uFE0F Weather Report"},
        {"fr", "weather_fetching", "[yellow]R\u00e9cup\u00e9ration des donn\u00e9es m\u00e9t\u00e9o...[/yellow]"},
        {"fr", "goodbye", "[bold blue]\u00c0 bient\u00f4t ! - ZANTIQ[/bold blue]"},
        {"fr", "joke_fallback_joke",
         "\n[italic]Pourquoi les plongeurs tombent-ils toujours en arri\u00e8re du bateau ?\n"
         "... Parce que sinon ils tomberaient dans le bateau.[/italic]"},
        {"en", "convert_success",
         "[bold green]\u2705 {amount} {base} = {result:.2f} {target}[/bold green]"},
        {"en", "press_enter_exit", "Press Enter to exit..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_lang_strings(c.code).at(c.key), c.text) << c.code << "/" << c.key;
    }
}

// The active catalogue is shared by the whole process, and these tests replace it. Saving it
// before each test and putting it back afterwards keeps them from affecting each other or tests
// that run later.
class MessageLookup : public ::testing::Test {
protected:
    void SetUp() override { saved_ = active_catalogue(); }
    // GoogleTest calls this after a failed assertion too, so the earlier catalogue returns in that
    // case as well.
    void TearDown() override { set_active_catalogue(saved_); }

private:
    // Held by value, so it keeps its entries while other catalogues are made active.
    Catalogue saved_;
};

// "prompt" is in both real catalogues, so getting the default shows that msg looks at the active
// one alone and does not fall back on a language.
TEST_F(MessageLookup, EmptyCatalogueGivesDefault) {
    set_active_catalogue({});
    EXPECT_EQ(msg("prompt", "fallback"), "fallback");
}

// The same key gives "#" and then the French sign, with nothing but the switch in between. A text
// remembered from the first lookup would fail the second check.
TEST_F(MessageLookup, ReadsTheActiveCatalogueAtEachLookup) {
    set_active_catalogue(get_lang_strings("en"));
    EXPECT_EQ(msg("todo_col_num", "?"), "#");
    set_active_catalogue(get_lang_strings("fr"));
    EXPECT_EQ(msg("todo_col_num", "?"), "N\u00b0");
}

TEST_F(MessageLookup, MissingKeyGivesInlineDefault) {
    struct Case {
        const char* name;
        const char* code;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"french_joke_key_in_english", "en", "joke_fetching", "default"},
        {"joke_only_fr_in_english", "en", "joke_only_fr", "default"},
        {"joke_only_fr_in_french", "fr", "joke_only_fr", "default"},
        {"command_label", "en", "todo", "default"},
        {"french_joke_key_in_french", "fr", "joke_fetching", "[yellow]Je cherche une bonne blague...[/yellow]"},
    };
    for (const Case& c : cases) {
        // Each row sets its own language, so the rows do not depend on their order.
        set_active_catalogue(get_lang_strings(c.code));
        EXPECT_EQ(msg(c.key, "default"), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace quillane
