/*
 * Looks up a word in a dictionary chosen by the stored language and prints the result as a panel.
 * get_definition asks for the word and calls fetch_and_display, which picks a source and turns its
 * failures into false. Each source fetches its reply, has a separate function build the lines from
 * the parsed data, and prints only once these are complete. When the first lookup fails, the user
 * may choose a suggestion, which is looked up once in the same language.
 */
#include "web/definitions.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/html.h"
#include "web/http.h"
#include "web/suggestions.h"
#include "web/wiki_summary.h"

namespace quillane {

namespace {

constexpr std::size_t kMaxLarousseDefinitions = 3;
constexpr std::size_t kMaxDefinitionsPerMeaning = 3;
constexpr std::chrono::seconds kFetchTimeout{10};

// Elements with these classes lie inside a definition item; they are removed before its text is
// read, or their words would run into the definition.
const std::vector<std::string_view> kLarousseHiddenClasses = {"numDef", "LibelleSynonyme", "Synonymes", "lien",
                                                              "Referentiel"};

// The number and colours are markup, so the fetched text is escaped to keep its brackets from
// being read as markup too.
std::string definition_line(std::size_t number, std::string_view definition) {
    return "[bold green]" + std::to_string(number) + ".[/bold green] " + escape(definition);
}

std::string example_line(std::string_view example) {
    return "   [italic red]" + msg("def_example", "") + ": " + escape(example) + "[/italic red]";
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) body += '\n';
        body += lines[i];
    }
    return body;
}

// Text comes back without quotes; another kind of value is written as JSON on one line. The
// replace handler puts a substitute for invalid UTF-8, where the default one would throw.
std::string text_of(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A missing member makes at() throw, so absent and wrongly typed lists both leave by exception,
// which fetch_and_display turns into false. The reference returned points into `object`.
const nlohmann::ordered_json& array_member(const nlohmann::ordered_json& object, const char* name) {
    const nlohmann::ordered_json& member = object.at(name);
    if (!member.is_array()) throw std::runtime_error(std::string("'") + name + "' is not a list");
    return member;
}

Request word_request(const std::string& base, const std::string& path) {
    Request request;
    request.base = base;
    request.path = path;
    request.timeout = kFetchTimeout;
    return request;
}

// Returns false when the page has no list of definitions; a failed request or an error status
// throws instead.
bool fetch_from_larousse(std::string_view word) {
    const std::string base = service_base("QUILLANE_LAROUSSE_URL", "https://www.larousse.fr");
    const std::string path = "/dictionnaires/francais/" + path_segment(word);
    // Declared outside the block because the page is needed after the status line's scope has
    // closed, which happens before the panel is printed.
    std::optional<HtmlDocument> page;
    {
        const StatusLine status = console().status(fill(msg("def_fetching", ""), {{"word", escape(word)}}));
        const Reply reply = http_request(word_request(base, path));
        reply.check_status();
        page = HtmlDocument::parse(reply.body);
    }
    const std::optional<std::vector<std::string>> lines = larousse_definition_lines(*page);
    if (!lines) return false;
    Panel panel;
    panel.body = joined_lines(*lines);
    panel.title = fill(msg("def_title", ""), {{"word", escape(word)}});
    panel.subtitle = read_more_link(base + path);
    panel.border_style = "magenta";
    console().print(panel);
    return true;
}

bool fetch_from_dictionary(std::string_view word) {
    const std::string base = service_base("QUILLANE_DICTIONARY_URL", "https://api.dictionaryapi.dev");
    nlohmann::ordered_json entry;
    {
        const StatusLine status = console().status(fill(msg("def_fetching", ""), {{"word", escape(word)}}));
        const Reply reply = http_request(word_request(base, "/api/v2/entries/en/" + path_segment(word)));
        reply.check_status();
        const nlohmann::ordered_json body = reply.json();
        if (!body.is_array() || body.empty()) throw std::runtime_error("the dictionary gave no entry");
        // Takes the first entry alone, copied because `body` ends with this block.
        entry = body[0];
    }
    Panel panel;
    panel.body = joined_lines(english_definition_lines(entry));
    panel.title = fill(msg("def_title", ""), {{"word", escape(word)}});
    panel.border_style = "magenta";
    console().print(panel);
    return true;
}

}  // namespace

