// The services test scene as `blastline --scene MainScene` runs it: the splash starts the
// services first, then the scene's buttons are pressed through pointer input.

#include "services/main_scene.h"
#include "analytics_events.h"
#include "engine/services/ad_views.h"
#include "engine/services/platform_services.h"
#include "game/splash_scene.h"
#include "game_app_fixture.h"
#include "services/ads_manager_impl_google_ads_basic.h"

namespace {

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
    std::vector<std::string> sentEvents() {
        auto* analytics =
            dynamic_cast<engine::MeasurementProtocolAnalytics*>(engine().services().analytics());
        return analytics ? describeEvents(analytics->queuedEvents()) : std::vector<std::string>{};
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
    EXPECT_EQ(sentEvents(), (std::vector<std::string>{"ns_config_success",  // the splash's
                                                      "ns_game_start_level level=sdk001"}));

    tap("WinButton");
    tap("WinButton");
    EXPECT_EQ(scene()->levelText->text, "Current Level = 3");
    tap("LossButton");
    EXPECT_EQ(sentEvents(), (std::vector<std::string>{
                                "ns_config_success",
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

}  // namespace
