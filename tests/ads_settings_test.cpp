/*
 * Checks how AdsSettings::load reads its JSON: the shipped file must give the expected values and
 * have its ad files beside it, while malformed files must be refused with an error naming file and
 * member, leaving the caller's settings untouched.
 */
#include "engine/services/ads_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

TEST(AdsSettingsTest, TheShippedFileServesTheHouseAds) {
    AdsSettings settings;
    std::string error;
    ASSERT_TRUE(AdsSettings::load(fs::path(BLASTLINE_DEFAULT_CONTENT) / "settings" / "ads.json",
                                  settings, error))
        << error;
    EXPECT_EQ(settings.adTagTemplate, "file://{content}/ads/{format}.xml");
    EXPECT_EQ(settings.testDeviceIds.size(), 2u);
    EXPECT_EQ(settings.storePage, "");
    // These names replace {format} in the template, so each one needs its own XML file.
    for (const char* format : {"banner", "interstitial", "rewarded"})
        EXPECT_TRUE(fs::exists(fs::path(BLASTLINE_DEFAULT_CONTENT) / "ads" /
                               (std::string(format) + ".xml")))
            << format;
}

TEST(AdsSettingsTest, BadFilesNameTheMemberAndLeaveTheSettingsAlone) {
    // The process id keeps test processes running side by side from sharing the file.
    const fs::path file =
        fs::temp_directory_path() / ("blastline_ads_settings_" + std::to_string(getpid()) + ".json");
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2]", "expected an object"},
        {R"({"adTagTemplate": 5})", "/adTagTemplate: expected a string"},
        {R"({"testDeviceIds": "abc"})", "/testDeviceIds: expected an array"},
        {R"({"testDeviceIds": ["not-hex"]})", "/testDeviceIds: expected strings of 32"},
        {R"({"responseTimeoutMs": -3})", "/responseTimeoutMs: expected a positive integer"},
        {R"({"storePage": )", "parse error"},
    };
    for (const auto& [text, reason] : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // load() reads it; opening truncates the previous case.
        std::ofstream(file) << text;
        AdsSettings settings;
        // A value no case supplies, so even a partial write by a failed load would show.
        settings.storePage = "kept";
        std::string error;
        EXPECT_FALSE(AdsSettings::load(file, settings, error)) << text;
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(settings.storePage, "kept");
    }
    fs::remove(file);
}

}  // namespace
}  // namespace engine
