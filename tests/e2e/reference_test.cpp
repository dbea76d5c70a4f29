// Wikipedia summaries, word definitions and the spelling suggestions, against fake services.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "e2e/support/quillane_run.h"
#include "fakes/fake_service.h"

namespace quillane::testing {
namespace {

using fakes::FakeReply;
using fakes::FakeService;
using fakes::Pairs;
using Json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Reads the raw bytes, so a page that is not UTF-8 reaches the fake service unchanged. A file that
// cannot be opened gives an empty string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(QUILLANE_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Where the output goes on after the welcome panel.
std::size_t after_welcome(const std::string& output) { return output.find('\n', output.find("╰")); }

// The lines inside the first panel after `from` (default: the first after the welcome
// panel), without borders and padding.
Lines panel_body(const std::string& output, std::size_t from = std::string::npos) {
    // npos stands for "not given", because a default argument cannot refer to the output.
    if (from == std::string::npos) from = after_welcome(output);
    Lines lines;
    const std::size_t top = output.find("╭", from);
    if (top == std::string::npos) return {"(no panel)"};
    std::istringstream in(output.substr(top));
    std::string line;
    std::getline(in, line);  // top border
    while (std::getline(in, line) && !line.starts_with("╰")) {
        // Each side has one box sign of three bytes and one space. Both lengths come from the
        // literals, so the bytes are cut correctly.
        std::string inner = line.substr(std::string("│ ").size());
        inner = inner.substr(0, inner.size() - std::string(" │").size());
        // For a blank line find_last_not_of returns npos, and npos + 1 is 0, so the whole line is
        // erased and "" remains.
        inner.erase(inner.find_last_not_of(' ') + 1);
        lines.push_back(inner);
    }
    return lines;
}

// The bottom border of the first panel after `from` (default as above).
std::string panel_bottom(const std::string& output, std::size_t from = std::string::npos) {
    if (from == std::string::npos) from = after_welcome(output);
    // From the bottom-left corner to the end of that line; a subtitle such as "Read more" is part
    // of it.
    const std::size_t start = output.find("╰", from);
    if (start == std::string::npos) return "(no panel)";
    return output.substr(start, output.find('\n', start) - start);
}

// The search starts after the welcome panel, which would otherwise count as a match.
bool has_panel_after_welcome(const std::string& output) {
    return output.find("╭", after_welcome(output)) != std::string::npos;
}

// Joins lines without a space in between. This restores a single long word that was broken at the
// panel's edge, but not ordinary text.
std::string concatenated(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// A MediaWiki API of every edition at "/{lang}/w/api.php": page queries are answered from
// the pages it was given, the title search with its one reply. Requests are recorded.
class FakeWikipedia {
public:
    // One call as received: the edition from the path and the decoded parameters in the order they
    // were sent.
    struct Request {
        std::string lang;
        Pairs query;
        std::string user_agent;
        // First value with this name. No value at all differs from an empty one, so a test can
        // tell a parameter left out from one sent empty.
        std::optional<std::string> param(std::string_view name) const {
            for (const auto& [key, value] : query) {
                if (key == name) return value;
            }
            return std::nullopt;
        }
        // Names in the order sent, so a test can check the exact query and not just its contents.
        std::vector<std::string> names() const {
            std::vector<std::string> names;
            for (const auto& pair : query) names.push_back(pair.first);
            return names;
        }
    };

    // Registers the route, binds, then serves on a thread of its own. Once the port is bound the
    // address is valid, so a test can hand out base() right after construction.
    FakeWikipedia() {
        server_.Get(R"(/([a-z][a-z0-9-]*)/w/api\.php)", [this](const httplib::Request& in, httplib::Response& out) {
            answer(in, out);
        });
        // The system picks a free port, which lets a test create its own fake while the one in the
        // fixture is running.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    // stop() makes the serving call return and join() waits for it. Without the join, destroying
    // the running thread object would end the test program.
    ~FakeWikipedia() {
        server_.stop();
        thread_.join();
    }

    // "{lang}" is left in the text for the program to replace, so "en" leads to /en/w/api.php and
    // the edition asked for can be read back from the path.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/{lang}"; }

    // A page found under `asked` (a redirect when its title differs).
    void add_page(const std::string& asked, const std::string& title, const std::string& extract,
                  const std::string& url = "") {
        // The page is stored while the server thread may be answering, hence the lock here and in
        // the other setters.
        std::lock_guard lock(mutex_);
        // The key is the title the program asks for and "title" the one it gets back. Without an
        // address, one is made from the title.
        pages_[asked] = Json{{"pageid", 1},
                             {"ns", 0},
                             {"title", title},
                             {"extract", extract},
                             {"fullurl", url.empty() ? "https://en.wikipedia.org/wiki/" + title : url}};
    }
    // Queries for this title get the given status. It takes precedence over a page added under the
    // same title.
    void fail_page(const std::string& asked, int status) {
        std::lock_guard lock(mutex_);
        failing_[asked] = status;
    }
    // The body is sent as it is, so a test can also return something that is not JSON or has the
    // wrong form.
    void search_reply(int status, std::string body) {
        std::lock_guard lock(mutex_);
        search_status_ = status;
        search_body_ = std::move(body);
    }

    // Returns copies of the calls with this action, oldest first, so the test can read them
    // without holding the lock.
    std::vector<Request> requests(std::string_view action) const {
        std::lock_guard lock(mutex_);
        std::vector<Request> found;
        for (const Request& request : requests_) {
            if (request.param("action") == action) found.push_back(request);
        }
        return found;
    }
    // Counts calls of every action, for tests that expect the service not to be contacted.
    std::size_t request_count() const {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }

private:
    void answer(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.lang = in.matches[1];
        // The query is split by hand from the raw target because httplib's parameter map does not
        // keep the order sent. The views below point into this string, so it has to stay alive
        // through the loop.
        const std::string target = in.target;
        const std::size_t question = target.find('?');
        std::string_view raw = question == std::string::npos ? "" : std::string_view(target).substr(question + 1);
        while (!raw.empty()) {
            // For "a=1&b=2" the first end is 3: the piece is "a=1" and four characters go, leaving
            // "b=2". There find gives npos, min turns it into 3, and the second min stops
            // remove_prefix at the end of the text.
            const std::size_t end = std::min(raw.find('&'), raw.size());
            const std::string_view piece = raw.substr(0, end);
            raw.remove_prefix(std::min(end + 1, raw.size()));
            const std::size_t equals = piece.find('=');
            // A name without "=" is kept with an empty value. Splitting comes before decoding, so
            // an encoded & or = inside a value does no harm.
            request.query.emplace_back(fakes::percent_decode(piece.substr(0, equals), true),
                                       equals == std::string_view::npos
                                           ? ""
                                           : fakes::percent_decode(piece.substr(equals + 1), true));
        }
        request.user_agent = in.get_header_value("User-Agent");

        // The parsing above uses locals only; from here on the shared fields are read and written.
        std::lock_guard lock(mutex_);
        // Recorded before any answer is chosen, so calls that get an error status are counted as
        // well.
        requests_.push_back(request);
        if (request.param("action") == "opensearch") {
            out.status = search_status_;
            out.set_content(search_body_, "application/json");
            return;
        }
        const std::string title = request.param("titles").value_or("");
        // Titles are matched exactly, letter case included. Failures are looked up first.
        if (const auto failing = failing_.find(title); failing != failing_.end()) {
            out.status = failing->second;
            out.set_content("{}", "application/json");
            return;
        }
        const auto page = pages_.find(title);
        // An unknown title is a normal reply with status 200 in which the page is marked missing.
        // The program has to read that mark, since the status says nothing.
        const Json found = page != pages_.end()
                               ? page->second
                               : Json{{"ns", 0}, {"title", title}, {"missing", true}, {"fullurl", "https://x/" + title}};
        // One page in an array, the form that goes with the formatversion parameter the program
        // sends.
        out.set_content(Json{{"batchcomplete", true}, {"query", {{"pages", Json::array({found})}}}}.dump(),
                        "application/json");
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Guards the fields below it, which the test and server threads share. It is mutable because
    // the const getters lock it too.
    mutable std::mutex mutex_;
    std::map<std::string, Json> pages_;
    std::map<std::string, int> failing_;
    int search_status_ = 200;
    // A valid search reply without titles. Tests that set no reply of their own therefore go on to
    // the suggestions from local words.
    std::string search_body_ = R"(["", []])";
    std::vector<Request> requests_;
};

class Reference : public ::testing::Test {
protected:
    // Points all four services at local fakes, so a test that forgets one does not reach a real
    // host. The config holds a key for another service but none for OpenAI, which leaves that step
    // out unless a test writes its own config.
    void SetUp() override {
        sandbox.set_language("en");
        sandbox.set_env("QUILLANE_WIKIPEDIA_URL", wikipedia.base());
        sandbox.set_env("QUILLANE_OPENAI_URL", openai.base());
        sandbox.set_env("QUILLANE_LAROUSSE_URL", larousse.base());
        sandbox.set_env("QUILLANE_DICTIONARY_URL", dictionary.base());
        sandbox.write_config("[API_KEYS]\nweatherapi_key = w\n");
    }
    // The input ends at the main prompt: the program stops at once, without the goodbye pause.
    RunResult run(std::string_view input) { return sandbox.run(input); }

    Sandbox sandbox;
    FakeWikipedia wikipedia;
    FakeService openai;
    FakeService larousse;
    FakeService dictionary;
};

// --- wiki ---

TEST_F(Reference, WikiFoundPrintsTheSummaryPanel) {
    // An 80-column panel loses two columns on each side to border and padding, which leaves 76.
    // The 120 letters become one line of 76 and one of 44, followed by the dots.
    const std::string summary(120, 's');
    wikipedia.add_page("paris", "Paris", summary, "https://en.wikipedia.org/wiki/Paris");
    const RunResult result = run("wiki\nparis\n");

    EXPECT_TRUE(contains(result.output, "What topic are you looking for on Wikipedia?: "));
    EXPECT_TRUE(contains(result.output, "📖 Wikipedia Summary")) << result.output;
    // Title, blank line, summary. The dots are added although nothing was cut.
    EXPECT_EQ(panel_body(result.output),
              (Lines{"Paris", "", summary.substr(0, 76), summary.substr(76) + "..."}));
    EXPECT_TRUE(panel_bottom(result.output).ends_with("─ Read more ──╯")) << panel_bottom(result.output);

    const auto queries = wikipedia.requests("query");
    ASSERT_EQ(queries.size(), 1u) << "one query per page";
    EXPECT_EQ(queries[0].lang, "en");
    // The order of the names is part of the expectation.
    EXPECT_EQ(queries[0].names(), (std::vector<std::string>{"action", "format", "formatversion", "redirects", "prop",
                                                            "exintro", "explaintext", "inprop", "titles"}));
    EXPECT_EQ(queries[0].param("prop"), "extracts|info");
    EXPECT_EQ(queries[0].param("titles"), "paris") << "the topic is used as typed";
    EXPECT_EQ(queries[0].user_agent, "Kavrilo/1.0");
    EXPECT_TRUE(wikipedia.requests("opensearch").empty());
}

TEST_F(Reference, WikiSummaryIsCutAtFiveHundredCodePoints) {
    std::string summary;
    // Two-byte characters tell a cut by code points from a cut by bytes: 500 of them are the 1000
    // bytes compared below.
    for (int i = 0; i < 2000; ++i) summary += "\u00e9";  // two bytes each
    wikipedia.add_page("Long", "Long", summary);
    wikipedia.add_page("Empty", "Empty", "");
    const RunResult result = run("wiki\nLong\nwiki\nEmpty\n");

    const Lines cut = panel_body(result.output);
    // Makes sure the title and the blank line exist before they are skipped by begin() + 2.
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(concatenated(Lines(cut.begin() + 2, cut.end())), summary.substr(0, 1000) + "...");
    // The bottom of the first panel is the starting point for the second; the next top border
    // after it belongs to "Empty".
    const std::size_t second = result.output.find("╰", after_welcome(result.output));
    // An empty extract still gives a panel, with the dots alone.
    EXPECT_EQ(panel_body(result.output, second), (Lines{"Empty", "", "..."}));
}

TEST_F(Reference, WikiWebValuesPrintLiterallyAndTheLinkCannotBreakTheBorder) {
    // The brackets look like the markup used for styling and the address contains a "]" that could
    // end a link tag early. Both must leave the text and the bottom border as they would be for
    // plain values.
    wikipedia.add_page("x", "[bold]Title[/bold] \\o/", "Text with [red]tags[/red].",
                       "https://en.wikipedia.org/wiki/A]B[link=evil]");
    const RunResult result = run("wiki\nx\n");
    EXPECT_EQ(panel_body(result.output),
              (Lines{"[bold]Title[/bold] \\o/", "", "Text with [red]tags[/red]...."}));
    EXPECT_TRUE(panel_bottom(result.output).ends_with("─ Read more ──╯")) << panel_bottom(result.output);
}

TEST_F(Reference, WikiNotFoundOffersTitlesAndLooksTheChosenOneUp) {
    // "pari" and "PARI" differ from the topic only in case and are dropped, so five titles leave
    // three and the numbers run from 1 to 3.
    wikipedia.search_reply(200, R"json(["Pari", ["Paris", "pari", "PARI", "Paris Hilton", "Pari (film)"], [], []])json");
    // Only the second suggestion has a page; the topic itself is unknown.
    wikipedia.add_page("Paris Hilton", "Paris Hilton", "An American media personality.");
    const RunResult result = run("wiki\nPari\n2\n");

    EXPECT_TRUE(contains(result.output, "Sorry, no page found for 'Pari'.\n"));
    EXPECT_TRUE(contains(result.output,
                         "Did you mean: Paris, Paris Hilton, Pari (film)?\n"
                         "  1. Paris\n  2. Paris Hilton\n  3. Pari (film)\n"
                         "Suggestion number (or Enter to cancel) [1/2/3]: "))
        << result.output;
    // The extract ends with a full stop and the three dots follow it, hence four.
    EXPECT_EQ(panel_body(result.output), (Lines{"Paris Hilton", "", "An American media personality...."}));

    const auto searches = wikipedia.requests("opensearch");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].lang, "en");
    // Compared as a list of pairs, so the order counts here too.
    EXPECT_EQ(searches[0].query,
              (Pairs{{"action", "opensearch"}, {"search", "Pari"}, {"limit", "5"}, {"namespace", "0"}, {"format", "json"}}));
    // The title search names a different program from the page query, which sends "Kavrilo/1.0".
    EXPECT_EQ(searches[0].user_agent, "Quillane/3.2");
    const auto queries = wikipedia.requests("query");
    // First the topic as typed, then the chosen title.
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[1].param("titles"), "Paris Hilton");
}

TEST_F(Reference, WikiChoicesAndTheirEnds) {
    const struct {
        const char* name;
        const char* answers;
        std::size_t prompts;
        std::size_t queries;
        std::size_t not_found_lines;
        bool search_error;
    } cases[] = {
        {"empty answer cancels", "\n", 1, 1, 1, false},
        {"out of range asked again", "0\n4\nx\n\n", 4, 1, 1, false},
        {"chosen page missing", "1\n", 1, 2, 2, false},
        {"chosen page fails", "3\n", 1, 2, 1, true},
    };
    // A fake for each row lets the counts start from zero; setting the variable again replaces the
    // address from the fixture.
    for (const auto& c : cases) {
        FakeWikipedia fake;
        // No page is added, so the topic and "Alpha" are both missing, while "Broken" answers with
        // status 500.
        fake.search_reply(200, R"(["Alfa", ["Alpha", "Alpha Centauri", "Broken"]])");
        fake.fail_page("Broken", 500);
        sandbox.set_env("QUILLANE_WIKIPEDIA_URL", fake.base());
        // In the second row 0, 4 and x are refused and the empty line then cancels, which makes
        // four prompts. A chosen page that is missing does not open a new round: two queries, but
        // one prompt.
        const RunResult result = run(std::string("wiki\nAlfa\n") + c.answers);
        EXPECT_EQ(count_of(result.output, "Suggestion number (or Enter to cancel) [1/2/3]: "), c.prompts) << c.name;
        EXPECT_EQ(fake.requests("query").size(), c.queries) << c.name;
        EXPECT_EQ(count_of(result.output, "Sorry, no page found for '"), c.not_found_lines) << c.name;
        // The second line must name the chosen title and not the topic.
        if (c.not_found_lines == 2) {
            EXPECT_TRUE(contains(result.output, "Sorry, no page found for 'Alpha'.")) << c.name;
        }
        EXPECT_EQ(contains(result.output, "Wikipedia search error: "), c.search_error) << c.name << "\n" << result.output;
        // A failing chosen page is reported by the command itself and does not get as far as the
        // general error message.
        EXPECT_FALSE(contains(result.output, "An error occurred")) << c.name;
        EXPECT_FALSE(has_panel_after_welcome(result.output)) << c.name << ": no panel";
    }
}

TEST_F(Reference, WikiTitleSearchResults) {
    const struct {
        const char* name;
        const char* topic;
        int status;
        const char* reply;
        const char* suggestion;  // nullptr: no suggestion line
    } cases[] = {
        {"only the topic in another case: local words", "exmple", 200, R"(["exmple", ["Exmple"]])",
         "Did you mean: exemple?"},
        {"seven titles: the first five", "Tst", 200, R"(["Tst", ["A", "B", "C", "D", "E", "F", "G"]])",
         "Did you mean: A, B, C, D, E?"},
        {"no titles: local words", "kangourous", 200, R"(["kangourous", []])", "Did you mean: kangourou?"},
        {"not an array: local words", "ordination", 200, R"({"x": 1})", "Did you mean: ordinateur, d\u00e9finition?"},
        {"failure: nothing, not even local words", "kangourous", 500, R"(["kangourous", []])", nullptr},
        {"not JSON: nothing", "kangourous", 200, "<html>", nullptr},
        {"a title that is not a text: nothing", "kangourous", 200, R"(["k", ["A", 5]])", nullptr},
        {"nothing close: no line", "xyz", 200, R"(["xyz", []])", nullptr},
    };
    // The rows separate two kinds of outcome. A valid reply that leaves no usable title passes on
    // to the local words; a failed or malformed one ends the search for suggestions.
    for (const auto& c : cases) {
        FakeWikipedia fake;
        fake.search_reply(c.status, c.reply);
        sandbox.set_env("QUILLANE_WIKIPEDIA_URL", fake.base());
        // The last empty line cancels the number prompt. Where no suggestion is made it is just an
        // empty line at the main prompt.
        const RunResult result = run(std::string("wiki\n") + c.topic + "\n\n");
        EXPECT_TRUE(contains(result.output, std::string("Sorry, no page found for '") + c.topic + "'.")) << c.name;
        if (c.suggestion) {
            EXPECT_TRUE(contains(result.output, c.suggestion)) << c.name << "\n" << result.output;
        } else {
            EXPECT_FALSE(contains(result.output, "Did you mean")) << c.name << "\n" << result.output;
            EXPECT_FALSE(contains(result.output, "Suggestion number")) << c.name;
        }
        // A failing title search stays silent; the user sees only that the page was not found.
        EXPECT_FALSE(contains(result.output, "error")) << c.name << "\n" << result.output;
    }
}

TEST_F(Reference, WikiWithoutAClientAsksNothing) {
    // A stored text that is not a language code is refused before it can become part of an
    // address.
    sandbox.write_data_file("settings.json", "{\n    \"language\": \"en.evil.com\"\n}");
    // No topic is given because the command must stop before asking for one.
    const RunResult result = run("wiki\n");
    EXPECT_TRUE(contains(result.output, "Warning: Could not initialize Wikipedia for language 'en.evil.com'"));
    EXPECT_TRUE(contains(result.output, "Wikipedia module not initialized properly.\n"));
    EXPECT_FALSE(contains(result.output, "What topic"));
    EXPECT_EQ(wikipedia.request_count(), 0u);
}

TEST_F(Reference, WikiEditionUnreachable) {
    // A failed connection must not be taken for a missing page. It ends in the general error
    // message, without suggestions.
    sandbox.set_env("QUILLANE_WIKIPEDIA_URL", fakes::refused_base());
    const RunResult result = run("wiki\nParis\n");
    EXPECT_TRUE(contains(result.output, "An error occurred in command 'wiki': ")) << result.output;
    EXPECT_FALSE(contains(result.output, "Sorry, no page found"));
}

// --- the OpenAI step ---

TEST_F(Reference, OpenAiWithAUsableKeyIsAskedFirst) {
    // This key is used although it contains "VOTRE_CLE", whereas "YOUR_KEY" marks a placeholder in
    // the next test.
    sandbox.write_config("[API_KEYS]\nopen_ai_key = sk-test VOTRE_CLE\n");
    // The blanks and the line break around the content are trimmed, and the list is split at its
    // commas.
    openai.reply("/v1/chat/completions",
                 {.body = R"({"choices": [{"index": 0, "message": {"role": "assistant", "content": " Paris, Pari, Parys\n"}}]})"});
    // The last empty line cancels the choice, so no second page is looked up.
    const RunResult result = run("wiki\nParsi\n\n");

    EXPECT_TRUE(contains(result.output, "Did you mean: Paris, Pari, Parys?\n  1. Paris\n  2. Pari\n  3. Parys\n"))
        << result.output;
    EXPECT_TRUE(wikipedia.requests("opensearch").empty()) << "the title search is not run";
    const auto sent = openai.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].path, "/v1/chat/completions");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer sk-test VOTRE_CLE");
    // Both sides are parsed first, so differences in spacing do not matter.
    EXPECT_EQ(Json::parse(sent[0].body),
              Json::parse(R"({"model": "gpt-3.5-turbo", "messages": [
                  {"role": "system", "content": "You are a spelling correction assistant."},
                  {"role": "user", "content": "The user looked for 'Parsi' (context: wiki) in 'en' but it was not found. Suggest 3 to 5 correct spellings or very similar words. Answer ONLY with a short comma-separated list."}],
                  "max_tokens": 50, "temperature": 0.3})"));
}

