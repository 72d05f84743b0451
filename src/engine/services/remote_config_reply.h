#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The parts of the Firebase REST replies the clients use. The parsers are pure functions of the
// reply text: a value, or an error naming what is wrong and where.

struct FetchReply {
    // A reply without a state is an update (older servers sent none).
    enum class State { Update, NoChange, NoTemplate, EmptyConfig, Unspecified };
    State state = State::Update;
    std::map<std::string, std::string> entries;
};

struct FetchReplyParse {
    std::optional<FetchReply> reply;
    std::string error;
};

// A Remote Config fetch reply: {"entries": {"key": "text", ...}, "state": "UPDATE" | "NO_CHANGE"
// | "NO_TEMPLATE" | "EMPTY_CONFIG" | "INSTANCE_STATE_UNSPECIFIED", ...}, both members optional.
// Other members are ignored.
FetchReplyParse parseFetchReply(std::string_view text);
// The JSON Schema of a fetch reply, as parseFetchReply reads it.
nlohmann::json fetchReplySchema();

struct AuthToken {
    std::string token;
    std::chrono::seconds expiresIn{0};
};

struct Installation {
    std::string fid;
    std::string refreshToken;
    AuthToken authToken;
};

struct InstallationParse {
    std::optional<Installation> installation;
    std::string error;
};

struct AuthTokenParse {
    std::optional<AuthToken> token;
    std::string error;
};

// The reply of POST .../installations: {"fid", "refreshToken", "authToken": {"token",
// "expiresIn": "604800s"}}.
InstallationParse parseInstallationReply(std::string_view text);
// The reply of POST .../authTokens:generate: {"token", "expiresIn": "604800s"}.
AuthTokenParse parseAuthTokenReply(std::string_view text);

// Retry-After: delay seconds or an HTTP date; nullopt when neither.
std::optional<std::chrono::system_clock::time_point> retryAfterTime(
    std::string_view value, std::chrono::system_clock::time_point now);

}  // namespace engine
