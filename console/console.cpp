/*
 * Renders markup and objects into one buffer, and writes it out at once on a terminal or in large
 * pieces elsewhere. Status lines and live regions share that buffer: a print erases the status
 * line, draws its own text and puts the status line back below. The StatusLine and LiveRegion
 * handles point back to the console, which must therefore outlive them. While a status is active,
 * a wait tick calls into the console to turn the spinner, and reading_ holds it off during input.
 */
#include "console/console.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "console/render.h"
#include "platform/interrupt.h"
#include "platform/line_editor.h"
#include "platform/shared_library.h"
#include "platform/terminal.h"
#include "platform/unicode_text.h"

namespace quillane {
namespace {

constexpr std::size_t kFlushThreshold = 64 * 1024;
constexpr auto kFrameInterval = std::chrono::milliseconds(80);
constexpr std::string_view kSpinnerFrames[] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
constexpr std::string_view kEraseLine = "\r\x1b[2K";
constexpr int kMaximumWidth = 10'000;

std::string choices_text(const std::vector<std::string>& choices) {
    std::string text = "[";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (i > 0) text += '/';
        text += choices[i];
    }
    return text + "]";
}

}  // namespace

Console::Console(OutputMode mode) : Console(mode, 1, 0) {}

Console::Console(OutputMode mode, int output_fd, int input_fd)
    : mode_(mode), output_fd_(output_fd), input_fd_(input_fd), terminal_output_(is_terminal(output_fd)) {
    out_.reserve(kFlushThreshold + 4096);  // filled to the threshold by a long print, then written out
}

Console::~Console() {
    // The tick captures this console, so it must be removed before the object goes.
    if (!statuses_.empty()) set_wait_tick({});
    clear_status_line();
    flush();
}

void Console::flush() {
    if (out_.empty()) return;
    write_all(output_fd_, out_);
    // Cleared only after the write returns, so if it throws the text stays buffered.
    out_.clear();
}

void Console::printed() {
    // A terminal sees each print at once; a file or pipe waits until more than 64 KiB has
    // gathered.
    if (terminal_output_ || out_.size() > kFlushThreshold) flush();
}

void Console::follow_terminal_width() {
    // console() turns following on for the shared instance; without a terminal the width stays as
    // the mode gave it.
    if (!follow_width_ || !terminal_output_) return;
    if (const std::optional<int> columns = terminal_columns(output_fd_)) mode_.width = std::min(*columns, kMaximumWidth);
}

// Shared frame of the print overloads. The status line must go before drawing and return after it,
// or the new text would land on the spinner's line.
template <typename Draw>
void Console::print_drawn(Draw draw) {
    follow_terminal_width();
    clear_status_line();
    // The renderer may call this while drawing, so long output can be written in pieces rather
    // than held whole.
    draw(out_, [this] {
        if (out_.size() > kFlushThreshold) flush();
    });
    out_ += '\n';
    // The printed text now lies below the live region; forgetting its height makes the next update
    // draw afresh instead of erasing that text.
    if (live_ != nullptr) live_->drawn_lines_ = 0;
    draw_status_line();
    printed();
}

void Console::print(std::string_view markup) {
    print_drawn([&](std::string& out, const Spill& spill) { render_markup_to(out, markup, mode_, spill); });
}

void Console::print(const Renderable& object) {
    std::visit([&](const auto& alternative) { print(alternative); }, object);
}

void Console::print(const Panel& panel) {
    print_drawn([&](std::string& out, const Spill& spill) { render_to(out, panel, mode_, spill); });
}

void Console::print(const Table& table) {
    print_drawn([&](std::string& out, const Spill& spill) { render_to(out, table, mode_, spill); });
}

void Console::print(const Tree& tree) {
    print_drawn([&](std::string& out, const Spill& spill) { render_to(out, tree, mode_, spill); });
}

void Console::print(const StyledText& text) {
    print_drawn([&](std::string& out, const Spill& spill) { render_to(out, text, mode_, spill); });
}

void Console::print(const HighlightedLine& line) {
    print_drawn([&](std::string& out, const Spill& spill) { render_to(out, line, mode_, spill); });
}

