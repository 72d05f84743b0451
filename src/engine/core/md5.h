#pragma once

#include <string>
#include <string_view>

namespace engine {

// The MD5 digest of `data` (RFC 1321) as 32 lower-case hex digits. Not for security: it names
// things the way other systems do (an ad network's hashed test-device id).
std::string md5Hex(std::string_view data);

}  // namespace engine
