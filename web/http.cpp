/*
 * Performs HTTP requests through libcurl and gives callers the reply with helpers to check and
 * read it. http_request sets up a single transfer and drives it in a polling loop, which lets it
 * watch for silence and for interrupts. The callbacks gather the body and the reason phrase in a
 * Transfer, and failures leave as RequestError. An HTTP error status is not a failure at that
 * point: callers call Reply::check_status for that, and Reply::json to parse the body.
 */
#include "web/http.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "i18n/number_text.h"
#include "platform/curl_library.h"
#include "platform/interrupt.h"
#include "platform/shared_library.h"

namespace quillane {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBodyBytes = 16u * 1024u * 1024u;
// This bounds the silence between bytes, not the whole transfer: a reply that keeps arriving may
// take longer.
constexpr std::chrono::seconds kDefaultIdleWait{30};
constexpr std::chrono::seconds kConnectTimeout{10};
// The longest single wait in the transfer loop, and so about how long an interrupt or an idle
// timeout can go unnoticed.
constexpr int kPollMilliseconds = 50;
constexpr long kMaxRedirects = 10;
constexpr const char* kDefaultUserAgent = "Quillane";
// Shorter values are not searched for in error texts, since one or two letters would turn up in
// almost any message.
constexpr std::size_t kShortestSecret = 4;
// Building, copying and printing a JSON value recurse once per level: deeper replies would
// overflow the stack. No service's reply comes near this.
constexpr std::size_t kMaxJsonDepth = 512;

// What the callbacks gather; they never throw, they only note what went wrong.
struct Transfer {
    std::string body;
    std::string reason;
    bool too_large = false;
    // Moved forward by both callbacks and by upload progress; the loop in http_request measures
    // the idle time from it.
    Clock::time_point last_byte = Clock::now();
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.last_byte = Clock::now();
    // Counted as the bytes arrive, because a reply need not announce its size.
    if (transfer.body.size() + bytes > kMaxBodyBytes) {
        transfer.too_large = true;
        return 0;  // fewer bytes than given makes libcurl abort the transfer
    }
    // An exception must not pass through libcurl's C code, so a failed append stops the transfer
    // by the same flag and return value.
    try {
        transfer.body.append(data, bytes);
    } catch (...) {
        transfer.too_large = true;
        return 0;
    }
    return bytes;
}

bool printable_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// "HTTP/1.1 404 Not Found": the reason phrase of the latest status line (redirects and
// "100 Continue" come first).
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer.last_byte = Clock::now();
    std::string_view line(data, bytes);
    // libcurl hands over one header line per call. Each new status line replaces the reason, so
    // the final response wins. In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12 and the
    // reason starts at 13; "HTTP/2 200" may have no second space, and the reason is then empty.
    if (!line.starts_with("HTTP/")) return bytes;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::string_view reason;
    if (const std::size_t code_at = line.find(' '); code_at != std::string_view::npos) {
        if (const std::size_t reason_at = line.find(' ', code_at + 1); reason_at != std::string_view::npos) {
            reason = line.substr(reason_at + 1);
        }
    }
    while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
    try {
        // A phrase with control or non-ASCII characters is dropped whole, as it ends up in an
        // error text; check_status then uses the standard phrase.
        transfer.reason = printable_ascii(reason) ? std::string(reason) : std::string();
    } catch (...) {
        transfer.reason.clear();
    }
    return bytes;
}

// The deleters carry the library because the cleanup functions are reached through the loaded
// CurlLibrary, which must outlive the handles.
struct EasyDeleter {
    const CurlLibrary* curl;
    void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};
