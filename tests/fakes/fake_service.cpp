/*
 * Runs a local HTTP server that answers with canned replies and records what it receives. One
 * handler serves each registered method: it turns the request into a record, picks a reply by
 * path, stores the record, then sends the reply at once, late, in pieces or not until shutdown.
 * Handlers and the public methods meet in one mutex-guarded state, whose condition variable
 * signals both new requests and shutdown. The constructor returns only once the server is
 * accepting, and the destructor wakes waiting handlers before it stops the server and joins its
 * thread.
 */
#include "fakes/fake_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <httplib.h>

namespace quillane::fakes {

struct FakeService::State {
    mutable std::mutex mutex;
    // Shared by two kinds of waiter, those counting requests and those sleeping until shutdown, so
    // each wait rechecks its own predicate and wakers must use notify_all.
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, FakeReply> replies;
    FakeReply otherwise{.status = 404, .body = "not found", .content_type = "text/plain"};
    std::vector<RecordedRequest> requests;

    // Sleeps until the time has passed or the service stops; false when it stops.
    bool wait(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex);
        return !changed.wait_for(lock, duration, [this] { return stopping; });
    }
    void wait_until_stopping() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return stopping; });
    }
};

namespace {

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, so a char above 127 has to pass through
               // unsigned char first.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Splits on & and = before decoding, so an encoded %26 or %3D stays inside its name or value.
// Order and duplicates are kept: "a=1&&b" gives (a, 1) and (b, ""), with the empty piece skipped.
Pairs parse_query(std::string_view raw) {
    Pairs pairs;
    while (!raw.empty()) {
        const std::size_t end = std::min(raw.find('&'), raw.size());
        const std::string_view piece = raw.substr(0, end);
        // Drops the piece and its &. The last piece has no &, so the min keeps the removal within
        // the view.
        raw.remove_prefix(std::min(end + 1, raw.size()));
        if (piece.empty()) continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) {
            pairs.emplace_back(percent_decode(piece, true), "");
        } else {
            pairs.emplace_back(percent_decode(piece.substr(0, equals), true),
                               percent_decode(piece.substr(equals + 1), true));
        }
    }
    return pairs;
}

RecordedRequest record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.method = request.method;
    const std::string_view target = request.target;
    const std::size_t question = target.find('?');
    // Without a question mark, find gives npos and substr takes the whole target. "/a%20b?x=1"
    // gives path "/a%20b", decoded path "/a b" and raw query "x=1".
    recorded.path = std::string(target.substr(0, question));
    recorded.decoded_path = percent_decode(recorded.path, false);
    if (question != std::string_view::npos) recorded.raw_query = std::string(target.substr(question + 1));
    recorded.query = parse_query(recorded.raw_query);
    for (const auto& [name, value] : request.headers) {
        // httplib adds these itself; they were not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") {
            continue;
        }
        recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    return recorded;
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    // Header names match in any letter case, and the first match wins.
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::param(std::string_view name) const {
    // Names compare exactly, after decoding. The first duplicate wins, and a name sent without a
    // value gives an empty string, not nullopt.
    for (const auto& [key, value] : query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::query_names() const {
    std::vector<std::string> names;
    for (const auto& pair : query) names.push_back(pair.first);
    return names;
}

FakeService::FakeService() : state_(std::make_shared<State>()), server_(std::make_unique<httplib::Server>()) {
    const auto handle = [state = state_](const httplib::Request& request, httplib::Response& response) {
        RecordedRequest recorded = record(request);
        FakeReply reply;
        {
            std::lock_guard lock(state->mutex);
            // The decoded path is tried before the raw one, so a reply can be registered as "/a b"
            // or "/a%20b"; the query plays no part. The reply is copied under the lock, so a later
            // change cannot touch an answer in progress.
            const auto found = state->replies.find(recorded.decoded_path);
            const auto raw = state->replies.find(recorded.path);
            reply = found != state->replies.end() ? found->second
                    : raw != state->replies.end() ? raw->second
                                                  : state->otherwise;
            // Stored before any delay, so wait_for_requests also sees requests whose answer is
            // late or withheld.
            state->requests.push_back(std::move(recorded));
        }
        state->changed.notify_all();

        if (reply.never_answer) {
            state->wait_until_stopping();
            response.status = 503;
            return;
        }
        if (reply.delay.count() > 0 && !state->wait(reply.delay)) return;
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        if (reply.piece_size == 0) {
            response.set_content(reply.body, reply.content_type);
            return;
        }
        // The provider runs after this handler has returned, so it holds its own copies of the
        // state pointer and the reply.
        response.set_content_provider(
            reply.body.size(), reply.content_type,
            [state, reply](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The first piece goes out without a pause; returning false at shutdown aborts the
                // transfer. A 10-byte body with piece_size 4 is sent as 4, 4 and 2 bytes.
                if (offset > 0 && !state->wait(reply.piece_interval)) return false;
                const std::size_t length = std::min(reply.piece_size, reply.body.size() - offset);
                return sink.write(reply.body.data() + offset, length);
            });
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Patch(".*", handle);
    server_->Delete(".*", handle);
    server_->Options(".*", handle);

    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the fake service could not bind a port on 127.0.0.1");
    // The thread borrows the raw server pointer, which stays valid because the destructor joins
    // before server_ is destroyed.
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // stop() does nothing before the accept loop runs, so the loop must be running first.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeService::~FakeService() {
    {
        std::lock_guard lock(state_->mutex);
        // Must come before the join: a handler still sleeping would otherwise keep the server
        // thread from finishing. Setting it under the lock keeps a waiter from missing the
        // wake-up.
        state_->stopping = true;
    }
    state_->changed.notify_all();
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeService::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::reply(const std::string& path, FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    // Replaces an earlier reply for the same path.
    state_->replies[path] = std::move(reply);
}

void FakeService::reply_otherwise(FakeReply reply) {
    std::lock_guard lock(state_->mutex);
    state_->otherwise = std::move(reply);
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::size_t FakeService::request_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

bool FakeService::wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(state_->mutex);
    // Counts all requests since construction, so it returns at once if enough have arrived, and
    // false if the limit passes first.
    return state_->changed.wait_for(lock, limit, [&] { return state_->requests.size() >= count; });
}

std::string refused_base() {
    // Bind a free port and close it again: until someone else takes it, nothing listens there.
    const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket_fd < 0) throw std::runtime_error("no socket for a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // The port in address is still zero, so the kernel picks a free one and getsockname reads it
    // back. If either call fails, port stays 0 and the throw comes after the socket is closed.
    if (::bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(socket_fd);
    if (port == 0) throw std::runtime_error("no free port on 127.0.0.1");
    return "http://127.0.0.1:" + std::to_string(port);
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present and valid; otherwise the % is copied as it stands, so
        // "100%" is unchanged. "%2B" gives 2 * 16 + 11 = 43, a plus sign, which is not turned into
        // a space because i skips past it.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else if (text[i] == '+' && plus_is_space) {
            decoded += ' ';
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

}  // namespace quillane::fakes
