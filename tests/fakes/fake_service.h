// tests/fakes/fake_service.h: a fake web service on 127.0.0.1 for tests.
//
//   FakeService service;                       // listens on a free port at once
//   service.reply("/v1/current.json", {.status = 200, .body = R"({"ok": true})"});
//   ... point the program at service.base() ("http://127.0.0.1:PORT") ...
//   const RecordedRequest& sent = service.requests().at(0);
//   EXPECT_EQ(sent.query_names(), (std::vector<std::string>{"key", "q", "lang"}));
//   EXPECT_EQ(sent.param("q"), "São Paulo");
//
// Replies are chosen by path (the decoded path, else the path as sent; the query plays no
// part); paths without a reply of their own get the fallback reply (404 "not found" unless
// set). Every request is recorded, whatever the reply. A reply can wait before it is sent,
// trickle its body in pieces, or never come. The destructor ends every waiting reply.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace quillane::fakes {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct FakeReply {
    int status = 200;
    std::string body{};
    std::string content_type = "application/json";
    Pairs headers{};  // extra reply headers, e.g. {"Location", "/elsewhere"}
    std::chrono::milliseconds delay{0};  // nothing is sent before this time has passed
    bool never_answer = false;           // the request is read, and nothing is ever sent back
    // When not 0, the body goes out in pieces of this many bytes, `piece_interval` apart.
    std::size_t piece_size = 0;
    std::chrono::milliseconds piece_interval{0};
};

struct RecordedRequest {
    std::string method;
    std::string path;          // as sent, percent-encoding kept
    std::string decoded_path;  // percent-decoded
    std::string raw_query;     // as sent, without the "?"
    Pairs query;               // decoded ("+" is a space), in the order sent
    Pairs headers;             // names as sent
    std::string body;

    // Case-insensitive header lookup; nothing when absent.
    std::optional<std::string> header(std::string_view name) const;
    // The first value of a query parameter; nothing when absent.
    std::optional<std::string> param(std::string_view name) const;
    std::vector<std::string> query_names() const;
};

class FakeService {
public:
    FakeService();
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    int port() const { return port_; }
    std::string base() const;  // "http://127.0.0.1:PORT", no trailing slash

    void reply(const std::string& path, FakeReply reply);
    void reply_otherwise(FakeReply reply);

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    // Waits until `count` requests have arrived or `limit` has passed; true when they have.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// A base address on 127.0.0.1 where nothing listens: connecting is refused at once.
std::string refused_base();

// "%41+b" -> "A b" (query decoding); with plus_is_space false, "+" stays.
std::string percent_decode(std::string_view text, bool plus_is_space);

}  // namespace quillane::fakes
