/*
 * Trims white space, drops one plus sign, then lets from_chars do the conversion and tells its
 * failures apart. The plus is kept before a minus, so "+-5" fails instead of reading as -5.
 */
#include "engine/core/parse.h"

#include <cctype>
#include <charconv>

namespace engine {

bool parseInt32(std::string_view text, int32_t& value, std::string& error) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::string_view digits = text;
    while (!digits.empty() && isSpace(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && isSpace(digits.back()))
        digits.remove_suffix(1);
    // from_chars takes a minus sign but no plus sign.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    // The view need not end in a zero byte, so the end is passed explicitly.
    const char* end = digits.data() + digits.size();
    const auto [stop, status] = std::from_chars(digits.data(), end, value);
    if (status == std::errc::result_out_of_range) {
        error = "\"" + std::string(text) + "\" is outside the 32-bit integer range";
        return false;
    }
    // Input left over after the digits is a failure too: "12x" stops at x, with value already set
    // to 12.
    if (status != std::errc() || stop != end) {
        error = "\"" + std::string(text) + "\" is not a decimal integer";
        return false;
    }
    return true;
}

}  // namespace engine
