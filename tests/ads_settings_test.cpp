/*
 * Checks that ads settings load from JSON: the shipped file must give the expected values and have
 * its ad files beside it, and a bad file must be refused with a message saying where and why. Both
 * tests go through AdsSettings::load, which reports success by its return value and the reason in
 * an error string. The second test writes each bad text to one temporary path and loads it into
 * fresh settings.
 */
#include "engine/services/ads_settings.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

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
    for (const char* format : {"banner", "interstitial", "rewarded"})
        EXPECT_TRUE(fs::exists(fs::path(BLASTLINE_DEFAULT_CONTENT) / "ads" /
                               (std::string(format) + ".xml")))
            << format;
}

TEST(AdsSettingsTest, BadFilesNameTheMemberAndLeaveTheSettingsAlone) {
    const TempDir dir;
    const fs::path file = dir.path() / "ads.json";
    // Each text is paired with a part of the expected message. Array elements count from zero in
    // the path, so the second device id is /testDeviceIds/1.
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2]", "expected object, got array"},
        {R"({"adTagTemplate": 5})", "/adTagTemplate: expected string, got integer"},
        {R"({"testDeviceIds": "abc"})", "/testDeviceIds: expected array, got string"},
        {R"({"testDeviceIds": ["3f2a9c0d51e84b7a96c1d0e2f4a5b6c7", "not-hex"]})",
         "/testDeviceIds/1: expected 32 hexadecimal digits"},
        {R"({"responseTimeoutMs": -3})", "/responseTimeoutMs: must be above 0, got -3"},
        {R"({"mediaTimeoutMs": 1.5})", "/mediaTimeoutMs: expected integer, got number"},
        {R"({"storePages": ""})", "/storePages: unknown setting"},
        {R"({"storePage": )", "parse error"},
    };
    for (const auto& [text, reason] : cases) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // load reads it.
        std::ofstream(file) << text;
        AdsSettings settings;
        // A marker that shows whether a failed load wrote to the caller's settings.
        settings.storePage = "kept";
        std::string error;
        EXPECT_FALSE(AdsSettings::load(file, settings, error)) << text;
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
        EXPECT_EQ(settings.storePage, "kept");
    }
}

}  // namespace
}  // namespace engine
