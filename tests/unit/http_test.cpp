// The HTTP interface against a fake service on 127.0.0.1.
#include "web/http.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "fakes/fake_service.h"
#include "platform/interrupt.h"

namespace quillane {
namespace {

using namespace std::chrono_literals;
using fakes::FakeReply;
using fakes::FakeService;

// Parts of a request that must never show in an error text.
constexpr std::string_view kSecretSegment = "SECRET-PATH-KEY";
constexpr std::string_view kSecretQuery = "secret-query-value";
constexpr std::string_view kSecretHeader = "Bearer secret-header-value";

// Builds a request with a secret in the path, the query and a header, so that one failing request
// shows whether its error text leaks any of them.
Request secret_request(const std::string& base) {
    std::string path = "/v6/";
    path.append(kSecretSegment).append("/latest/USD");
    return Request{.base = base,
                   .path = path,
                   .query = {{"token", std::string(kSecretQuery)}},
                   .headers = {{"Authorization", std::string(kSecretHeader)}}};
}

// Takes the text of an error and fails, printing it, if any secret part of secret_request() is in
// it.
void expect_no_secret(const std::string& text) {
    EXPECT_EQ(text.find(kSecretSegment), std::string::npos) << text;
    // The harmless start of the path must not appear either, which shows that the path as a whole
    // is left out.
    EXPECT_EQ(text.find("/v6/"), std::string::npos) << text;
    EXPECT_EQ(text.find(kSecretQuery), std::string::npos) << text;
    // Looks for the header's value without the word Bearer, so a text that quotes only the token
    // is caught as well.
    EXPECT_EQ(text.find("secret-header-value"), std::string::npos) << text;
}

TEST(PathSegment, EncodesAllButUnreservedAsUpperCaseUtf8Bytes) {
    struct Case {
        const char* name;
        std::string_view text;
        std::string_view encoded;
    };
    // The row with control bytes passes its length of 3, since a view made from the bare literal
    // would end at the leading zero byte and be empty.
    const Case cases[] = {
        {"unreserved kept", "AZaz09-._~", "AZaz09-._~"},
        {"space and accent", "S\xC3\xA3o Paulo", "S%C3%A3o%20Paulo"},
        {"slash encoded", "a/b", "a%2Fb"},
        {"query characters", "&=?#+%", "%26%3D%3F%23%2B%25"},
        {"control and high bytes", std::string_view("\x00\x1b\xff", 3), "%00%1B%FF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(path_segment(c.text), c.encoded) << c.name;
}

TEST(ServiceBase, TakesTheVariableWhenSetAndNotEmpty) {
    const char* variable = "QUILLANE_TEST_SERVICE_URL";
    // Starts from an unset variable whatever the environment holds, then tries an empty value,
    // which counts as unset, and last a real one.
    unsetenv(variable);
    EXPECT_EQ(service_base(variable, "https://example.org"), "https://example.org");
    setenv(variable, "", 1);
    EXPECT_EQ(service_base(variable, "https://example.org"), "https://example.org");
    setenv(variable, "http://127.0.0.1:9", 1);
    EXPECT_EQ(service_base(variable, "https://example.org"), "http://127.0.0.1:9");
    unsetenv(variable);
}

TEST(HttpRequest, SendsPathQueryInOrderEncodedAndHeaders) {
    FakeService service;
    service.reply("/v1/current.json", FakeReply{.body = "{}"});
    const Reply reply = http_request(Request{
        .base = service.base(),
        .path = "/v1/current.json",
        .query = {{"key", "k1"}, {"q", "S\xC3\xA3o Paulo & co/2"}, {"lang", "fr"}},
        .headers = {{"Authorization", "Bearer abc"}}});
    EXPECT_EQ(reply.status, 200);
    ASSERT_EQ(service.request_count(), 1u);
    const fakes::RecordedRequest sent = service.requests().at(0);
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/v1/current.json");
    // A space is sent as %20 and not as a plus sign, and the ampersand and slash inside a value
    // are encoded, so the value cannot split into further parameters.
    EXPECT_EQ(sent.raw_query, "key=k1&q=S%C3%A3o%20Paulo%20%26%20co%2F2&lang=fr");
    EXPECT_EQ(sent.query_names(), (std::vector<std::string>{"key", "q", "lang"}));
    EXPECT_EQ(sent.param("q"), "S\xC3\xA3o Paulo & co/2");
    EXPECT_EQ(sent.header("Authorization"), "Bearer abc");
    EXPECT_EQ(sent.header("User-Agent"), "Quillane");
    EXPECT_TRUE(sent.header("Accept-Encoding").has_value()) << "compressed replies are accepted";
}

TEST(HttpRequest, AUserAgentHeaderReplacesTheDefault) {
    FakeService service;
    // No reply is registered for this path and the result is ignored: an error status does not
    // throw, and only the recorded request matters.
    http_request(Request{.base = service.base(), .path = "/w/api.php", .headers = {{"user-agent", "Quillane/3.2"}}});
    const auto sent = service.requests().at(0);
    EXPECT_EQ(sent.header("User-Agent"), "Quillane/3.2");
    int user_agents = 0;
    // Counts the header lines under either spelling, because a lookup by name would not show that
    // the default was sent next to the caller's own.
    for (const auto& [name, value] : sent.headers) user_agents += (name == "User-Agent" || name == "user-agent");
    EXPECT_EQ(user_agents, 1);
}

TEST(HttpRequest, PostsTheBody) {
    FakeService service;
    service.reply("/v1/chat/completions", FakeReply{.body = R"({"ok":true})"});
    const Reply reply = http_request(Request{.base = service.base(),
                                             .path = "/v1/chat/completions",
                                             .headers = {{"Content-Type", "application/json"}},
                                             .post_body = R"({"model":"x"})"});
    EXPECT_EQ(reply.json()["ok"], true);
    const auto sent = service.requests().at(0);
    // The request names no method; having a post_body is what turns it into a POST.
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, R"({"model":"x"})");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
}

TEST(HttpRequest, ABaseEndingInASlashGivesOneSlash) {
    FakeService service;
    // Plain joining of base and path would give "//api-create.php" here.
    http_request(Request{.base = service.base() + "/", .path = "/api-create.php"});
    EXPECT_EQ(service.requests().at(0).path, "/api-create.php");
}

TEST(HttpRequest, AnErrorStatusIsAReplyNotAFailure) {
    FakeService service;
    service.reply("/", FakeReply{.status = 503, .body = "busy", .content_type = "text/plain"});
    const Reply reply = http_request(Request{.base = service.base(), .path = "/"});
    // http_request() hands back any status it receives. Turning 4xx and 5xx into an exception is
    // left to check_status(), which the caller has to call.
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.text(), "busy");
}

TEST(HttpRequest, FollowsRedirects) {
    FakeService service;
    // The Location has no host, so it is resolved against the address of the first request and
    // reaches the same service.
    service.reply("/old", FakeReply{.status = 302, .headers = {{"Location", "/new"}}});
    service.reply("/new", FakeReply{.body = "arrived", .content_type = "text/plain"});
    const Reply reply = http_request(Request{.base = service.base(), .path = "/old"});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.text(), "arrived");
    EXPECT_EQ(service.request_count(), 2u);
}

TEST(HttpRequest, RefusesRedirectsToOtherSchemesAndEndlessOnes) {
    FakeService service;
    service.reply("/ftp", FakeReply{.status = 302, .headers = {{"Location", "ftp://127.0.0.1/file"}}});
    service.reply("/loop", FakeReply{.status = 302, .headers = {{"Location", "/loop"}}});
    EXPECT_THROW(http_request(Request{.base = service.base(), .path = "/ftp"}), RequestError);
    EXPECT_THROW(http_request(Request{.base = service.base(), .path = "/loop"}), RequestError);
    // The ftp case counts one request, since its redirect is not followed. The loop counts eleven:
    // the first and ten redirects, after which it gives up.
    EXPECT_EQ(service.request_count(), 1u + 11u) << "the first request and at most ten redirects";
}

TEST(HttpRequest, DecodesCompressedBodies) {
    FakeService service;
    std::string text;
    // Long, repetitive text makes compression worthwhile, and the numbers make each line differ,
    // so a lost or repeated piece would break the equality.
    for (int i = 0; i < 2000; ++i) text += "compressible line " + std::to_string(i) + "\n";
    service.reply("/big.txt", FakeReply{.body = text, .content_type = "text/plain"});
    EXPECT_EQ(http_request(Request{.base = service.base(), .path = "/big.txt"}).text(), text);
}

TEST(HttpRequest, ABodyOver16MiBIsARequestError) {
    // One byte over the limit, the smallest body that must be refused.
    const std::string body(16u * 1024u * 1024u + 1u, 'a');
    struct Case {
        const char* name;
        const char* content_type;  // httplib compresses text, so the length on the wire is small
    };
    // The first body announces its full length, so it can be refused by that number. The second is
    // short on the wire and passes the limit only while it is being decoded. Both must end in the
    // same message.
    for (const Case& c : {Case{"declared length", "application/octet-stream"}, Case{"decoded size", "text/plain"}}) {
        FakeService service;
        service.reply("/huge", FakeReply{.body = body, .content_type = c.content_type});
        try {
            http_request(Request{.base = service.base(), .path = "/huge"});
            // Records the failure and goes on, so the second case still runs; FAIL() would return
            // from the test.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const RequestError& error) {
            EXPECT_STREQ(error.what(), "the reply body is larger than 16 MiB") << c.name;
        }
    }
    // A body of exactly 16 MiB is still accepted whole, so the limit itself is allowed.
    FakeService service;
    service.reply("/full", FakeReply{.body = std::string(16u * 1024u * 1024u, 'b'),
                                     .content_type = "application/octet-stream"});
    EXPECT_EQ(http_request(Request{.base = service.base(), .path = "/full"}).body.size(), 16u * 1024u * 1024u);
}

TEST(HttpRequest, ARefusedConnectionNamesNoPathQueryOrHeader) {
    try {
        http_request(secret_request(fakes::refused_base()));
        FAIL() << "no error";
    } catch (const HttpError&) {
        FAIL() << "not an HTTP error";
    } catch (const RequestError& error) {
        // The host may be named, so that the message tells which service was unreachable.
        EXPECT_NE(std::string(error.what()).find("127.0.0.1"), std::string::npos) << error.what();
        expect_no_secret(error.what());
    }
}

TEST(HttpRequest, GivesUpWhenNoByteArrivesForTheTimeout) {
    FakeService service;
    // Accepts the connection for any path but sends nothing, so only the timeout can end the wait.
    service.reply_otherwise(FakeReply{.never_answer = true});
    const auto start = std::chrono::steady_clock::now();
    Request request = secret_request(service.base());
    request.timeout = 1s;
    try {
        http_request(request);
        FAIL() << "no error";
    } catch (const RequestError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("timed out"), std::string::npos) << text;
        EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << text;
        expect_no_secret(text);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the full second was granted, and the upper one leaves slack for a
    // slow machine while still catching a timeout that is not applied.
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 3s);
}

