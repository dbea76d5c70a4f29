// The service keys and the simple web tools (convert, weather, news, ip, shorten, blg)
// against fake services on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "e2e/support/quillane_run.h"
#include "fakes/fake_service.h"

namespace quillane::testing {
namespace {

using namespace std::chrono_literals;
using fakes::FakeReply;
using fakes::FakeService;
using Json = nlohmann::ordered_json;
using Lines = std::vector<std::string>;

// What a session prints when its input runs out: one more main prompt, then the shutdown line.
// Most tests here send no q and end this way, so the text closes their expected output.
constexpr std::string_view kEnglishEnd = ">>> \nForced shutdown...\n";
constexpr std::string_view kFrenchEnd = ">>> \nFermeture forcée...\n";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The output from the first main prompt on: what the user sees after the greeting.
std::string session(const RunResult& result) {
    // Without a prompt the whole output comes back inside a message, so a failed comparison shows
    // what the program printed instead.
    const std::size_t start = result.output.find(">>> ");
    return start == std::string::npos ? "(no prompt in: " + result.output + ")" : result.output.substr(start);
}

// The lines inside the first panel after the greeting, without borders and padding.
Lines panel_body(const std::string& output, std::size_t nth = 0) {
    // The search starts at the first main prompt, so a panel in the greeting is not counted. nth
    // counts from 0: with 1 the loop moves on once, to the second panel.
    std::size_t top = output.find("╭", output.find(">>> "));
    for (std::size_t i = 0; i < nth && top != std::string::npos; ++i) top = output.find("╭", top + 1);
    if (top == std::string::npos) return {"(no panel)"};
    Lines lines;
    std::istringstream in(output.substr(top));
    std::string line;
    // Drops the top border, which panel_top checks separately; the lines up to the bottom corner
    // are the body.
    std::getline(in, line);
    while (std::getline(in, line) && !line.starts_with("╰")) {
        // The border characters take three bytes each in UTF-8, so the lengths come from the
        // literals: four bytes are cut at the front and four at the back.
        std::string inner = line.substr(std::string("│ ").size());
        inner = inner.substr(0, inner.size() - std::string(" │").size());
        // For a line of spaces find_last_not_of returns npos, and npos + 1 wraps to 0, so the line
        // becomes empty instead of failing.
        inner.erase(inner.find_last_not_of(' ') + 1);
        lines.push_back(inner);
    }
    return lines;
}

// The top border of the first panel after the greeting.
std::string panel_top(const std::string& output) {
    const std::size_t top = output.find("╭", output.find(">>> "));
    if (top == std::string::npos) return "(no panel)";
    return output.substr(top, output.find('\n', top) - top);
}

bool has_panel(const std::string& output) { return output.find("╭", output.find(">>> ")) != std::string::npos; }

// Connects one fake service with one sandbox. A test names the variables to point at the service
// with serve; the remaining ones keep the sandbox's closed port, so a request to the wrong service
// fails instead of being recorded.
class WebTools : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox.set_language("en");
        sandbox.set_env("COLUMNS", "400");  // long paths and error texts stay on one line
    }

    // The environment is handed over when the program starts, so this has to come before the run.
    void serve(const char* variable) { sandbox.set_env(variable, service.base()); }
    // Replaces the whole config.ini, so a second call drops the entries of the first, including
    // those written by a derived SetUp.
    void keys(std::string_view entries) { sandbox.write_config("[API_KEYS]\n" + std::string(entries)); }
    std::string config_path() const { return sandbox.data_dir() + "/config.ini"; }
    // The count check does not stop the test, so an empty request is returned when none arrived;
    // front() on an empty vector would be undefined.
    fakes::RecordedRequest only_request() const {
        const auto requests = service.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? fakes::RecordedRequest{} : requests.front();
    }

    FakeService service;
    Sandbox sandbox;
};

// ---------------------------------------------------------------- service keys

