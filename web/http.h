// web/http.h: the HTTP interface every web tool uses (libcurl, loaded at first use).
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillane {

// No reply came (no connection, name not resolved, time-out, body too large...).
// Its text never holds the address, the query or the headers.
struct RequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A reply status of 400 or more, found by the status check.
struct HttpError : RequestError {
    HttpError(long status, const std::string& text) : RequestError(text), status(status) {}
    long status;
};

// A body read as JSON that is not JSON. Deliberately not a RequestError.
struct InvalidJson : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using Parameters = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string base{};   // scheme and host, e.g. "https://api.weatherapi.com"
    std::string path{};   // starts with "/"; segments from outside already through path_segment()
    Parameters query{};   // sent in this order, values percent-encoded by the client
    Parameters headers{};
    // Give up when no byte arrives for this long; none means the default idle wait (30 s).
    std::optional<std::chrono::seconds> timeout{};
    std::optional<std::string> post_body{};  // when set, a POST with this body
};

struct Reply {
    long status = 0;
    std::string body{};
    std::string reason{};  // the reason phrase of the status line, possibly empty

    // Throws HttpError for a status of 400 or more, e.g. "404 Client Error: Not Found".
    void check_status() const;
    nlohmann::ordered_json json() const;  // throws InvalidJson
    const std::string& text() const { return body; }
};

// One request, answered by the reply whatever its status. Throws RequestError when no
// reply comes, and Interrupted on Ctrl+C; turns the wait tick while it waits.
Reply http_request(const Request& request);

// Percent-encoding of one path segment or query value: all but A-Za-z0-9-._~ (UTF-8 bytes).
std::string path_segment(std::string_view text);

// The member `name` of a JSON object; throws std::runtime_error naming it when the value is
// not an object or has no such member.
const nlohmann::ordered_json& json_member(const nlohmann::ordered_json& object, std::string_view name);

// A JSON value as shown to the user: a text unchanged, a whole number in decimal digits, any
// other number in its shortest text form (21.0 stays "21.0"), anything else as compact JSON.
std::string json_text(const nlohmann::ordered_json& value);

// The base address of a service: the environment variable when set and not empty, else
// the default.
std::string service_base(const char* environment_variable, std::string_view default_base);

}  // namespace quillane
