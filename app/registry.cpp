/*
 * Builds the table of commands and the table of aliases for one language. Small adapters wrap
 * handlers that need fewer parameters, so that process_command can call each entry in the same
 * way. Lookups take the first matching key, so a word added twice would keep its first meaning.
 */
#include "app/registry.h"

#include "app/help.h"
#include "app/lang_switch.h"
#include "tools/currency.h"
#include "tools/jokes.h"
#include "tools/organizer.h"
#include "tools/password_timer.h"
#include "tools/qr_banner.h"
#include "tools/system_info.h"
#include "tools/text_search.h"
#include "tools/todo.h"
#include "web/definitions.h"
#include "web/ip_shortener.h"
#include "web/news.h"
#include "web/weather.h"
#include "web/wiki_summary.h"

namespace quillane {
namespace {

Handler plain(void (*handler)()) {
    // Only the function pointer is captured, by value, so the result may outlive this call and be
    // copied.
    return [handler](const Args&, CommandTable&, AliasTable&) { handler(); };
}

Handler with_args(void (*handler)(const Args&)) {
    return [handler](const Args& args, CommandTable&, AliasTable&) { handler(args); };
}

}  // namespace

CommandTables build_commands_and_aliases(std::string_view lang_code) {
    CommandTables tables;
    CommandTable& commands = tables.commands;
    commands.add("todo", with_args(manage_todo));
    commands.add("convert", plain(convert_currency));
    commands.add("search", plain(search_in_files));
    commands.add("tree", plain(show_tree));
    commands.add("disk", plain(show_disk_usage));
    commands.add("org", plain(organize_files));
    commands.add("sys", plain(show_system_info));
    commands.add("weather", plain(get_weather));
    commands.add("news", plain(get_news));
    commands.add("ip", plain(show_my_ip));
    commands.add("shorten", plain(shorten_url));
    commands.add("wiki", plain(get_wiki_summary));
    commands.add("def", plain(get_definition));
    commands.add("qrcode", plain(generate_qrcode));
    commands.add("ascii", plain(generate_ascii_art));
    commands.add("pass", plain(generate_password));
    commands.add("timer", plain(start_timer));
    // Already has the full form, since it refills both tables itself.
    commands.add("lang", handle_lang_command);
    commands.add("help", plain(show_help));
    // Without this entry and its alias below, "joke" is an unknown word outside French.
    if (lang_code == "fr") commands.add("blg", plain(tell_joke_fr));

    AliasTable& aliases = tables.aliases;
    // Maps to itself; process_command ends the loop on "q" before it looks for a handler.
    aliases.add("q", "q");
    aliases.add("quit", "q");
    aliases.add("exit", "q");
    aliases.add("url", "shorten");
    aliases.add("mdp", "pass");
    if (lang_code == "fr") aliases.add("joke", "blg");
    return tables;
}

}  // namespace quillane
