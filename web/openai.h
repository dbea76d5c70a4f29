// web/openai.h: our small OpenAI chat-completion client (POST {base}/v1/chat/completions).
#pragma once

#include <string>
#include <vector>

namespace quillane {

// False when the program was built without the client.
bool openai_available();

struct ChatMessage {
    std::string role;
    std::string content;
};

struct ChatRequest {
    std::string api_key;
    std::string model;
    std::vector<ChatMessage> messages;
    int max_tokens = 0;
    double temperature = 0.0;
};

// The content of the first choice's message (empty when it has none). Throws RequestError,
// HttpError, InvalidJson, std::runtime_error for a reply without choices, and
// std::logic_error when the client is not available.
std::string chat_completion(const ChatRequest& request);

// The JSON body sent for a request (the key goes in the header only).
std::string chat_completion_body(const ChatRequest& request);

}  // namespace quillane