TEST_F(Reference, OpenAiKeysAndReplies) {
    const struct {
        const char* name;
        const char* key_line;
        int status;
        const char* reply;
        std::size_t openai_requests;
        bool title_search;
        const char* suggestion;
    } cases[] = {
        {"empty reply: no suggestion and no title search", "open_ai_key = sk-1", 200,
         R"({"choices": [{"message": {"content": "  "}}]})", 1, false, nullptr},
        {"content null: the empty text", "open_ai_key = sk-1", 200, R"({"choices": [{"message": {"content": null}}]})",
         1, false, nullptr},
        {"refused key: title search", "open_ai_key = sk-1", 401, R"({"error": {"message": "bad key"}})", 1, true,
         "Did you mean: kangourou?"},
        {"no choices: title search", "open_ai_key = sk-1", 200, R"({"choices": []})", 1, true,
         "Did you mean: kangourou?"},
        {"placeholder key: not asked", "open_ai_key = my YOUR_KEY here", 200, "{}", 0, true,
         "Did you mean: kangourou?"},
        {"empty key: not asked", "open_ai_key =", 200, "{}", 0, true, "Did you mean: kangourou?"},
        {"no key: not asked", "other = 1", 200, "{}", 0, true, "Did you mean: kangourou?"},
    };
    // What decides is whether the service gave an answer, not whether it was useful: a valid but
    // empty text ends the chain, while an error or a reply without choices hands over to the title
    // search. An unusable key sends no request at all.
    for (const auto& c : cases) {
        FakeService service;
        service.reply("/v1/chat/completions", {.status = c.status, .body = c.reply});
        // Its search reply has no titles, so "kangourou" from the local words shows that the chain
        // ran to its end.
        FakeWikipedia fake;
        sandbox.set_env("QUILLANE_OPENAI_URL", service.base());
        sandbox.set_env("QUILLANE_WIKIPEDIA_URL", fake.base());
        sandbox.write_config(std::string("[API_KEYS]\n") + c.key_line + "\n");
        const RunResult result = run("wiki\nkangourous\n\n");
        EXPECT_EQ(service.request_count(), c.openai_requests) << c.name;
        EXPECT_EQ(fake.requests("opensearch").size(), c.title_search ? 1u : 0u) << c.name;
        if (c.suggestion) {
            EXPECT_TRUE(contains(result.output, c.suggestion)) << c.name << "\n" << result.output;
        } else {
            EXPECT_FALSE(contains(result.output, "Did you mean")) << c.name << "\n" << result.output;
        }
    }
}

