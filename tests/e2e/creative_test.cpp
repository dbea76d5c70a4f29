// The creative tools: QR code images, FIGlet banners, passwords and the countdown timer.

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "e2e/support/quillane_run.h"

namespace quillane::testing {
namespace {

namespace fs = std::filesystem;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string figlet(const std::string& text, const std::string& font) {
    // The installed figlet serves as the reference, so no banner is stored here. The "--" keeps a
    // text that begins with a dash from being read as an option.
    return program_output({"figlet", "-C", "utf8", "-f", font, "-w", "80", "--", text});
}

// What zbarimg reads back from the image, without its final line break.
std::string qr_data(const std::string& path) {
    std::string data = program_output({"zbarimg", "-q", "--raw", path});
    if (!data.empty() && data.back() == '\n') data.pop_back();
    return data;
}

// Width and height from the PNG header; 0 when the file is no PNG.
std::pair<unsigned, unsigned> png_size(const std::string& path) {
    const std::optional<std::string> bytes = read_file(path);
    // 24 bytes cover the signature (8), the first chunk's length and type (4 each), and the width
    // and height at offsets 16 and 20.
    if (!bytes || bytes->size() < 24 || bytes->compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    const auto big_endian = [&](std::size_t at) {
        unsigned value = 0;
        // The cast keeps bytes from 80 upwards from being sign-extended into the higher bits. The
        // bytes 00 00 01 22 give 290.
        for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>((*bytes)[at + i]);
        return value;
    };
    return {big_endian(16), big_endian(20)};
}

// Both prompts stand on one line because the answers come from a pipe and are not echoed, line
// break included.
constexpr std::string_view kQrPrompts =
    "Enter text or URL for the QR Code: Output filename (e.g., website) (qrcode): ";
constexpr std::string_view kBannerPrompts =
    "Enter text to convert: Choose a font (e.g., standard, big, slant, small) (standard): ";

// GoogleTest builds a new fixture for each test, so tests share no sandbox; the cases looped over
// inside one test do share it, with its files and settings.
class Creative : public ::testing::Test {
protected:
    void SetUp() override { sandbox.set_language("en"); }
    // The input ends after the commands: the loop then stops at once, with no goodbye pause.
    RunResult run(const std::string& input) const { return sandbox.run(input); }
    Sandbox sandbox;
};

// --- qrcode ---

TEST_F(Creative, QrCodeOfElevenLettersIsVersionOneAt290PixelsUnderTheDefaultName) {
    const RunResult result = run("qrcode\nHello World\n\n");
    const std::string path = sandbox.home() + "/qrcode.png";
    EXPECT_TRUE(contains(result.output, std::string(kQrPrompts) + "✅ QR Code successfully saved as '" + path + "'!\n"))
        << result.output;
    // Version 1 has 21 modules a side; with a quiet zone of 4 on both sides that makes 29, at 10
    // pixels each.
    EXPECT_EQ(png_size(path), std::make_pair(290u, 290u));
    EXPECT_EQ(qr_data(path), "Hello World");
}

TEST_F(Creative, QrCodeGrowsWithTheDataAndDecodesBackToIt) {
    const struct {
        const char* name;
        std::string data;
        // Each version adds 4 modules, thus 40 pixels: version 2 gives 330, version 3 gives 370,
        // and version 40 with its 177 modules gives (177 + 8) * 10 = 1850.
        unsigned pixels;
    } cases[] = {
        {"47-byte address, version 3", "https://example.com/some/page?lang=fr&q=%C3%A9", 370},
        {"19 bytes of accented text, version 2", "Ça été déjà là", 330},
        {"100 letters", std::string(100, 'q'), 450},
        {"2953 letters, the most that fits", std::string(2953, 'q'), 1850},
    };
    for (const auto& c : cases) {
        const RunResult result = run("qrcode\n" + c.data + "\nwebsite\n");
        const std::string path = sandbox.home() + "/website.png";
        EXPECT_TRUE(contains(result.output, "✅ QR Code successfully saved as '" + path + "'!")) << c.name;
        EXPECT_EQ(png_size(path).first, c.pixels) << c.name;
        // The cases all write website.png, so reading the data back also shows that this run
        // replaced the image of the case before.
        EXPECT_EQ(qr_data(path), c.data) << c.name;
    }
}

TEST_F(Creative, QrCodeSavedTwiceUnderOneNameReplacesTheFirst) {
    // Both codes are made in one run, so the second save meets a file that the same process wrote.
    run("qrcode\nfirst\nsame\nqrcode\nsecond\nsame\n");
    EXPECT_EQ(qr_data(sandbox.home() + "/same.png"), "second");
}

TEST_F(Creative, QrCodeFailuresPrintTheFixedErrorLine) {
    const struct {
        const char* name;
        // The input has to be a std::string built in pieces: one case holds a NUL, which would end
        // a plain C string early.
        std::string input;
        std::string reason;
    } cases[] = {
        {"beyond version 40", "qrcode\n" + std::string(2954, 'q') + "\ntoo_long\n", "Data length"},
        {"missing folder", "qrcode\nx\nno/such/folder/x\n", "No such file or directory"},
        {"nul in the name", "qrcode\nx\nbad" + std::string(1, '\0') + "name\n", "NUL"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(c.input);
        EXPECT_TRUE(contains(result.output, "Error generating QR Code: ")) << c.name << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, c.reason)) << c.name << "\n" << result.output;
        EXPECT_FALSE(contains(result.output, "successfully saved")) << c.name;
        // A failed command does not end the program or change its exit status; the run finishes
        // normally when the input ends.
        EXPECT_EQ(result.status, 0) << c.name;
    }
    EXPECT_FALSE(fs::exists(sandbox.home() + "/too_long.png"));
    // This counts everything in the home folder, so it holds only while each case above fails; a
    // case that saves an image belongs in another test.
    EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.home()), fs::directory_iterator()), 0)
        << "no file, not even a temporary one, is left behind";
}

