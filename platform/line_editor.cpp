/*
 * Reads edited console lines through libedit, which is loaded at the first call and then kept with
 * its history for the life of the process. edit_line prepares the prompt and calls el_gets, which
 * calls back into read_character for input and current_prompt for the prompt. A Ctrl+C makes
 * read_character fail with the interrupt flag still set, and edit_line then turns that flag into
 * Interrupted.
 */
#include "platform/line_editor.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <histedit.h>
#include <memory>
#include <poll.h>
#include <unistd.h>

#include "platform/interrupt.h"
#include "platform/shared_library.h"
#include "platform/terminal.h"

namespace quillane {
namespace {

// Placed on both sides of each escape sequence in the prompt, so libedit leaves the sequence out
// of the prompt's width.
constexpr char kEscapeDelimiter = '\1';
constexpr int kHistorySize = 200;

struct Libedit {
    SharedLibrary library{"libedit.so.2"};
    decltype(&el_init) init = library.function<EditLine*(const char*, FILE*, FILE*, FILE*)>("el_init");
    decltype(&el_gets) gets = library.function<const char*(EditLine*, int*)>("el_gets");
    decltype(&el_set) set = library.function<int(EditLine*, int, ...)>("el_set");
    decltype(&el_resize) resize = library.function<void(EditLine*)>("el_resize");
    decltype(&::history_init) open_history = library.function<History*()>("history_init");
    decltype(&::history) history_call = library.function<int(History*, HistEvent*, int, ...)>("history");
};

// `line` stays null until libedit has started, and editor() takes that as the sign that set-up is
// still to be done.
struct Editor {
    std::unique_ptr<Libedit> libedit;
    EditLine* line = nullptr;
    History* history = nullptr;
    std::string prompt;  // the prompt's last line, escape sequences marked
};

// Declared ahead because editor() registers it and its body calls editor().
char* current_prompt(EditLine*);

// One character from standard input, waiting on Ctrl+C too: libedit's own reader would
// restart after the signal and leave the user waiting for a key.
int read_character(EditLine*, wchar_t* character) {
    auto read_byte = [](unsigned char& byte) -> int {
        for (;;) {
            // Before the handler is installed the second descriptor is -1, which poll ignores.
            pollfd waits[2] = {{0, POLLIN, 0}, {interrupt_wakeup_fd(), POLLIN, 0}};
            if (::poll(waits, 2, -1) < 0 && errno != EINTR) return -1;
            // The flag is tested but left set, for edit_line to act on.
            if (interrupt_requested()) {
                errno = EINTR;
                return -1;
            }
            if (waits[0].revents == 0) continue;
            const ssize_t count = ::read(0, &byte, 1);
            if (count >= 0) return static_cast<int>(count);
            if (errno != EINTR) return -1;
        }
    };
    unsigned char lead = 0;
    const int got = read_byte(lead);
    if (got <= 0) return got;
    // The lead byte gives the length, and the shifted mask keeps its payload bits. For E2 82 AC
    // the length is 3 and the mask 0x0F, leaving 2; the next two bytes add six bits each and give
    // U+20AC.
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    unsigned code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = 0;
        if (read_byte(next) <= 0 || (next & 0xC0) != 0x80) {
            code_point = 0xFFFD;
            break;
        }
        code_point = (code_point << 6) | (next & 0x3F);
    }
    *character = static_cast<wchar_t>(code_point);
    return 1;
}

// Sets libedit up once; if that throws, `line` is still null and the next call starts over.
Editor& editor() {
    static Editor instance;
    if (instance.line) return instance;
    instance.libedit = std::make_unique<Libedit>();
    Libedit& lib = *instance.libedit;
    // libedit hands the line back in the locale's encoding, so the locale must be UTF-8.
    if (!std::setlocale(LC_CTYPE, "") || MB_CUR_MAX == 1) std::setlocale(LC_CTYPE, "C.UTF-8");
    instance.line = lib.init("quillane", stdin, stdout, stderr);
    if (!instance.line) throw LibraryUnavailable("libedit could not start");
    instance.history = lib.open_history();
    HistEvent event{};
    lib.history_call(instance.history, &event, H_SETSIZE, kHistorySize);
    lib.history_call(instance.history, &event, H_SETUNIQUE, 1);
    lib.set(instance.line, EL_EDITOR, "emacs");
    // Keeps libedit from installing signal handlers of its own, so SIGINT stays with the handler
    // of platform/interrupt.
    lib.set(instance.line, EL_SIGNAL, 0);
    lib.set(instance.line, EL_HIST, lib.history_call, instance.history);
    lib.set(instance.line, EL_GETCFN, read_character);
    lib.set(instance.line, EL_PROMPT_ESC, current_prompt, kEscapeDelimiter);
    return instance;
}

// libedit asks for the prompt while it edits, so the text lives in the Editor and not in a local
// of edit_line.
char* current_prompt(EditLine*) { return editor().prompt.data(); }

}  // namespace

