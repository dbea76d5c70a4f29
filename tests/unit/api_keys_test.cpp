// The config.ini dialect, key lookups with interpolation, and the usable-key rule.
#include "web/api_keys.h"

#include <gtest/gtest.h>

#include <variant>

namespace quillane {
namespace {

// Absent and Fails carry no data; their type alone tells the outcome, so that a lookup without a
// value stays distinct from one that throws and from an empty value.
struct Absent {};
struct Fails {};
using Outcome = std::variant<std::string, Absent, Fails>;

// The lookup of `name` in [API_KEYS] (with [DEFAULT]) of the parsed text.
Outcome lookup(std::string_view text, std::string_view name) {
    // A ConfigError from here is not caught in this function. It reaches the test, which reports
    // the text as malformed instead of taking it for a failing lookup.
    const ConfigFile file = parse_config(text);
    const auto section = file.sections.find("API_KEYS");
    // Without an [API_KEYS] section the answer is Absent even if [DEFAULT] holds the name, because
    // the defaults come into play only through the KeySet below.
    if (section == file.sections.end()) return Absent{};
    try {
        // References are expanded in get, not while parsing, so a bad value throws
        // InterpolationError only when it is looked up itself or through a reference.
        const auto value = KeySet(section->second, file.defaults).get(name);
        if (!value) return Absent{};
        return *value;
    } catch (const InterpolationError&) {
        return Fails{};
    }
}

// Turns an outcome into text that EXPECT_EQ can compare and print, as Absent and Fails have no
// equality of their own. The quotes keep a value spelled absent apart from the missing one.
std::string describe(const Outcome& outcome) {
    if (const auto* text = std::get_if<std::string>(&outcome)) return "\"" + *text + "\"";
    return std::holds_alternative<Absent>(outcome) ? "absent" : "a failing lookup";
}

TEST(ParseConfig, LookupsInTheDialect) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view key;
        Outcome expected;
    };
    // In the rows on indentation, an entry goes on as long as the next line is indented deeper
    // than its name: with k at two spaces, a line at four joins the value with a line break, while
    // j at two starts a new entry. The break is kept even when nothing follows the separator, so
    // "k =" and then "  a" give "\na".
    const Case cases[] = {
        {"equals sign", "[API_KEYS]\nweatherapi_key = abc\n", "weatherapi_key", std::string("abc")},
        {"colon", "[API_KEYS]\nweatherapi_key: abc\n", "weatherapi_key", std::string("abc")},
        {"first separator wins", "[API_KEYS]\nk = a:b=c\n", "k", std::string("a:b=c")},
        {"colon before equals", "[API_KEYS]\nk: a=b\n", "k", std::string("a=b")},
        {"name matched without case", "[API_KEYS]\nWEATHERAPI_KEY = abc\n", "weatherapi_key", std::string("abc")},
        {"lookup without case", "[API_KEYS]\nweatherapi_key = abc\n", "WeatherAPI_Key", std::string("abc")},
        {"trimmed name and value", "[API_KEYS]\n   k   =   v v   \n", "k", std::string("v v")},
        {"empty value", "[API_KEYS]\nk =\n", "k", std::string("")},
        {"quotes kept", "[API_KEYS]\nk = \"abc\"\n", "k", std::string("\"abc\"")},
        {"inline # and ; kept", "[API_KEYS]\nk = abc # note ; more\n", "k", std::string("abc # note ; more")},
        {"comment lines", "# top\n; top\n[API_KEYS]\n  # indented comment\nk = v\n", "k", std::string("v")},
        {"missing entry", "[API_KEYS]\nk = v\n", "other", Absent{}},
        {"section name is exact", "[api_keys]\nk = v\n", "k", Absent{}},
        {"section name not trimmed", "[ API_KEYS ]\nk = v\n", "k", Absent{}},
        {"text after the header ignored", "[API_KEYS] ; keys\nk = v\n", "k", std::string("v")},
        {"other sections ignored", "[OTHER]\nk = other\n[API_KEYS]\nj = v\n", "k", Absent{}},
        {"continuation line", "[API_KEYS]\nk = first\n   second\n", "k", std::string("first\nsecond")},
        {"continuation of an indented entry needs more indent",
         "[API_KEYS]\n  k = first\n    second\n  j = other\n", "k", std::string("first\nsecond")},
        {"empty line inside a value kept", "[API_KEYS]\nk = a\n\n  b\n", "k", std::string("a\n\nb")},
        {"trailing empty lines dropped", "[API_KEYS]\nk = a\n  b\n\n\n", "k", std::string("a\nb")},
        {"comment inside a value skipped", "[API_KEYS]\nk = a\n  # not part\n  b\n", "k", std::string("a\nb")},
        {"value starting on the next line", "[API_KEYS]\nk =\n  a\n", "k", std::string("\na")},
        {"same indent is a new entry", "[API_KEYS]\nk = a\nj = b\n", "j", std::string("b")},
        {"CR LF line ends", "[API_KEYS]\r\nk = abc\r\nj = d\r\n", "k", std::string("abc")},
        {"lone CR line ends", "[API_KEYS]\rk = abc\r", "k", std::string("abc")},
        {"UTF-8 value", "[API_KEYS]\nk = cl\xC3\xA9\xE2\x82\xAC\n", "k", std::string("cl\xC3\xA9\xE2\x82\xAC")},
        {"no-break space trimmed", "[API_KEYS]\nk = \xC2\xA0v\xC2\xA0\n", "k", std::string("v")},
        {"DEFAULT seen in API_KEYS", "[DEFAULT]\ngnews_api_key = g\n[API_KEYS]\n", "gnews_api_key", std::string("g")},
        {"API_KEYS wins over DEFAULT", "[DEFAULT]\nk = d\n[API_KEYS]\nk = s\n", "k", std::string("s")},
        {"DEFAULT may repeat", "[DEFAULT]\na = 1\n[API_KEYS]\n[DEFAULT]\nb = 2\n", "b", std::string("2")},
        {"double percent", "[API_KEYS]\nk = 100%%\n", "k", std::string("100%")},
        {"reference", "[API_KEYS]\nbase = abc\nk = %(base)s-x\n", "k", std::string("abc-x")},
        {"reference without case", "[API_KEYS]\nbase = abc\nk = %(BASE)s\n", "k", std::string("abc")},
        {"reference into DEFAULT", "[DEFAULT]\nroot = r\n[API_KEYS]\nk = %(root)s/%%\n", "k", std::string("r/%")},
        {"nested reference", "[API_KEYS]\na = 1\nb = %(a)s2\nk = %(b)s3\n", "k", std::string("123")},
        {"lone percent fails", "[API_KEYS]\nk = 100%\n", "k", Fails{}},
        {"percent and letter fails", "[API_KEYS]\nk = a%b\n", "k", Fails{}},
        {"missing reference fails", "[API_KEYS]\nk = %(nope)s\n", "k", Fails{}},
        {"reference without s fails", "[API_KEYS]\nbase = a\nk = %(base)\n", "k", Fails{}},
        {"empty reference fails", "[API_KEYS]\nk = %()s\n", "k", Fails{}},
        {"self reference fails", "[API_KEYS]\nk = %(k)s\n", "k", Fails{}},
        {"only the looked-up value is interpolated", "[API_KEYS]\nbad = 5%\nk = fine\n", "k", std::string("fine")},
    };
    for (const Case& c : cases) {
        // Starts out as an empty string, the first alternative of the variant.
        Outcome got;
        try {
            got = lookup(c.text, c.key);
        } catch (const ConfigError& error) {
            // All texts of this table are meant to parse, so a ConfigError is a failure of the
            // row. The continue skips the comparison, which would otherwise judge the empty
            // starting value.
            ADD_FAILURE() << c.name << ": malformed: " << error.what();
            continue;
        }
        EXPECT_EQ(describe(got), describe(c.expected)) << c.name;
    }
}