TEST(HttpRequest, ASlowReplyStillArrivingIsNotCutOff) {
    FakeService service;
    // Six pieces 400 ms apart: 2 s in all, never 1 s without a byte.
    service.reply("/slow", FakeReply{.body = "abcdefghijkl",
                                     .content_type = "application/octet-stream",
                                     .piece_size = 2,
                                     .piece_interval = 400ms});
    // The timeout limits the silence between bytes, not the whole transfer. A limit of 1 s on the
    // total would end this reply after the third piece, with only "abcdef" received.
    const Reply reply = http_request(Request{.base = service.base(), .path = "/slow", .timeout = 1s});
    EXPECT_EQ(reply.text(), "abcdefghijkl");
}

TEST(HttpRequest, CtrlCAbortsTheWaitAndTheTickTurns) {
    FakeService service;
    service.reply_otherwise(FakeReply{.never_answer = true});
    // Must come before the signal is sent, because the default action of SIGINT would end the
    // whole test program.
    install_interrupt_handler();
    std::atomic<int> ticks = 0;
    set_wait_tick([&] { ++ticks; });
    // The signal has to come from a second thread, as this one is blocked inside http_request().
    // It goes to the process, so the handler may run on either thread.
    std::thread interrupter([] {
        std::this_thread::sleep_for(300ms);
        kill(getpid(), SIGINT);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http_request(Request{.base = service.base(), .path = "/"}), Interrupted);
    const auto waited = std::chrono::steady_clock::now() - start;
    // A thread must be joined before its object is destroyed, or the program terminates.
    // EXPECT_THROW does not return on failure, so this line is reached either way.
    interrupter.join();
    // The tick refers to the local counter, so it is taken away before the counter goes out of
    // scope. The default signal action is put back for the tests that follow.
    set_wait_tick({});
    signal(SIGINT, SIG_DFL);
    EXPECT_LT(waited, 2s);
    // The wait lasts about 300 ms before the signal, so three ticks mean that the tick runs at
    // least about every 100 ms.
    EXPECT_GE(ticks.load(), 3);
    // Throwing Interrupted has used up the request, so a later wait does not stop at once for the
    // same key press.
    EXPECT_FALSE(interrupt_requested());
}

TEST(HttpRequest, VerifiesTheServerCertificate) {
    const std::string tls = std::string(QUILLANE_TEST_DATA) + "/tls/";
    httplib::SSLServer server((tls + "self_signed_cert.pem").c_str(), (tls + "self_signed_key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    // Written on the server's thread and read here only after join(), which orders the two
    // accesses, so a plain bool is enough.
    bool answered = false;
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        answered = true;
        response.set_content("unverified", "text/plain");
    });
    // Binding before the thread starts makes the port known here. The loop after the thread's
    // start waits until the server runs, so that the request meets a listening server and stop()
    // has something to stop.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    try {
        http_request(Request{.base = "https://127.0.0.1:" + std::to_string(port), .path = "/"});
        // FAIL() would return with the thread still joinable, and destroying it would terminate
        // the program. This form lets stop() and join() run.
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const RequestError& error) {
        EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
    }
    server.stop();
    thread.join();
    // The handshake must fail before the request is sent, so the handler has never run and no path
    // or header has reached the server.
    EXPECT_FALSE(answered);
}

