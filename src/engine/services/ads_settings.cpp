/*
 * Reads ad settings from a JSON file, checking the type and range of each member it knows. Members
 * may be absent and then keep the defaults of AdsSettings; the first bad one stops the load with a
 * message naming the file and member.
 */
#include "engine/services/ads_settings.h"

#include "engine/content/json_file.h"

#include <fmt/format.h>

namespace engine {

bool AdsSettings::load(const std::filesystem::path& file, AdsSettings& out, std::string& error) {
    nlohmann::json json;
    if (!readJsonFile(file, json, error)) return false;
    // Returns false so that callers can report and fail in one statement, as in "ads.json:
    // /storePage: expected a string".
    auto bad = [&](const char* member, const char* expected) {
        error = fmt::format("{}: /{}: expected {}", file.string(), member, expected);
        return false;
    };
    if (!json.is_object()) return bad("", "an object");
    AdsSettings settings;
    auto readText = [&](const char* member, std::string& into) {
        if (!json.contains(member)) return true;
        if (!json[member].is_string()) return bad(member, "a string");
        into = json[member].get<std::string>();
        return true;
    };
    auto readMilliseconds = [&](const char* member, std::chrono::milliseconds& into) {
        if (!json.contains(member)) return true;
        // Rejects 0, negative numbers, fractions such as 1500.5 and quoted numbers.
        if (!json[member].is_number_integer() || json[member].get<int64_t>() <= 0)
            return bad(member, "a positive integer of milliseconds");
        into = std::chrono::milliseconds(json[member].get<int64_t>());
        return true;
    };
    if (!readText("adTagTemplate", settings.adTagTemplate) ||
        !readText("storePage", settings.storePage) ||
        !readMilliseconds("responseTimeoutMs", settings.responseTimeout) ||
        !readMilliseconds("mediaTimeoutMs", settings.mediaTimeout))
        return false;
    if (json.contains("testDeviceIds")) {
        if (!json["testDeviceIds"].is_array()) return bad("testDeviceIds", "an array");
        for (const auto& id : json["testDeviceIds"]) {
            // The type test must come first, because get<std::string>() throws on a value that is
            // not a string.
            const bool hex32 = id.is_string() && id.get<std::string>().size() == 32 &&
                               id.get<std::string>().find_first_not_of("0123456789abcdefABCDEF") ==
                                   std::string::npos;
            if (!hex32) return bad("testDeviceIds", "strings of 32 hexadecimal digits");
            settings.testDeviceIds.push_back(id.get<std::string>());
        }
    }
    // Assigned only after the checks pass, so a failed load leaves the caller's settings as they
    // were.
    out = std::move(settings);
    return true;
}

}  // namespace engine