TEST_F(WebTools, WithoutConfigFileEachKeyedCommandSaysSoThenItsOwnMessage) {
    struct Case {
        const char* command;
        const char* language;
        std::string expected;
    };
    // The expected messages contain the sandbox's own path, which differs from run to run, so they
    // are put together here.
    const std::string path = config_path();
    const Case cases[] = {
        {"convert", "en",
         ">>> Error: Configuration file not found at " + path +
             ".\nExchangeRate API key not configured in config.ini.\n"},
        {"weather", "en",
         ">>> Error: Configuration file not found at " + path + ".\nWeatherAPI key not configured in config.ini.\n"},
        {"news", "en",
         ">>> Error: Configuration file not found at " + path + ".\nGNews API key not configured in config.ini.\n"},
        {"blg", "fr",
         ">>> Erreur : Le fichier de configuration est introuvable à " + path +
             ".\nClé API pour les blagues non configurée dans config.ini.\nSauvegarde sur une blague hors ligne :\n\n"
             "Pourquoi les plongeurs tombent-ils toujours en arrière du bateau ?\n... Parce que sinon ils tomberaient "
             "dans le bateau.\n"},
    };
    for (const Case& c : cases) {
        sandbox.set_language(c.language);
        const RunResult result = sandbox.run(std::string(c.command) + "\n");
        // The comparison goes through string_view because comparing two const char pointers would
        // compare addresses, not letters.
        const std::string_view end = std::string_view(c.language) == "fr" ? kFrenchEnd : kEnglishEnd;
        EXPECT_EQ(session(result), c.expected + std::string(end)) << c.command;
        EXPECT_EQ(result.status, 0);
    }
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(WebTools, TheLoaderMessagesComeFirstAndNoPromptFollows) {
    struct Case {
        const char* name;
        std::string ini;
        // Left empty when the file itself loads without complaint and just the key is unusable;
        // the session then starts with the command's own message.
        std::string first_line;
    };
    const std::string reading = "Error reading config file " + config_path() + ": ";
    const Case cases[] = {
        {"no API_KEYS section", "[OTHER]\nweatherapi_key = k\n", "Error: [API_KEYS] section missing in 'config.ini'."},
        {"section in another case", "[api_keys]\nweatherapi_key = k\n",
         "Error: [API_KEYS] section missing in 'config.ini'."},
        {"DEFAULT but no API_KEYS", "[DEFAULT]\nweatherapi_key = k\n",
         "Error: [API_KEYS] section missing in 'config.ini'."},
        {"repeated name", "[API_KEYS]\nweatherapi_key = a\nweatherapi_key = b\n",
         reading + "option 'weatherapi_key' in section 'API_KEYS' already exists (line 3)"},
        {"byte-order mark", "\xEF\xBB\xBF[API_KEYS]\nweatherapi_key = k\n",
         reading + "text before the first section header (line 1)"},
        {"line without separator", "[API_KEYS]\nweatherapi_key = k\njunk [x]\n",
         reading + "lines that are neither a section, an entry nor a comment: 3"},
        {"not UTF-8", "[API_KEYS]\nweatherapi_key = \xFF\n", reading + "the file is not valid UTF-8 (byte 0xff at offset 28)"},
        {"placeholder key", "[API_KEYS]\nweatherapi_key = YOUR_KEY_HERE\n", ""},
        {"French placeholder", "[API_KEYS]\nweatherapi_key = xVOTRE_CLEx\n", ""},
        {"empty key", "[API_KEYS]\nweatherapi_key =\n", ""},
        {"missing entry", "[API_KEYS]\ngnews_api_key = g\n", ""},
    };
    serve("QUILLANE_WEATHERAPI_URL");
    for (const Case& c : cases) {
        sandbox.write_config(c.ini);
        // The command stops before it asks for a city, so Paris is read by the main prompt and
        // answered as an unknown command. That proves that no question was asked.
        const RunResult result = sandbox.run("weather\nParis\n");
        const std::string first = c.first_line.empty() ? "" : c.first_line + "\n";
        EXPECT_EQ(session(result),
                  ">>> " + first + "WeatherAPI key not configured in config.ini.\n>>> " +
                      "Command not recognized. Type 'help' for assistance.\n" + std::string(kEnglishEnd))
            << c.name;
    }
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(WebTools, AFolderInPlaceOfTheConfigFileCountsAsAFileWithoutSections) {
    std::filesystem::create_directories(config_path());  // a folder in its place
    // The path exists, so the message is the one for a missing section, not the one for a missing
    // file.
    const RunResult result = sandbox.run("news\n");
    EXPECT_EQ(session(result), ">>> Error: [API_KEYS] section missing in 'config.ini'.\n"
                               "GNews API key not configured in config.ini.\n" + std::string(kEnglishEnd));
}

TEST_F(WebTools, AConfigFileWithoutReadPermissionCountsAsOneWithoutSections) {
    // Root can read a file whatever its mode, so the permission below would have no effect.
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    keys("gnews_api_key = g\n");
    // Has to come after keys(), which needs to open the file for writing.
    chmod(config_path().c_str(), 0);
    const RunResult unreadable = sandbox.run("news\n");
    EXPECT_TRUE(session(unreadable).starts_with(">>> Error: [API_KEYS] section missing in 'config.ini'.\n"))
        << session(unreadable);
}

TEST_F(WebTools, KeysAreReadAsUsersWriteThem) {
    struct Case {
        const char* name;
        std::string ini;
        std::string key;
    };
    // Names match in any case, and a colon works as well as an equals sign. Quotes and a trailing
    // comment stay part of the value. With root = r the interpolated entry gives r, then -100,
    // then one percent sign from the doubled one. Lower-case your_key is sent as a real key,
    // unlike the capital form in the loader cases above.
    const Case cases[] = {
        {"CR LF line ends and UTF-8", "[API_KEYS]\r\nWEATHERAPI_KEY : cl\xC3\xA9-\xE2\x82\xAC\r\n", "cl\xC3\xA9-\xE2\x82\xAC"},
        {"quotes and inline comment kept", "[API_KEYS]\nweatherapi_key = \"k\" # mine\n", "\"k\" # mine"},
        {"from DEFAULT", "[DEFAULT]\nweatherapi_key = d\n[API_KEYS]\n", "d"},
        {"interpolated", "[API_KEYS]\nroot = r\nweatherapi_key = %(root)s-100%%\n", "r-100%"},
        {"lower-case marker letters", "[API_KEYS]\nweatherapi_key = your_key\n", "your_key"},
    };
    serve("QUILLANE_WEATHERAPI_URL");
    for (const Case& c : cases) {
        sandbox.write_config(c.ini);
        sandbox.run("weather\nParis\n");
        // Requests add up over the cases, so the latest one belongs to the current case. The reply
        // does not matter here; what counts is the key that was sent.
        const auto requests = service.requests();
        ASSERT_FALSE(requests.empty()) << c.name;
        EXPECT_EQ(requests.back().param("key"), c.key) << c.name;
    }
}

TEST_F(WebTools, ABrokenPercentSignEndsTheCommandWithTheErrorLine) {
    // A lone percent sign at the end is neither a doubled one nor the start of a reference. The
    // error comes up when the key is read, so the city is not asked for.
    keys("weatherapi_key = 100%\n");
    const RunResult result = sandbox.run("weather\n");
    EXPECT_EQ(session(result),
              ">>> An error occurred in command 'weather': bad value substitution in option 'weatherapi_key' of "
              "section 'API_KEYS': '%' must be followed by '%' or '('\n" +
                  std::string(kEnglishEnd));
}

TEST_F(WebTools, AnEditedConfigTakesEffectAtTheNextCommand) {
    serve("QUILLANE_WEATHERAPI_URL");
    // The first reply waits, so that the edit lands between the two commands.
    service.reply_otherwise(FakeReply{.status = 400, .delay = 300ms});
    keys("weatherapi_key = first\n");
    // The first request carries the first key; as soon as it is recorded the file is rewritten,
    // while the reply is still held back for 300 ms. The second weather command starts after that
    // reply and must read the file again.
    std::thread editor([&] {
        // The limit of ten seconds keeps join from hanging when no request arrives; the file then
        // stays as it is and the checks below fail.
        if (service.wait_for_requests(1, 10s)) keys("weatherapi_key = second\n");
    });
    sandbox.run("weather\nParis\nweather\nParis\n");
    // The thread uses the fixture's service and sandbox, so it has to end before the test does.
    editor.join();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("key"), "first");
    EXPECT_EQ(requests[1].param("key"), "second");
}

// ---------------------------------------------------------------- convert

class Convert : public WebTools {
protected:
    void SetUp() override {
        WebTools::SetUp();
        serve("QUILLANE_EXCHANGERATE_URL");
        // The slash and the space in the key show whether it is encoded: sent raw, the slash would
        // split it into two path segments.
        keys("exchangerate_api_key = k/1 2\n");
    }
    // Answers on whatever path is asked, because the path contains the key and the base currency.
    void rates(Json reply, int status = 200) {
        service.reply_otherwise(FakeReply{.status = status, .body = reply.dump()});
    }
    // The prompts run together on one line because the answers come through a pipe and no terminal
    // echoes them or their newlines.
    static constexpr std::string_view kPrompts =
        ">>> Amount to convert: Base currency (e.g., USD): Target currency (e.g., EUR): ";
};

TEST_F(Convert, ConvertsAtTheLatestRate) {
    rates({{"result", "success"}, {"conversion_rates", {{"USD", 1}, {"EUR", 0.925}}}});
    // 100 times 0.925 gives 92.50. The codes are trimmed and put in capitals before use, so the
    // base in the path is USD, and the amount is shown as a decimal number with the result rounded
    // to two places.
    const RunResult result = sandbox.run("convert\n100\n usd \neur\n");
    EXPECT_EQ(session(result), std::string(kPrompts) + "✅ 100.0 USD = 92.50 EUR\n" + std::string(kEnglishEnd));
    const auto sent = only_request();
    EXPECT_EQ(sent.path, "/v6/k%2F1%202/latest/USD") << "the key is one encoded path segment";
    EXPECT_EQ(sent.raw_query, "");
}

TEST_F(Convert, AmountForms) {
    rates({{"result", "success"}, {"conversion_rates", {{"EUR", 2}}}});
    struct Case {
        const char* answer;
        const char* line;
    };
    // With a rate of 2 each result is twice the amount. The amount switches to exponent form at
    // 1e16, while the result is written out in full with two decimals, and an infinite amount goes
    // through as inf.
    const Case cases[] = {
        {"1e3", "✅ 1000.0 USD = 2000.00 EUR"},
        {"-5", "✅ -5.0 USD = -10.00 EUR"},
        {"  12.5  ", "✅ 12.5 USD = 25.00 EUR"},
        {".5", "✅ 0.5 USD = 1.00 EUR"},
        {"1e16", "✅ 1e+16 USD = 20000000000000000.00 EUR"},
        {"Infinity", "✅ inf USD = inf EUR"},
    };
    for (const Case& c : cases) {
        const RunResult result = sandbox.run("convert\n" + std::string(c.answer) + "\nusd\neur\n");
        EXPECT_EQ(session(result), std::string(kPrompts) + c.line + "\n" + std::string(kEnglishEnd)) << c.answer;
    }
}

TEST_F(Convert, AnAmountThatIsNotANumberStopsBeforeTheCodes) {
    // A decimal comma, an empty answer, a word, an exponent without digits and a lone point are
    // all refused.
    for (const char* answer : {"12,5", "", "abc", "1e", "."}) {
        const RunResult result = sandbox.run("convert\n" + std::string(answer) + "\nusd\neur\n");
        // Just the beginning is compared, because the codes that follow in the input are then read
        // by the main prompt and give their own messages.
        EXPECT_TRUE(session(result).starts_with(">>> Amount to convert: Please enter a valid numeric amount.\n>>> "))
            << answer << ": " << session(result);
    }
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(Convert, ReplyCases) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string line;
    };
    // The order of the checks shows in the cases: the HTTP status is looked at before the body, so
    // a 503 with unreadable text is still an HTTP error. A rate of 0 is treated like a missing
    // currency, and a 200 reply that is not JSON gets the same text as a wrong amount.
    const Case cases[] = {
        {"target absent", 200, Json{{"result", "success"}, {"conversion_rates", {{"USD", 1}}}}.dump(),
         "Target currency 'EUR' not found."},
        {"rate zero", 200, Json{{"result", "success"}, {"conversion_rates", {{"EUR", 0}}}}.dump(),
         "Target currency 'EUR' not found."},
        {"error without type", 200, Json{{"result", "error"}}.dump(), "API Error: unknown"},
        {"error with type", 200, Json{{"result", "error"}, {"error-type", "[bold]invalid-key"}}.dump(),
         "API Error: [bold]invalid-key"},
        {"HTTP error", 404, Json{{"result", "error"}}.dump(), "HTTP Error: 404. Check your currencies or API key."},
        {"HTTP error before the body", 503, "not json", "HTTP Error: 503. Check your currencies or API key."},
        {"not JSON", 200, "<html>oops</html>", "Please enter a valid numeric amount."},
        {"no result member", 200, Json{{"rates", {}}}.dump(),
         "An error occurred in command 'convert': the reply has no 'result'"},
        {"success without rates", 200, Json{{"result", "success"}}.dump(),
         "An error occurred in command 'convert': the reply has no 'conversion_rates'"},
    };
    for (const Case& c : cases) {
        service.reply_otherwise(FakeReply{.status = c.status, .body = c.body});
        const RunResult result = sandbox.run("convert\n1\nusd\neur\n");
        EXPECT_EQ(session(result), std::string(kPrompts) + c.line + "\n" + std::string(kEnglishEnd)) << c.name;
    }
}

