#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// A signed 32-bit decimal integer, surrounding white space and a leading sign accepted. False
// with `error` saying why ("\"x\" is not a decimal integer", "... outside the 32-bit range").
bool parseInt32(std::string_view text, int32_t& value, std::string& error);

}  // namespace engine