TEST_F(Reference, WithoutConfigFileTheChainGoesOn) {
    // Removes the file that SetUp wrote. The missing key is reported, and the search for
    // suggestions goes on as it does without a key.
    std::filesystem::remove(sandbox.data_dir() + "/config.ini");
    sandbox.set_env("COLUMNS", "300");  // the path would be wrapped at 80
    const RunResult result = run("wiki\nkangourous\n\n");
    EXPECT_TRUE(contains(result.output, "Error: Configuration file not found at " + sandbox.data_dir() + "/config.ini."))
        << result.output;
    EXPECT_TRUE(contains(result.output, "Did you mean: kangourou?"));
    EXPECT_EQ(openai.request_count(), 0u);
}

// --- def ---

TEST_F(Reference, DefinitionFromLarousseInFrench) {
    sandbox.set_language("fr");
    larousse.reply("/dictionnaires/francais/maison",
                   {.body = fixture("larousse/five_definitions.html"), .content_type = "text/html; charset=utf-8"});
    const RunResult result = run("def\nmaison\n");

    EXPECT_TRUE(contains(result.output, "Quel mot souhaitez-vous définir ?: "));
    EXPECT_TRUE(contains(result.output, "Définitions pour 'maison'")) << result.output;
    // The page has five definitions: three are shown and the last line counts the other two. An
    // example is printed under its definition where there is one.
    EXPECT_EQ(panel_body(result.output),
              (Lines{"1. Construction destinée à l'habitation humaine.", "   Exemple: Une maison de campagne.",
                     "2. Logement où l'on habite, ; ensemble des personnes qui y vivent.",
                     "3. Entreprise commerciale ou industrielle.", "   Exemple: Une maison d'édition.",
                     "... et 2 autre(s) définition(s)."}));
    EXPECT_TRUE(panel_bottom(result.output).ends_with("─ Lire la suite ──╯")) << panel_bottom(result.output);
    // With French stored, the English dictionary is not asked.
    EXPECT_EQ(dictionary.request_count(), 0u);
}