TEST_F(Convert, NoConnectionShowsTheErrorTextWithoutTheKey) {
    sandbox.set_env("QUILLANE_EXCHANGERATE_URL", fakes::refused_base());
    const RunResult result = sandbox.run("convert\n1\nusd\neur\n");
    const std::string shown = session(result);
    EXPECT_TRUE(shown.starts_with(std::string(kPrompts) + "Connection error: ")) << shown;
    EXPECT_TRUE(contains(shown, "127.0.0.1")) << shown;
    // For this service the key is part of the path, so neither the encoded key nor the path may
    // appear in the error text. The host may.
    EXPECT_FALSE(contains(shown, "k%2F1") || contains(shown, "/v6/")) << shown;
}

TEST_F(Convert, APlaceholderKeyAsksNothing) {
    keys("exchangerate_api_key = YOUR_KEY\n");
    // The amount is sent although nothing asks for it; it ends up at the main prompt and gives the
    // unknown-command line.
    const RunResult result = sandbox.run("convert\n100\n");
    EXPECT_EQ(session(result), ">>> ExchangeRate API key not configured in config.ini.\n>>> "
                               "Command not recognized. Type 'help' for assistance.\n" + std::string(kEnglishEnd));
}

TEST_F(Convert, FrenchTexts) {
    sandbox.set_language("fr");
    // 10 times 1.1 gives 11.00. The number format stays the same in French, with a point and not a
    // comma.
    rates({{"result", "success"}, {"conversion_rates", {{"USD", 1.1}}}});
    const RunResult result = sandbox.run("convert\n10\neur\nusd\n");
    EXPECT_EQ(session(result), ">>> Montant à convertir: Devise de base (ex: EUR): Devise cible (ex: USD): "
                               "✅ 10.0 EUR = 11.00 USD\n" + std::string(kFrenchEnd));
}

