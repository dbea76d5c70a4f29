/*
 * Switches the language in steps that can be undone: it loads the new catalogue, stores the code,
 * activates the catalogue and creates the Wikipedia client. The command tables are rebuilt last,
 * so a rollback need not touch them.
 */
#include "app/lang_switch.h"

#include "app/main_loop.h"
#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "web/wikipedia.h"

namespace quillane {

void handle_lang_command(const Args& args, CommandTable& commands, AliasTable& aliases) {
    if (args.empty() || (args.front() != "fr" && args.front() != "en")) {
        console().print(msg("lang_usage", "[yellow]Usage: lang <fr|en>[/yellow]"));
        return;
    }
    const std::string new_code = args.front();
    const std::optional<std::string> previous_code = load_settings();
    if (previous_code == new_code) {
        console().print(msg("lang_already_set", "[cyan]Language is already set to English.[/cyan]"));
        return;
    }
    // Loaded before anything is changed, so an empty result can return with the old language
    // intact.
    Catalogue catalogue = get_lang_strings(new_code);
    if (catalogue.empty()) {
        console().print(fill("[red]Error loading '{new_lang}' language strings. Check Torvek_i18n.[/red]", {{"new_lang", new_code}}));
        return;
    }
    save_settings(new_code);
    set_active_catalogue(std::move(catalogue));

    try {
        create_wiki_client(new_code);
        console().print(fill(msg("lang_changed", "[bold green]Language changed to '{lang}'. Please restart the application.[/bold green]"),
                             {{"lang", new_code}}));
        print_welcome_panel();
    } catch (const std::exception& failure) {
        console().print(fill(msg("lang_error_wiki", "[red]Warning: Could not initialize Wikipedia for language '{lang_code}': {e}[/red]"),
                             {{"lang_code", new_code}, {"e", escape(failure.what())}}));
        wiki_wiki().reset();
        // With no previously stored code this writes a null language, which load_settings reads as
        // nothing.
        save_settings(previous_code);
        set_active_catalogue(get_lang_strings(previous_code));
        return;
    }

    CommandTables rebuilt = build_commands_and_aliases(new_code);
    // The caller's tables are refilled in place because the main loop goes on using these same
    // objects.
    commands.clear();
    for (auto& [word, handler] : rebuilt.commands.entries()) commands.add(word, handler);
    aliases.clear();
    for (auto& [alias, target] : rebuilt.aliases.entries()) aliases.add(alias, target);
}

}  // namespace quillane
