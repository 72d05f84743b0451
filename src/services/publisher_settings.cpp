/*
 * Loads the publisher's ad unit ids and cross-promotion defaults from a JSON file and hands them
 * out by reference. One field description serves both reading and the schema, so the two cannot
 * drift apart. The AdsManagerParam getters all go through publisherSettings(), whose first call
 * triggers the load.
 */
#include "services/publisher_settings.h"

#include "engine/content/json_file.h"
#include "engine/content/settings_fields.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "services/ads_manager_param.h"

namespace {

using engine::SettingsFields;
using engine::SettingsRule;

// The returned description writes into `settings` through references, so that object must outlive
// it.
SettingsFields publisherSettingsFields(PublisherSettings& settings) {
    // Sent on as JSON text to the cross promotion, which reads the items.
    const SettingsRule list = SettingsFields()
                                  .add("Items", SettingsRule::arrayOf(SettingsRule::anyValue()))
                                  .required()
                                  .allowOtherKeys()
                                  .rule();
    return SettingsFields()
        .add("adUnits", SettingsFields()
                            .text("banner", settings.bannerId)
                            .required()
                            .text("interstitial", settings.interstitialId)
                            .required()
                            .text("rewarded", settings.rewardedId)
                            .required())
        .required()
        .text("crossPromotionUrl", settings.crossPromotionUrl)
        .required()
        .add("crossPromotionList", list,
             [&settings](const nlohmann::json& value) {
                 // Dumping the parsed value turns it back into compact text, whatever the layout
                 // in the file.
                 settings.crossPromotionList = value.dump();
             })
        .required();
}

PublisherSettings load() {
    // The publisher's defaults are statics (AdsManagerParam, the configuration defaults), read
    // once: from the running engine's content, or the shipped content before an engine runs.
    std::filesystem::path contentDir = BLASTLINE_DEFAULT_CONTENT;
    if (engine::Engine::exists()) contentDir = engine::Engine::current().contentDir();
    const auto file = contentDir / "settings" / "publisher.json";
    PublisherSettings settings;
    nlohmann::json root;
    std::string error;
    if (!engine::readJsonFile(file, root, error)) {
        engine::Log::error("publisher settings: " + error);
        // Still default constructed here, so every text is empty and callers need no error path.
        return settings;
    }
    if (!publisherSettingsFields(settings).read(root, error))
        engine::Log::error("publisher settings: " + file.string() + ": " + error);
    return settings;
}

}  // namespace

nlohmann::json publisherSettingsSchema() {
    // Gives the field bindings something to refer to; no file is read for the schema.
    PublisherSettings unused;
    return publisherSettingsFields(unused).schema();
}

const PublisherSettings& publisherSettings() {
    // Initialised on the first call, once even with several threads. That call also fixes the
    // content directory: an engine started afterwards does not cause a reload. The returned
    // references stay valid until static destruction at exit.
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
