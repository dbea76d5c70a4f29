// web/wikipedia.h: the Wikipedia page client, one language edition of the MediaWiki Action API.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillane {

// The code as it may stand in a host name ("fr", "en", "simple", "zh-min-nan"), or nothing.
std::optional<std::string> plain_language_code(std::string_view code);

// The base address of the edition for a plain code: QUILLANE_WIKIPEDIA_URL (default
// "https://{lang}.wikipedia.org") with "{lang}" replaced. Throws std::invalid_argument for
// a code that is not plain.
std::string wikipedia_base(std::string_view lang_code);

struct WikiPageData {
    bool exists = false;
    std::string title;
    std::string summary;
    std::string full_url;
};

// The page of a query reply (formatversion 2). Throws std::runtime_error for an API error.
WikiPageData parse_page_reply(const nlohmann::ordered_json& reply, std::string_view requested_title);

// A page of one title; the edition is asked once, when the page is first asked about.
// Every operation may throw (RequestError, InvalidJson...).
class WikiPage {
public:
    WikiPage(std::string base, std::string user_agent, std::string title);
    bool exists() const;
    std::string title() const;
    std::string summary() const;
    std::string full_url() const;

private:
    const WikiPageData& data() const;
    std::string base_;
    std::string user_agent_;
    std::string requested_title_;
    mutable std::shared_ptr<const WikiPageData> data_;
};

class WikipediaClient {
public:
    // Bound to the edition's address at creation. Throws std::invalid_argument when the
    // code cannot name an edition or the address is not http or https.
    WikipediaClient(std::string user_agent, std::string_view lang_code);
    const std::string& language() const { return language_; }
    WikiPage page(std::string_view title) const;

private:
    std::string user_agent_;
    std::string base_;
    std::string language_;
};

// The process-wide handle `wiki_wiki`; absent when its creation failed.
std::optional<WikipediaClient>& wiki_wiki();

}  // namespace quillane