struct MultiDeleter {
    const CurlLibrary* curl;
    void operator()(CURLM* handle) const { curl->multi_cleanup(handle); }
};
struct HeaderListDeleter {
    const CurlLibrary* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

// Keeps the easy handle in the multi handle for the length of the transfer.
class Attachment {
public:
    // If adding fails, the constructor throws and the destructor does not run, so a handle that
    // was not added is not removed.
    Attachment(const CurlLibrary& curl, CURLM* multi, CURL* easy) : curl_(curl), multi_(multi), easy_(easy) {
        if (const CURLMcode code = curl.multi_add_handle(multi, easy); code != CURLM_OK) {
            throw RequestError(curl.multi_strerror(code));
        }
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() { curl_.multi_remove_handle(multi_, easy_); }

private:
    const CurlLibrary& curl_;
    CURLM* multi_;
    CURL* easy_;
};

// Turns a missing library into RequestError, so callers of http_request see it as one more failed
// request.
const CurlLibrary& load_curl() {
    try {
        return curl_library();
    } catch (const LibraryUnavailable& error) {
        throw RequestError(error.what());
    }
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool has_line_break_or_nul(std::string_view text) {
    // The length 3 is given explicitly, because a view made from the literal alone would end at
    // the NUL and not search for it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Query names and values are encoded here, but the path is added as it stands, so callers encode
// its parts with path_segment. A base ending in '/' and a path starting with one are joined with a
// single slash. The query pair q, "a b" gives "?q=a%20b".
std::string build_url(const Request& request) {
    std::string url = request.base;
    if (url.ends_with('/') && request.path.starts_with('/')) url.pop_back();
    url += request.path;
    char separator = '?';
    for (const auto& [name, value] : request.query) {
        url += separator;
        url += path_segment(name);
        url += '=';
        url += path_segment(value);
        separator = '&';
    }
    return url;
}

// "https://user@api.example.com:8443/x" -> "api.example.com"
std::string host_of(std::string_view base) {
    if (const std::size_t scheme_end = base.find("://"); scheme_end != std::string_view::npos) {
        base.remove_prefix(scheme_end + 3);
    }
    // The path is cut off before the '@' is sought, or an '@' in the path would be taken for the
    // end of the user name.
    base = base.substr(0, base.find_first_of("/?#"));
    if (const std::size_t at = base.rfind('@'); at != std::string_view::npos) base.remove_prefix(at + 1);
    // An IPv6 address in brackets is not cut at a colon, since its own colons would end it early.
    if (!base.starts_with('[')) base = base.substr(0, base.find(':'));
    return std::string(base);
}

// The parts of a request that may carry a key or the user's text.
std::vector<std::string> secrets_of(const Request& request) {
    std::vector<std::string> secrets;
    if (request.path.size() >= kShortestSecret) secrets.push_back(request.path);
    for (const auto& [name, value] : request.query) {
        if (value.size() >= kShortestSecret) {
            // Both forms are listed, because an error text could quote the value as given or as it
            // stands in the URL.
            secrets.push_back(value);
            secrets.push_back(path_segment(value));
        }
    }
    for (const auto& [name, value] : request.headers) {
        if (value.size() >= kShortestSecret) secrets.push_back(value);
    }
    return secrets;
}

// libcurl's own texts name host and port only; should one ever quote more, its generic
// text for the code is shown instead.
std::string failure_text(const CurlLibrary& curl, CURLcode code, const char* error_buffer, const Request& request) {
    std::string text = error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl.easy_strerror(code));
    for (const std::string& secret : secrets_of(request)) {
        if (text.find(secret) != std::string::npos) return curl.easy_strerror(code);
    }
    return text;
}

// easy_setopt reads its argument by the type the option expects, so the exact type passed matters:
// numeric options need a long, hence 1L and 0L below, and the size options a curl_off_t.
template <typename Value>
void set_option(const CurlLibrary& curl, CURL* easy, CURLoption option, Value value) {
    if (const CURLcode code = curl.easy_setopt(easy, option, value); code != CURLE_OK) {
        throw RequestError(curl.easy_strerror(code));
    }
}

// Used when the reply brought no usable phrase; an unlisted status gives an empty text, which
// check_status leaves out.
std::string standard_reason(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 402: return "Payment Required";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 407: return "Proxy Authentication Required";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 411: return "Length Required";
        case 412: return "Precondition Failed";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 416: return "Range Not Satisfiable";
        case 417: return "Expectation Failed";
        case 418: return "I'm a Teapot";
        case 421: return "Misdirected Request";
        case 422: return "Unprocessable Content";
        case 423: return "Locked";
        case 424: return "Failed Dependency";
        case 425: return "Too Early";
        case 426: return "Upgrade Required";
        case 428: return "Precondition Required";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 451: return "Unavailable For Legal Reasons";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        case 505: return "HTTP Version Not Supported";
        case 506: return "Variant Also Negotiates";
        case 507: return "Insufficient Storage";
        case 508: return "Loop Detected";
        case 510: return "Not Extended";
        case 511: return "Network Authentication Required";
        default: return "";
    }
}

// Whether arrays and objects nest deeper than `limit` (brackets inside strings are text).
bool nests_deeper_than(std::string_view text, std::size_t limit) {
    // A plain scan with no recursion, so the depth of the text costs no stack. It does not check
    // that brackets match, which is left to the parser.
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so the quote in \" does not end the string and
                // bring later brackets into the count.
                ++at;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

void Reply::check_status() const {
    // Statuses below 400 pass. A 404 without a phrase of its own throws "404 Client Error: Not
    // Found".
    if (status < 400) return;
    std::string text = std::to_string(status) + (status < 500 ? " Client Error" : " Server Error");
    const std::string phrase = reason.empty() ? standard_reason(status) : reason;
    if (!phrase.empty()) text += ": " + phrase;
    throw HttpError(status, text);
}

nlohmann::ordered_json Reply::json() const {
    // This has to come before parsing, because building the value is already one of the recursive
    // steps that the limit protects.
    if (nests_deeper_than(body, kMaxJsonDepth)) {
        throw InvalidJson("the reply's JSON nests more than " + std::to_string(kMaxJsonDepth) + " levels deep");
    }
    try {
        return nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::ordered_json::parse_error& error) {
        throw InvalidJson("the reply is not valid JSON (at byte " + std::to_string(error.byte) + ")");
    } catch (const nlohmann::ordered_json::out_of_range&) {
        throw InvalidJson("the reply's JSON holds a number out of range");  // beyond a double, e.g. 1e400
    }
}

// Blocks until the transfer ends, fails or is interrupted. The handles, the header list and the
// attachment are owned by local objects, so each throw below releases whatever had been set up by
// then.
Reply http_request(const Request& request) {
    const CurlLibrary& curl = load_curl();
    for (const auto& [name, value] : request.headers) {
        // libcurl sends header lines as given, so a line break would start another header and a
        // NUL would cut the line short.
        if (has_line_break_or_nul(name) || has_line_break_or_nul(value)) {
            throw RequestError("a request header holds a line break");
        }
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter{&curl});
    std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init(), MultiDeleter{&curl});
    if (!easy || !multi) throw RequestError("libcurl could not start a transfer");

    std::unique_ptr<curl_slist, HeaderListDeleter> header_list(nullptr, HeaderListDeleter{&curl});
    bool user_agent_given = false;
    for (const auto& [name, value] : request.headers) {
        user_agent_given = user_agent_given || same_name(name, "User-Agent");
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        // On success the result is the head of the whole list, so the old pointer is released
        // without being freed. On failure the old list is still valid and still owned, which is
        // why the check comes first.
        curl_slist* extended = curl.slist_append(header_list.get(), line.c_str());
        if (!extended) throw RequestError("out of memory for the request headers");
        header_list.release();
        header_list.reset(extended);
    }

    const auto idle_wait = request.timeout.value_or(kDefaultIdleWait);
    // Connecting may take 10 seconds at most, or less when the caller's timeout is shorter: a
    // timeout of 5 gives 5, the default of 30 gives 10.
    const auto connect_wait = std::min<std::chrono::seconds>(idle_wait, kConnectTimeout);
    const std::string url = build_url(request);
    Transfer transfer;
    char error_buffer[CURL_ERROR_SIZE] = "";

    CURL* handle = easy.get();
    set_option(curl, handle, CURLOPT_ERRORBUFFER, error_buffer);
    set_option(curl, handle, CURLOPT_URL, url.c_str());
    // Redirects are held to the same two protocols, so a reply cannot send the transfer on to
    // another kind of URL.
    set_option(curl, handle, CURLOPT_PROTOCOLS_STR, "http,https");
    set_option(curl, handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    set_option(curl, handle, CURLOPT_FOLLOWLOCATION, 1L);
    set_option(curl, handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    set_option(curl, handle, CURLOPT_ACCEPT_ENCODING, "");
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
    set_option(curl, handle, CURLOPT_NOSIGNAL, 1L);
    set_option(curl, handle, CURLOPT_VERBOSE, 0L);
    set_option(curl, handle, CURLOPT_CONNECTTIMEOUT_MS,
               static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(connect_wait).count()));
    // Lets libcurl refuse a reply by its announced size; on_body enforces the same limit on the
    // bytes received.
    set_option(curl, handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBodyBytes));
    set_option(curl, handle, CURLOPT_WRITEFUNCTION, &on_body);
    set_option(curl, handle, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
    set_option(curl, handle, CURLOPT_HEADERFUNCTION, &on_header);
    set_option(curl, handle, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    if (header_list) set_option(curl, handle, CURLOPT_HTTPHEADER, header_list.get());
    if (!user_agent_given) set_option(curl, handle, CURLOPT_USERAGENT, kDefaultUserAgent);
    if (request.post_body) {
        // The explicit size lets the body contain NUL bytes. libcurl does not copy the data, so
        // the request must stay unchanged until the transfer is over.
        set_option(curl, handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_body->size()));
        set_option(curl, handle, CURLOPT_POSTFIELDS, request.post_body->data());
    }

    // Declared after both handles, so it is destroyed before them and the easy handle is detached
    // before either is cleaned up.
    const Attachment attachment(curl, multi.get(), handle);
    curl_off_t uploaded = 0;
    transfer.last_byte = Clock::now();
    for (;;) {
        int running = 0;
        if (const CURLMcode code = curl.multi_perform(multi.get(), &running); code != CURLM_OK) {
            throw RequestError(curl.multi_strerror(code));
        }
        // Leaving before the idle check keeps a transfer that has just finished from being
        // reported as timed out.
        if (running == 0) break;

        // Bytes going out count as activity too, so a slow upload is not cut off.
        curl_off_t uploaded_now = 0;
        if (curl.easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded_now) == CURLE_OK && uploaded_now > uploaded) {
            uploaded = uploaded_now;
            transfer.last_byte = Clock::now();
        }
        // The steady clock is not moved by changes to the system time, so these cannot cause or
        // delay a timeout.
        if (Clock::now() - transfer.last_byte >= idle_wait) {
            long port = 0;
            curl.easy_getinfo(handle, CURLINFO_PRIMARY_PORT, &port);
            std::string text = "Read timed out: no data from " + host_of(request.base);
            if (port > 0) text += " port " + std::to_string(port);
            throw RequestError(text + " for " + std::to_string(idle_wait.count()) + " seconds");
        }

        int ready = 0;
        // Returns early when a socket is ready, so the poll limit does not slow down a reply that
        // is arriving.
        if (const CURLMcode code = curl.multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, &ready);
            code != CURLM_OK) {
            throw RequestError(curl.multi_strerror(code));
        }
        throw_if_interrupted();
    }