TEST(HttpRequest, AHeaderWithALineBreakIsRefusedBeforeSending) {
    FakeService service;
    // Sent as it stands, the value would end its own line and add a second header named X. The
    // request count of zero shows that the check comes before any connection.
    EXPECT_THROW(http_request(Request{.base = service.base(), .path = "/", .headers = {{"Authorization", "a\r\nX: y"}}}),
                 RequestError);
    EXPECT_EQ(service.request_count(), 0u);
}

TEST(CheckStatus, ErrorStatusesThrowHttpErrorWithTheirText) {
    struct Case {
        long status;
        std::string reason;
        std::string text;
    };
    // The server's own reason wins, as in "Key Refused". An empty one is replaced by the standard
    // phrase for the status, and 599, which has none, ends without a colon.
    const Case cases[] = {
        {404, "Not Found", "404 Client Error: Not Found"},
        {503, "", "503 Server Error: Service Unavailable"},
        {401, "Key Refused", "401 Client Error: Key Refused"},
        {599, "", "599 Server Error"},
        {400, "", "400 Client Error: Bad Request"},
    };
    for (const Case& c : cases) {
        try {
            Reply{.status = c.status, .reason = c.reason}.check_status();
            ADD_FAILURE() << c.status << ": no error";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.status, c.status);
            EXPECT_EQ(error.what(), c.text);
        }
    }
    // Only 400 and above throw; 399 is the last status that passes.
    EXPECT_NO_THROW(Reply{.status = 200}.check_status());
    EXPECT_NO_THROW(Reply{.status = 399}.check_status());
    EXPECT_THROW(Reply{.status = 400}.check_status(), RequestError) << "an HTTP error is a request error";
}

