// Replies of the Firebase Installations and Remote Config servers, through every parser the
// clients use, and the Retry-After header value of a throttled fetch.

#include "engine/services/remote_config_reply.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::parseFetchReply(text);
    engine::parseInstallationReply(text);
    engine::parseAuthTokenReply(text);
    engine::retryAfterTime(text, std::chrono::system_clock::time_point(std::chrono::hours(500000)));
    return 0;
}