std::optional<std::string> Console::read_answer(std::string_view prompt_markup) {
    // Static, so once the editing library proves unavailable, later reads in this process go
    // straight to plain reading.
    static bool editor_available = true;
    // At a terminal the line is edited with arrow keys and history; elsewhere it is read as it comes.
    if (editor_available && mode_.cursor && input_fd_ == 0 && output_fd_ == 1 && is_terminal(0)) {
        // Earlier output must be on screen before the editor takes over the line.
        flush();
        std::string prompt;
        render_markup_to(prompt, prompt_markup, mode_);
        try {
            return edit_line(prompt);
        } catch (const LibraryUnavailable&) {
            editor_available = false;
        }
    }
    render_markup_to(out_, prompt_markup, mode_);
    flush();
    return read_line(input_fd_);
}

std::string Console::input(std::string_view prompt_markup) {
    follow_terminal_width();
    clear_status_line();
    if (live_ != nullptr) live_->drawn_lines_ = 0;
    std::optional<std::string> line;
    // Keeps tick, update_status and end_status from drawing over the line being typed; the catch
    // resets it, or the spinner would stay frozen.
    reading_ = true;
    try {
        line = read_answer(prompt_markup);
    } catch (...) {
        reading_ = false;
        throw;
    }
    reading_ = false;
    if (!line) throw EndOfInput();
    // Bytes that are not UTF-8 would trouble every later step; they become U+FFFD.
    if (first_invalid_utf8(*line)) line = valid_utf8(*line);
    if (!statuses_.empty()) {
        draw_status_line();
        flush();
    }
    return std::move(*line);
}

// Repeats the question until the answer fits. Choices "y" and "n" with default "y" show "[y/n]
// (y)". Enter gives the default without checking it against the choices, and an empty default is
// accepted too but not shown.
std::string Console::ask(std::string_view prompt_markup, const AskOptions& options) {
    std::string prompt(prompt_markup);
    const std::string choices = choices_text(options.choices);
    if (!options.choices.empty()) prompt += " [bold magenta]" + escape(choices) + "[/bold magenta]";
    if (options.default_answer && !options.default_answer->empty()) {
        prompt += " [bold cyan]" + escape("(" + *options.default_answer + ")") + "[/bold cyan]";
    }
    prompt += ": ";
    for (;;) {
        std::string answer = input(prompt);
        if (answer.empty() && options.default_answer) return *options.default_answer;
        if (options.choices.empty() ||
            std::find(options.choices.begin(), options.choices.end(), answer) != options.choices.end()) {
            return answer;
        }
        print("[red]" + escape(choices + "?") + "[/red]");
    }
}

StatusLine Console::status(std::string_view markup) {
    // Without a cursor the id is never stored, so the handle's later calls find nothing and only
    // flush.
    const std::uint64_t id = ++next_status_id_;
    if (mode_.cursor) {
        // Only the first of nested statuses starts the clock and the tick; later ones share them.
        if (statuses_.empty()) {
            status_started_ = std::chrono::steady_clock::now();
            status_frame_ = 0;
            set_wait_tick([this] { tick(); });
        }
        statuses_.push_back({id, std::string(markup)});
        follow_terminal_width();
        draw_status_line();
    }
    flush();
    return StatusLine(*this, id);
}

LiveRegion Console::live() { return LiveRegion(*this); }

void Console::clear_status_line() {
    if (!status_drawn_) return;
    out_ += kEraseLine;
    status_drawn_ = false;
}

void Console::draw_status_line() {
    if (statuses_.empty() || !mode_.cursor) return;
    // Only the newest status is shown; older ones wait in the list until it ends.
    StatusState& shown = statuses_.back();
    // Rendered again only for a new width or text. At width 80 the text gets 77 columns.
    if (shown.drawn_width != mode_.width) {
        // Spinner, space and text stay clear of the last column, so the line never wraps.
        shown.drawn = single_line(shape(parse_markup(shown.markup)), std::max(mode_.width - 3, 0), mode_).bytes;
        shown.drawn_width = mode_.width;
    }
    Style green;
    green.colour = 32;
    out_ += kEraseLine;
    out_ += styled(kSpinnerFrames[status_frame_ % std::size(kSpinnerFrames)], green, mode_);
    out_ += ' ';
    out_ += shown.drawn;
    status_drawn_ = true;
}

