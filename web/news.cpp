/*
 * Runs one dialog from key check to printed table: the user's category and keyword become query
 * parameters, and the JSON reply becomes table rows. The key is tested first, so nobody answers
 * questions for a request that cannot be sent. The reply is fully fetched and parsed before
 * anything from it is printed. Error statuses and lost connections are reported here, while a
 * reply of the wrong shape leaves get_news() as an exception.
 */
#include "web/news.h"

#include <array>

#include "app/settings.h"
#include "console/console.h"
#include "console/menu.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/unicode_text.h"
#include "web/api_keys.h"
#include "web/http.h"

namespace quillane {
namespace {

constexpr std::size_t kMaxArticles = 10;

// Holds the catalogue key and default text rather than a finished label, so label_of() looks the
// wording up at each use. The topic is what goes into the request and is never translated.
struct Category {
    std::string_view label_key;
    std::string_view label_default;
    std::string_view topic;
};

constexpr std::array<Category, 9> kCategories = {{
    {"news_cat_general", "General", "general"},
    {"news_cat_world", "World", "world"},
    {"news_cat_nation", "Nation", "nation"},
    {"news_cat_business", "Business", "business"},
    {"news_cat_tech", "Technology", "technology"},
    {"news_cat_entertainment", "Entertainment", "entertainment"},
    {"news_cat_sports", "Sports", "sports"},
    {"news_cat_science", "Science", "science"},
    {"news_cat_health", "Health", "health"},
}};

std::string label_of(const Category& category) { return msg(category.label_key, category.label_default); }

// The rows of the first ten articles; throws when one lacks its title or source name, so
// that no partial table is printed.
std::vector<std::vector<std::string>> article_rows(const nlohmann::ordered_json& articles) {
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 0; i < articles.size() && i < kMaxArticles; ++i) {
        const nlohmann::ordered_json& article = articles[i];
        // Numbering starts at 1, so index 0 is shown as "1". A title that is present but null does
        // not throw: json_text() turns it into the text "null".
        rows.push_back({std::to_string(i + 1), escape(json_text(json_member(article, "title"))),
                        escape(json_text(json_member(json_member(article, "source"), "name")))});
    }
    return rows;
}

}  // namespace

void get_news() {
    const KeySet keys = load_api_keys();
    const std::optional<std::string> key = keys.get("gnews_api_key");
    if (!is_usable_key(key)) {
        console().print(msg("news_error_key", "[bold yellow]GNews API key not configured in config.ini.[/bold yellow]"));
        return;
    }
    // Without a stored language (settings.json removed meanwhile) English headlines are asked.
    const std::string lang_code = load_settings().value_or("en");
    // Only "fr" selects its own country. With "de" stored, the request asks for lang=de and
    // country=us.
    const std::string country = lang_code == "fr" ? "fr" : "us";

    console().print(msg("news_prompt_category", "\n[bold]Choose a news category:[/bold]"));
    std::vector<std::string> labels;
    for (const Category& category : kCategories) labels.push_back(label_of(category));
    // The choice is used directly as an index into kCategories, so the labels must stay in the
    // same order and number as that array. The pointer stays valid because the array lives as long
    // as the program.
    const Category* chosen = &kCategories[ask_numbered_choice(labels, msg("news_prompt_choice", "[bold]Your choice[/bold]"))];
    const std::string keyword(trim(console().ask(
        msg("news_prompt_keyword", "\n[bold cyan]Enter a keyword (e.g., Tesla, ecology) or leave empty[/bold cyan]"),
        {.default_answer = ""})));

    Request request;
    request.base = service_base("QUILLANE_GNEWS_URL", "https://gnews.io");
    request.path = "/api/v4/top-headlines";
    request.query = {{"lang", lang_code}, {"country", country}, {"topic", std::string(chosen->topic)}, {"token", *key}};
    // An answer of blanks only is empty after trimming, and then no "q" parameter is sent at all.
    if (!keyword.empty()) request.query.emplace_back("q", keyword);

    try {
        // Declared outside the inner block so that the parsed reply outlives the status line,
        // which ends with that block, before any message or table is printed.
        nlohmann::ordered_json data;
        {
            const StatusLine status = console().status(msg("news_fetching", "[bold green]Fetching news...[/bold green]"));
            const Reply reply = http_request(request);
            reply.check_status();
            data = reply.json();
        }
        // Tested before the lookup because find() on a JSON value that is not an object just
        // returns end(), which would pass for an empty result. Neither handler below catches this
        // error, nor InvalidJson from json().
        if (!data.is_object()) throw std::runtime_error("the reply is not a JSON object");
        const auto articles = data.find("articles");
        // A missing, null or empty list is a normal outcome with its own message; any other type
        // is an error.
        if (articles == data.end() || articles->is_null() || (articles->is_array() && articles->empty())) {
            console().print(msg("news_no_articles", "[yellow]No articles found for these criteria.[/yellow]"));
            return;
        }
        if (!articles->is_array()) throw std::runtime_error("'articles' is not a list");

        Table table;
        table.title = fill(msg("news_title", "📰 News for '{category}' with keyword '{keyword}'"),
                           {{"category", label_of(*chosen)}, {"keyword", escape(keyword)}});
        table.style = "yellow";
        table.columns = {Column{.heading = msg("news_col_num", "#")}, Column{.heading = msg("news_col_title", "Title")},
                         Column{.heading = msg("news_col_source", "Source")}};
        table.rows = article_rows(*articles);
        console().print(table);
    } catch (const HttpError& failure) {
        // This handler has to stand before the one for RequestError, its base class, or a refused
        // key would be reported as a connection error.
        if (failure.status == 401 || failure.status == 403) {
            console().print(msg("news_error_http_key", "[bold red]Error: Invalid GNews API key.[/bold red]"));
        } else {
            console().print(fill(msg("news_error_http_generic", "[bold red]HTTP Error: {err}[/bold red]"),
                                 {{"err", escape(failure.what())}}));
        }
    } catch (const RequestError& failure) {
        console().print(fill(msg("news_conn_error", "[bold red]Connection error: {e}[/bold red]"), {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
