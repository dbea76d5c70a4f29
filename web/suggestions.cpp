/*
 * Finds replacements for a search that gave nothing and lets the user pick one.
 * ask_ai_suggestions() tries the chat model first, then the title search of Wikipedia, and the
 * built-in word list only when that search worked but left no usable title. Each source delivers
 * one comma-separated text, which choose_suggestion() splits again into numbered entries. Failures
 * of the chat model or the title search are swallowed, because suggestions are an extra; the
 * caller then simply gets nothing.
 */
#include "web/suggestions.h"

#include <algorithm>
#include <array>
#include <exception>

#include <utf8proc.h>

#include "app/settings.h"
#include "console/console.h"
#include "i18n/catalogue.h"
#include "i18n/fill.h"
#include "platform/unicode_text.h"
#include "web/api_keys.h"
#include "web/http.h"
#include "web/openai.h"
#include "web/wikipedia.h"

namespace quillane {

namespace {

constexpr std::array<std::string_view, 6> kLocalWords = {
    "kangourou", "\u00e9l\u00e9phant", "ordinateur", "python", "exemple", "d\u00e9finition"};
// Inclusive lower bound on similarity_ratio(), which runs from 0 to 1. "example" against "exemple"
// shares "ex" and "mple", so it gets 2 * 6 / 14, about 0.86, and is kept.
constexpr double kSimilarityThreshold = 0.6;
// Applies to title search results and local words alike, but not to the chat model's reply, which
// is passed on as it came.
constexpr std::size_t kMaxSuggestions = 5;

constexpr const char* kOpenAiModel = "gpt-3.5-turbo";
// Enough for the three to five words the prompt asks for; a longer answer is cut off by the
// service.
constexpr int kOpenAiMaxTokens = 50;
constexpr double kOpenAiTemperature = 0.3;

constexpr std::chrono::seconds kTitleSearchTimeout{5};
constexpr const char* kTitleSearchUserAgent = "Quillane/3.2";

// Each byte that is not valid UTF-8 becomes U+FFFD.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    std::size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = 0;
        const auto length = utf8proc_iterate(bytes + i, static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (length <= 0) {
            out.push_back(U'\uFFFD');
            // Stepping over a single byte guarantees progress and lets decoding resume at the next
            // valid character.
            ++i;
        } else {
            out.push_back(static_cast<char32_t>(cp));
            i += static_cast<std::size_t>(length);
        }
    }
    return out;
}

std::string join(const std::vector<std::string>& items, std::size_t limit) {
    std::string joined;
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
        if (i > 0) joined += ", ";
        joined += items[i];
    }
    return joined;
}

// M of the ratio: the longest common block (earliest in a, then earliest in b), then the
// same on the parts left and right of it.
std::size_t matching_characters(std::u32string_view a, std::u32string_view b) {
    if (a.empty() || b.empty()) return 0;
    std::size_t best_size = 0;
    std::size_t best_a = 0;
    std::size_t best_b = 0;
    // Two rows of a table whose cell j + 1 holds the length of the common block ending at a[i] and
    // b[j]. Cell 0 stays 0 in both, so a block can start at b[0] without a special case.
    std::vector<std::size_t> previous(b.size() + 1, 0);
    std::vector<std::size_t> current(b.size() + 1, 0);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = a[i] == b[j] ? previous[j] + 1 : 0;
            // Strictly greater, so the first of several equally long blocks wins. For "python" and
            // "pyton" the best block is "pyt", found at i = 2, j = 2, which gives both starts as 2
            // + 1 - 3 = 0.
            if (current[j + 1] > best_size) {
                best_size = current[j + 1];
                best_a = i + 1 - best_size;
                best_b = j + 1 - best_size;
            }
        }
        // The finished row becomes the previous one; the old one can be reused uncleared, since
        // the inner loop overwrites every cell after the first.
        std::swap(previous, current);
    }
    if (best_size == 0) return 0;
    // Both sides are cut at the same block, so matches never cross. In the example the left parts
    // are empty and "hon" against "on" adds 2, for 5 in all.
    return best_size + matching_characters(a.substr(0, best_a), b.substr(0, best_b)) +
           matching_characters(a.substr(best_a + best_size), b.substr(best_b + best_size));
}

bool openai_key_worth_trying(const std::optional<std::string>& key) {
    // Rejects a missing or blank key and any key still containing the placeholder text, so no
    // request is spent on it.
    return key && !key->empty() && key->find("YOUR_KEY") == std::string::npos && !trim(*key).empty();
}

std::string openai_user_message(std::string_view query, std::string_view context_type,
                                const std::optional<std::string>& lang_code) {
    return "The user looked for '" + std::string(query) + "' (context: " + std::string(context_type) + ") in '" +
           lang_code.value_or("unknown") +
           "' but it was not found. Suggest 3 to 5 correct spellings or very similar words. Answer ONLY with a "
           "short comma-separated list.";
}

