// Pictures of the game's own content (textures, UI pictures), as materials and UI
// images load them: from a file, on a fresh thread.

#include "engine/image/image_io.h"
#include "fuzz_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::writeInput(data, size, ".png");
    std::thread([&file] {
        std::string error;
        engine::loadImage(file, error);
    }).join();
    return 0;
}