TEST_F(Creative, QrCodeNamesMayLeaveTheHomeFolderAndAreShownAsTyped) {
    const std::string elsewhere = sandbox.root() + "/elsewhere";
    // The target folders have to exist beforehand, since a missing one is reported as an error and
    // not created.
    fs::create_directories(elsewhere);
    fs::create_directories(sandbox.home() + "/sub");
    sandbox.set_env("COLUMNS", "200");  // long success lines on one line each
    const RunResult result =
        run("qrcode\nabs\n" + elsewhere + "/abs\nqrcode\nup\n../up\nqrcode\nmarkup\nsub/[bold]b[red]\n");
    EXPECT_EQ(qr_data(elsewhere + "/abs.png"), "abs");
    EXPECT_TRUE(contains(result.output, "saved as '" + elsewhere + "/abs.png'!"));
    EXPECT_EQ(qr_data(sandbox.root() + "/up.png"), "up");
    // The message shows the path as joined from home and answer, with ".." left in it, while the
    // file itself lands in the sandbox root.
    EXPECT_TRUE(contains(result.output, "saved as '" + sandbox.home() + "/../up.png'!"));
    EXPECT_EQ(qr_data(sandbox.home() + "/sub/[bold]b[red].png"), "markup");
    // Square brackets could be taken for style markup in console output; here they have to appear
    // both in the message and in the file name.
    EXPECT_TRUE(contains(result.output, "saved as '" + sandbox.home() + "/sub/[bold]b[red].png'!")) << result.output;
}