TEST_F(Reference, LarousseWordIsOnePercentEncodedPathSegment) {
    sandbox.set_language("fr");
    // Answers on any path, so the test can look at the path the program chose.
    larousse.reply_otherwise({.body = fixture("larousse/no_items.html"), .content_type = "text/html"});
    const RunResult result = run("def\nPomme de terre/été?\n");
    const auto sent = larousse.requests();
    ASSERT_EQ(sent.size(), 1u);
    // The space becomes %20, the slash %2F, é its two bytes %C3%A9 and the question mark %3F. Left
    // as it is, the slash would start another segment and the question mark a query.
    EXPECT_EQ(sent[0].path, "/dictionnaires/francais/Pomme%20de%20terre%2F%C3%A9t%C3%A9%3F");
    EXPECT_TRUE(sent[0].raw_query.empty());
    // A list without items: an empty panel that still counts as found.
    EXPECT_TRUE(contains(result.output, "Définitions pour 'Pomme de terre/été?'"));
    EXPECT_EQ(panel_body(result.output), Lines{""});
    EXPECT_TRUE(panel_bottom(result.output).ends_with("─ Lire la suite ──╯"));
    EXPECT_FALSE(contains(result.output, "Aucune définition"));
}

TEST_F(Reference, LarousseLatinOnePage) {
    sandbox.set_language("fr");
    // Unlike the page with five definitions, this reply names no charset in its header.
    larousse.reply_otherwise({.body = fixture("larousse/latin1.html"), .content_type = "text/html"});
    const RunResult result = run("def\ncafé\n");
    // Curly quotes, €, – and … are missing from ISO-8859-1 but present in Windows-1252, which
    // browsers use under that name. Byte 0x81 has no character there and is expected as the four
    // characters \x81.
    EXPECT_EQ(panel_body(result.output),
              (Lines{"1. Café servi “bien chaud” pour 2 € – ou plus…", "   Exemple: Un caf’\\x81 noir."}))
        << result.output;
}

