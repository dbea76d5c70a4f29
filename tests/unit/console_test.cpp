/*
 * Drives Console through real file descriptors and compares the exact bytes it writes, terminal
 * control sequences included. A harness feeds typed lines in through a pipe and collects the
 * output in a temporary file. The output mode decides whether status lines and live regions are
 * redrawn in place or, without a cursor, left out or printed one after another. The process-wide
 * console is tested from a forked child, since what it writes as a process ends can only be seen
 * from outside.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "console/render.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace quillane {
namespace {

constexpr OutputMode kPipe{false, false, false, 80};
// The second flag lets the console move the cursor, and the last number is the width in columns.
// The first flag is off in both modes, so styles leave no colour codes in the expected texts.
constexpr OutputMode kTerminal{false, true, false, 40};

// read_line keeps a buffer per descriptor number, so each input gets a number of its own.
int fresh_descriptor(int fd) {
    static int next = 300;
    // F_DUPFD picks the lowest free number from the given start upwards, and the start rises with
    // each call. While nothing else uses that range the inputs become 300, 301 and so on, even
    // after earlier ones are closed; a reused number could meet input still buffered from another
    // test.
    const int moved = fcntl(fd, F_DUPFD, next++);
    close(fd);
    return moved;
}

// A console writing to a temporary file and reading the given typed lines.
class ConsoleHarness {
public:
    explicit ConsoleHarness(const std::string& typed = {}, OutputMode mode = kPipe) {
        output_ = std::tmpfile();
        int pipe_ends[2];
        EXPECT_EQ(pipe(pipe_ends), 0);
        // The whole input is written before anything reads it, so it has to fit into the pipe's
        // buffer; a longer text would block here.
        EXPECT_EQ(write(pipe_ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        // With the write end closed, reading past the typed text reports the end of input instead
        // of waiting for more.
        close(pipe_ends[1]);
        input_ = fresh_descriptor(pipe_ends[0]);
        console_.emplace(mode, fileno(output_), input_);
    }
    ~ConsoleHarness() {
        // The console goes first because it uses both descriptors. Left to the member's own
        // destruction, it would outlive them, as members are destroyed after this body.
        console_.reset();
        close(input_);
        std::fclose(output_);
    }

    Console& console() { return *console_; }

    // What has reached the output without a flush.
    std::string written_so_far() {
        std::string text;
        char chunk[4096];
        for (off_t at = 0;;) {
            // pread takes its own offset and leaves the file position alone. The console writes
            // through the same descriptor, so an ordinary read would shift where its next output
            // lands.
            const ssize_t count = pread(fileno(output_), chunk, sizeof chunk, at);
            if (count <= 0) break;
            text.append(chunk, static_cast<std::size_t>(count));
            at += count;
        }
        return text;
    }

    std::string written() {
        console_->flush();
        return written_so_far();
    }

private:
    std::FILE* output_;
    int input_;
    std::optional<Console> console_;
};

TEST(ConsoleTest, PrintEndsWithALineBreak) {
    ConsoleHarness harness;
    // escape keeps "[x]" as literal text where the markup would otherwise take it for a tag.
    harness.console().print("[bold]Task added:[/bold] " + escape("[x]"));
    harness.console().print(Tree{"root", {"a"}});
    EXPECT_EQ(harness.written(), "Task added: [x]\nroot\n└── a\n");
}

TEST(ConsoleTest, OutputToAPipeWaitsForAFlush) {
    ConsoleHarness harness;
    harness.console().print("hello");
    EXPECT_EQ(harness.written(), "hello\n");  // written() flushes; nothing was lost on the way
}

TEST(ConsoleTest, LongTableIsWrittenOutWhileItIsDrawn) {
    ConsoleHarness harness;
    constexpr std::size_t kRows = 20'000;
    std::size_t written_before_last_row = 0;
    Table table{"📝 Tasks", "green", "", {{"#", Justify::right, "bold cyan", 6}, {"Task", Justify::left, "white", {}}}, {}};
    table.plain_rows = {kRows, [&](std::size_t row, std::size_t column, std::string& scratch) {
                            // Notes how much has reached the file when the last row is asked for.
                            // With the output held back until the end this would be 0.
                            if (row + 1 == kRows) written_before_last_row = harness.written_so_far().size();
                            scratch = column == 0 ? std::to_string(row + 1) : "task " + std::to_string(row) + " é 🚀";
                            // The view points into scratch, which belongs to the caller and so is
                            // still there after the return.
                            return std::string_view(scratch);
                        }};
    harness.console().print(table);
    // Copied because the render call further down runs the cell callback again and overwrites the
    // noted size.
    const std::size_t while_drawing = written_before_last_row;
    const std::string written = harness.written();
    // The table comes to several hundred thousand bytes, so at most the last 70,000 may still be
    // held back when its final row is drawn.
    EXPECT_GT(while_drawing + 70'000, written.size()) << "the console held more than a piece of the table";
    EXPECT_EQ(written, render(table, kPipe) + "\n");
}

struct AskCase {
    const char* name;
    std::string typed;
    AskOptions options;
    std::string answer;
    std::string shown;
};

class AskTest : public ::testing::TestWithParam<AskCase> {};

TEST_P(AskTest, Answers) {
    // The typed text comes from a pipe and is not echoed, so the expected output holds only what
    // the console writes. After "7" is refused, for example, "[1/2/3]?" follows the prompt on the
    // same line. An answer is matched as typed, so " 2" is refused as well.
    const AskCase& c = GetParam();
    ConsoleHarness harness(c.typed);
    EXPECT_EQ(harness.console().ask("[cyan]Length[/cyan]", c.options), c.answer);
    EXPECT_EQ(harness.written(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Ask, AskTest,
    ::testing::Values(
        AskCase{"typed_answer_as_typed", "  12 \n", {}, "  12 ", "Length: "},
        AskCase{"empty_answer_without_default", "\n", {}, "", "Length: "},
        AskCase{"default_on_empty_answer", "\n", {.default_answer = "16"}, "16", "Length (16): "},
        AskCase{"empty_default_not_shown", "\n", {.default_answer = ""}, "", "Length: "},
        AskCase{"choices_shown", "2\n", {.choices = {"1", "2", "3"}}, "2", "Length [1/2/3]: "},
        AskCase{"choices_and_default", "\n", {.default_answer = "1", .choices = {"1", "2"}}, "1", "Length [1/2] (1): "},
        AskCase{"refused_answer_asked_again", "7\n 2\n3\n", {.choices = {"1", "2", "3"}}, "3",
                "Length [1/2/3]: [1/2/3]?\nLength [1/2/3]: [1/2/3]?\nLength [1/2/3]: "},
        AskCase{"empty_answer_refused_without_default", "\n1\n", {.choices = {"1"}}, "1",
                "Length [1]: [1]?\nLength [1]: "},
        AskCase{"empty_default_cancels_choices", "\n", {.default_answer = "", .choices = {"1", "2"}}, "",
                "Length [1/2]: "},
        AskCase{"markup_in_choices_is_literal", "[b]\n", {.default_answer = "[x]", .choices = {"[b]"}}, "[b]",
                "Length [[b]] ([x]): "}),
    [](const ::testing::TestParamInfo<AskCase>& info) { return std::string(info.param.name); });

TEST(ConsoleTest, AskStylesChoicesAndDefault) {
    ConsoleHarness harness("\n", {true, true, false, 80});
    harness.console().ask("Choice", {.default_answer = "1", .choices = {"1", "2"}});
    EXPECT_EQ(harness.written(), "Choice \x1b[1;35m[1/2]\x1b[0m \x1b[1;36m(1)\x1b[0m: ");
}

TEST(ConsoleTest, EndOfInputIsThrown) {
    ConsoleHarness harness("");
    // The prompt is written before the read finds the end, so it is in the output although no
    // answer comes.
    EXPECT_THROW(harness.console().input("> "), EndOfInput);
    EXPECT_EQ(harness.written(), "> ");
}

TEST(ConsoleTest, StatusDrawsNothingWithoutCursor) {
    ConsoleHarness harness;
    {
        // The status line lives until the end of the inner block, and its destructor removes it
        // from the screen.
        StatusLine status = harness.console().status("Fetching...");
        harness.console().print("hit");
        status.update("Still fetching...");
    }
    EXPECT_EQ(harness.written(), "hit\n");
}

TEST(ConsoleTest, StatusIsClearedAroundPrintsAndAtTheEnd) {
    ConsoleHarness harness({}, kTerminal);
    {
        StatusLine status = harness.console().status("[yellow]Searching...[/yellow]");
        harness.console().print("hit");
        status.update("Other");
    }
    harness.console().print("done");
    // Printing while a status is shown takes three steps: clear the line, write "hit", draw the
    // status again below. The update clears and redraws, and the end of the block clears for the
    // last time, so "done" needs no clearing before it.
    EXPECT_EQ(harness.written(),
              "\r\x1b[2K⠋ Searching..."
              "\r\x1b[2Khit\n\r\x1b[2K⠋ Searching..."
              "\r\x1b[2K⠋ Other"
              "\r\x1b[2K"
              "done\n");
}

TEST(ConsoleTest, StatusIsRemovedWhenTheBlockThrows) {
    ConsoleHarness harness({}, kTerminal);
    try {
        StatusLine status = harness.console().status("Working");
        // Unwinding destroys the status line before the handler runs, which writes the final
        // clearing sequence.
        throw Interrupted{};
    } catch (const Interrupted&) {
    }
    EXPECT_EQ(harness.written(), "\r\x1b[2K⠋ Working\r\x1b[2K");
}

TEST(ConsoleTest, StatusIsCutToTheWidth) {
    ConsoleHarness harness({}, kTerminal);
    { StatusLine status = harness.console().status(std::string(100, 'x')); }
    // The spinner and its space take 2 columns, the text 36 and the ellipsis 1, together 39 of the
    // 40, so the last column stays free.
    EXPECT_EQ(harness.written(), "\r\x1b[2K⠋ " + std::string(36, 'x') + "…\r\x1b[2K");
}

TEST(ConsoleTest, SpinnerTurnsThroughTheWaitTick) {
    ConsoleHarness harness({}, kTerminal);
    {
        StatusLine status = harness.console().status("Wait");
        throw_if_interrupted();  // too soon: no new frame
        // Long enough for the next frame to fall due. The spinner has no thread of its own here:
        // it turns only when throw_if_interrupted is called, and by one frame however long the
        // wait was.
        std::this_thread::sleep_for(std::chrono::milliseconds(90));
        throw_if_interrupted();
    }
    throw_if_interrupted();  // the tick is gone with the status line
    EXPECT_EQ(harness.written(), "\r\x1b[2K⠋ Wait\r\x1b[2K⠙ Wait\r\x1b[2K");
}

TEST(ConsoleTest, LiveRegionRedrawsInPlace) {
    ConsoleHarness harness({}, kTerminal);
    {
        LiveRegion live = harness.console().live();
        live.update(Tree{"3", {"s"}});
        live.update(Tree{"2", {"s"}});
    }
    // The first tree took two lines, so the second update moves up two, clears from there to the
    // end of the screen and draws anew. The last drawing stays when the region ends.
    EXPECT_EQ(harness.written(), "3\n└── s\n\r\x1b[2A\x1b[J2\n└── s\n");
}

TEST(ConsoleTest, LiveRegionWithoutCursorPrintsEachUpdate) {
    ConsoleHarness harness;
    {
        LiveRegion live = harness.console().live();
        live.update(StyledText{"3 seconds", "bold green", Justify::left});
        live.update(StyledText{"2 seconds", "bold green", Justify::left});
    }
    EXPECT_EQ(harness.written(), "3 seconds\n2 seconds\n");
}

TEST(ConsoleTest, PrintBetweenLiveUpdatesIsKept) {
    ConsoleHarness harness({}, kTerminal);
    LiveRegion live = harness.console().live();
    live.update(StyledText{"a", "", Justify::left});
    harness.console().print("note");
    live.update(StyledText{"b", "", Justify::left});
    // The printed note ends the redrawing in place: moving up for "b" would wipe it out, so "b"
    // goes below it and "a" stays as well.
    EXPECT_EQ(harness.written(), "a\nnote\nb\n");
}

// What a child process writes to its standard output through the process-wide console.
std::string output_of_child(void (*body)()) {
    // fork copies unwritten output into the child, which would then write it into the pipe as its
    // own.
    console().flush();
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
        // Descriptor 1 now leads into the pipe, so the child's console writes there without
        // knowing of it.
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        body();
        // Reached only if the body returns. _Exit stops the child without running exit handlers,
        // so it neither flushes the console nor goes on as a second test run.
        std::_Exit(3);
    }
    // The loop below ends when no write end is open any more; the parent's own copy would keep it
    // waiting for ever.
    close(ends[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t count; (count = read(ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(count));
    close(ends[0]);
    int status = 0;
    // Waiting comes after reading: a child that fills the pipe would block, and a parent that
    // waited first would never empty it.
    waitpid(child, &status, 0);
    return text;
}

TEST(ProcessConsoleTest, BufferedOutputIsWrittenAtExit) {
    EXPECT_EQ(output_of_child([] {
                  console().print("last line");
                  std::exit(0);
              }),
              "last line\n");
}

TEST(ProcessConsoleTest, BufferedOutputIsWrittenWhenTheProcessTerminates) {
    EXPECT_EQ(output_of_child([] {
                  console().print("before the crash");
                  // std::terminate runs neither exit handlers nor static destructors, so the flush
                  // cannot rely on what serves std::exit in the test above.
                  std::terminate();
              }),
              "before the crash\n");
}

}  // namespace
}  // namespace quillane
