/*
 * Starts the session and dispatches its command lines. Start-up settles a language, loads its
 * catalogue, tries to create the Wikipedia client and builds the command tables; a missing console
 * or catalogue ends it with ExitRequest. Each line then goes to process_command, which resolves an
 * alias, runs the handler and reports its errors, so that a failing command doesn't end the
 * session. The tables belong to main and are passed by reference, which lets the lang command
 * change them.
 */
#include "app/main_loop.h"

#include "app/call_trace.h"
#include "app/first_run.h"
#include "app/plain_output.h"
#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "platform/unicode_text.h"
#include "web/wikipedia.h"

namespace quillane {
namespace {

constexpr auto kGoodbyePause = std::chrono::milliseconds(500);

std::string settle_language() {
    // A stored code is taken as it stands; activate_catalogue is where one without a catalogue is
    // turned away.
    if (std::optional<std::string> stored = load_settings()) return *stored;
    try {
        return first_run_setup();
    } catch (const NoConsole& failure) {
        print_plain(std::string("CRITICAL ERROR: ") + failure.what() + "\nCould not get user input for language selection.");
        print_plain("Ensure the application is run from a console or terminal.");
        pause_for_enter();
        throw ExitRequest{1};
    }
}

void activate_catalogue(const std::string& lang_code) {
    Catalogue catalogue = get_lang_strings(lang_code);
    if (catalogue.empty()) {
        print_plain("CRITICAL ERROR: Cannot load language strings for '" + lang_code + "'. Check Torvek_i18n.");
        // English is loaded only for the pause text, with a literal to fall back on if that is
        // missing too.
        const Catalogue english = get_lang_strings("en");
        const auto pause_text = english.find("press_enter_exit");
        pause_for_enter(pause_text != english.end() ? pause_text->second : "Press Enter to exit...");
        throw ExitRequest{1};
    }
    set_active_catalogue(std::move(catalogue));
}

void start_wiki_client(const std::string& lang_code) {
    try {
        create_wiki_client(lang_code);
    } catch (const std::exception& failure) {
        // A failed client isn't fatal: the holder is emptied and start-up goes on with a warning.
        wiki_wiki().reset();
        console().print(fill(msg("lang_error_wiki", "[red]Warning: Could not initialize Wikipedia for language '{lang_code}': {e}[/red]"),
                             {{"lang_code", escape(lang_code)}, {"e", escape(failure.what())}}));
    }
}

void print_forced_shutdown() {
    console().print(msg("forced_shutdown", "\n[bold cyan]Forced shutdown...[/bold cyan]"));
}

}  // namespace

void create_wiki_client(std::string_view lang_code) {
    wiki_wiki().emplace("Kavrilo/1.0", lang_code);
}

void print_welcome_panel() {
    console().print(Panel{.body = msg("welcome_title", ""), .border_style = "green"});
}

void main() {
    CallTrace trace("main");
    const std::string lang_code = settle_language();
    // Comes before the client and the panel, since the client's warning and the panel take their
    // texts from the active catalogue.
    activate_catalogue(lang_code);
    start_wiki_client(lang_code);
    print_welcome_panel();
    console().print(msg("welcome_subtitle", ""));
    CommandTables tables = build_commands_and_aliases(lang_code);

    for (;;) {
        try {
            // The prompt is looked up for each line, so a language switch changes it at once.
            const std::string line = console().input(msg("prompt", ">>>") + " ");
            if (!process_command(line, tables.commands, tables.aliases)) break;
        } catch (const Interrupted&) {
            print_forced_shutdown();
            break;
        } catch (const EndOfInput&) {
            print_forced_shutdown();
            break;
        } catch (const std::exception& failure) {
            console().print(fill(msg("unexpected_error", "[bold red]UNEXPECTED ERROR: {e}[/bold red]"), {{"e", escape(failure.what())}}));
            console().print(msg("attempting_continue", "[yellow]Attempting to continue...[/yellow]"));
        }
    }
}

bool process_command(std::string_view command_line, CommandTable& commands, AliasTable& aliases) {
    // The whole line is lowered, arguments included: "URL Abc" gives "url" and "abc", and the
    // alias then turns "url" into "shorten".
    const std::vector<std::string> words = split_words(to_lower(command_line));
    if (words.empty()) return true;

    const std::string* alias_target = aliases.find(words.front());
    // Aliases are resolved one step only, and before the command lookup: "quit" becomes "q", which
    // needs no handler.
    const std::string command = alias_target ? *alias_target : words.front();
    if (command == "q" || command == "quit" || command == "exit") {
        console().print(msg("goodbye", "[bold blue]Goodbye! - ZANTIQ[/bold blue]"));
        // Written out before the pause, so that the farewell is visible during it.
        console().flush();
        sleep_interruptibly(kGoodbyePause);
        return false;
    }

    const Handler* handler = commands.find(command);
    if (!handler) {
        console().print(msg("cmd_not_found", "[bold red]Command not recognized. Type 'help' for assistance.[/bold red]"));
        return true;
    }
    // Copied: a language switch refills the table while its own handler runs.
    const Handler run = *handler;
    const Args args(words.begin() + 1, words.end());
    try {
        run(args, commands, aliases);
    } catch (const std::exception& failure) {
        console().print(fill(msg("error_occurred", "[bold red]An error occurred in command '{cmd}': {e}[/bold red]"),
                             {{"cmd", escape(command)}, {"e", escape(failure.what())}}));
    }
    return true;
}

}  // namespace quillane
