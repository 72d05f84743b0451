#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// Settings of the ads and review services (content/settings/ads.json).
struct AdsSettings {
    // The VAST ad tag of an ad unit. {unit} is the unit id (escaped for a URL), {format} one of
    // "banner", "interstitial", "rewarded", {test} 1 on a listed test device (else 0) and
    // {content} the content directory as a path.
    std::string adTagTemplate = "file://{content}/ads/{format}.xml";
    // MD5 digests (32 hex digits) of the installation ids of the developers' own devices.
    std::vector<std::string> testDeviceIds;
    // The game's page in the store, opened from the rating dialog; empty: none.
    std::string storePage;
    // The rating dialog shows at most once per this many days (never again once answered).
    int reviewMinDays = 30;
    // The player asked apps not to track them for ads ([LIMITADTRACKING] 1). A phone build
    // takes it from the system's setting.
    bool limitAdTracking = false;
    std::chrono::milliseconds responseTimeout{8000};
    std::chrono::milliseconds mediaTimeout{60000};
    std::size_t maxResponseBytes = 512 * 1024;
    std::size_t maxMediaBytes = 48 * 1024 * 1024;
    // Pictures and video frames declaring more pixels are refused before decoding (a small
    // file can declare a picture of gigabytes). Default: one 4K frame.
    std::uint64_t maxMediaPixels = 3840 * 2160;
    // The media cache is pruned at start: files unused for longer go, then the least recently
    // used ones until the rest fits.
    std::uint64_t maxCacheBytes = 256ull * 1024 * 1024;
    std::chrono::hours maxCacheAge{24 * 30};

    // Reads the file; false with `error` naming the file, the member and what was wrong.
    static bool load(const std::filesystem::path& file, AdsSettings& out, std::string& error);
    // The JSON Schema of the file.
    static nlohmann::json schema();
};

}  // namespace engine