// chain(9) has k0 to k8 referring onwards and k9 plain, ten values in all, which is still allowed.
// chain(10) adds an eleventh value and must fail.
TEST(ParseConfig, ReferencesNestTenDeepAndNoMore) {
    // k0 = %(k1)s, ..., the last one plain: depth counts the values expanded.
    const auto chain = [](int links) {
        std::string text = "[API_KEYS]\n";
        for (int i = 0; i < links; ++i) text += std::string("k") + std::to_string(i) + " = %(k" + std::to_string(i + 1) + ")s\n";
        // The doubled percent sign stands at the deepest level and must become a single one just
        // once. If an outer level expanded the finished text again, it would meet the lone sign in
        // "end%" and fail.
        text += std::string("k") + std::to_string(links) + " = end%%\n";
        return text;
    };
    EXPECT_EQ(describe(lookup(chain(9), "k0")), "\"end%\"");
    EXPECT_EQ(describe(lookup(chain(10), "k0")), "a failing lookup");
}

// Ten levels of references multiply: with a fan-out of twelve, v0 would hold 12^10, about 62
// billion, copies of the last value. At 40 characters each that is some 2.5 terabytes, so the
// lookup has to give up early, long before the nesting or the file itself looks large.
TEST(ParseConfig, ReferencesThatMultiplyFailInsteadOfExhaustingTheMachine) {
    // v0 to v9 each refer `fan_out` times to the next one; v10 holds `last`.
    const auto fanning = [](int fan_out, std::string_view last) {
        std::string text = "[API_KEYS]\n";
        for (int i = 0; i < 10; ++i) {
            const std::string next = std::to_string(i + 1);
            text.append("v").append(std::to_string(i)).append(" =");
            // Each reference is led by a space, so with a fan-out of two the first line reads "v0
            // = %(v1)s %(v1)s". These spaces make the result grow even when the last value is
            // empty: twelve-fold, they alone would come to about 62 billion characters.
            for (int k = 0; k < fan_out; ++k) text.append(" %(v").append(next).append(")s");
            text.append("\n");
        }
        return text.append("v10 = ").append(last).append("\n");
    };
    std::string doubled = "x";  // "x x", "x x x x", ...
    // Each round joins the text to itself with a space, going from 1 to 3 to 7 characters and
    // ending at 2047. That is 1024 times x, just what two-fold references over ten levels give.
    for (int i = 0; i < 10; ++i) doubled += " " + doubled;
    struct Case {
        const char* name;
        std::string text;
        Outcome expected;
    };
    // The last row holds 3 << 20 characters, 3 MiB, in one plain value: whatever bound stops the
    // references must not refuse a long value that has none.
    const Case cases[] = {
        {"twelve-fold references that would fill terabytes", fanning(12, std::string(40, 'x')), Fails{}},
        {"twelve-fold references to an empty value", fanning(12, ""), Fails{}},
        {"two-fold references stay usable", fanning(2, "x"), doubled},
        {"a long value without references", std::string("[API_KEYS]\nv0 = ").append(3 << 20, 'k'),
         std::string(3 << 20, 'k')},
    };
    for (const Case& c : cases) {
        const std::string got = describe(lookup(c.text, "v0"));
        // Compares with EXPECT_TRUE and shows only the first 60 characters, as EXPECT_EQ would
        // print megabytes when the long value differs.
        EXPECT_TRUE(got == describe(c.expected)) << c.name << ": " << got.substr(0, 60);
    }
}