TEST_F(Reference, DefinitionNotFoundThenSuggestionsAndOneMoreFetch) {
    sandbox.set_language("fr");
    wikipedia.search_reply(200, R"(["maisn", ["Maison", "Maison Blanche"]])");
    // Only "Maison" has a page, so suggestion 1 succeeds and suggestion 2 fails.
    larousse.reply("/dictionnaires/francais/Maison", {.body = fixture("larousse/second_item_removed_only.html"),
                                                      .content_type = "text/html"});
    const RunResult found = run("def\nmaisn\n1\n");
    EXPECT_TRUE(contains(found.output, "Aucune définition trouvée pour le mot 'maisn' sur Larousse.\n"));
    EXPECT_TRUE(contains(found.output, "Suggestions : Maison, Maison Blanche\n  1. Maison\n  2. Maison Blanche\n"
                                       "Numéro de la suggestion (ou Entrée pour annuler) [1/2]: "))
        << found.output;
    EXPECT_TRUE(contains(found.output, "Définitions pour 'Maison'"));
    // The title search goes to the French edition, following the stored language.
    EXPECT_EQ(wikipedia.requests("opensearch").at(0).lang, "fr");
    EXPECT_EQ(wikipedia.requests("opensearch").at(0).param("search"), "maisn");

    // A chosen word without a definition is reported under its own name.
    const RunResult missing = run("def\nmaisn\n2\n");
    EXPECT_TRUE(contains(missing.output, "Aucune définition trouvée pour le mot 'Maison Blanche' sur Larousse."))
        << missing.output;
    EXPECT_FALSE(contains(missing.output, "Définitions pour"));
}

