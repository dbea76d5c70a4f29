// tests/unit/fill_test.cpp: filling named placeholders with the text forms of values.
#include "i18n/fill.h"

#include <gtest/gtest.h>

#include <string>

#include "i18n/catalogue.h"

namespace quillane {
namespace {

TEST(Fill, Table) {
    struct Case {
        const char* name;
        const char* text;
        FillValues values;
        const char* filled;
    };
    // The type of a value shapes its text: whole number 3 gives "3", but the double 100.0 keeps
    // its ".0". A .2f code applies to numbers, whole ones included, and leaves text alone. Filling
    // is a single pass, so with a = "{b}" the text "{a} {b}" becomes "{b} 2" and the inserted
    // braces stay. In "{{a}" the first brace is plain text, which gives "{x".
    const Case cases[] = {
        {"fixed_two_decimals", "{result:.2f}", {{"result", 1234.5}}, "1234.50"},
        {"fixed_rounds", "{result:.2f}", {{"result", 0.375}}, "0.38"},
        {"fixed_format_on_whole_number", "{result:.2f}", {{"result", 3}}, "3.00"},
        {"text_ignores_format_code", "{t:.2f}", {{"t", "abc"}}, "abc"},
        {"other_format_code_gives_plain_form", "{x:>8}", {{"x", 1.5}}, "1.5"},
        {"text_unchanged", "'{task}'", {{"task", "[/x] [bold]\\"}}, "'[/x] [bold]\\'"},
        {"whole_number", "{count} file(s)", {{"count", 3}}, "3 file(s)"},
        {"negative_whole_number", "{n}", {{"n", -42LL}}, "-42"},
        {"largest_unsigned", "{n}", {{"n", 18446744073709551615ULL}}, "18446744073709551615"},
        {"whole_double", "{x}", {{"x", 100.0}}, "100.0"},
        {"double_exponent_form", "{x}", {{"x", 1e16}}, "1e+16"},
        {"no_placeholder_unchanged", "Fallback joke:", {{"task", "x"}, {"e", 1}}, "Fallback joke:"},
        {"unknown_placeholder_kept", "a {missing} b {task:.2f}", {{"other", "x"}}, "a {missing} b {task:.2f}"},
        {"unused_value_ignored", "{a}", {{"a", "1"}, {"b", "2"}}, "1"},
        {"same_placeholder_twice", "{a}-{a}", {{"a", "x"}}, "x-x"},
        {"inserted_text_not_filled_again", "{a} {b}", {{"a", "{b}"}, {"b", "2"}}, "{b} 2"},
        {"lone_braces_kept", "{ open } close {", {{"open", "x"}}, "{ open } close {"},
        {"double_opening_brace", "{{a}", {{"a", "x"}}, "{x"},
        {"empty_text", "", {{"a", "x"}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill(c.text, c.values), c.filled) << c.name;
    }
}

TEST(Fill, CatalogueTextsWithSeveralPlaceholders) {
    const Catalogue english = get_lang_strings("en");
    // 92.345 has no exact binary form, and the nearest double rounds to 92.34, not 92.35.
    EXPECT_EQ(fill(english.at("convert_success"),
                   {{"amount", 100.0}, {"base", "USD"}, {"result", 92.345}, {"target", "EUR"}}),
              "[bold green]\u2705 100.0 USD = 92.34 EUR[/bold green]");
    // Values go in without escaping, so the brackets of the task arrive unchanged; a caller that
    // wants them shown literally has to escape them first.
    EXPECT_EQ(fill(english.at("todo_added"), {{"task", "[/x]"}}), "[green]\u2705 Task added: '[/x]'[/green]");
    // The plural ending is an ordinary text value chosen by the caller; fill does not derive it
    // from the number.
    EXPECT_EQ(fill(get_lang_strings("fr").at("timer_display"), {{"s", 2}, {"plural", "s"}}),
              "\u23f3 Temps restant : 2 secondes");
}

}  // namespace
}  // namespace quillane