TEST_F(Creative, QrCodeWithoutHomeUsesThePasswordDatabase) {
    sandbox.unset_env("HOME");
    // The sixth field of a passwd entry is the home folder, looked up for the user id that runs
    // the test.
    const std::string entry = program_output({"sh", "-c", "getent passwd $(id -u) | cut -d: -f6"});
    const std::string folder = entry.substr(0, entry.find('\n'));
    // This test writes to the user's real home folder, outside the sandbox, so the process id
    // keeps the name from meeting an existing file or a parallel run.
    const std::string name = "quillane_e2e_" + std::to_string(getpid());
    const RunResult result = run("qrcode\nno home\n" + name + "\n");
    const std::string path = folder + "/" + name + ".png";
    EXPECT_TRUE(contains(result.output, "saved as '" + path + "'!")) << result.output;
    EXPECT_EQ(qr_data(path), "no home");
    // The checks above are EXPECTs, which go on after a failure, so the image is removed in that
    // case too.
    fs::remove(path);
}

// --- ascii ---

TEST_F(Creative, BannerIsWhatFigletPrintsForEachFont) {
    // The texts cover style markup, backslashes and braces, accented letters, a line too long for
    // 80 columns, and no text at all.
    const std::vector<std::string> texts{"Hello World", "[red]x[/red] \\o/ {}", "Ça été déjà ÄÖÜß",
                                         "The quick brown fox jumps over the lazy dog, twice over", ""};
    for (const std::string font : {"standard", "big", "slant", "small"}) {
        for (const std::string& text : texts) {
            const RunResult result = run("ascii\n" + text + "\n" + font + "\n");
            // Prompts before and the next ">>> " after the banner pin it on both sides, so an
            // extra or missing blank line fails as well.
            const std::string expected = std::string(kBannerPrompts) + figlet(text, font) + "\n>>> ";
            EXPECT_TRUE(contains(result.output, expected)) << "ascii/" << font << "/" << text << "\n" << result.output;
        }
    }
}

TEST_F(Creative, BannerWithAnEmptyFontAnswerIsInStandard) {
    const RunResult result = run("ascii\nQuillane\n\n");
    EXPECT_TRUE(contains(result.output, std::string(kBannerPrompts) + figlet("Quillane", "standard") + "\n>>> "));
}

