/*
 * Looks up a topic typed at the console and prints the start of its article, using the shared
 * client that wiki_wiki holds. When there is no such page, the topic goes through the suggestion
 * functions and the entry picked is looked up once more. A second miss ends with a message, not
 * with another round of suggestions.
 */
#include "web/wiki_summary.h"

#include <exception>
#include <optional>

#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/unicode_text.h"
#include "web/suggestions.h"
#include "web/wikipedia.h"

namespace quillane {

namespace {

constexpr std::size_t kSummaryLength = 500;

void print_summary_panel(const WikiPage& page) {
    Panel panel;
    // The summary is cut before it is escaped, so the limit counts article text and the cut cannot
    // fall inside an escape sequence.
    panel.body = "[bold]" + escape(page.title()) + "[/bold]\n\n" +
                 escape(first_code_points(page.summary(), kSummaryLength)) + "...";
    panel.title = msg("wiki_title", "");
    panel.subtitle = read_more_link(page.full_url());
    panel.border_style = "yellow";
    console().print(panel);
}

void print_search_error(const std::exception& error) {
    console().print(fill("[red]Wikipedia search error: {e}[/red]", {{"e", escape(error.what())}}));
}

void print_not_found(std::string_view topic) {
    console().print(fill(msg("wiki_not_found", ""), {{"topic", escape(topic)}}));
}

}  // namespace

// Only the two brackets change: "/wiki/A[1]" becomes "/wiki/A%5B1%5D". Percent signs are left
// alone, so an address that is already encoded is not encoded twice.
std::string read_more_link(std::string_view address) {
    std::string target;
    for (const char c : address) {
        if (c == '[') {
            target += "%5B";
        } else if (c == ']') {
            target += "%5D";
        } else {
            target += c;
        }
    }
    return "[link=" + target + "]" + msg("wiki_read_more", "") + "[/link]";
}

void get_wiki_summary() {
    const std::optional<WikipediaClient>& client = wiki_wiki();
    if (!client) {
        console().print("[red]Wikipedia module not initialized properly.[/red]");
        return;
    }
    const std::string topic = console().ask(msg("wiki_prompt", ""));

    // Optional because a WikiPage cannot be built without a title, yet the page must outlive the
    // block that shows the status line.
    std::optional<WikiPage> page;
    bool exists = false;
    {
        const StatusLine status = console().status(fill(msg("wiki_fetching", ""), {{"topic", escape(topic)}}));
        try {
            // Only builds the page object; no request is sent yet.
            page = client->page(topic);
        } catch (const std::exception& error) {
            print_search_error(error);
            return;
        }
        // The edition is reached here, so the spinner stays up for the wait; failures of the
        // existence check go to the dispatcher.
        exists = page->exists();
    }
    if (exists) {
        print_summary_panel(*page);
        return;
    }

    print_not_found(topic);
    const std::optional<std::string> suggestions = ask_ai_suggestions(topic, "wiki", load_settings());
    // Covers both an absent text and an empty one, so the chooser is not opened with nothing to
    // offer.
    if (!suggestions || suggestions->empty()) return;
    const std::optional<std::string> chosen = choose_suggestion(*suggestions, "wiki_suggestion", "wiki_choice_prompt");
    if (!chosen) return;
    // Unlike in the first lookup, the existence check is inside the try, so a failed request is
    // printed here.
    try {
        const WikiPage chosen_page = client->page(*chosen);
        if (chosen_page.exists()) {
            print_summary_panel(chosen_page);
        } else {
            print_not_found(*chosen);
        }
    } catch (const std::exception& error) {
        print_search_error(error);
    }
}

}  // namespace quillane
