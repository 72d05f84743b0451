// The progress store's reading of text values as integers: whatever another tool wrote there,
// a value read back must be the number the whole text spells, and nothing else.

#include "engine/store/store.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<int32_t> value = engine::integerFromStoredText(text);
    if (!value) return 0;
    // Read back exactly: the text is its number's decimal form, with at most a sign and
    // leading zeros more.
    int64_t spelled = 0;
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+'))
        digits.remove_prefix(1);
    const auto [end, status] =
        std::from_chars(digits.data(), digits.data() + digits.size(), spelled);
    if (status != std::errc() || end != digits.data() + digits.size() ||
        (negative ? -spelled : spelled) != *value)
        std::abort();
    return 0;
}