TEST_F(Creative, BannerInAnUnknownFontNamesTheFont) {
    // The last two answers give a font by its path; they have to be refused with the same message
    // as an unknown name, which repeats the answer as typed.
    const struct {
        const char* name;
        const char* font;
    } cases[] = {
        {"no such font", "nosuch"},
        {"brackets shown", "[bold]x"},
        {"a path is no font name", "/usr/share/figlet/standard"},
        {"a step up is no font name", "../figlet/standard"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(std::string("ascii\nHi\n") + c.font + "\n");
        EXPECT_TRUE(contains(result.output, std::string(kBannerPrompts) + "Font '" + c.font +
                                                "' not found. Please try another one.\n"))
            << c.name << "\n" << result.output;
    }
}

TEST_F(Creative, BannerInABrokenFontPrintsTheFixedErrorLine) {
    const std::string fonts = sandbox.root() + "/fonts";
    fs::create_directories(fonts);
    write_file(fonts + "/broken.flf", "not a font at all\n");
    // The broken font has to be found first, so that the failure comes from its content; the check
    // for "not found" below tells the two errors apart.
    sandbox.set_env("FIGLET_FONTDIR", fonts);
    const RunResult result = run("ascii\nHi\nbroken\n");
    EXPECT_TRUE(contains(result.output, std::string(kBannerPrompts) + "Error generating ASCII art: ")) << result.output;
    EXPECT_FALSE(contains(result.output, "not found"));
}

// --- pass ---

// The password printed after the label; a long one is folded over several lines at the
// console's width, and holds no spaces, so line breaks and spaces are dropped.
std::string password_in(const std::string& output, std::string_view label = "🔐 Generated password:") {
    const std::size_t start = output.find(label);
    // The six characters of this marker match none of the lengths the tests expect, so a missing
    // label fails their size checks.
    if (start == std::string::npos) return "<none>";
    const std::size_t from = start + label.size();
    // The password holds no spaces, so this prompt cannot occur inside it. If the prompt is
    // missing, substr takes the rest of the output.
    const std::size_t end = output.find("\n>>> ", from);
    std::string password;
    for (const char c : output.substr(from, end - from)) {
        if (c != '\n' && c != ' ') password += c;
    }
    return password;
}

TEST_F(Creative, PasswordLengthsAndAlphabet) {
    // The empty answer takes the default shown in the prompt, and 65536 is the upper limit:
    // PasswordLengthErrors has 65537 refused.
    const struct {
        const char* name;
        const char* answer;
        std::size_t length;
    } cases[] = {
        {"empty answer gives 16", "", 16},
        {"one", "1", 1},
        {"with spaces and sign", " +40 ", 40},
        {"the largest", "65536", 65536},
    };
    for (const auto& c : cases) {
        const RunResult result = run(std::string("pass\n") + c.answer + "\n");
        EXPECT_TRUE(contains(result.output, "Password length (16): 🔐 Generated password:")) << c.name;
        const std::string password = password_in(result.output);
        EXPECT_EQ(password.size(), c.length) << c.name;
        // 33 to 126 are the 94 printable ASCII characters without the space. ASSERT stops at the
        // first bad one, where EXPECT could print thousands of messages.
        for (const char ch : password) ASSERT_TRUE(ch >= 33 && ch <= 126) << c.name << ": " << int(ch);
    }
}

TEST_F(Creative, PasswordDrawsEveryCharacterOfTheAlphabetShownAsDrawn) {
    // In 65,536 uniform draws each of the 94 characters is all but certain to appear, the
    // markup ones ([ ] \) included; each shows as one character, so the length holds.
    const std::string password = password_in(run("pass\n65536\n").output);
    // With this length each character is drawn about 697 times on average (65536 / 94). A wrong
    // length ends the test here, as the count of distinct characters would then mean little.
    ASSERT_EQ(password.size(), 65536u);
    const std::set<char> seen(password.begin(), password.end());
    EXPECT_EQ(seen.size(), 94u);
    EXPECT_TRUE(seen.count('[') && seen.count(']') && seen.count('\\'));
}

TEST_F(Creative, PasswordLengthErrors) {
    // Zero and a negative number fall below the range and 65537 just above it; the last answer
    // does not even fit into 64 bits, and the others are no whole numbers in plain digits.
    for (const std::string answer : {"0", "-1", "2.5", "abc", "1e3", "65537", "99999999999999999999999"}) {
        const RunResult result = run("pass\n" + answer + "\n");
        EXPECT_TRUE(contains(result.output, "Password length (16): Please enter a valid number.\n"))
            << "pass/" << answer << "\n" << result.output;
        EXPECT_FALSE(contains(result.output, "Generated password")) << "pass/" << answer;
    }
}

TEST_F(Creative, PasswordByItsFrenchAlias) {
    sandbox.set_language("fr");
    const RunResult result = run("mdp\n\n");
    EXPECT_TRUE(contains(result.output, "Longueur du mot de passe (16): 🔐 Mot de passe généré : ")) << result.output;
    // The label is given without the space that follows it in the output; password_in drops
    // spaces, so that one does not count towards the 16.
    EXPECT_EQ(password_in(result.output, "🔐 Mot de passe généré :").size(), 16u);
}

// --- timer ---

// The text lines of the panels printed, in order (without a terminal each frame is a block).
std::vector<std::string> timer_frames(const std::string& output, std::string_view label) {
    std::vector<std::string> frames;
    // Searching on from at + 1 finds the next frame. Each text runs to the panel's right border,
    // and the padding before the border is then stripped.
    for (std::size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1)) {
        const std::size_t end = output.find(" │", at);
        std::string text = output.substr(at, end - at);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        frames.push_back(text);
    }
    return frames;
}

