#include "web/wikipedia.h"

#include <stdexcept>

namespace quillane {

std::optional<std::string> plain_language_code(std::string_view code) {
    // Lower-case ASCII letters, digits and inner hyphens, starting with a letter.
    if (code.empty() || code.size() > 24) return std::nullopt;
    if (code.front() < 'a' || code.front() > 'z' || code.back() == '-') return std::nullopt;
    for (const char c : code) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return std::nullopt;
    }
    if (code.find("--") != std::string_view::npos) return std::nullopt;
    return std::string(code);
}

WikipediaClient::WikipediaClient(std::string user_agent, std::string_view lang_code)
    : user_agent_(std::move(user_agent)) {
    const auto code = plain_language_code(lang_code);
    if (!code) throw std::invalid_argument("'" + std::string(lang_code) + "' is not a Wikipedia language code");
    language_ = *code;
}

std::optional<WikipediaClient>& wiki_wiki() {
    static std::optional<WikipediaClient> handle;
    return handle;
}

}  // namespace quillane