TEST(CheckStatus, TakesTheReasonPhraseFromTheStatusLine) {
    FakeService service;
    // httplib's status line says "I'm a teapot"; the table of standard phrases differs.
    service.reply("/teapot", FakeReply{.status = 418, .content_type = "text/plain"});
    // The full path is tested here: the phrase is read off the wire into reason, and
    // check_status() then prefers it to its own table.
    const Reply teapot = http_request(Request{.base = service.base(), .path = "/teapot"});
    EXPECT_EQ(teapot.reason, "I'm a teapot");
    try {
        teapot.check_status();
        FAIL() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.status, 418);
        EXPECT_STREQ(error.what(), "418 Client Error: I'm a teapot");
    }
}

TEST(ReplyJson, KeepsKeyOrderAndNumberKinds) {
    const auto value = Reply{.status = 200, .body = R"({"z": 64, "a": 21.0})"}.json();
    // The key z comes first although a sorted object would put a before it. The number 64 stays an
    // integer and 21.0 a float, which json_text() needs to show them differently.
    EXPECT_EQ(value.begin().key(), "z");
    EXPECT_TRUE(value["z"].is_number_integer());
    EXPECT_TRUE(value["a"].is_number_float());
}

TEST(ReplyJson, ABodyThatIsNotJsonIsInvalidJsonNotARequestError) {
    // The bodies are a page of HTML, nothing at all, a cut-off object and a string holding a byte
    // that is not UTF-8.
    for (const char* body : {"<html>oops</html>", "", "{\"a\":", "\"\xff\""}) {
        try {
            Reply{.status = 200, .body = body}.json();
            // Listed first so that it would also catch InvalidJson if that were ever derived from
            // RequestError, which callers rely on to tell a failed request from a bad body.
            ADD_FAILURE() << body << ": no error";
        } catch (const RequestError&) {
            ADD_FAILURE() << body << ": a request error";
        } catch (const InvalidJson& error) {
            EXPECT_NE(std::string(error.what()).find("not valid JSON"), std::string::npos);
        }
    }
}

