/*
 * Fetches a French joke for a chosen theme and shows it in two steps, the question first and the
 * answer after a pause. tell_joke_fr checks the language, then the key, and only then asks for the
 * theme and sends the request. The chosen entry of kThemes supplies the category in the request
 * path. HTTP and connection failures end in a printed message.
 */
#include "tools/jokes.h"

#include <array>

#include "app/settings.h"
#include "console/console.h"
#include "console/menu.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "web/api_keys.h"
#include "web/http.h"

namespace quillane {
namespace {

// The label key and its default text serve the menu; the category is the word sent to the service,
// so translations must not touch it.
struct Theme {
    std::string_view label_key;
    std::string_view label_default;
    std::string_view category;
};

// The order here is the order of the menu, and ask_theme uses the chosen position as an index into
// this table.
constexpr std::array<Theme, 5> kThemes = {{
    {"joke_theme_general", "Général", "global"},
    {"joke_theme_dev", "Développeur", "dev"},
    {"joke_theme_blondes", "Blond", "blondes"},
    {"joke_theme_beauf", "Beauf", "beauf"},
    {"joke_theme_dark", "Humour noir", "dark"},
}};

void tell_offline_joke() {
    console().print(msg("joke_no_key", "[yellow]Joke API key missing.[/yellow]"));
    console().print(msg("joke_fallback_msg", "Fallback joke:"));
    console().print(msg("joke_fallback_joke", "Why don't scientists trust atoms?..."));
}

// Labels are added in table order, so the returned choice must be a zero-based index below the
// table's size. The reference stays valid because the table lives as long as the program.
const Theme& ask_theme() {
    console().print(msg("joke_prompt_theme", "\nChoose category:"));
    std::vector<std::string> labels;
    for (const Theme& theme : kThemes) labels.push_back(msg(theme.label_key, theme.label_default));
    return kThemes[ask_numbered_choice(labels, msg("joke_prompt_choice", "Choice?"))];
}

}  // namespace

void tell_joke_fr() {
    if (load_settings() != "fr") {
        console().print(msg("joke_only_fr", "[yellow]La commande blague n'est disponible qu'en français.[/yellow]"));
        return;
    }
    const KeySet keys = load_api_keys();
    const std::optional<std::string> key = keys.get("blagues_api_key");
    // Must precede the use of *key in the header below; without a usable key no request is sent.
    if (!is_usable_key(key)) {
        tell_offline_joke();
        return;
    }
    const Theme& theme = ask_theme();

    Request request;
    request.base = service_base("QUILLANE_JOKES_URL", "https://www.blagues-api.fr");
    // The theme labelled "Développeur" gives /api/type/dev/random.
    request.path = "/api/type/" + std::string(theme.category) + "/random";
    request.headers = {{"Authorization", "Bearer " + *key}};
    try {
        // Outlives the inner block, whose end closes the status line before the panels appear.
        nlohmann::ordered_json data;
        {
            const StatusLine status = console().status(msg("joke_fetching", "[yellow]Finding joke...[/yellow]"));
            const Reply reply = http_request(request);
            reply.check_status();
            data = reply.json();
        }
        // Both texts are taken out before the question is shown.
        const std::string joke = json_text(json_member(data, "joke"));
        const std::string answer = json_text(json_member(data, "answer"));

        Panel question;
        // The service's text is escaped so that brackets in it are printed and not read as markup.
        question.body = "[italic cyan]" + escape(joke) + "[/italic cyan]";
        question.title = msg("joke_q_title", "Joke...");
        question.border_style = "blue";
        console().print(question);

        // The typed text is ignored; the prompt only holds back the punchline.
        console().ask(msg("joke_prompt_answer", "Press Enter..."));
        Panel punchline;
        punchline.body = "[bold green]" + escape(answer) + "[/bold green]";
        punchline.title = msg("joke_a_title", "Punchline!");
        punchline.border_style = "green";
        console().print(punchline);
    } catch (const HttpError& failure) {
        // Statuses 401 and 403 mean missing or refused credentials, so the message points at the
        // key.
        if (failure.status == 401 || failure.status == 403) {
            console().print(msg("joke_error_key", "[red]Invalid key.[/red]"));
        } else {
            console().print(fill(msg("joke_http_error", "[red]HTTP Error.[/red]"), {{"err", escape(failure.what())}}));
        }
    } catch (const RequestError& failure) {
        console().print(fill(msg("joke_conn_error", "[red]Connection error.[/red]"), {{"e", escape(failure.what())}}));
    }
}

}  // namespace quillane
