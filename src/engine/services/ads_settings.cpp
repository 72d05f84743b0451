/*
 * Ties the JSON file to AdsSettings through one table of fields, so reading and the schema cannot
 * drift apart. load() runs the table over a fresh object, schema() over a throwaway one.
 */
#include "engine/services/ads_settings.h"

#include "engine/content/json_file.h"
#include "engine/content/settings_fields.h"

namespace engine {

namespace {

// The table refers into `settings`, which must outlive it. A new member needs an entry here to be
// settable from the file; maxResponseBytes and maxMediaBytes have none and keep their defaults.
SettingsFields adsSettingsFields(AdsSettings& settings) {
    return SettingsFields()
        .text("adTagTemplate", settings.adTagTemplate)
        .add(
            "testDeviceIds",
            SettingsRule::arrayOf(SettingsRule::text("^[0-9a-fA-F]{32}$", "32 hexadecimal digits")),
            [&settings](const Json& ids) {
                settings.testDeviceIds = ids.get<std::vector<std::string>>();
            })
        .text("storePage", settings.storePage)
        .count("reviewMinDays", settings.reviewMinDays)
        .value("limitAdTracking", settings.limitAdTracking)
        .count("responseTimeoutMs", settings.responseTimeout)
        .count("mediaTimeoutMs", settings.mediaTimeout)
        .count("maxMediaPixels", settings.maxMediaPixels)
        .count("maxCacheBytes", settings.maxCacheBytes)
        .count("maxCacheAgeHours", settings.maxCacheAge);
}

}  // namespace

bool AdsSettings::load(const std::filesystem::path& file, AdsSettings& out, std::string& error) {
    Json json;
    if (!readJsonFile(file, json, error)) return false;
    // Read into a local first, so a rejected file leaves `out` untouched.
    AdsSettings settings;
    if (!adsSettingsFields(settings).read(json, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    out = std::move(settings);
    return true;
}

Json AdsSettings::schema() {
    AdsSettings unused;
    return adsSettingsFields(unused).schema();
}

}  // namespace engine