// Copies plain text and wraps each escape sequence in a pair of delimiters: ESC [1m followed by
// "hi" becomes delimiter, ESC [1m, delimiter, "hi".
std::string mark_escape_sequences(std::string_view prompt, char delimiter) {
    std::string marked;
    for (std::size_t at = 0; at < prompt.size();) {
        if (prompt[at] != '\x1b') {
            marked += prompt[at++];
            continue;
        }
        std::size_t end = at + 1;
        if (end < prompt.size() && prompt[end] == '[') {
            // Steps over the bracket first, since "[" itself lies in the range 0x40 to 0x7E that
            // ends the sequence.
            ++end;
            while (end < prompt.size() && !(prompt[end] >= 0x40 && prompt[end] <= 0x7E)) ++end;
            if (end < prompt.size()) ++end;
        } else if (end < prompt.size() && prompt[end] == ']') {
            // An operating-system command runs to BEL or ESC backslash.
            while (end < prompt.size() && prompt[end] != '\a' && !(prompt[end] == '\x1b' && end + 1 < prompt.size() && prompt[end + 1] == '\\')) ++end;
            // BEL takes one character and ESC backslash two; the minimum keeps an unterminated
            // command within the prompt.
            end = std::min(prompt.size(), end + (end < prompt.size() && prompt[end] == '\a' ? 1 : 2));
        } else if (end < prompt.size()) {
            ++end;
        }
        marked += delimiter;
        marked.append(prompt.substr(at, end - at));
        marked += delimiter;
        at = end;
    }
    return marked;
}

std::optional<std::string> edit_line(std::string_view prompt) {
    Editor& state = editor();
    Libedit& lib = *state.libedit;
    // Lines above the last are printed plainly: libedit measures a one-line prompt.
    if (const std::size_t last_break = prompt.rfind('\n'); last_break != std::string_view::npos) {
        write_all(1, prompt.substr(0, last_break + 1));
        prompt.remove_prefix(last_break + 1);
    }
    state.prompt = mark_escape_sequences(prompt, kEscapeDelimiter);
    // With EL_SIGNAL off libedit does not follow window size changes, so the size is read again
    // before each line.
    lib.resize(state.line);
    throw_if_interrupted();
    int count = 0;
    const char* line = lib.gets(state.line, &count);
    if (!line) {
        // The line break moves the cursor off the unfinished line, and the call after it throws
        // because the flag is still set.
        if (count < 0 && interrupt_requested()) {
            write_all(1, "\n");
            throw_if_interrupted();
        }
        if (count < 0) throw std::runtime_error("cannot read the console input");
        // A null line with a count of zero is the end of the input, not an error.
        return std::nullopt;
    }
    // The buffer belongs to libedit and is reused by the next call, so the line is copied out.
    std::string text(line, static_cast<std::size_t>(count));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Empty lines are returned but kept out of the history.
    if (!text.empty()) {
        HistEvent event{};
        lib.history_call(state.history, &event, H_ENTER, text.c_str());
    }
    return text;
}

}  // namespace quillane