TEST(ReplyJson, WhatNoValueCanHoldIsInvalidJsonNotACrash) {
    // Repeats the opening text, adds the inside and closes as many times: a depth of 2 with square
    // brackets around 1 gives [[1]].
    const auto nested = [](std::size_t depth, std::string_view open, std::string_view close, std::string_view inside) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        text += inside;
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    struct Case {
        const char* name;
        std::string body;
        bool accepted;
    };
    // The limit is 512 levels, counting the outer object: 511 arrays inside a member pass, 513
    // bare arrays do not. The brackets within a string include an escaped quote, which must not
    // end the string early. Numbers too large for a double are refused, while one too small
    // becomes zero.
    const Case cases[] = {
        // An ordered object copies its members when it grows: a deep member overflowed the stack.
        {"deep arrays in a member followed by another",
         "{\"a\":" + nested(200000, "[", "]", "") + ",\"b\":1}", false},
        {"deep objects", nested(200000, "{\"k\":", "}", "1"), false},
        {"one level past the limit", nested(513, "[", "]", ""), false},
        {"at the limit", "{\"a\":" + nested(511, "[", "]", "") + ",\"b\":1}", true},
        {"brackets inside a string are text", "{\"a\":\"" + nested(2000, "[{", "}]", "\\\"") + "\",\"b\":1}", true},
        {"a number beyond a double", "{\"temp_c\": 5e911}", false},
        {"a negative number beyond a double", "[-1e400]", false},
        {"a number below the smallest double reads as zero", "[1e-400]", true},
    };
    for (const Case& c : cases) {
        try {
            Reply{.status = 200, .body = c.body}.json();
            EXPECT_TRUE(c.accepted) << c.name << ": parsed";
        } catch (const InvalidJson& error) {
            EXPECT_FALSE(c.accepted) << c.name << ": " << error.what();
        }
    }
}

TEST(JsonText, ValuesAsShown) {
    struct Case {
        const char* json;
        const char* text;
    };
    // Strings lose their quotes, but only at the top level: inside an array they keep them. Floats
    // keep a decimal part, so 1e2 reads 100.0, and very large or small ones switch to an exponent
    // of at least two digits.
    const Case cases[] = {
        {R"("Partly cloudy")", "Partly cloudy"}, {"64", "64"},     {"-3", "-3"},           {"21.0", "21.0"},
        {"17.25", "17.25"},                      {"1e2", "100.0"}, {"1e16", "1e+16"},      {"0.00001", "1e-05"},
        {"true", "true"},                        {"null", "null"}, {R"([1,"a"])", R"([1,"a"])"},
    };
    for (const Case& c : cases) EXPECT_EQ(json_text(nlohmann::ordered_json::parse(c.json)), c.text) << c.json;
}

TEST(JsonMember, NamesTheMissingMember) {
    const auto value = nlohmann::ordered_json::parse(R"({"current": {"temp_c": 1}})");
    EXPECT_EQ(json_member(json_member(value, "current"), "temp_c"), 1);
    // The first value fails on the inner name, temp_c. The other two are not objects, so the
    // lookup of current already fails, with the same kind of message and not with an error of the
    // JSON library.
    for (const char* json : {R"({"current": {}})", "[1]", "null"}) {
        try {
            json_member(json_member(nlohmann::ordered_json::parse(json), "current"), "temp_c");
            ADD_FAILURE() << json << ": found";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with("the reply has no '")) << error.what();
        }
    }
}

}  // namespace
}  // namespace quillane
