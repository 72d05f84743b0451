// Opening a video as the ads and cross-promotion players do, from a downloaded file, then its
// first frame: container probe, stream choice, pixel limit and decoder start.

#include "engine/image/image.h"
#include "engine/media/video_decoder.h"
#include "fuzz_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::filesystem::path file = fuzz::writeInput(data, size, ".mp4");
    engine::VideoDecoderOptions options;
    options.queuedFrames = 1;
    // Smaller than the game's limit, so time goes to many files; the check is the same.
    options.maxPixels = 1024 * 1024;
    std::string error;
    auto video = engine::VideoDecoder::open(file, options, error);
    if (!video) return 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!video->decodedThrough(0.0) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine::Image frame;
    video->presentFrameAt(0.0, frame);
    return 0;
}
