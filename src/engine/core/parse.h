#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// A signed 32-bit decimal integer, surrounding white space and a leading sign accepted. False
// with `error` saying why ("\"x\" is not a decimal integer", "... outside the 32-bit range").
bool parseInt32(std::string_view text, int32_t& value, std::string& error);

// The whole of `text` as a decimal floating-point number in std::from_chars' general form
// (optional minus, digits with an optional point and exponent, or inf/nan); no spaces, no plus.
// Some standard libraries (the web build's) have no floating-point from_chars.
bool parseDouble(std::string_view text, double& value);
bool parseFloat(std::string_view text, float& value);

}  // namespace engine