// ---------------------------------------------------------------- weather

Json weather_reply(Json temp_c = 18.0, Json humidity = 64, Json wind_kph = 11.2) {
    return {{"location", {{"name", "Lyon"}, {"country", "France"}}},
            {"current",
             {{"temp_c", temp_c},
              {"condition", {{"text", "Partly cloudy"}}},
              {"wind_kph", wind_kph},
              {"humidity", humidity},
              {"feelslike_c", 17.2}}}};
}

class Weather : public WebTools {
protected:
    void SetUp() override {
        WebTools::SetUp();
        serve("QUILLANE_WEATHERAPI_URL");
        keys("weatherapi_key = wk\n");
        // The default reply for the one path this command uses. Tests that need another answer
        // call reply again for the same path.
        service.reply("/v1/current.json", FakeReply{.body = weather_reply().dump()});
    }
};

TEST_F(Weather, ShowsTheCurrentConditionsInAPanel) {
    const RunResult result = sandbox.run("weather\nSaint-\xC3\x89tienne & co\n");
    EXPECT_TRUE(session(result).starts_with(">>> Enter city name: ╭")) << session(result);
    // The title sits in the top border, which panel_body leaves out, so it is checked on its own.
    EXPECT_TRUE(contains(panel_top(result.output), " ☀️ Weather Report ")) << panel_top(result.output);
    EXPECT_EQ(panel_body(result.output), (Lines{"Weather for Lyon, France", "Condition: Partly cloudy",
                                                "Temperature: 18.0°C (Feels like: 17.2°C)",
                                                "Humidity: 64% | Wind: 11.2 kph"}));
    const auto sent = only_request();
    EXPECT_EQ(sent.path, "/v1/current.json");
    EXPECT_EQ(sent.query_names(), (std::vector<std::string>{"key", "q", "lang"}));
    // É becomes its two UTF-8 bytes, C3 and 89, a space becomes %20 and the ampersand %26; a raw
    // ampersand would start another parameter. The names must come in this order.
    EXPECT_EQ(sent.raw_query, "key=wk&q=Saint-%C3%89tienne%20%26%20co&lang=en");
    // This service takes its key in the query, so no header may carry it as well.
    EXPECT_EQ(sent.header("Authorization"), std::nullopt);
}

TEST_F(Weather, NumbersKeepTheirKind) {
    // The temperature 21.0 keeps its decimal, while the wind speed 11 is shown without one.
    service.reply("/v1/current.json", FakeReply{.body = weather_reply(21.0, 64, 11).dump()});
    const RunResult result = sandbox.run("weather\nLyon\n");
    const Lines body = panel_body(result.output);
    // Stops the test when lines are missing, because the two indexes below would read past the
    // end.
    ASSERT_EQ(body.size(), 4u);
    EXPECT_EQ(body[2], "Temperature: 21.0°C (Feels like: 17.2°C)");
    EXPECT_EQ(body[3], "Humidity: 64% | Wind: 11 kph");
}

TEST_F(Weather, FrenchLabelsAndLanguageThenEnglishAfterTheSwitch) {
    sandbox.set_language("fr");
    // The switch happens within one session: the first panel, the one panel_body reads, is still
    // French, and the second request must already ask for English.
    const RunResult result = sandbox.run("weather\nLyon\nlang en\nweather\nLyon\n");
    EXPECT_TRUE(contains(panel_top(result.output), " ☀️ Météo Fiable ")) << panel_top(result.output);
    EXPECT_EQ(panel_body(result.output), (Lines{"Météo pour Lyon, France", "Condition: Partly cloudy",
                                                "Température: 18.0°C (Ressenti: 17.2°C)",
                                                "Humidité: 64% | Vent: 11.2 kph"}));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].param("lang"), "fr");
    EXPECT_EQ(requests[1].param("lang"), "en");
}

TEST_F(Weather, AnotherStoredCodeIsSentAsItIs) {
    // A code other than the two used elsewhere in these tests is passed on unchanged instead of
    // falling back to en.
    sandbox.set_language("de");
    sandbox.run("weather\nLyon\n");
    EXPECT_EQ(only_request().param("lang"), "de");
}

TEST_F(Weather, WithoutAStoredLanguageEnglishIsAsked) {
    serve("QUILLANE_IP_URL");
    // The ip command serves as a pause: its reply is held back for 300 ms so that the settings
    // file can be removed while the program is running.
    service.reply("/", FakeReply{.body = "1.2.3.4", .content_type = "text/plain", .delay = 300ms});
    std::thread remover([&] {
        if (service.wait_for_requests(1, 10s)) std::filesystem::remove(sandbox.data_dir() + "/settings.json");
    });
    sandbox.run("ip\nweather\nLyon\n");
    remover.join();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Request 0 is the address lookup, so the weather request is the second one.
    EXPECT_EQ(requests[1].param("lang"), "en");
}

TEST_F(Weather, AnEmptyCityIsSent) {
    service.reply("/v1/current.json", FakeReply{.status = 400, .body = "{}"});
    // The empty line answers the city prompt. It is not refused locally: q is sent without a
    // value, and the service's 400 produces the message.
    const RunResult result = sandbox.run("weather\n\n");
    EXPECT_EQ(only_request().raw_query, "key=wk&q=&lang=en");
    EXPECT_EQ(session(result), ">>> Enter city name: City '' not found or invalid request.\n" + std::string(kEnglishEnd));
}

