/*
 * Turns a ChatRequest into one POST and takes the text out of the JSON reply. Each level of the
 * reply is checked before it is read, so an unexpected shape ends in an exception with a clear
 * text. Nothing is caught here: callers handle transport, status and parsing errors themselves.
 */
#include "web/openai.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "web/http.h"

namespace quillane {

bool openai_available() {
#ifdef QUILLANE_WITH_OPENAI
    return true;
#else
    return false;
#endif
}

std::string chat_completion_body(const ChatRequest& request) {
    // Starts as an array so that a request without messages sends [] rather than null.
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (const ChatMessage& message : request.messages) {
        messages.push_back({{"role", message.role}, {"content", message.content}});
    }
    const nlohmann::ordered_json body = {{"model", request.model},
                                         {"messages", messages},
                                         {"max_tokens", request.max_tokens},
                                         {"temperature", request.temperature}};
    // Texts typed by the user may hold invalid UTF-8; send U+FFFD rather than fail.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string chat_completion(const ChatRequest& request) {
    // A std::logic_error, because callers are expected to ask openai_available() first, as
    // ask_ai_suggestions() does.
    if (!openai_available()) throw std::logic_error("the OpenAI client is not part of this build");
    Request http;
    http.base = service_base("QUILLANE_OPENAI_URL", "https://api.openai.com");
    http.path = "/v1/chat/completions";
    http.headers = {{"Authorization", "Bearer " + request.api_key}, {"Content-Type", "application/json"}};
    http.post_body = chat_completion_body(request);
    const Reply reply = http_request(http);
    reply.check_status();
    const nlohmann::ordered_json body = reply.json();
    // The order of these tests matters: on a const JSON value, operator[] with a missing key is
    // undefined behaviour, so contains() has to come first.
    if (!body.is_object() || !body.contains("choices") || !body["choices"].is_array() || body["choices"].empty()) {
        throw std::runtime_error("the chat completion has no choices");
    }
    const auto& choice = body["choices"][0];
    if (!choice.is_object() || !choice.contains("message") || !choice["message"].is_object()) {
        throw std::runtime_error("the chat completion's first choice has no message");
    }
    const auto& message = choice["message"];
    // A message without content counts as an empty answer, not as a failure; content of another
    // type throws.
    if (!message.contains("content") || message["content"].is_null()) return "";
    if (!message["content"].is_string()) throw std::runtime_error("the chat completion's content is not a text");
    return message["content"].get<std::string>();
}

}  // namespace quillane
