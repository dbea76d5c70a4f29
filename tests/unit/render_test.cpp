/*
 * Renders panels, tables, trees, styled texts and highlighted lines to strings and checks them
 * against exact drawings or against rules that hold at many widths. Small builders supply the
 * shared samples, and three output modes switch colour and links on step by step. Widths are
 * measured with display_width in terminal cells, since emoji, accents and box-drawing characters
 * take more bytes than cells. The later tests turn to escape sequences: control characters in the
 * content must appear as visible text, and colours and links must be closed on the line that
 * opened them.
 */
#include "console/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quillane {
namespace {

// The values are colour, cursor, links and width, in that order.
constexpr OutputMode kPlain{false, false, false, 80};
constexpr OutputMode kColour{true, true, false, 80};
constexpr OutputMode kLinks{true, true, true, 80};

// Box-drawing characters take several bytes each, so the std::string constructor that repeats a
// single char cannot build these lines.
std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// A final line break adds no empty line here, so tests that care about the end of the output
// compare the whole string instead.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Panel wiki_panel() {
    // The body is written as std::string because a panel can also hold a StyledText. The last
    // value, "yellow", colours both border and title.
    return {std::string("[bold]Paris[/bold]\n\nParis is the capital and largest city of France..."), "📖 Wikipedia Summary",
            "[link=https://en.wikipedia.org/wiki/Paris]Read more[/link]", "yellow"};
}

Table help_table() {
    Table table{"💎 Available Commands v3.1 💎 by ZANTIQ", "cyan", "bold magenta",
                {{"Command (Alias)", Justify::right, "", {}}, {"Description", Justify::left, "", {}}}, {}};
    table.rows = {{"[bold yellow]--- Productivity ---[/bold yellow]", ""},
                  {"[bold green]todo[/bold green]", "Task manager (add, list, del, clear)."},
                  {"[bold green]convert[/bold green]", "Currency converter."}};
    return table;
}

Table todo_table() {
    // The first column has a fixed width of 4 and the second takes its width from its content. The
    // last row mixes variation selectors, a joined family, a flag and wide characters, where
    // counting code points would give the wrong width.
    return {"📝 My To-Do List", "green", "bold magenta",
            {{"#", Justify::left, "bold cyan", 4}, {"Task", Justify::left, "white", {}}},
            {{"🎉", "No tasks at the moment. Well done!"}, {"2", "☀️ 🗑️ 🖥️ 👨‍👩‍👧 🇫🇷 中文 [x]"}}};
}

TEST(RenderTest, PanelAsInTheLookGuide) {
    const std::vector<std::string> lines = lines_of(render(wiki_panel(), kPlain));
    // Two borders and three body lines, as the blank line of the body is kept. Tags take up no
    // cells, and the subtitle sits two strokes from the right corner where the title is centred.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "╭──────────────────────────── 📖 Wikipedia Summary ────────────────────────────╮");
    EXPECT_EQ(lines[1], "│ Paris                                                                        │");
    EXPECT_EQ(lines[2], "│                                                                              │");
    EXPECT_EQ(lines[3], "│ Paris is the capital and largest city of France...                           │");
    EXPECT_EQ(lines[4], "╰───────────────────────────────────────────────────────────────── Read more ──╯");
}

TEST(RenderTest, PanelLinesAreTheTerminalWidth) {
    // The bodies and titles are picked to upset the width count: wide emoji, an escape sequence, a
    // tab, a word of 150 letters without a break, an empty body, and title and subtitle longer
    // than the panel.
    const Panel panels[] = {
        wiki_panel(),
        {std::string("🖥️ [bold cyan]CPU[/bold cyan] Usage: 12.0% | ☀️ 🗑️ \x1b[2J\ttab " + std::string(150, 'w')),
         "☀️ Weather Report", std::nullopt, "blue"},
        {StyledText{"⏳ Time remaining: 3 seconds", "bold green", Justify::center}, "Timer", std::nullopt, ""},
        {std::string(""), std::string(200, 't'), std::string(200, 's'), ""},
    };
    for (const Panel& panel : panels) {
        // At width 6 the borders and their padding take 4 cells, which leaves 2 for content.
        for (const int width : {80, 33, 6}) {
            for (const std::string& line : lines_of(render(panel, {false, false, false, width}))) {
                EXPECT_EQ(display_width(line), width) << line;
            }
        }
    }
}

TEST(RenderTest, StyledTextCentredInPanel) {
    const std::vector<std::string> lines =
        lines_of(render(Panel{StyledText{"⏳ 3 s", "bold green", Justify::center}, "Timer", std::nullopt, ""}, kPlain));
    ASSERT_EQ(lines.size(), 3u);
    // The border has 78 cells between its corners and " Timer " takes 7, which leaves 71; the odd
    // cell goes to the right.
    EXPECT_EQ(lines[0], "╭" + repeat("─", 35) + " Timer " + repeat("─", 36) + "╮");
    // The text is 6 cells wide, as the hourglass takes two. Of the 76 cells inside the padding 70
    // are left, 35 on each side.
    EXPECT_EQ(lines[1], "│ " + std::string(35, ' ') + "⏳ 3 s" + std::string(35, ' ') + " │");
    EXPECT_EQ(lines[2], "╰" + repeat("─", 78) + "╯");
}

TEST(RenderTest, HelpTableAsInTheLookGuide) {
    // The title is centred over the table, not the terminal: 39 cells above 64 leave 25, so 12
    // spaces go in front and none are written after it. The output ends without a line break.
    EXPECT_EQ(render(help_table(), kPlain),
              "            💎 Available Commands v3.1 💎 by ZANTIQ\n"
              "┏━━━━━━━━━━━━━━━━━━━━━━┳━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━┓\n"
              "┃      Command (Alias) ┃ Description                           ┃\n"
              "┡━━━━━━━━━━━━━━━━━━━━━━╇━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━━┩\n"
              "│ --- Productivity --- │                                       │\n"
              "│                 todo │ Task manager (add, list, del, clear). │\n"
              "│              convert │ Currency converter.                   │\n"
              "└──────────────────────┴───────────────────────────────────────┘");
}

TEST(RenderTest, TableWithEmojiLinesUp) {
    const std::vector<std::string> lines = lines_of(render(todo_table(), kPlain));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "              📝 My To-Do List");
    EXPECT_EQ(lines[2], "┃ #    ┃ Task                               ┃");
    EXPECT_EQ(lines[4], "│ 🎉   │ No tasks at the moment. Well done! │");
    // The text takes 23 cells and the column 34, hence 11 spaces of fill. "[x]" is no known tag
    // and stays as it is.
    EXPECT_EQ(lines[5], "│ 2    │ ☀️ 🗑️ 🖥️ 👨‍👩‍👧 🇫🇷 中文 [x]" + std::string(11, ' ') + " │");
    // Starts after the title, which is not filled up on the right. The width is 6 + 36 cells for
    // the padded columns and 3 for the borders.
    for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(display_width(lines[i]), 45) << lines[i];
}

TEST(RenderTest, TitleWiderThanTheTableIsNotWrapped) {
    Table table = todo_table();
    table.rows = {{"1", "one"}};
    const std::vector<std::string> lines = lines_of(render(table, kPlain));
    // The title is 16 cells wide and the table 15, so it starts at the left edge and sticks out by
    // one.
    EXPECT_EQ(lines[0], "📝 My To-Do List");
    EXPECT_EQ(lines[1], "┏━━━━━━┳━━━━━━┓");
}

TEST(RenderTest, TableWithoutRowsIsClosed) {
    Table table = todo_table();
    // An empty title must leave no line at all, not an empty one.
    table.title.clear();
    table.rows.clear();
    EXPECT_EQ(render(table, kPlain),
              "┏━━━━━━┳━━━━━━┓\n"
              "┃ #    ┃ Task ┃\n"
              "┡━━━━━━╇━━━━━━┩\n"
              "└──────┴──────┘");
}

TEST(RenderTest, NarrowTableWrapsTheWidestColumnFirst) {
    Table table{"📰 News", "yellow", "", {{"#", Justify::left, "", {}}, {"Title", Justify::left, "", {}}, {"Source", Justify::center, "", {}}}, {}};
    table.rows = {{"1", "A rather long headline that goes on about something", "Le Monde"},
                  {"10", "Short", "[red]AP[/red]\nwire"}};
    // The four borders leave 36 of the 40 cells. The outer columns keep their natural 4 and 10
    // with padding, so the middle one gets 22, which is 20 cells of text. A row is as tall as its
    // tallest cell, and each line of a cell is justified by itself, as "AP" and "wire" show.
    const std::vector<std::string> lines = lines_of(render(table, {false, false, false, 40}));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         std::string(16, ' ') + "📰 News",
                         "┏" + repeat("━", 4) + "┳" + repeat("━", 22) + "┳" + repeat("━", 10) + "┓",
                         "┃ #  ┃ Title                ┃  Source  ┃",
                         "┡" + repeat("━", 4) + "╇" + repeat("━", 22) + "╇" + repeat("━", 10) + "┩",
                         "│ 1  │ A rather long        │ Le Monde │",
                         "│    │ headline that goes   │          │",
                         "│    │ on about something   │          │",
                         "│ 10 │ Short                │    AP    │",
                         "│    │                      │   wire   │",
                         "└" + repeat("─", 4) + "┴" + repeat("─", 22) + "┴" + repeat("─", 10) + "┘",
                     }));
}