TEST_F(Weather, Failures) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string line;
    };
    const Case cases[] = {
        {"401", 401, "{}", "Error: Invalid API key. Check your config.ini."},
        {"403", 403, "{}", "Error: Invalid API key. Check your config.ini."},
        {"400 shows the city as typed", 400, "{}", "City '[bold] Lyon ' not found or invalid request."},
        {"other status", 500, "{}", "HTTP Error: 500 Server Error: Internal Server Error"},
        {"missing field", 200, [] {
             // Takes the complete reply and removes one field, so the failure can come from
             // nothing else.
             Json reply = weather_reply();
             reply["current"].erase("feelslike_c");
             return reply.dump();
         }(),
         "An error occurred in command 'weather': the reply has no 'feelslike_c'"},
        {"not JSON", 200, "<html>", "An error occurred in command 'weather': the reply is not valid JSON (at byte 1)"},
        {"not an object", 200, "[1, 2]", "An error occurred in command 'weather': the reply has no 'location'"},
    };
    for (const Case& c : cases) {
        service.reply("/v1/current.json", FakeReply{.status = c.status, .body = c.body});
        // The city is typed with brackets and a trailing space. The 400 case expects both back
        // exactly, so the text is neither trimmed nor read as markup.
        const RunResult result = sandbox.run("weather\n[bold] Lyon \n");
        EXPECT_EQ(session(result), ">>> Enter city name: " + c.line + "\n" + std::string(kEnglishEnd)) << c.name;
        // With a field missing, the error must come before anything of the panel is drawn.
        EXPECT_FALSE(has_panel(result.output)) << c.name;
    }
}

TEST_F(Weather, NoConnection) {
    sandbox.set_env("QUILLANE_WEATHERAPI_URL", fakes::refused_base());
    const std::string shown = session(sandbox.run("weather\nLyon\n"));
    EXPECT_TRUE(shown.starts_with(">>> Enter city name: Connection error: ")) << shown;
    // Key and path are both part of the request address, so neither may show up in the connection
    // error.
    EXPECT_FALSE(contains(shown, "wk") || contains(shown, "current.json")) << shown;
}

TEST_F(Weather, CtrlCDuringTheWaitIsAForcedShutdown) {
    service.reply("/v1/current.json", FakeReply{.never_answer = true});
    const auto start = std::chrono::steady_clock::now();
    // The third step waits for no text, so the signal goes out once the city has been written.
    // Standard input stays open so that the interrupt, and not the end of input, is what ends the
    // session.
    const RunResult result =
        sandbox.run_steps({Step{.text = "weather\n"}, Step{.wait_for = "Enter city name: ", .text = "Lyon\n"},
                           Step{.interrupt = true}},
                          RunOptions{.timeout = 20s, .keep_stdin_open = true});
    // Far below the 20 s limit of the run, so a program that had to be killed at that limit fails
    // here too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "the wait ends at once, not after the idle time";
    EXPECT_EQ(session(result), ">>> Enter city name: \nForced shutdown...\n");
    EXPECT_EQ(result.status, 0);
}

// ---------------------------------------------------------------- news

Json articles(int count, const std::string& prefix = "Headline ") {
    // Created as an array explicitly, so that a count of 0 gives an empty list and not null.
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"title", prefix + std::to_string(i)}, {"source", {{"name", "Source " + std::to_string(i)}}}});
    }
    return {{"totalArticles", count}, {"articles", list}};
}

// The table rows: the cells of each line between the heading rule and the bottom border.
std::vector<Lines> table_rows(const std::string& output) {
    std::vector<Lines> rows;
    // This corner starts the rule under the headings. Without it there is no table, and the result
    // is empty.
    const std::size_t rule = output.find("┡");
    if (rule == std::string::npos) return rows;
    std::istringstream in(output.substr(output.find('\n', rule) + 1));
    std::string line;
    while (std::getline(in, line) && line.starts_with("│")) {
        Lines cells;
        std::size_t at = std::string("│").size();
        // Cuts the line at each border. A row with 1, Headline 1 and Source 1 gives those three
        // cells with their padding removed; the scan ends when the last border closes the line.
        while (at < line.size()) {
            const std::size_t next = line.find("│", at);
            std::string cell = line.substr(at, next - at);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            if (next == std::string::npos) break;
            at = next + std::string("│").size();
        }
        // Drops an empty last cell, such as the one that spaces after the closing border would
        // make. An empty last column would vanish as well.
        if (!cells.empty() && cells.back().empty()) cells.pop_back();
        rows.push_back(cells);
    }
    return rows;
}

class News : public WebTools {
protected:
    void SetUp() override {
        WebTools::SetUp();
        serve("QUILLANE_GNEWS_URL");
        keys("gnews_api_key = gk\n");
        service.reply("/api/v4/top-headlines", FakeReply{.body = articles(3).dump()});
    }
    // Ends with the keyword prompt. The answers are not echoed, so the output continues right
    // behind it.
    static constexpr std::string_view kMenu =
        ">>> \nChoose a news category:\n  1 - General\n  2 - World\n  3 - Nation\n  4 - Business\n"
        "  5 - Technology\n  6 - Entertainment\n  7 - Sports\n  8 - Science\n  9 - Health\n"
        "Your choice [1/2/3/4/5/6/7/8/9] (1): \nEnter a keyword (e.g., Tesla, ecology) or leave empty: ";
};

TEST_F(News, DefaultCategoryAndTrimmedKeyword) {
    service.reply("/api/v4/top-headlines", FakeReply{.body = articles(25).dump()});
    // The empty line takes the default, category 1, and the keyword loses its outer spaces but
    // keeps its ampersand, which has to be encoded in the query.
    const RunResult result = sandbox.run("news\n\n  Tesla & co  \n");
    EXPECT_TRUE(session(result).starts_with(kMenu)) << session(result);
    EXPECT_TRUE(contains(result.output, "📰 News for 'General' with keyword 'Tesla & co'\n")) << result.output;
    const auto rows = table_rows(result.output);
    // Of the 25 articles in the reply, the first ten are shown.
    ASSERT_EQ(rows.size(), 10u) << result.output;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], (Lines{std::to_string(i + 1), "Headline " + std::to_string(i + 1),
                                  "Source " + std::to_string(i + 1)}));
    }
    const auto sent = only_request();
    EXPECT_EQ(sent.query_names(), (std::vector<std::string>{"lang", "country", "topic", "token", "q"}));
    EXPECT_EQ(sent.raw_query, "lang=en&country=us&topic=general&token=gk&q=Tesla%20%26%20co");
}

TEST_F(News, TheTableHasItsHeadings) {
    const RunResult result = sandbox.run("news\n5\n\n");
    EXPECT_TRUE(contains(result.output, "┃ # ┃ Title      ┃ Source   ┃")) << result.output;
    EXPECT_EQ(table_rows(result.output).size(), 3u);
    // The widths follow the contents: Headline 1 has 10 characters, and with a space on each side
    // the column takes 12.
    EXPECT_TRUE(session(result).ends_with("└───┴────────────┴──────────┘\n" + std::string(kEnglishEnd)))
        << session(result);
}

