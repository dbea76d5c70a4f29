/*
 * Compares the banner renderer with the installed figlet program, character for character, over
 * many texts, fonts, layouts and widths. Both sides find their fonts through the FIGLET_FONTDIR
 * environment variable, so a guard object sets or clears it for the length of a test and then
 * restores it. Fonts come from the system folder or are written by the test into a temporary
 * folder, which must happen before rendering. Where the program is no useful measure, as with
 * unknown or broken fonts, the expected outcome is stated directly.
 */
#include "platform/figlet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/support/quillane_run.h"

namespace quillane {
namespace {

namespace fs = std::filesystem;

// The "--" ends the options, so a text that starts with a dash is still taken as text.
std::string figlet(const std::string& text, const std::string& font, int width = 80) {
    // The control file by path, so that it is found whatever FIGLET_FONTDIR says.
    return testing::program_output({"figlet", "-C", "/usr/share/figlet/utf8", "-f", font, "-w", std::to_string(width), "--", text});
}

// Holds the font folder setting for one scope. The environment belongs to the whole process, so
// without the restore one test's folder would leak into the next.
class FontDirectory {
public:
    explicit FontDirectory(const std::optional<std::string>& folder) {
        // The value is copied because the pointer from getenv may no longer be valid after the
        // setenv or unsetenv below.
        if (const char* old = std::getenv("FIGLET_FONTDIR")) saved_ = old;
        if (folder) {
            setenv("FIGLET_FONTDIR", folder->c_str(), 1);
        } else {
            unsetenv("FIGLET_FONTDIR");
        }
    }
    ~FontDirectory() {
        if (saved_) {
            setenv("FIGLET_FONTDIR", saved_->c_str(), 1);
        } else {
            unsetenv("FIGLET_FONTDIR");
        }
    }

private:
    // Empty means the variable was not set at all, which the destructor restores by unsetting it;
    // a variable set to an empty string is a different state.
    std::optional<std::string> saved_;
};

struct Text {
    const char* name;
    std::string text;
};

// The names label failures, since several texts hold bytes that do not print well. In the control
// character case the literal is split before "b": b is a hex digit, so without the split it would
// become part of the \x7f escape.
const std::vector<Text> kTexts{
    {"letters", "Hello World"},
    {"digits", "0123456789"},
    {"punctuation", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
    {"smushing_pairs", "[] {} () <> /\\ \\/ >< _| |_ ||"},
    {"spaces_inside", "a  b   c"},
    {"spaces_around", "  hi  "},
    {"only_spaces", "   "},
    {"tab", "a\tb"},
    {"wraps_at_spaces", "The quick brown fox jumps over the lazy dog"},
    {"wraps_many_lines", "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor"},
    {"word_longer_than_line", "Supercalifragilisticexpialidocious"},
    {"long_word_after_short", "a Pneumonoultramicroscopicsilicovolcanoconiosis b"},
    {"spaces_at_break", "aaaaaaaaa      bbbbbbbbb      ccccccccc"},
    {"accents", "Ça été déjà là"},
    {"deutsch", "ÄÖÜ äöü ß"},
    {"missing_characters", "a€b ☺ c"},
    {"carriage_return_breaks_line", "one\rtwo"},
    {"control_characters_skipped", "a\x01\x1b\x7f" "b"},
    {"invalid_utf8", "x\xff\x80y\xc3"},
    {"empty", ""},
};

const std::vector<std::string> kPromptFonts{"standard", "big", "slant", "small"};

TEST(Figlet, MatchesFigletForEachTextAndPromptFont) {
    const FontDirectory system_fonts(std::nullopt);
    for (const std::string& font : kPromptFonts) {
        for (const Text& text : kTexts) {
            EXPECT_EQ(render_figlet(text.text, font), figlet(text.text, font)) << "figlet/" << font << "/" << text.name;
        }
    }
}

TEST(Figlet, MatchesFigletForEveryInstalledFont) {
    // Every layout figlet knows shows up here: kerning, full width, universal smushing,
    // the rules, and right to left (ivrit).
    const FontDirectory system_fonts(std::nullopt);
    const std::vector<std::string> texts{"Hello, World!", "Wrap me: the quick brown fox jumps over the lazy dog",
                                         "[x] /y\\ (z) <w> _|_"};
    int fonts = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/share/figlet")) {
        // The folder also holds files that are not fonts, such as the utf8 control file used by
        // the helper above.
        if (entry.path().extension() != ".flf") continue;
        ++fonts;
        const std::string font = entry.path().stem().string();
        for (const std::string& text : texts) {
            EXPECT_EQ(render_figlet(text, font), figlet(text, font)) << "figlet/" << font << "/" << text;
        }
    }
    // Guards against a loop that found no fonts and so compared nothing.
    EXPECT_GE(fonts, 4);
}

TEST(Figlet, OtherWidthsMatchFiglet) {
    const FontDirectory system_fonts(std::nullopt);
    // From narrower than a letter to wider than the 80 columns used in the other comparisons, so
    // line breaking is tried on both sides of that width.
    for (const int width : {2, 10, 40, 132}) {
        EXPECT_EQ(render_figlet("Hello there World", "standard", width), figlet("Hello there World", "standard", width))
            << "figlet/width " << width;
    }
}

// A small font written in the test, for what the installed fonts do not use: rules 5 and 6,
// code-tagged characters (hex, octal, a redefinition), CR LF line ends, a missing last line end.
std::string fixture_font(const std::string& layout_fields, const std::string& line_end) {
    // Header of the FIGfont format: $ is the hardblank, then height 2, baseline 1 and maximum line
    // length 8. The layout fields follow: old layout, number of comment lines, and optionally
    // print direction and full layout. The callers' fields give one comment line, which is the
    // text added here.
    std::string font = "flf2a$ 2 1 8 " + layout_fields + line_end + "a fixture font" + line_end;
    // One @ ends a row and @@ ends the last row of a character, so a call adds exactly the two
    // rows that the header promises.
    auto add = [&](const std::string& top, const std::string& bottom) {
        font += top + "@" + line_end + bottom + "@@" + line_end;
    };
    // The format has no labels for these characters: they are known by position alone, from space
    // to tilde in code order. Leaving one out would shift all that follow.
    for (int c = ' '; c <= '~'; ++c) {
        switch (c) {
            case '/': add(" /", "/ "); break;
            case '\\': add("\\ ", " \\"); break;
            case '>': add(">$", "$>"); break;
            case '<': add("$<", "<$"); break;
            case 'h': add("$$", "h$"); break;
            case ' ': add("$", "$"); break;
            default: add(std::string(1, static_cast<char>(c)) + "|", "|" + std::string(1, static_cast<char>(c)));
        }
    }
    // Seven German characters must come next, in the order Ä Ö Ü ä ö ü ß, before any tagged ones.
    for (int i = 0; i < 7; ++i) add("D" + std::to_string(i), "d" + std::to_string(i));
    font += "0x263A smiling face" + line_end;
    add("(:", ":)");
    // Octal 175 is 64 + 56 + 5 = 125, the closing brace, so this replaces the shape written in the
    // loop.
    font += "0175 a tag in octal" + line_end;
    add("oc", "co");
    font += "0x263A redefined: the later one wins" + line_end;
    add("ż|", "|ż");
    font += "66 B redefined by a tag" + line_end;
    font += "BB@" + line_end + "BB@@";  // no line end at the very end
    return font;
}

TEST(Figlet, FixtureFontsMatchFiglet) {
    const fs::path folder = fs::path(::testing::TempDir()) / "figlet_fixture_fonts";
    fs::create_directories(folder);
    const FontDirectory fixture_fonts(folder.string());
    struct Layout {
        const char* name;
        std::string fields;
        std::string line_end;
    };
    // Full layout is a sum of bits: 128 turns smushing on and 1 to 32 are the six rules. So 176 =
    // 128 + 32 + 16 has rules 5 and 6, 191 = 128 + 63 has all six, and 128 alone is universal
    // smushing. Fonts without that field rely on the old layout, where 15 = 1 + 2 + 4 + 8 means
    // rules 1 to 4, 0 kerning and -1 full width.
    const std::vector<Layout> layouts{
        {"big_x_and_hardblank_rules", "-1 1 0 176", "\n"},
        {"all_rules_crlf", "-1 1 0 191", "\r\n"},
        {"old_layout_only", "15 1", "\n"},
        {"old_layout_full_width", "-1 1", "\n"},
        {"old_layout_kerning", "0 1", "\r"},
        {"universal_smushing", "-1 1 0 128", "\n"},
        {"right_to_left", "-1 1 1 191", "\n"},
    };
    const std::vector<std::string> texts{"/\\ \\/ >< <> hh", "a/b\\c", "B☺{}", "h h  /\\/\\", "ÄÖÜäöüß}", ""};
    for (const Layout& layout : layouts) {
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before either side reads it.
        std::ofstream(folder / (std::string(layout.name) + ".flf"), std::ios::binary)
            << fixture_font(layout.fields, layout.line_end);
        for (const std::string& text : texts) {
            EXPECT_EQ(render_figlet(text, layout.name), figlet(text, layout.name))
                << "figlet/" << layout.name << "/" << text;
        }
    }
}

TEST(Figlet, EmptyTextPrintsNothing) {
    EXPECT_EQ(render_figlet("", "standard"), "");
}

TEST(Figlet, UnknownFontsAreFontNotFound) {
    const FontDirectory system_fonts(std::nullopt);
    // A name must not lead out of the font folders, so paths are refused even where the file
    // exists. The explicit length 9 keeps the zero byte and what follows; without it the string
    // would stop at "stan". The last name is a real file there, but a control file.
    const std::vector<std::string> names{"no_such_font", "../figlet/standard", "/usr/share/figlet/standard",
                                         std::string("stan\0dard", 9), "..", ".flf", "utf8"};
    for (const std::string& name : names) {
        EXPECT_THROW(render_figlet("x", name), FontNotFound) << "figlet/unknown font " << name;
    }
}

TEST(Figlet, FontNameMayCarryItsSuffix) {
    EXPECT_EQ(render_figlet("ok", "small.flf"), render_figlet("ok", "small"));
}

TEST(Figlet, FontDirectorySettingComesFirst) {
    const fs::path folder = fs::path(::testing::TempDir()) / "figlet_own_standard";
    fs::create_directories(folder);
    std::ofstream(folder / "standard.flf", std::ios::binary) << fixture_font("-1 1 0 191", "\n");
    const FontDirectory own_fonts(folder.string());
    // These are the fixture's two rows for a, which proves that the folder's own "standard" was
    // taken before the system one.
    EXPECT_EQ(render_figlet("a", "standard"), "a|\n|a\n");
    EXPECT_NE(render_figlet("B", "big"), "");  // the system folder is still searched
}

TEST(Figlet, BrokenFontIsAnotherFailure) {
    const fs::path folder = fs::path(::testing::TempDir()) / "figlet_broken_fonts";
    fs::create_directories(folder);
    std::ofstream(folder / "notafont.flf") << "this is not a font\n";
    std::ofstream(folder / "toowide.flf") << "flf2a$ 1 1 300 0 0\n";
    std::ofstream(folder / "tootall.flf") << "flf2a$ 1000000000 1 10 -1 0\n";
    const FontDirectory broken_fonts(folder.string());
    for (const std::string name : {"notafont", "toowide", "tootall"}) {
        try {
            render_figlet("x", name);
            ADD_FAILURE() << "figlet/broken font " << name << " rendered";
        } catch (const FontNotFound&) {
            ADD_FAILURE() << "figlet/broken font " << name << " reported as unknown";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()), "") << "figlet/broken font " << name;
        }
    }
}

TEST(Figlet, CommentLinesClaimedPastTheEndOfTheFontEndItAtOnce) {
    const fs::path folder = fs::path(::testing::TempDir()) / "figlet_comment_counts";
    fs::create_directories(folder);
    // One comment line and one character of two rows, which by position is the space. The x in the
    // rendered text therefore has no shape in these fonts.
    const std::string glyphs = "# the only comment\n" + std::string("ab@\ncd@@\n");
    std::ofstream(folder / "claims_one.flf", std::ios::binary) << "flf2a$ 2 1 5 0 1\n" << glyphs;
    // The count is the largest signed 32-bit number, so a reader has to stop at the end of the
    // file instead of counting on.
    std::ofstream(folder / "claims_billions.flf", std::ios::binary) << "flf2a$ 2 1 5 0 2147483647\n" << glyphs;
    const FontDirectory fonts(folder.string());
    EXPECT_EQ(render_figlet(" x", "claims_one"), figlet(" x", "claims_one"));
    // Everything after the header is comment, so every character is empty.
    EXPECT_EQ(render_figlet(" x", "claims_billions"), "");
}

}  // namespace
}  // namespace quillane
