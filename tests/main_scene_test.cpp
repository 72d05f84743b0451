// The services test scene as `blastline --scene MainScene` runs it: the splash starts the
// services first, then the scene's buttons are pressed through pointer input.

#include "services/main_scene.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "analytics_events.h"
#include "engine/services/ad_views.h"
#include "engine/services/platform_services.h"
#include "engine/services/platform_services_system.h"
#include "game/splash_scene.h"
#include "game_app_fixture.h"
#include "services/ads_manager_impl_google_ads_basic.h"

namespace {

namespace fs = std::filesystem;

class MainSceneTest : public GameAppTest {
  protected:
    MainSceneTest() {
        AdsManagerImpl_GoogleAds_Basic::session_start_time = 0;
        AdsManagerImpl_GoogleAds_Basic::last_inter_show_time = 0;
        AdsManagerImpl_GoogleAds_Basic::clock = [] { return int64_t{1'800'000'000}; };
    }
    ~MainSceneTest() override {
        SplashScene::sceneAfterStart = "MyLevel";
        AdsManagerImpl_GoogleAds_Basic::clock = nullptr;
    }
    MainScene* scene() { return engine().world().findFirst<MainScene>(); }
    // The queued analytics events after the splash's configuration event.
    std::vector<std::string> levelEvents() {
        auto* analytics = dynamic_cast<engine::MeasurementProtocolAnalytics*>(
            engine().get<engine::PlatformServicesSystem>().services().analytics());
        std::vector<std::string> events =
            analytics ? describeEvents(analytics->queuedEvents()) : std::vector<std::string>{};
        EXPECT_TRUE(!events.empty() && events.front().starts_with("ns_config_"));
        if (!events.empty()) events.erase(events.begin());
        return events;
    }
};

TEST_F(MainSceneTest, OpensAfterTheSplashHasStartedTheServicesAndDrivesThemFromItsButtons) {
    SplashScene::sceneAfterStart = "MainScene";
    ASSERT_NO_FATAL_FAILURE(open("Splash"));
    ASSERT_TRUE(frameUntil([&] { return scene() != nullptr; }));
    frame();
    // The splash chose and started the ads before the test scene came up.
    ASSERT_TRUE(AdsManager::Instance()->adManagerImpl);
    EXPECT_EQ(scene()->levelText->text, "Current Level = 1");
    EXPECT_EQ(scene()->message->text, "Rate Us");
    EXPECT_EQ(levelEvents(), std::vector<std::string>{"ns_game_start_level level=sdk001"});

    tap("WinButton");
    tap("WinButton");
    EXPECT_EQ(scene()->levelText->text, "Current Level = 3");
    tap("LossButton");
    EXPECT_EQ(levelEvents(), (std::vector<std::string>{
                                 "ns_game_start_level level=sdk001",
                                 "ns_game_end_level level=sdk001",
                                 "ns_game_start_level level=sdk002",
                                 "ns_game_end_level level=sdk002",
                                 "ns_game_start_level level=sdk003",
                                 "ns_game_end_level level=sdk003",
                             }));

    // The banner, then an interstitial and a rewarded video from the house ads.
    ASSERT_TRUE(frameUntil([&] {
        auto* banner = engine().world().findFirst<engine::BannerAdView>(true);
        return banner && banner->visible();
    }));
    auto* adapter =
        dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(AdsManager::Instance()->adManagerImpl.get());
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(frameUntil([&] { return adapter->IsInterstitialLoaded(); }));
    tap("InterstitialButton");
    ASSERT_NE(fullScreenAd(), nullptr);
    ASSERT_TRUE(frameUntil([&] { return fullScreenAd()->closeOffered(); }, 60 * 10));
    tap(adButton("CloseButton"));
    ASSERT_TRUE(frameUntil([&] { return fullScreenAd() == nullptr; }, 10));

    ASSERT_TRUE(frameUntil([] { return AdsManager::Instance()->IsRewardedAdReady(); }));
    tap("RewardedButton");
    ASSERT_NE(fullScreenAd(), nullptr);
    EXPECT_FALSE(shown("PopupVideoNotReady"));
    EXPECT_TRUE(log->contains("LogSimpleEvent ns_ad_show_rewarded key=location, val="));
}

// The scene asks for the banner each time it starts, so one hidden elsewhere shows again.
TEST_F(MainSceneTest, EachStartOfTheSceneShowsTheBanner) {
    SplashScene::sceneAfterStart = "MainScene";
    ASSERT_NO_FATAL_FAILURE(open("Splash"));
    auto banner = [&] { return engine().world().findFirst<engine::BannerAdView>(true); };
    ASSERT_TRUE(frameUntil([&] { return scene() && banner() && banner()->visible(); }));
    AdsManager::Instance()->HideBannerAd();
    ASSERT_FALSE(banner()->visible());
    ASSERT_NO_FATAL_FAILURE(open("MainScene"));
    ASSERT_NE(scene(), nullptr);
    EXPECT_TRUE(banner()->visible());
}

TEST_F(MainSceneTest, WithoutAVideoTheButtonShowsTheNotice) {
    ASSERT_NO_FATAL_FAILURE(open("MainScene"));
    frame();
    ASSERT_NE(scene(), nullptr);
    EXPECT_FALSE(shown("PopupVideoNotReady"));
    tap("RewardedButton");  // the ads never started here
    EXPECT_TRUE(shown("PopupVideoNotReady"));
    EXPECT_EQ(fullScreenAd(), nullptr);
    tap("PopupVideoNotReady/OkButton");
    EXPECT_FALSE(shown("PopupVideoNotReady"));
}

// The command line's --scene MainScene: the splash's service start runs first (its wait for
// the configuration, which a loaded machine may let run out, then the ads), then the test scene
// opens and sends its first level event; the level scene is never built. A headless splash
// waits on the wall clock for as many frames as that takes, so the frames count from the test
// scene.
TEST(MainSceneCommandLine, StartsTheServicesThroughTheSplashFirst) {
    TempDir dir;
    const fs::path log = dir.path() / "run.log";
    const std::string command =
        std::string(BLASTLINE_BINARY) +
        " --headless --scene MainScene --from-scene MainScene --frames 600 --data-dir " +
        (dir.path() / "data").string() + " --log " + log.string() + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const size_t configured = text.find("LogSimpleEvent ns_config_");
    const size_t adsStarted =
        text.find("AdsManager.Init() StatManager.RCKEY_NS_AD_ADMANAGER_IMPL=google_basic");
    EXPECT_NE(configured, std::string::npos) << text;
    EXPECT_NE(adsStarted, std::string::npos) << text;
    EXPECT_LT(configured, adsStarted);
    EXPECT_EQ(text.find("level in theme found"), std::string::npos) << text;
    const std::vector<std::string> events = queuedEventsIn(dir.path() / "data");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "ns_game_start_level level=sdk001");
}

}  // namespace