TEST_F(Creative, TimerCountsDownInBothLanguages) {
    const struct {
        const char* language;
        const char* title;
        const char* label;
        // A duration of 1 gives two frames, 1 and 0, which covers both the singular and the plural
        // wording.
        std::vector<std::string> frames;
        const char* done;
    } cases[] = {
        {"en", " Timer ", "⏳", {"⏳ Time remaining: 1 second", "⏳ Time remaining: 0 seconds"}, "⏰ Time is up!"},
        {"fr", " Minuteur ", "⏳", {"⏳ Temps restant : 1 seconde", "⏳ Temps restant : 0 secondes"},
         "⏰ Le temps est écoulé !"},
    };
    for (const auto& c : cases) {
        sandbox.set_language(c.language);
        // The steady clock is not moved by changes to the system time, so the measured span stays
        // true.
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = run("timer\n1\n");
        const auto elapsed = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(timer_frames(result.output, c.label), c.frames) << c.language << "\n" << result.output;
        // The title with its capital and both spaces occurs once per panel; the English prompt
        // says "timer:" in lower case and adds nothing to the count.
        EXPECT_EQ(count_of(result.output, c.title), 2u) << c.language;
        const std::size_t last_frame = result.output.rfind(c.frames.back());
        // The search starts at the last frame, so the closing message has to come after it and not
        // merely somewhere in the output.
        EXPECT_NE(result.output.find(std::string(c.done) + "\n", last_frame), std::string::npos) << c.language;
        // Leaving out the sleep after the frame for 0 would end the run after about one second,
        // well short of this bound.
        EXPECT_GE(elapsed, std::chrono::milliseconds(1950)) << c.language << ": a sleep after each of the 2 frames";
    }
}

TEST_F(Creative, TimerCentresItsTextInThePanel) {
    // The panel is 80 columns wide, 78 inside the borders. The hourglass takes two columns, so the
    // text takes 27; of the 51 left, 25 go before it and 26 after it.
    const RunResult result = run("timer\n1\n");
    EXPECT_TRUE(contains(result.output,
                         "╭─────────────────────────────────── Timer ────────────────────────────────────╮\n"
                         "│                         ⏳ Time remaining: 1 second                          │\n"
                         "╰──────────────────────────────────────────────────────────────────────────────╯\n"))
        << result.output;
}

TEST_F(Creative, TimerDurationErrors) {
    // Unlike the password length, an empty answer has no default here and is an error like the
    // others.
    for (const std::string answer : {"", "0", "-3", "abc", "1.5"}) {
        const RunResult result = run("timer\n" + answer + "\n");
        EXPECT_TRUE(contains(result.output,
                             "Enter duration in seconds for the timer: Please enter a valid integer for seconds.\n"))
            << "timer/" << answer << "\n" << result.output;
        // The capital letter matters: the prompt contains "timer" in lower case, so only a panel
        // title could match.
        EXPECT_FALSE(contains(result.output, "Timer")) << "timer/" << answer << ": no panel";
    }
}

TEST_F(Creative, CtrlCDuringTheCountdownEndsTheProgram) {
    const auto started = std::chrono::steady_clock::now();
    // Each step waits for its text, so the interrupt comes only once the first panel is out.
    // Standard input stays open, so the end of input cannot be what stops the program.
    const RunResult result = sandbox.run_steps({{.wait_for = "", .text = "timer\n"},
                                                {.wait_for = "timer: ", .text = "30\n"},
                                                {.wait_for = "30 seconds", .interrupt = true}},
                                               {.keep_stdin_open = true});
    // Ten seconds leave room for a slow start yet stay far below the 30 of the countdown, so
    // running it to its end would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_TRUE(contains(result.output, "Time remaining: 30 seconds"));
    EXPECT_FALSE(contains(result.output, "Time is up!"));
    // The shutdown line has to be the very last output, with no further frame or prompt after it.
    EXPECT_TRUE(result.output.ends_with("\nForced shutdown...\n")) << result.output;
    EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace quillane::testing