TEST(ParseConfig, MalformedFiles) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view fault;  // a part of the error's text
    };
    // Lines are counted from 1 and byte offsets from 0. In the rows on bad encodings, "[API_KEYS]"
    // and its line break take 11 bytes and "k = " takes 4, so the first bad byte is at offset 15.
    // A byte-order mark is not skipped: the first line then does not begin with a bracket and
    // counts as text before a header.
    const Case cases[] = {
        {"text before the first header", "k = v\n[API_KEYS]\n", "before the first section header (line 1)"},
        {"byte-order mark", "\xEF\xBB\xBF[API_KEYS]\nk = v\n", "before the first section header (line 1)"},
        {"line without separator", "[API_KEYS]\nk = v\njunk\n", "3"},
        {"every bad line named", "[API_KEYS]\njunk\nk = v\nmore junk\n", "2, 4"},
        {"empty name", "[API_KEYS]\n= v\n", "2"},
        {"repeated section", "[API_KEYS]\na = 1\n[API_KEYS]\nb = 2\n", "section 'API_KEYS' already exists (line 3)"},
        {"repeated name", "[API_KEYS]\nk = 1\nk = 2\n", "option 'k' in section 'API_KEYS' already exists (line 3)"},
        {"repeated name in another case", "[API_KEYS]\nk = 1\nK = 2\n", "option 'k'"},
        {"repeated name across DEFAULT blocks", "[DEFAULT]\nk = 1\n[API_KEYS]\n[DEFAULT]\nk = 2\n", "option 'k'"},
        {"invalid UTF-8", "[API_KEYS]\nk = \xFF\n", "byte 0xff at offset 15"},
        {"UTF-16 surrogate", "[API_KEYS]\nk = \xED\xA0\x80\n", "offset 15"},
        {"overlong encoding", "[API_KEYS]\nk = \xC0\xAF\n", "offset 15"},
    };
    for (const Case& c : cases) {
        try {
            parse_config(c.text);
            // Reached only when nothing was thrown; ADD_FAILURE records that and lets the
            // remaining rows run.
            ADD_FAILURE() << c.name << ": parsed";
        } catch (const ConfigError& error) {
            // Only the given part has to occur in the message, so its other wording may change
            // without touching the table.
            EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos) << c.name << ": " << error.what();
        }
    }
}

TEST(ParseConfig, AcceptedShapes) {
    struct Case {
        const char* name;
        std::string_view text;
        std::vector<std::string> sections;
    };
    // The header "[a]b]" names the section "a]b", so the name runs on to the last bracket of the
    // line and not to the first. Comments and blank lines may stand where other text would be an
    // error, and a file without sections is valid.
    const Case cases[] = {
        {"empty file", "", {}},
        {"only comments and blanks", "# a\n\n; b\n   \n", {}},
        {"a same name in two sections", "[A]\nk = 1\n[B]\nk = 2\n", {"A", "B"}},
        {"header holding brackets", "[a]b]\n", {"a]b"}},
        {"indented line continuing an entry is not a bad line", "[A]\nk = 1\n  no separator here\n", {"A"}},
    };
    for (const Case& c : cases) {
        try {
            const ConfigFile file = parse_config(c.text);
            std::vector<std::string> names;
            // The names are collected in the order in which the sections are iterated, and the
            // expected lists are written in that order.
            for (const auto& [name, entries] : file.sections) names.push_back(name);
            EXPECT_EQ(names, c.sections) << c.name;
        } catch (const ConfigError& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
    }
}

TEST(UsableKey, Rule) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool usable;
    };
    // A value is usable if it is present, not empty and holds neither marker anywhere inside. The
    // markers are matched with regard to case, so "your_key" passes, and nothing is trimmed, so a
    // single space passes too.
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"empty", std::string(""), false},
        {"a key", std::string("a1b2c3"), true},
        {"English marker", std::string("YOUR_KEY"), false},
        {"French marker", std::string("VOTRE_CLE"), false},
        {"marker with text around it", std::string("put-YOUR_KEY-here"), false},
        {"French marker inside", std::string("xVOTRE_CLEx"), false},
        {"marker in lower case is a key", std::string("your_key"), true},
        {"French marker in lower case is a key", std::string("votre_cle"), true},
        {"blank is a key", std::string(" "), true},
        {"quoted", std::string("\"abc\""), true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_usable_key(c.value), c.usable) << c.name;
}

}  // namespace
}  // namespace quillane