TEST_F(Reference, DefinitionFailuresCountAsNotFound) {
    const struct {
        const char* name;
        FakeReply reply;
    } cases[] = {
        {"status 404", {.status = 404, .body = R"({"title": "No Definitions Found"})"}},
        {"not JSON", {.body = "<html>"}},
        {"empty array", {.body = "[]"}},
        {"missing member", {.body = R"([{"word": "x"}])"}},
    };
    // Error status, invalid JSON, an empty list and an entry without meanings all lead to the same
    // message, with no word about an error.
    for (const auto& c : cases) {
        FakeService service;
        service.reply_otherwise(c.reply);
        sandbox.set_env("QUILLANE_DICTIONARY_URL", service.base());
        // No answer to a suggestion is needed: the fake search has no titles and no local word is
        // close to "xyz".
        const RunResult result = run("def\nxyz\n");
        EXPECT_TRUE(contains(result.output, "No definition found for the word 'xyz'.")) << c.name << result.output;
        EXPECT_FALSE(contains(result.output, "Definitions for")) << c.name;
        EXPECT_FALSE(contains(result.output, "error")) << c.name << result.output;
    }
}

TEST_F(Reference, EnglishDefinitionsForAnyOtherStoredLanguage) {
    // Five verb definitions, of which three are to be shown. Unlike the French panel, this one
    // does not count the rest.
    const Json definitions = Json::parse(R"([
        {"definition": "To move swiftly.", "example": "She runs every day."},
        {"definition": "To flee."}, {"definition": "To operate."}, {"definition": "Fourth."}, {"definition": "Fifth."}])");
    const Json reply = Json::array({{{"word", "run"},
                                     {"meanings",
                                      {{{"partOfSpeech", "verb"}, {"definitions", definitions}},
                                       {{"partOfSpeech", "noun"}, {"definitions", Json::array({{{"definition", "A jog."}}})}}}}}});
    // "de" is stored but has no dictionary of its own: the texts are English and the request goes
    // to the "en" path, the only one this service answers with definitions.
    for (const char* stored : {"en", "de"}) {
        sandbox.set_language(stored);
        FakeService service;
        service.reply("/api/v2/entries/en/run", {.body = reply.dump()});
        sandbox.set_env("QUILLANE_DICTIONARY_URL", service.base());
        const RunResult result = run("def\nrun\n");
        EXPECT_TRUE(contains(result.output, "Which word would you like to define?: ")) << stored;
        EXPECT_TRUE(contains(result.output, "Definitions for 'run'")) << stored;
        // A blank line comes before each part of speech, the first included, and the numbers start
        // again at 1.
        EXPECT_EQ(panel_body(result.output),
                  (Lines{"", "(verb)", "1. To move swiftly.", "   Example: She runs every day.", "2. To flee.",
                         "3. To operate.", "", "(noun)", "1. A jog."}))
            << stored << "\n" << result.output;
        // The border runs through to the corner, whereas the French panel has its "Lire la suite"
        // there.
        EXPECT_TRUE(panel_bottom(result.output).ends_with("──────╯")) << "no subtitle";
        EXPECT_EQ(larousse.request_count(), 0u) << stored;
    }
}