// Nothing when the service could not be asked; the trimmed reply otherwise.
std::optional<std::string> openai_suggestions(const std::string& key, std::string_view query,
                                              std::string_view context_type,
                                              const std::optional<std::string>& lang_code) {
    try {
        ChatRequest request;
        request.api_key = key;
        request.model = kOpenAiModel;
        request.messages = {{"system", "You are a spelling correction assistant."},
                            {"user", openai_user_message(query, context_type, lang_code)}};
        request.max_tokens = kOpenAiMaxTokens;
        request.temperature = kOpenAiTemperature;
        // An empty reply still gives a filled optional, so it differs from the nullopt of a failed
        // call.
        return std::string(trim(chat_completion(request)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The titles of the edition's search, in its order. Throws on any failure.
std::vector<std::string> title_search(std::string_view query, const std::string& language) {
    Request request;
    request.base = wikipedia_base(language);  // a code that is not plain never reaches a host name
    request.path = "/w/api.php";
    request.query = {{"action", "opensearch"},
                     {"search", std::string(query)},
                     {"limit", "5"},
                     {"namespace", "0"},
                     {"format", "json"}};
    request.headers = {{"User-Agent", kTitleSearchUserAgent}};
    request.timeout = kTitleSearchTimeout;
    const Reply reply = http_request(request);
    reply.check_status();
    const nlohmann::ordered_json body = reply.json();
    std::vector<std::string> titles;
    // The titles are the second element of the reply array. A shorter array means no titles, which
    // leads the caller on to the local words, whereas the exceptions below make it give up.
    if (!body.is_array() || body.size() < 2) return titles;
    if (!body[1].is_array()) throw std::runtime_error("the title search gave no list of titles");
    for (const auto& title : body[1]) {
        if (!title.is_string()) throw std::runtime_error("the title search gave a title that is not a text");
        titles.push_back(title.get<std::string>());
    }
    return titles;
}

}  // namespace

double similarity_ratio(std::string_view a, std::string_view b) {
    // Lengths are counted in code points, so an accented letter such as U+00E9 weighs one, not its
    // two UTF-8 bytes.
    const std::u32string left = code_points(a);
    const std::u32string right = code_points(b);
    const std::size_t total = left.size() + right.size();
    // Two empty texts count as identical, which also avoids dividing by zero. "python" and "pyton"
    // give 2 * 5 / 11, about 0.91.
    if (total == 0) return 1.0;
    return 2.0 * static_cast<double>(matching_characters(left, right)) / static_cast<double>(total);
}

std::optional<std::string> local_suggestions(std::string_view query) {
    std::vector<std::pair<double, std::string_view>> kept;
    for (const std::string_view word : kLocalWords) {
        const double ratio = similarity_ratio(word, query);
        if (ratio >= kSimilarityThreshold) kept.emplace_back(ratio, word);
    }
    if (kept.empty()) return std::nullopt;
    // UTF-8 byte order is code-point order.
    std::sort(kept.begin(), kept.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first) return x.first > y.first;
        // Equal ratios are ordered by descending word, so the result does not depend on the order
        // of the list.
        return x.second > y.second;
    });
    std::vector<std::string> words;
    for (const auto& [ratio, word] : kept) words.emplace_back(word);
    return join(words, kMaxSuggestions);
}

std::vector<std::string> suggestion_entries(std::string_view suggestion_text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = suggestion_text.find(',', start);
        // Without a further comma the count is huge and substr() cuts it to the rest of the text.
        // "chat, chien,," gives "chat" and "chien", as empty pieces are dropped.
        const std::string_view piece = trim(suggestion_text.substr(start, comma - start));
        if (!piece.empty()) entries.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return entries;
}

std::optional<std::string> ask_ai_suggestions(std::string_view query, std::string_view context_type,
                                              std::optional<std::string> lang_code) {
    const KeySet keys = load_api_keys();
    const std::optional<std::string> key = keys.get("open_ai_key");
    if (openai_available() && openai_key_worth_trying(key)) {
        // Tests whether the optional is filled, not whether its text is: an empty reply is
        // returned and ends the search here.
        if (auto reply = openai_suggestions(*key, query, context_type, lang_code)) return reply;
    }

    try {
        // An empty code counts as missing and falls back to the stored language. With neither, not
        // even the local words are tried.
        const std::optional<std::string> language =
            (lang_code && !lang_code->empty()) ? lang_code : load_settings();
        if (!language) return std::nullopt;
        std::vector<std::string> titles = title_search(query, *language);
        const std::string lowered_query = to_lower(query);
        // The query itself, in whatever letter case, is no help as a suggestion. If it was the
        // only title, the local words get their turn.
        std::erase_if(titles, [&](const std::string& title) { return to_lower(title) == lowered_query; });
        if (!titles.empty()) return join(titles, kMaxSuggestions);
        return local_suggestions(query);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> choose_suggestion(std::string_view suggestion_text, std::string_view suggestion_key,
                                             std::string_view choice_prompt_key) {
    console().print(fill(msg(suggestion_key, "Did you mean: {suggestions}?"),
                         {{"suggestions", escape(suggestion_text)}}));
    const std::vector<std::string> entries = suggestion_entries(suggestion_text);
    // The sentence above has already been printed by then, but no prompt follows when the text
    // holds only commas and blanks.
    if (entries.empty()) return std::nullopt;

    AskOptions options;
    options.default_answer = "";
    // Entry i gets the choice i + 1, so both lists run in step and a position in the choices is
    // also the index of the entry.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        console().print("  " + number + ". " + escape(entries[i]));
        options.choices.push_back(number);
    }
    const std::string answer =
        console().ask(msg(choice_prompt_key, "Select suggestion number or press Enter to cancel"), options);
    const auto chosen = std::find(options.choices.begin(), options.choices.end(), answer);
    // The empty default answer means cancel, and an answer outside the choices is treated the same
    // way.
    if (answer.empty() || chosen == options.choices.end()) return std::nullopt;
    return entries[static_cast<std::size_t>(chosen - options.choices.begin())];
}

}  // namespace quillane
