// Pictures from ad servers (PNG and JPEG through libpng and libjpeg-turbo), header check and
// decode alike.

#include "engine/image/untrusted_picture.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Smaller than the game's limit, so the fuzzer spends its time on many pictures rather than
    // on a few large ones; the limit's check is the same.
    constexpr uint64_t kMaxPixels = 1024 * 1024;
    std::string error;
    engine::decodeUntrustedPicture({data, size}, kMaxPixels, "fuzz", error);
    return 0;
}
