/*
 * Feeds output_mode a terminal flag, environment values and an optional terminal width, then
 * checks the colour, links, cursor and width it settles on. Since everything comes in as
 * arguments, no case depends on the terminal the tests run in.
 */
#include "console/output_mode.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

struct ModeCase {
    const char* name;
    bool tty;
    // The cases fill this by position: the no-colour setting, the terminal type, then the columns
    // text.
    Environment env;
    std::optional<int> tty_width;
    bool colour;
    bool cursor;
    int width;
};

class OutputModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModeTest, Decides) {
    const ModeCase& c = GetParam();
    const OutputMode mode = output_mode(c.tty, c.env, c.tty_width);
    EXPECT_EQ(mode.colour, c.colour);
    // Links have no field of their own in the cases because they must follow colour.
    EXPECT_EQ(mode.links, c.colour);
    EXPECT_EQ(mode.cursor, c.cursor);
    EXPECT_EQ(mode.width, c.width);
}

// The width comes from the terminal first, then from the columns text, then from 80. Columns text
// that is not a plain positive number, even " 60", falls back to 80, but one too large is capped
// at 10,000. An empty no-colour value counts as unset; a filled one turns off colour and leaves
// the cursor, while a dumb terminal loses both.
INSTANTIATE_TEST_SUITE_P(
    OutputMode, OutputModeTest,
    ::testing::Values(
        ModeCase{"terminal", true, {std::nullopt, "xterm-256color", std::nullopt}, 120, true, true, 120},
        ModeCase{"terminal_without_term", true, {}, 100, true, true, 100},
        ModeCase{"terminal_width_wins_over_columns", true, {std::nullopt, "xterm", "50"}, 132, true, true, 132},
        ModeCase{"terminal_of_unknown_size_uses_columns", true, {std::nullopt, "xterm", "50"}, std::nullopt, true, true, 50},
        ModeCase{"pipe", false, {std::nullopt, "xterm", std::nullopt}, std::nullopt, false, false, 80},
        ModeCase{"pipe_with_columns", false, {std::nullopt, "xterm", "100"}, std::nullopt, false, false, 100},
        ModeCase{"no_color_set", true, {"1", "xterm", std::nullopt}, 90, false, true, 90},
        ModeCase{"no_color_empty", true, {"", "xterm", std::nullopt}, 90, true, true, 90},
        ModeCase{"dumb_terminal", true, {std::nullopt, "dumb", std::nullopt}, 90, false, false, 90},
        ModeCase{"columns_zero", false, {std::nullopt, std::nullopt, "0"}, std::nullopt, false, false, 80},
        ModeCase{"columns_negative", false, {std::nullopt, std::nullopt, "-40"}, std::nullopt, false, false, 80},
        ModeCase{"columns_not_a_number", false, {std::nullopt, std::nullopt, "wide"}, std::nullopt, false, false, 80},
        ModeCase{"columns_with_spaces", false, {std::nullopt, std::nullopt, " 60"}, std::nullopt, false, false, 80},
        ModeCase{"columns_empty", false, {std::nullopt, std::nullopt, ""}, std::nullopt, false, false, 80},
        ModeCase{"columns_huge_capped", false, {std::nullopt, std::nullopt, "99999999999999999999"}, std::nullopt,
                 false, false, 10'000}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillane
