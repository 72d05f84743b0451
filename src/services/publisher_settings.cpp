/*
 * Loads the publisher settings on first use into one static object, to which the AdsManagerParam
 * getters return references. A missing or mistyped value is logged and leaves only its own field
 * empty, so the others still load.
 */
#include "services/publisher_settings.h"

#include "engine/content/json_file.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "services/ads_manager_param.h"

#include <fmt/format.h>

namespace {

PublisherSettings load() {
    std::filesystem::path contentDir = BLASTLINE_DEFAULT_CONTENT;
    if (engine::Engine::exists() && !engine::Engine::current().options().contentDir.empty())
        contentDir = engine::Engine::current().options().contentDir;
    const auto file = contentDir / "settings" / "publisher.json";
    PublisherSettings settings;
    nlohmann::json root;
    std::string error;
    if (!engine::readJsonFile(file, root, error)) {
        engine::Log::error("publisher settings: " + error);
        return settings;
    }
    // A pointer walks nested members: "/adUnits/banner" reads "banner" inside "adUnits". The
    // contains test comes first because at throws when a step is missing.
    const auto text = [&](const char* pointer, std::string& out) {
        const nlohmann::json::json_pointer path(pointer);
        if (!root.contains(path) || !root.at(path).is_string()) {
            engine::Log::error(
                fmt::format("publisher settings: {}: {}: expected string", file.string(), pointer));
            return;
        }
        out = root.at(path).get<std::string>();
    };
    text("/adUnits/banner", settings.bannerId);
    text("/adUnits/interstitial", settings.interstitialId);
    text("/adUnits/rewarded", settings.rewardedId);
    text("/crossPromotionUrl", settings.crossPromotionUrl);
    // The list goes back to compact JSON text with its "Items" wrapper, because it serves later as
    // a string default. Its entries are not checked here.
    const nlohmann::json::json_pointer list("/crossPromotionList");
    if (root.contains(list) && root.at(list).is_object() && root.at(list).contains("Items") &&
        root.at(list).at("Items").is_array())
        settings.crossPromotionList = root.at(list).dump();
    else
        engine::Log::error(
            fmt::format("publisher settings: {}: /crossPromotionList: expected an object with an "
                        "\"Items\" array",
                        file.string()));
    return settings;
}

}  // namespace

const PublisherSettings& publisherSettings() {
    // Initialised once, even when several threads make the first call. An engine started after
    // that no longer changes which directory is used.
    static const PublisherSettings settings = load();
    return settings;
}

const std::string& AdsManagerParam::banner() {
    return publisherSettings().bannerId;
}
const std::string& AdsManagerParam::interstitial() {
    return publisherSettings().interstitialId;
}
const std::string& AdsManagerParam::rewarded() {
    return publisherSettings().rewardedId;
}