TEST_F(News, AnEmptyKeywordSendsNoQuery) {
    for (const char* keyword : {"", "   "}) {
        // A keyword of spaces counts as empty, so both rounds must leave out q altogether instead
        // of sending it without a value.
        const RunResult result = sandbox.run("news\n2\n" + std::string(keyword) + "\n");
        EXPECT_TRUE(contains(result.output, "📰 News for 'World' with keyword ''\n")) << result.output;
        const auto sent = service.requests().back();
        EXPECT_EQ(sent.raw_query, "lang=en&country=us&topic=world&token=gk");
    }
}

TEST_F(News, OtherAnswersAreAskedAgain) {
    // 0, 10 and x are each answered with the list of choices and asked again; 9 is accepted. That
    // makes the three lines counted below.
    const RunResult result = sandbox.run("news\n0\n10\nx\n9\n\n");
    EXPECT_EQ(count_of(result.output, "[1/2/3/4/5/6/7/8/9]?\n"), 3u) << result.output;
    EXPECT_EQ(only_request().param("topic"), "health");
}

TEST_F(News, EveryCategorySendsItsTopicAndShowsItsLabel) {
    const std::pair<const char*, const char*> topics[] = {
        {"general", "General"}, {"world", "World"},   {"nation", "Nation"},   {"business", "Business"},
        {"technology", "Technology"}, {"entertainment", "Entertainment"}, {"sports", "Sports"},
        {"science", "Science"}, {"health", "Health"}};
    std::string input;
    // Puts nine news commands into one session, each with its number and an empty keyword, so
    // request i belongs to choice i + 1.
    for (int choice = 1; choice <= 9; ++choice) input += "news\n" + std::to_string(choice) + "\n\n";
    const RunResult result = sandbox.run(input);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(requests[i].param("topic"), topics[i].first);
        EXPECT_TRUE(contains(result.output, "News for '" + std::string(topics[i].second) + "'")) << topics[i].second;
    }
}

TEST_F(News, LanguageAndCountryFollowTheStoredCode) {
    struct Case {
        const char* stored;
        const char* query;
    };
    // Only the stored code fr selects the country fr here; en and de both ask for us, while the
    // language is sent as stored.
    for (const Case& c : {Case{"fr", "lang=fr&country=fr"}, Case{"en", "lang=en&country=us"},
                          Case{"de", "lang=de&country=us"}}) {
        sandbox.set_language(c.stored);
        sandbox.run("news\n1\n\n");
        EXPECT_TRUE(service.requests().back().raw_query.starts_with(c.query)) << c.stored;
    }
}

TEST_F(News, FrenchMenuAndTitle) {
    sandbox.set_language("fr");
    // Choice 3 is labelled France in the French menu, where the English one says Nation.
    const RunResult result = sandbox.run("news\n3\nécologie\n");
    EXPECT_TRUE(contains(result.output, "\nChoisissez une catégorie d'actualités :\n  1 - Général\n  2 - Monde\n"
                                        "  3 - France\n  4 - Business/Éco\n"))
        << result.output;
    EXPECT_TRUE(contains(result.output, "📰 Actualités pour 'France' avec le mot-clé 'écologie'\n")) << result.output;
    EXPECT_TRUE(contains(result.output, "┃ N° ┃ Titre      ┃ Source   ┃")) << result.output;
    EXPECT_EQ(only_request().param("q"), "écologie");
}

TEST_F(News, NoArticles) {
    // An empty list, a missing one and null are treated alike: no articles, and no error about the
    // reply.
    for (const std::string body : {R"({"articles": []})", R"({"totalArticles": 0})", R"({"articles": null})"}) {
        service.reply("/api/v4/top-headlines", FakeReply{.body = body});
        const RunResult result = sandbox.run("news\n1\n\n");
        EXPECT_TRUE(session(result).ends_with("or leave empty: No articles found for these criteria.\n" +
                                              std::string(kEnglishEnd)))
            << body << ": " << session(result);
    }
}

TEST_F(News, Failures) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string line;
    };
    const Case cases[] = {
        {"401", 401, "{}", "Error: Invalid GNews API key."},
        {"403", 403, "{}", "Error: Invalid GNews API key."},
        {"other status", 429, "{}", "HTTP Error: 429 Client Error: Too Many Requests"},
        {"article without source name", 200, R"({"articles": [{"title": "a", "source": {"name": "s"}}, {"title": "b"}]})",
         "An error occurred in command 'news': the reply has no 'source'"},
        {"not JSON", 200, "oops", "An error occurred in command 'news': the reply is not valid JSON (at byte 1)"},
    };
    for (const Case& c : cases) {
        service.reply("/api/v4/top-headlines", FakeReply{.status = c.status, .body = c.body});
        const RunResult result = sandbox.run("news\n1\n\n");
        // Only the end is compared, because the menu comes before it; the last words of the
        // keyword prompt show that nothing stands between the question and the message.
        EXPECT_TRUE(session(result).ends_with("or leave empty: " + c.line + "\n" + std::string(kEnglishEnd)))
            << c.name << ": " << session(result);
        // In the article case the first entry is complete and only the second lacks its source, so
        // a table printed row by row would already have begun.
        EXPECT_FALSE(contains(result.output, "┏")) << c.name << ": no table, not even a partial one";
    }
}

TEST_F(News, NoConnection) {
    sandbox.set_env("QUILLANE_GNEWS_URL", fakes::refused_base());
    const std::string shown = session(sandbox.run("news\n1\n\n"));
    EXPECT_TRUE(contains(shown, "or leave empty: Connection error: ")) << shown;
    // The token travels in the query, so the error text may show neither it nor the path.
    EXPECT_FALSE(contains(shown, "gk") || contains(shown, "top-headlines")) << shown;
}

TEST_F(News, WebTextsPrintLiterallyAndControlCharactersVisibly) {
    // The title holds escape sequences and bracketed words, the source name a bracket tag and a
    // bell character. Such text from a service could change colours or formatting if it were
    // printed as it came.
    Json reply = {{"articles", {{{"title", "\x1b[31mred\x1b[0m [bold]loud[/bold]"}, {"source", {{"name", "[i]\a"}}}}}}};
    service.reply("/api/v4/top-headlines", FakeReply{.body = reply.dump()});
    const RunResult result = sandbox.run("news\n1\n[x]\n");
    EXPECT_FALSE(contains(result.output, "\x1b")) << "no escape sequence reaches the terminal raw";
    EXPECT_FALSE(contains(result.output, "\a"));
    EXPECT_TRUE(contains(result.output, "with keyword '[x]'")) << result.output;
    const auto rows = table_rows(result.output);
    ASSERT_EQ(rows.size(), 1u) << result.output;
    // An escape character is shown as ^[, so the bracket of the sequence follows as a second one;
    // the bell becomes ^G.
    EXPECT_EQ(rows[0][1], "^[[31mred^[[0m [bold]loud[/bold]");
    EXPECT_EQ(rows[0][2], "[i]^G");
}

TEST_F(News, APlaceholderKeyShowsNoMenu) {
    // VOTRE_CLE counts as a placeholder just as YOUR_KEY does, whatever language is set.
    keys("gnews_api_key = VOTRE_CLE\n");
    const RunResult result = sandbox.run("news\n");
    EXPECT_EQ(session(result), ">>> GNews API key not configured in config.ini.\n" + std::string(kEnglishEnd));
}

TEST_F(News, AKeyUnderDefaultIsUsed) {
    // The API_KEYS section may be empty but has to exist: the loader cases above show that DEFAULT
    // alone is reported as a missing section.
    sandbox.write_config("[DEFAULT]\ngnews_api_key = shared\n[API_KEYS]\n");
    sandbox.run("news\n1\n\n");
    EXPECT_EQ(only_request().param("token"), "shared");
}

// ---------------------------------------------------------------- ip and shorten

class IpAndShorten : public WebTools {
protected:
    void SetUp() override {
        WebTools::SetUp();
        serve("QUILLANE_IP_URL");
        serve("QUILLANE_SHORTENER_URL");
    }
};

TEST_F(IpAndShorten, ShowsTheAddressAsSent) {
    service.reply("/", FakeReply{.body = "203.0.113.7", .content_type = "text/plain"});
    const RunResult result = sandbox.run("ip\n");
    EXPECT_EQ(session(result), ">>> 🌍 Your public IP is: 203.0.113.7\n" + std::string(kEnglishEnd));
    const auto sent = only_request();
    EXPECT_EQ(sent.path, "/");
    EXPECT_EQ(sent.raw_query, "");
}

TEST_F(IpAndShorten, AnErrorStatusIsShownAsTheAddress) {
    // The command shows the body whatever the status is, and the brackets must come through as
    // text.
    service.reply("/", FakeReply{.status = 503, .body = "busy [now]", .content_type = "text/plain"});
    EXPECT_EQ(session(sandbox.run("ip\n")), ">>> 🌍 Your public IP is: busy [now]\n" + std::string(kEnglishEnd));
}

TEST_F(IpAndShorten, NoAddressWithinFiveSeconds) {
    service.reply("/", FakeReply{.never_answer = true});
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = sandbox.run("ip\n");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(session(result), ">>> Could not retrieve IP address.\n" + std::string(kEnglishEnd));
    // The lower bound proves that the program waited its five seconds, the upper one that its own
    // limit ended the wait and not the 30 s limit of the run.
    EXPECT_GE(waited, 5s);
    EXPECT_LT(waited, 8s);
}

TEST_F(IpAndShorten, NoConnectionForTheAddress) {
    sandbox.set_env("QUILLANE_IP_URL", fakes::refused_base());
    EXPECT_EQ(session(sandbox.run("ip\n")), ">>> Could not retrieve IP address.\n" + std::string(kEnglishEnd));
}

TEST_F(IpAndShorten, ShortensTheWholeUrl) {
    service.reply("/api-create.php", FakeReply{.body = "https://tinyurl.com/abc", .content_type = "text/plain"});
    // Contains a space, an ampersand, brackets and a fragment. Left unencoded, the ampersand would
    // start a second parameter and the rest would be lost from url.
    const std::string long_url = "https://example.com/a b?x=1&y=[2]#frag";
    const RunResult result = sandbox.run("url\n" + long_url + "\n");
    EXPECT_EQ(session(result), ">>> Enter the URL to shorten: 🔗 Shortened URL: https://tinyurl.com/abc\n" +
                                   std::string(kEnglishEnd));
    const auto sent = only_request();
    EXPECT_EQ(sent.query_names(), (std::vector<std::string>{"url"}));
    EXPECT_EQ(sent.param("url"), long_url);
}

TEST_F(IpAndShorten, OnlyHttpAndHttpsAddressesAreSent) {
    // The test of the prefix is exact: capitals and a leading space are refused as well as a
    // missing or different scheme, and nothing is sent.
    for (const char* refused : {"HTTPS://example.com", "example.com", "ftp://example.com", " https://example.com"}) {
        const RunResult result = sandbox.run("shorten\n" + std::string(refused) + "\n");
        EXPECT_EQ(session(result), ">>> Enter the URL to shorten: Invalid URL. Must start with http:// or https://\n" +
                                       std::string(kEnglishEnd))
            << refused;
    }
    EXPECT_EQ(service.request_count(), 0u);
    service.reply("/api-create.php", FakeReply{.status = 400, .body = "Error", .content_type = "text/plain"});
    // The prefix alone is enough to pass the check, so this address goes out and the service's 400
    // decides the outcome. It is the first request, because the refused ones were not sent.
    const RunResult bare = sandbox.run("shorten\nhttps://\n");
    EXPECT_EQ(only_request().param("url"), "https://");
    EXPECT_EQ(session(bare), ">>> Enter the URL to shorten: Could not shorten URL: 400 Client Error: Bad Request\n" +
                                 std::string(kEnglishEnd));
}

TEST_F(IpAndShorten, NoConnectionForTheShortener) {
    sandbox.set_env("QUILLANE_SHORTENER_URL", fakes::refused_base());
    const std::string shown = session(sandbox.run("shorten\nhttp://example.com/secret-path\n"));
    EXPECT_TRUE(shown.starts_with(">>> Enter the URL to shorten: Could not shorten URL: ")) << shown;
    // Neither the address being shortened nor the path of the request may appear in the error
    // text.
    EXPECT_FALSE(contains(shown, "secret-path") || contains(shown, "api-create")) << shown;
}

TEST_F(IpAndShorten, AnErrorEscapingTheAliasNamesTheCommand) {
    // The input ends at the question for the address. The error line names shorten although url
    // was typed, and the main prompt then meets the end of input too.
    const RunResult result = sandbox.run("url\n");
    EXPECT_EQ(session(result), ">>> Enter the URL to shorten: An error occurred in command 'shorten': end of input\n" +
                                   std::string(kEnglishEnd));
}

// ---------------------------------------------------------------- jokes

class Jokes : public WebTools {
protected:
    void SetUp() override {
        WebTools::SetUp();
        // Has to replace the English set by the base class, because the joke command exists only
        // in French.
        sandbox.set_language("fr");
        serve("QUILLANE_JOKES_URL");
        keys("blagues_api_key = jk\n");
        // Answers on any path, since the theme is part of it.
        service.reply_otherwise(FakeReply{.body = Json{{"id", 7}, {"joke", "Question [?]"}, {"answer", "Réponse"}}.dump()});
    }
    static constexpr std::string_view kMenu =
        ">>> \nChoisissez un thème pour la blague :\n  1 - Général\n  2 - Développeur\n  3 - Blond\n  4 - Beauf\n"
        "  5 - Humour noir\nVotre choix [1/2/3/4/5] (1): ";
};

TEST_F(Jokes, TellsAJokeThenItsAnswerAfterEnter) {
    // The empty line picks the default theme, and the next line stands for Enter; its content is
    // ignored.
    const RunResult result = sandbox.run("blg\n\nwhatever\n");
    EXPECT_TRUE(session(result).starts_with(std::string(kMenu) + "╭")) << session(result);
    EXPECT_TRUE(contains(panel_top(result.output), " Devinette... ")) << panel_top(result.output);
    EXPECT_EQ(panel_body(result.output), (Lines{"Question [?]"}));
    EXPECT_TRUE(contains(result.output, "╯\n\n(Appuyez sur Entrée pour la réponse): ╭")) << result.output;
    // Index 1 is the second panel, drawn after the pause with the answer.
    EXPECT_EQ(panel_body(result.output, 1), (Lines{"Réponse"}));
    EXPECT_TRUE(contains(result.output, " La chute ! ")) << result.output;
    const auto sent = only_request();
    EXPECT_EQ(sent.path, "/api/type/global/random");
    // Unlike the weather and news services, this one gets its key in a header, so the query has to
    // stay empty.
    EXPECT_EQ(sent.header("Authorization"), "Bearer jk");
    EXPECT_EQ(sent.raw_query, "");
}

TEST_F(Jokes, ThemesAndTheAlias) {
    // Each joke uses up its theme and one empty line for the answer. In the third, 9 is refused
    // and 3 is taken on the second try, which still makes three requests.
    sandbox.run("joke\n2\n\nblg\n5\n\nblg\n9\n3\n\n");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/type/dev/random");
    EXPECT_EQ(requests[1].path, "/api/type/dark/random");
    EXPECT_EQ(requests[2].path, "/api/type/blondes/random");
}

TEST_F(Jokes, WithoutAUsableKeyTheOfflineJoke) {
    const std::string offline =
        "Clé API pour les blagues non configurée dans config.ini.\nSauvegarde sur une blague hors ligne :\n\n"
        "Pourquoi les plongeurs tombent-ils toujours en arrière du bateau ?\n... Parce que sinon ils tomberaient dans "
        "le bateau.\n";
    // Two placeholders, an empty value and a missing entry all lead to the offline joke, without a
    // menu and without a request.
    for (const char* entry : {"blagues_api_key = VOTRE_CLE\n", "blagues_api_key = YOUR_KEY\n", "blagues_api_key =\n",
                              "other = x\n"}) {
        keys(entry);
        EXPECT_EQ(session(sandbox.run("blg\n")), ">>> " + offline + std::string(kFrenchEnd)) << entry;
    }
    EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(Jokes, Failures) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::string line;
    };
    const Case cases[] = {
        {"401", 401, "{}", "Erreur : Clé API pour les blagues invalide. Vérifiez votre config.ini."},
        {"403", 403, "{}", "Erreur : Clé API pour les blagues invalide. Vérifiez votre config.ini."},
        {"500", 500, "{}", "Erreur HTTP en contactant l'API des blagues : 500 Server Error: Internal Server Error"},
        {"no answer", 200, R"({"joke": "q"})", "Une erreur est survenue dans la commande 'blg': the reply has no 'answer'"},
        {"not JSON", 200, "<html>",
         "Une erreur est survenue dans la commande 'blg': the reply is not valid JSON (at byte 1)"},
    };
    for (const Case& c : cases) {
        service.reply_otherwise(FakeReply{.status = c.status, .body = c.body});
        const RunResult result = sandbox.run("blg\n1\n");
        // Compared in full, so the reply without an answer must fail before its question is shown;
        // a panel between menu and error would break the match.
        EXPECT_EQ(session(result), std::string(kMenu) + c.line + "\n" + std::string(kFrenchEnd)) << c.name;
    }
}

TEST_F(Jokes, NoConnection) {
    sandbox.set_env("QUILLANE_JOKES_URL", fakes::refused_base());
    const std::string shown = session(sandbox.run("blg\n1\n"));
    EXPECT_TRUE(shown.starts_with(std::string(kMenu) + "Erreur de connexion : ")) << shown;
    // The theme is part of the path, so the path is kept out of the error text along with the key.
    EXPECT_FALSE(contains(shown, "jk") || contains(shown, "/api/type")) << shown;
}

TEST_F(Jokes, OnlyInFrench) {
    sandbox.set_language("en");
    EXPECT_EQ(session(sandbox.run("blg\njoke\n")),
              ">>> Command not recognized. Type 'help' for assistance.\n>>> Command not recognized. Type 'help' for "
              "assistance.\n" + std::string(kEnglishEnd));

    // French tables, but the stored language changed meanwhile: the handler checks it again.
    sandbox.set_language("fr");
    serve("QUILLANE_IP_URL");
    service.reply("/", FakeReply{.body = "1.2.3.4", .content_type = "text/plain", .delay = 300ms});
    // The program starts in French and so knows the command. While the ip reply is held back, the
    // stored language becomes en; blg is still recognised, but its handler reads the setting again
    // and refuses, with a message that is still French.
    std::thread changer([&] {
        if (service.wait_for_requests(1, 10s)) sandbox.set_language("en");
    });
    const RunResult result = sandbox.run("ip\nblg\n");
    changer.join();
    EXPECT_TRUE(session(result).ends_with(">>> La commande blague n'est disponible qu'en français.\n" +
                                          std::string(kFrenchEnd)))
        << session(result);
    // The one request is the address lookup; the refused joke must not reach the service.
    EXPECT_EQ(service.request_count(), 1u);
}

}  // namespace
}  // namespace quillane::testing