std::optional<std::vector<std::string>> larousse_definition_lines(HtmlDocument& page) {
    const std::optional<HtmlElement> list = page.root().find_first("ul", "Definitions");
    if (!list) return std::nullopt;
    // All items first: removing inside one item may take later ones out of the tree.
    std::vector<HtmlElement> items = list->find_all("li", "DivisionDefinition");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < items.size() && i < kMaxLarousseDefinitions; ++i) {
        HtmlElement& item = items[i];
        // The order matters: hidden parts go first, then the example is read and removed, and what
        // is left is the definition. Read earlier, the definition would include its own example.
        for (HtmlElement& hidden : item.find_all_with_any_class(kLarousseHiddenClasses)) hidden.remove();
        std::string example;
        if (std::optional<HtmlElement> span = item.find_first("span", "ExempleDefinition")) {
            example = span->text("");
            span->remove();
        }
        const std::string definition = item.text(" ");
        if (definition.empty()) continue;
        // The number is the item's place in the list, so when the first item is empty and skipped,
        // the first line shown is number 2.
        lines.push_back(definition_line(i + 1, definition));
        if (!example.empty()) lines.push_back(example_line(example));
    }
    // Counts the items past the limit: with 5 in the list, the line reports 2 more.
    if (items.size() > kMaxLarousseDefinitions) {
        lines.push_back("[yellow]" + fill(msg("def_more", ""), {{"count", items.size() - kMaxLarousseDefinitions}}) +
                        "[/yellow]");
    }
    return lines;
}

std::vector<std::string> english_definition_lines(const nlohmann::ordered_json& entry) {
    std::vector<std::string> lines;
    for (const nlohmann::ordered_json& meaning : array_member(entry, "meanings")) {
        // The leading line break sets a blank line above each part of speech, and the numbering
        // starts again at 1 below it.
        lines.push_back("\n[bold yellow](" + escape(text_of(meaning.at("partOfSpeech"))) + ")[/bold yellow]");
        const nlohmann::ordered_json& definitions = array_member(meaning, "definitions");
        for (std::size_t n = 0; n < definitions.size() && n < kMaxDefinitionsPerMeaning; ++n) {
            const nlohmann::ordered_json& definition = definitions[n];
            lines.push_back(definition_line(n + 1, text_of(definition.at("definition"))));
            // The test has to come first, since [] on a const JSON object requires the key to
            // exist.
            if (definition.contains("example")) lines.push_back(example_line(text_of(definition["example"])));
        }
    }
    return lines;
}

// A stored language of "fr" selects Larousse; any other value, or none, selects the English
// service. Exceptions derived from std::exception become false, so callers handle a network
// failure, an error status and an unexpected reply alike.
bool fetch_and_display(std::string_view target_word, const std::optional<std::string>& stored_language) {
    try {
        if (stored_language == "fr") return fetch_from_larousse(target_word);
        return fetch_from_dictionary(target_word);
    } catch (const std::exception&) {
        return false;
    }
}

void get_definition() {
    const std::string word = console().ask(msg("def_prompt", ""));
    // Loaded once, so the first lookup, the suggestions and the second lookup all use the same
    // language.
    const std::optional<std::string> language = load_settings();
    if (fetch_and_display(word, language)) return;

    console().print(fill(msg("def_not_found", ""), {{"word", escape(word)}}));
    const std::optional<std::string> suggestions = ask_ai_suggestions(word, "definition", language);
    if (!suggestions || suggestions->empty()) return;
    const std::optional<std::string> chosen = choose_suggestion(*suggestions, "def_suggestion", "def_choice_prompt");
    if (!chosen) return;
    // A suggestion that is not found ends the command with a message; no new suggestions are asked
    // for.
    if (!fetch_and_display(*chosen, language)) {
        console().print(fill(msg("def_not_found", ""), {{"word", escape(*chosen)}}));
    }
}

}  // namespace quillane