TEST_F(Reference, EnglishWordReachesTheServiceAsOneSegment) {
    dictionary.reply_otherwise({.status = 404, .body = "{}"});
    wikipedia.search_reply(200, R"(["x", []])");
    // The output is not needed here; the test looks at what the service received.
    run("def\nice cream/x\n");
    const auto sent = dictionary.requests();
    ASSERT_EQ(sent.size(), 1u);
    // As for the French service, the space and the slash are encoded, so the word stays one
    // segment after "en".
    EXPECT_EQ(sent[0].path, "/api/v2/entries/en/ice%20cream%2Fx");
}

TEST_F(Reference, DefinitionSuggestionsForAnUnusableStoredLanguageReachNoHost) {
    // This is not "fr", so the English dictionary is asked. Nor is it a usable edition code, so
    // the title search has no host to go to.
    sandbox.write_data_file("settings.json", "{\n    \"language\": \"fr.evil.com\"\n}");
    dictionary.reply_otherwise({.status = 404, .body = "{}"});
    // "kangourous" is chosen because the local words do have a suggestion for it, which would
    // appear if the chain went on.
    const RunResult result = run("def\nkangourous\n");
    EXPECT_TRUE(contains(result.output, "No definition found for the word 'kangourous'."));
    EXPECT_FALSE(contains(result.output, "Did you mean")) << "no title search, so no local words either";
    EXPECT_EQ(wikipedia.request_count(), 0u);
}

TEST_F(Reference, DefinitionOpenAiContextAndStoredLanguage) {
    sandbox.set_language("fr");
    sandbox.write_config("[API_KEYS]\nopen_ai_key = sk-fr\n");
    openai.reply("/v1/chat/completions", {.body = R"({"choices": [{"message": {"content": "maison"}}]})"});
    // The single suggestion is still offered as a numbered choice; the empty line cancels it.
    const RunResult result = run("def\nmaisn\n\n");
    EXPECT_TRUE(contains(result.output, "Suggestions : maison\n  1. maison\n"));
    const auto sent = openai.requests();
    ASSERT_EQ(sent.size(), 1u);
    // Index 1 is the user message, after the system one. The context is "definition" where the
    // wiki command sends "wiki", and the language is the stored code, while the sentence itself
    // stays English.
    EXPECT_EQ(Json::parse(sent[0].body)["messages"][1]["content"],
              "The user looked for 'maisn' (context: definition) in 'fr' but it was not found. Suggest 3 to 5 correct "
              "spellings or very similar words. Answer ONLY with a short comma-separated list.");
}

}  // namespace
}  // namespace quillane::testing
