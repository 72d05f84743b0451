/*
 * Converts text to numbers and succeeds only when the input is a number from end to end. The
 * integer reader first trims white space and a plus sign, then explains a failure in words. The
 * floating-point readers share one template, trim nothing and report just true or false; where the
 * library lacks a floating-point from_chars, a hand-written grammar check guards strtod instead.
 */
#include "engine/core/parse.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine {

bool parseInt32(std::string_view text, int32_t& value, std::string& error) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    // Trimming works on this second view, so that the messages below can quote the input as it was
    // given. Blank input ends up empty, which from_chars refuses as invalid.
    std::string_view digits = text;
    while (!digits.empty() && isSpace(digits.front()))
        digits.remove_prefix(1);
    while (!digits.empty() && isSpace(digits.back()))
        digits.remove_suffix(1);
    // from_chars takes a minus sign but no plus sign.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    const char* end = digits.data() + digits.size();
    const auto [stop, status] = std::from_chars(digits.data(), end, value);
    if (status == std::errc::result_out_of_range) {
        error = "\"" + std::string(text) + "\" is outside the 32-bit integer range";
        return false;
    }
    // For "12x" from_chars succeeds and stops at the x, so value already holds 12 when this
    // returns false.
    if (status != std::errc() || stop != end) {
        error = "\"" + std::string(text) + "\" is not a decimal integer";
        return false;
    }
    return true;
}

namespace {

template <typename T>
bool parseFloating(std::string_view text, T& value) {
#if defined(__cpp_lib_to_chars)
    const char* end = text.data() + text.size();
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    return !text.empty() && status == std::errc() && stop == end;
#else
    // The same grammar checked by hand, then read by strtod, which alone would also take
    // spaces, a plus sign, hexadecimal and locale-dependent points.
    size_t at = 0;
    auto digitsFrom = [&](size_t from) {
        size_t to = from;
        while (to < text.size() && std::isdigit(static_cast<unsigned char>(text[to])))
            ++to;
        return to - from;
    };
    if (at < text.size() && text[at] == '-') ++at;
    const std::string_view rest = text.substr(at);
    auto named = [&](std::string_view word) {
        if (rest.size() != word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(rest[i])) != word[i]) return false;
        return true;
    };
    // Only a minus sign can have moved at so far.
    const bool negative = at == 1;
    if (named("inf") || named("infinity")) {
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return true;
    }
    if (named("nan")) {
        value = std::numeric_limits<T>::quiet_NaN();
        return true;
    }
    size_t mantissa = digitsFrom(at);
    at += mantissa;
    if (at < text.size() && text[at] == '.') {
        const size_t fraction = digitsFrom(at + 1);
        at += 1 + fraction;
        mantissa += fraction;
    }
    // Digits on both sides of the point count together: "5." and ".5" pass with 1, while "." has 0
    // and fails.
    if (mantissa == 0) return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        const size_t exponentDigits = digitsFrom(exponent);
        if (exponentDigits == 0) return false;
        at = exponent + exponentDigits;
    }
    if (at != text.size()) return false;
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    const double read = std::strtod(copy.c_str(), nullptr);
    // Tested before narrowing: "1e39" is a finite double but exceeds the largest float, and
    // converting it would be undefined.
    if (std::isinf(read) || std::fabs(read) > double(std::numeric_limits<T>::max())) return false;
    value = T(read);
    return true;
#endif
}

}  // namespace

bool parseDouble(std::string_view text, double& value) {
    return parseFloating(text, value);
}

bool parseFloat(std::string_view text, float& value) {
    return parseFloating(text, value);
}

}  // namespace engine