void Console::tick() {
    if (statuses_.empty() || reading_) return;
    const auto elapsed = std::chrono::steady_clock::now() - status_started_;
    // After 1000 ms, 1000 / 80 gives frame 12, drawn as spinner glyph 12 % 10 = 2; further calls
    // within the same 80 ms draw nothing.
    const int frame = static_cast<int>(elapsed / kFrameInterval);
    if (frame == status_frame_) return;
    status_frame_ = frame;
    follow_terminal_width();
    draw_status_line();
    flush();
}

void Console::update_status(std::uint64_t id, std::string_view markup) {
    const auto found = std::find_if(statuses_.begin(), statuses_.end(), [&](const StatusState& s) { return s.id == id; });
    if (found == statuses_.end()) {
        flush();
        return;
    }
    found->markup = std::string(markup);
    // No real width equals -1, so the next drawing renders the new markup.
    found->drawn_width = -1;
    if (found + 1 == statuses_.end() && !reading_) draw_status_line();
    flush();
}

void Console::end_status(std::uint64_t id) {
    const auto found = std::find_if(statuses_.begin(), statuses_.end(), [&](const StatusState& s) { return s.id == id; });
    if (found != statuses_.end()) {
        // Worked out before erase, which invalidates found. Ending a hidden status leaves the
        // screen as it is.
        const bool shown = found + 1 == statuses_.end();
        if (shown) clear_status_line();
        statuses_.erase(found);
        if (statuses_.empty()) {
            set_wait_tick({});
        } else if (shown && !reading_) {
            draw_status_line();
        }
    }
    flush();
}

StatusLine::StatusLine(Console& console, std::uint64_t id) : console_(&console), id_(id) {}

StatusLine::StatusLine(StatusLine&& other) noexcept : console_(other.console_), id_(other.id_) {
    // Only the new handle ends the status; the emptied one's destructor does nothing.
    other.console_ = nullptr;
}

StatusLine::~StatusLine() {
    if (console_ != nullptr) console_->end_status(id_);
}

void StatusLine::update(std::string_view markup) {
    if (console_ != nullptr) console_->update_status(id_, markup);
}

LiveRegion::LiveRegion(Console& console) : console_(&console) { console.live_ = this; }

LiveRegion::LiveRegion(LiveRegion&& other) noexcept : console_(other.console_), drawn_lines_(other.drawn_lines_) {
    other.console_ = nullptr;
    // The console points at the region by address, so the pointer must follow the move.
    if (console_ != nullptr && console_->live_ == &other) console_->live_ = this;
}

LiveRegion::~LiveRegion() {
    if (console_ == nullptr) return;
    if (console_->live_ == this) console_->live_ = nullptr;
    console_->flush();
}

// Replaces the region's last drawing. After a three-line drawing the cursor sits on the line below
// it, so moving up 3 returns to its first line. Without a cursor the height is kept at 0 and each
// update is simply appended.
void LiveRegion::update(const Renderable& content) {
    if (console_ == nullptr) return;
    Console& console = *console_;
    console.follow_terminal_width();
    console.clear_status_line();
    if (console.mode_.cursor && drawn_lines_ > 0) {
        // Back to the first line of the last drawing, and erase everything below it.
        console.out_ += "\r\x1b[" + std::to_string(drawn_lines_) + "A\x1b[J";
    }
    const std::size_t lines = render_to(console.out_, content, console.mode_);
    if (lines > 0) console.out_ += '\n';
    drawn_lines_ = console.mode_.cursor ? static_cast<int>(lines) : 0;
    console.live_ = this;
    console.draw_status_line();
    console.flush();
}

Console& console() {
    // Never destroyed, so printing stays safe while the process exits.
    static Console* const instance = new Console(detect_output_mode());
    // A static initialiser, so the exit hooks are registered once, on the first call.
    static const bool registered = [] {
        instance->follow_width_ = true;
        std::atexit([] {
            if (!instance->statuses_.empty()) set_wait_tick({});
            instance->clear_status_line();
            instance->flush();
        });
        static const std::terminate_handler previous = std::set_terminate([] {
            instance->flush();
            if (previous != nullptr) previous();
            // A terminate handler must not return, even if the previous one does.
            std::abort();
        });
        return true;
    }();
    (void)registered;
    return *instance;
}

}  // namespace quillane
