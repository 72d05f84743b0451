// VAST responses of the ads service, and the text fields it reads out of them: time offsets,
// addresses resolved against the response's own, and tracking macros.

#include "engine/services/vast.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::vast::parse(text);
    engine::vast::parseOffset(text);
    engine::vast::resolveAddress("https://ads.example/vast/response.xml", text);
    engine::vast::resolveAddress(text, "media/video.mp4");
    engine::vast::MacroValues macros;
    macros.set("TIMESTAMP", "2026-01-01T00:00:00.000Z").set("CACHEBUSTING", "12345678");
    engine::vast::fillMacros(text, macros);
    return 0;
}
