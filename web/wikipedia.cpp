/*
 * Fetches article data from one language edition. WikipediaClient checks the language code and
 * fixes the base address once, then gives each WikiPage its own copy of that address and the user
 * agent. A page sends nothing until an accessor is called; data then makes the request,
 * parse_page_reply reads the answer, and the result is kept for later calls.
 */
#include "web/wikipedia.h"

#include <stdexcept>

#include "web/http.h"

namespace quillane {

std::optional<std::string> plain_language_code(std::string_view code) {
    // Lower-case ASCII letters, digits and inner hyphens, starting with a letter.
    if (code.empty() || code.size() > 24) return std::nullopt;
    // Refuses "-fr" by its first character and "fr-" by its last.
    if (code.front() < 'a' || code.front() > 'z' || code.back() == '-') return std::nullopt;
    for (const char c : code) {
        // Capitals are refused, not converted, so "FR" gives nothing. Dots and slashes must not
        // pass either, since the code becomes part of a host name.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return std::nullopt;
    }
    if (code.find("--") != std::string_view::npos) return std::nullopt;
    return std::string(code);
}

WikipediaClient::WikipediaClient(std::string user_agent, std::string_view lang_code)
    : user_agent_(std::move(user_agent)), base_(wikipedia_base(lang_code)) {
    // The dereference is sound because wikipedia_base, run in the initializer list, has already
    // thrown for a code that is not plain.
    language_ = *plain_language_code(lang_code);
}

std::string wikipedia_base(std::string_view lang_code) {
    const auto code = plain_language_code(lang_code);
    if (!code) throw std::invalid_argument("'" + std::string(lang_code) + "' is not a Wikipedia language code");
    std::string base = service_base("QUILLANE_WIKIPEDIA_URL", "https://{lang}.wikipedia.org");
    // The 6 is the length of "{lang}". With the default address and "fr", the placeholder is found
    // at 8 and the search resumes at 10, just past the inserted code. An address without the
    // placeholder stays unchanged.
    for (std::size_t at = base.find("{lang}"); at != std::string::npos; at = base.find("{lang}", at + code->size())) {
        base.replace(at, 6, *code);
    }
    if (!base.starts_with("http://") && !base.starts_with("https://")) {
        throw std::invalid_argument("the Wikipedia address is not an http or https address");
    }
    return base;
}

namespace {

// An absent member and one that is not a string both give "", which callers treat as not supplied.
std::string text_member(const nlohmann::ordered_json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return "";
    return found->get<std::string>();
}

std::string page_address(const std::string& base, const std::string& title) {
    std::string name = title;
    for (char& c : name) {
        // Done before encoding, so "New York" ends as "/wiki/New_York".
        if (c == ' ') c = '_';
    }
    return base + "/wiki/" + path_segment(name);
}

}  // namespace

WikiPageData parse_page_reply(const nlohmann::ordered_json& reply, std::string_view requested_title) {
    WikiPageData page;
    // Set first so that the early returns below still carry a title, with exists left false.
    page.title = std::string(requested_title);
    if (!reply.is_object()) throw std::runtime_error("unexpected reply from Wikipedia");
    if (const auto error = reply.find("error"); error != reply.end()) {
        const std::string info = error->is_object() ? text_member(*error, "info") : "";
        throw std::runtime_error("Wikipedia API error" + (info.empty() ? "" : ": " + info));
    }
    // An empty or unusable title gives no page at all.
    const auto query = reply.find("query");
    if (query == reply.end() || !query->is_object()) return page;
    const auto pages = query->find("pages");
    // One title is requested, so only the first entry is read.
    if (pages == query->end() || !pages->is_array() || pages->empty() || !(*pages)[0].is_object()) return page;
    const auto& found = (*pages)[0];
    // The service's own spelling wins, which after a redirect is the title of the target page.
    if (const std::string title = text_member(found, "title"); !title.empty()) page.title = title;
    // The presence of either key is what counts, not its value.
    page.exists = !found.contains("missing") && !found.contains("invalid");
    page.summary = text_member(found, "extract");
    page.full_url = text_member(found, "fullurl");
    return page;
}

WikiPage::WikiPage(std::string base, std::string user_agent, std::string title)
    : base_(std::move(base)), user_agent_(std::move(user_agent)), requested_title_(std::move(title)) {}

// Loads on the first call and returns the stored result afterwards. A copy made after loading
// shares that result; one made before sends its own request.
const WikiPageData& WikiPage::data() const {
    if (!data_) {
        Request request;
        request.base = base_;
        request.path = "/w/api.php";
        request.query = {{"action", "query"},   {"format", "json"},     {"formatversion", "2"},
                         {"redirects", "1"},     {"prop", "extracts|info"}, {"exintro", "1"},
                         {"explaintext", "1"},   {"inprop", "url"},     {"titles", requested_title_}};
        request.headers = {{"User-Agent", user_agent_}};
        const Reply reply = http_request(request);
        reply.check_status();
        WikiPageData page = parse_page_reply(reply.json(), requested_title_);
        // The built address is only a fallback for an existing page whose reply had no "fullurl".
        if (page.exists && page.full_url.empty()) page.full_url = page_address(base_, page.title);
        // Stored as the last step, so a request or parse that throws leaves data_ empty and the
        // next accessor call tries again.
        data_ = std::make_shared<const WikiPageData>(std::move(page));
    }
    return *data_;
}

bool WikiPage::exists() const { return data().exists; }
std::string WikiPage::title() const { return data().title; }
std::string WikiPage::summary() const { return data().summary; }
std::string WikiPage::full_url() const { return data().full_url; }

WikiPage WikipediaClient::page(std::string_view title) const {
    return WikiPage(base_, user_agent_, std::string(title));
}

// Starts empty; a client has to be assigned through the returned reference before pages can be
// looked up.
std::optional<WikipediaClient>& wiki_wiki() {
    static std::optional<WikipediaClient> handle;
    return handle;
}

}  // namespace quillane
