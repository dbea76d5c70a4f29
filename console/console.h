// console/console.h: the process-wide console: markup printing, prompts, status line,
// live region and the objects it draws (panel, table, tree, styled text, highlighted line).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/output_mode.h"

namespace quillane {

enum class Justify { left, center, right };

// Plain characters in one style (no markup), e.g. the timer's centred text.
struct StyledText {
    std::string text = {};
    std::string style = {};  // style words, as in markup: "bold green"
    Justify justify = Justify::left;
};

// One line of plain text coloured automatically: numbers, quoted strings, paths and URLs,
// and every occurrence of `emphasis` (when not empty) in bold yellow. Never read as markup.
struct HighlightedLine {
    std::string text = {};
    std::string emphasis = {};
};

// Members carry default initialisers so that designated initialisers may leave any out.
struct Panel {
    std::variant<std::string, StyledText> body = {};  // markup, or styled plain text
    std::optional<std::string> title = {};             // markup
    std::optional<std::string> subtitle = {};          // markup, may carry a link
    std::string border_style = {};                     // e.g. "green"; empty for the default
};

struct Column {
    std::string heading = {};  // markup
    Justify justify = Justify::left;
    std::string style = {};         // applied to the column's cells
    std::optional<int> width = {};  // fixed content width in columns
};

// Rows of plain text cells (no markup: shown as they are), given as they are drawn so that a
// long table holds no copy of them. `cell(row, column, scratch)` returns the text of a cell,
// which may be made in `scratch`; it is asked for more than once.
struct PlainRows {
    std::size_t count = 0;
    std::function<std::string_view(std::size_t row, std::size_t column, std::string& scratch)> cell = {};
};

struct Table {
    std::string title = {};         // markup; empty for none
    std::string style = {};         // border style
    std::string header_style = {};  // heading style; empty for the default (bold)
    std::vector<Column> columns = {};
    std::vector<std::vector<std::string>> rows = {};  // markup cells
    PlainRows plain_rows = {};                        // drawn after `rows`
};

struct Tree {
    std::string label = {};                  // markup
    std::vector<std::string> children = {};  // markup labels, in order
};

using Renderable = std::variant<Panel, Table, Tree, StyledText, HighlightedLine>;

struct AskOptions {
    std::optional<std::string> default_answer = {};  // an empty answer returns it
    std::vector<std::string> choices = {};           // when not empty, other answers are asked again
};

class Console;

// Spinner and text on one redrawn line while it lives (nothing when output is not a terminal).
class StatusLine {
public:
    StatusLine(StatusLine&&) noexcept;
    StatusLine& operator=(StatusLine&&) = delete;
    ~StatusLine();
    void update(std::string_view markup);

private:
    friend class Console;
    StatusLine(Console& console, std::uint64_t id);
    Console* console_;
    std::uint64_t id_;
};

// A region redrawn in place on each update; its last content stays when it closes.
// Without a terminal, each update is printed as a new block.
class LiveRegion {
public:
    LiveRegion(LiveRegion&&) noexcept;
    LiveRegion& operator=(LiveRegion&&) = delete;
    ~LiveRegion();
    void update(const Renderable& content);

private:
    friend class Console;
    explicit LiveRegion(Console& console);
    Console* console_;
    int drawn_lines_ = 0;  // lines of the last drawing still under the cursor
};

class Console {
public:
    explicit Console(OutputMode mode);
    // Writes to `output_fd` and reads from `input_fd` (tests give pipes).
    Console(OutputMode mode, int output_fd, int input_fd);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // A markup text, ending with a line break.
    void print(std::string_view markup);
    void print(const Renderable& object);
    // The same for each kind of object, which is then not copied into a Renderable first.
    void print(const Panel& panel);
    void print(const Table& table);
    void print(const Tree& tree);
    void print(const StyledText& text);
    void print(const HighlightedLine& line);

    // Shows the markup prompt as it stands and reads one line (flushes output first).
    // Throws EndOfInput at end of input and Interrupted on Ctrl+C.
    std::string input(std::string_view prompt_markup);

    // Prompt with choices and default shown, then ": "; asks again until the answer is valid.
    std::string ask(std::string_view prompt_markup, const AskOptions& options = {});

    [[nodiscard]] StatusLine status(std::string_view markup);
    [[nodiscard]] LiveRegion live();

    const OutputMode& mode() const { return mode_; }
    void flush();

private:
    friend class StatusLine;
    friend class LiveRegion;
    friend Console& console();
    struct StatusState {
        std::uint64_t id;
        std::string markup;
        std::string drawn = {};  // the markup drawn for `drawn_width`, kept while neither changes
        int drawn_width = -1;
    };

    template <typename Draw>
    void print_drawn(Draw draw);
    void printed();
    std::optional<std::string> read_answer(std::string_view prompt_markup);
    void follow_terminal_width();
    void clear_status_line();
    void draw_status_line();
    void tick();
    void update_status(std::uint64_t id, std::string_view markup);
    void end_status(std::uint64_t id);

    OutputMode mode_;
    int output_fd_;
    int input_fd_;
    bool terminal_output_;
    bool follow_width_ = false;  // the process-wide console follows terminal resizes
    std::string out_;
    std::vector<StatusState> statuses_;  // the last one is shown
    std::uint64_t next_status_id_ = 0;
    bool status_drawn_ = false;
    bool reading_ = false;
    int status_frame_ = -1;
    std::chrono::steady_clock::time_point status_started_;
    LiveRegion* live_ = nullptr;
};

// The process-wide console, created on first use from the real standard output.
Console& console();

// Markup that prints exactly `text`, brackets and backslashes included.
std::string escape(std::string_view text);

}  // namespace quillane