    CURLcode result = CURLE_OK;
    int left = 0;
    // The outcome of the transfer itself is delivered here; the codes checked in the loop concern
    // only the multi handle.
    while (const CURLMsg* message = curl.multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    // Tested before the general failure, because stopping in on_body also makes libcurl report a
    // write error, whose text would hide the real cause.
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED) {
        throw RequestError("the reply body is larger than 16 MiB");
    }
    if (result != CURLE_OK) throw RequestError(failure_text(curl, result, error_buffer, request));

    Reply reply;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(transfer.body);
    reply.reason = std::move(transfer.reason);
    return reply;
}

// Encodes each byte outside the unreserved set, so a '/' in a word stays within its segment: "a/é"
// in UTF-8 becomes "a%2F%C3%A9".
std::string path_segment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and give a wrong index into
        // kHex.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0f];
        }
    }
    return encoded;
}

// A value that is not an object is reported like a missing name. The reference points into
// `object`, which must outlive it.
const nlohmann::ordered_json& json_member(const nlohmann::ordered_json& object, std::string_view name) {
    if (object.is_object()) {
        if (const auto found = object.find(std::string(name)); found != object.end()) return *found;
    }
    throw std::runtime_error("the reply has no '" + std::string(name) + "'");
}

// Strings come back without quotes and floats in the form float_text gives them; lists, objects,
// booleans and null are written as JSON on one line.
std::string json_text(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) return float_text(value.get<double>());
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string service_base(const char* environment_variable, std::string_view default_base) {
    const char* value = std::getenv(environment_variable);
    // A variable that is set but empty counts as unset.
    if (value && *value != '\0') return value;
    return std::string(default_base);
}

}  // namespace quillane
