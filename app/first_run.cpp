/*
 * Asks for the language on plain descriptors, before a catalogue is active to translate the
 * question, and stores the answer.
 */
#include "app/first_run.h"

#include "app/call_trace.h"
#include "app/plain_output.h"
#include "app/settings.h"
#include "console/console.h"
#include "platform/terminal.h"
#include "platform/unicode_text.h"

namespace quillane {

std::string first_run_setup() {
    CallTrace trace("first_run_setup");
    if (!descriptor_open(0) || !descriptor_open(1)) throw NoConsole("no console input or output");
    print_plain("--- Bienvenue / Welcome to Quillane ---");
    std::string answer;
    while (answer != "fr" && answer != "en") {
        console().flush();
        write_all(1, "Veuillez choisir votre langue / Please choose your language (fr / en): ");
        const std::optional<std::string> line = read_line(0);
        if (!line) throw EndOfInput();
        // Case and outer blanks are forgiven: " FR " becomes "fr" and ends the loop.
        answer = to_lower(trim(*line));
    }
    // A failed save is only printed, so the answer still serves this run.
    save_settings(answer);
    return answer;
}

}  // namespace quillane
