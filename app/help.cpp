/*
 * Builds the help table from a fixed list of command words, taking each heading, label and
 * description from the active catalogue by key. The stored language decides whether the joke
 * command is listed.
 */
#include "app/help.h"

#include <array>
#include <string>
#include <vector>

#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"

namespace quillane {
namespace {

struct HelpGroup {
    const char* header_key;
    std::vector<std::string> words;
};

std::vector<HelpGroup> help_groups(bool french) {
    std::vector<HelpGroup> groups = {
        {"help_prod_header", {"todo", "convert", "search"}},
        {"help_util_header", {"tree", "disk", "org", "sys"}},
        {"help_web_header", {"weather", "news", "ip", "shorten", "wiki", "def"}},
        {"help_create_header", {"qrcode", "ascii", "pass", "timer"}},
        {"help_gen_header", {"lang", "help", "q"}},
    };
    // Index 3 is the help_create_header group, so reordering the list above would move this word.
    if (french) groups[3].words.emplace_back("joke");
    return groups;
}

// Neither catalogue names its commands, so this is the word itself unless one does.
std::string label_of(const std::string& word, bool french) {
    // In French, "joke" is looked up as "blg (joke)", then as "joke", and at last shown as the
    // bare word.
    const std::string first_key = french && word == "joke" ? "blg (joke)" : word;
    return msg(first_key, msg(word, word));
}

}  // namespace

void show_help() {
    Table table{.title = msg("help_title", ""), .style = "cyan", .header_style = "bold magenta"};
    table.columns = {{.heading = msg("help_col_cmd", ""), .justify = Justify::right}, {.heading = msg("help_col_desc", "")}};

    const bool french = load_settings() == "fr";
    for (const HelpGroup& group : help_groups(french)) {
        // An empty heading drops only its own row; the group's commands are still listed.
        if (const std::string header = msg(group.header_key, ""); !header.empty()) {
            table.rows.push_back({"[bold yellow]" + header + "[/bold yellow]", ""});
        }
        for (const std::string& word : group.words) {
            table.rows.push_back({"[bold green]" + label_of(word, french) + "[/bold green]", msg(word + "_desc", "")});
        }
    }
    console().print(table);
}

}  // namespace quillane