TEST(RenderTest, TableAtAnyWidthKeepsItsBordersAligned) {
    Table table = help_table();
    // A word of 120 letters has no place to break, so it must be cut inside to fit.
    table.rows.push_back({"x", std::string(120, 'y')});
    for (int width = 1; width <= 90; ++width) {
        const std::vector<std::string> lines = lines_of(render(table, {false, false, false, width}));
        // Lines before the top border belong to the title, which may itself wrap; the borders are
        // judged from here on.
        const auto top = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("┏"); });
        ASSERT_NE(top, lines.end());
        const int table_width = display_width(*top);
        // Two columns need at least 9 cells: three borders, and for each column two of padding and
        // one of text. Below that width the table sticks out of the terminal.
        EXPECT_LE(table_width, std::max(width, 9));
        for (auto line = lines.begin(); line != top; ++line) EXPECT_LE(display_width(*line), std::max(width, table_width));
        for (auto line = top; line != lines.end(); ++line) ASSERT_EQ(display_width(*line), table_width) << width;
    }
}

TEST(RenderTest, PlainRowsDrawAsTheirTextsEscapedInMarkupRows) {
    // Texts drawn as they stand, shaped (not as they stand, or too wide) and wrapped; numbers
    // from 99,998 on do not fit their fixed column.
    std::string words;
    for (int i = 0; i < 30; ++i) words += "word ";
    const std::vector<std::string> texts = {
        "", "buy milk", "[bold]not bold[/bold]", "back\\slash \\[x]", "tab\there", "line\nbreak", "esc \x1b del \x7f",
        "C1 \xc2\x85", "bad \xff byte", "é 🚀 中文 👨‍👩‍👧 🇫🇷 ☀️", "e\xcc\x81", std::string(120, 'w'), words};
    const auto number = [](std::size_t row) { return std::to_string(99'995 + row); };
    Table markup = todo_table();
    markup.rows = {{"🎉", "[italic]a markup row first[/italic]"}};
    // The copy is taken before the texts are added, so plain holds just the one markup row, and
    // its other rows come from the callback.
    Table plain = markup;
    for (std::size_t row = 0; row < texts.size(); ++row) markup.rows.push_back({number(row), escape(texts[row])});
    // The callback returns views, so the characters must outlive the call: texts lives in the
    // test, and the number is written to the caller's scratch string. A view of a local string
    // would dangle.
    plain.plain_rows = {texts.size(), [&](std::size_t row, std::size_t column, std::string& scratch) {
                            if (column == 1) return std::string_view(texts[row]);
                            scratch = number(row);
                            return std::string_view(scratch);
                        }};
    for (const OutputMode mode : {kPlain, kColour, kLinks}) {
        for (const int width : {1, 12, 40, 80, 200}) {
            const OutputMode at_width{mode.colour, mode.cursor, mode.links, width};
            EXPECT_EQ(render(plain, at_width), render(markup, at_width)) << "colour " << mode.colour << ", width " << width;
        }
    }
}

TEST(RenderTest, TreeAsInTheLookGuide) {
    // The last child takes the corner and the others the tee, so the drawing depends on knowing
    // which child ends the list.
    const Tree tree{"📁 [bold blue]/home/ana/projects[/bold blue]",
                    {"📁 [blue]docs[/blue]", "📄 [green]notes.txt[/green]", "📄 [green]todo.md[/green]"}};
    EXPECT_EQ(render(tree, kPlain),
              "📁 /home/ana/projects\n"
              "├── 📁 docs\n"
              "├── 📄 notes.txt\n"
              "└── 📄 todo.md");
}

TEST(RenderTest, TreeChildWrapsUnderItsGuide) {
    const Tree tree{"root", {"aaa bbb", "ccc ddd"}};
    // The guide takes 4 of the 8 cells, so each child wraps after its first word. The continuation
    // keeps the vertical stroke under the first child and has only spaces under the last, where no
    // line runs on.
    EXPECT_EQ(render(tree, {false, false, false, 8}), "root\n├── aaa\n│   bbb\n└── ccc\n    ddd");
}

TEST(RenderTest, ControlCharactersFromContentAreShownNotSent) {
    // Holds a title-setting sequence, a bell, a clear-screen sequence, a carriage return, a lone
    // 0x9b byte and the same control as valid UTF-8. The literal is split before "end" because 'e'
    // would extend the hex escape.
    const std::string hostile = "evil\x1b]0;title\x07\x1b[2J\r\x9b\xc2\x9b" "end";
    // The text goes into each place that takes content, such as body, title, subtitle, heading,
    // cell and child. The highlighted line even searches for the escape character, so the
    // highlight falls on the replaced control.
    const Renderable objects[] = {
        Panel{std::string(hostile), hostile, hostile, "red"},
        Table{hostile, "cyan", "", {{hostile, Justify::left, "", {}}}, {{hostile}}},
        Tree{hostile, {hostile}},
        StyledText{hostile, "bold", Justify::center},
        HighlightedLine{hostile, "\x1b"},
    };
    for (const Renderable& object : objects) {
        for (const OutputMode& mode : {kPlain, kLinks}) {
            const std::string text = render(object, mode);
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto byte = static_cast<unsigned char>(text[i]);
                if (byte != 0x1b) {
                    ASSERT_TRUE(byte >= 0x20 || byte == '\n') << "raw control in " << text;
                    continue;
                }
                // Only our own sequences: SGR or OSC 8.
                const std::string_view rest = std::string_view(text).substr(i);
                ASSERT_TRUE(rest.starts_with("\x1b[") || rest.starts_with("\x1b]8;;")) << text;
            }
            for (std::size_t i = 0; i + 1 < text.size(); ++i) {
                // In UTF-8 these controls are 0xc2 followed by 0x80 to 0x9f. Both bytes pass the
                // check above, so the pair needs its own.
                const auto next = static_cast<unsigned char>(text[i + 1]);
                ASSERT_FALSE(text[i] == '\xc2' && next >= 0x80 && next <= 0x9f) << "raw C1 control in " << text;
            }
            if (!mode.colour) {
                // Each control has a visible form: a caret and letter for the ASCII ones, the
                // replacement character for the invalid lone byte, and a written-out \x9b for the
                // encoded one.
                EXPECT_NE(text.find("^[]0;title^G^[[2J^M\xEF\xBF\xBD\\x9bend"), std::string::npos) << text;
            }
        }
    }
}

TEST(RenderTest, ColourCodesAreClosedAtEveryLineEnd) {
    Table table = help_table();
    // The cell is 81 cells wide and has to wrap, so its italic style must be closed on one line
    // and opened again on the next.
    table.rows.push_back({"[bold green]wiki[/bold green]", "[italic]" + std::string(40, 'w') + " " + std::string(40, 'v')});
    const Renderable objects[] = {wiki_panel(), table, HighlightedLine{"a \"quoted " + std::string(90, 'q') + "\"", "q"}};
    for (const Renderable& object : objects) {
        const std::string text = render(object, kLinks);
        EXPECT_NE(text.find("\x1b["), std::string::npos);
        for (const std::string& line : lines_of(text)) {
            // The last sequence on a line has to be the reset; otherwise the style would run on
            // into whatever is printed next.
            const std::size_t last_sgr = line.rfind("\x1b[");
            if (last_sgr != std::string::npos) {
                EXPECT_EQ(line.substr(last_sgr), "\x1b[0m") << line;
            }
            // Both sides are true when nothing is found, so a line must either open and close a
            // link or do neither.
            EXPECT_EQ(line.find("\x1b]8;;http") == std::string::npos, line.find("\x1b]8;;\x1b\\") == std::string::npos)
                << line;
        }
    }
}

TEST(RenderTest, PanelColoursBorderAndTitle) {
    const std::vector<std::string> lines = lines_of(render(wiki_panel(), kColour));
    // Code 33 is yellow, the panel's own style; the title uses it as well and is reset before the
    // border goes on.
    EXPECT_TRUE(lines[0].starts_with("\x1b[33m╭")) << lines[0];
    EXPECT_NE(lines[0].find("\x1b[33m📖 Wikipedia Summary\x1b[0m"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("\x1b[1mParis\x1b[0m"), std::string::npos) << lines[1];
}

TEST(RenderTest, SubtitleLinkOnlyWithLinks) {
    const std::string with_links = render(wiki_panel(), kLinks);
    // The address opens the link, the reset ends the text's style, and an empty address closes the
    // link, in that order.
    EXPECT_NE(with_links.find("\x1b]8;;https://en.wikipedia.org/wiki/Paris\x1b\\Read more\x1b[0m\x1b]8;;\x1b\\"),
              std::string::npos)
        << with_links;
    EXPECT_EQ(render(wiki_panel(), kColour).find("\x1b]8"), std::string::npos);
}

TEST(RenderTest, HighlightedLineIsNeverMarkup) {
    EXPECT_EQ(render(HighlightedLine{"[bold]x[/bold] \\[red]", ""}, kPlain), "[bold]x[/bold] \\[red]");
    // The match gets bold yellow and the number cyan, while the text between them carries no
    // codes.
    EXPECT_EQ(render(HighlightedLine{"n = 42", "n"}, kColour), "\x1b[1;33mn\x1b[0m = \x1b[36m42\x1b[0m");
}

}  // namespace
}  // namespace quillane
