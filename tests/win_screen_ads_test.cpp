// The ads a player meets in the level scene, on the shipped house ads: the banner, the win
// screen's rewarded video that pays the award twice more, and the interstitial between levels
// with its spacing. Started from the splash scene and pressed through pointer input.

#include "engine/services/ad_views.h"
#include "game/data_manager.h"
#include "game/game_manager.h"
#include "game_app_fixture.h"
#include "services/ads_manager_impl_google_ads_basic.h"

namespace {

class WinScreenAds : public GameAppTest {
  protected:
    WinScreenAds() {
        // The pacing clock is the process's; each test starts as a fresh run would, and the
        // clock stands still, so a slow machine cannot move an ad out of the spacing time.
        AdsManagerImpl_GoogleAds_Basic::session_start_time = 0;
        AdsManagerImpl_GoogleAds_Basic::last_inter_show_time = 0;
        AdsManagerImpl_GoogleAds_Basic::clock = [] { return int64_t{1'800'000'000}; };
    }
    ~WinScreenAds() override { AdsManagerImpl_GoogleAds_Basic::clock = nullptr; }
    // The level as the end check leaves it after a win with `coin` coins collected.
    GameManager* win(int32_t coin) {
        GameManager* game = GameManager::instance.get();
        EXPECT_NE(game, nullptr);
        if (!game) return nullptr;
        game->coin = coin;
        game->isPlayerWin = true;
        game->ChangeState(GameManager::State::FINISH);
        frame();
        return game;
    }
    // Presses a button of the win screen and waits for the level scene built anew.
    bool pressAndWaitForTheNextLevel(engine::GameObject* button) {
        const engine::Ref<GameManager> before = GameManager::instance;
        tap(button);
        return frameUntil([&] {
            return !before && GameManager::instance && GameManager::instance->GetCurrentLevel();
        });
    }
};

TEST_F(WinScreenAds, TheVideoButtonShowsOnceAVideoHasLoadedAndPaysTheAwardTwiceMore) {
    ASSERT_TRUE(startFromTheSplashAndLoadAVideo());
    // The banner shows itself once loaded.
    ASSERT_TRUE(frameUntil([&] {
        auto* banner = engine().world().findFirst<engine::BannerAdView>(true);
        return banner && banner->visible();
    }));
    store().setInt("PlayerCoins", 100);
    store().flush();
    GameManager* game = win(20);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(DataManager::PlayerCoins(), 120);
    EXPECT_TRUE(shown(game->WinNextButton));
    EXPECT_TRUE(shown(game->WinVideoButton));
    EXPECT_FALSE(shown(game->WinContinueButton));

    tap(game->WinVideoButton.get());
    ASSERT_NE(fullScreenAd(), nullptr);
    EXPECT_FLOAT_EQ(engine().time().timeScale, 0.0f);  // the game waits behind the video
    EXPECT_EQ(DataManager::PlayerCoins(), 120);        // nothing before the end
    ASSERT_NO_FATAL_FAILURE(watchTheAdAndClose());
    EXPECT_EQ(DataManager::PlayerCoins(), 160);
    EXPECT_FLOAT_EQ(engine().time().timeScale, 1.0f);
    EXPECT_FALSE(shown(game->WinNextButton));
    EXPECT_FALSE(shown(game->WinVideoButton));
    EXPECT_TRUE(shown(game->WinContinueButton));
    EXPECT_TRUE(log->contains("LogSimpleEvent ns_ad_earn_rewarded key=location, val=win"));
    ASSERT_TRUE(frameUntil([&] { return game->WinCoinText->text == "60"; }, 600));

    // The earned reward holds the next interstitial off for the spacing time.
    ASSERT_TRUE(pressAndWaitForTheNextLevel(game->WinContinueButton.get()));
    EXPECT_TRUE(
        log->contains("AdsManagerImpl_GoogleAds_Basic.ShowInterstitial ad_unit_name=level"));
    EXPECT_EQ(fullScreenAd(), nullptr);
}

TEST_F(WinScreenAds, AnInterstitialFollowsTheNextButtonAtMostOncePerSpacing) {
    ASSERT_TRUE(startFromTheSplashAndLoadAVideo());
    auto* adapter =
        dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(AdsManager::Instance()->adManagerImpl.get());
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(frameUntil([&] { return adapter->IsInterstitialLoaded(); }));

    GameManager* game = win(10);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(pressAndWaitForTheNextLevel(game->WinNextButton.get()));
    ASSERT_NE(fullScreenAd(), nullptr);  // shown over the new level
    // Its close button comes after the skip offset.
    EXPECT_FALSE(fullScreenAd()->closeOffered());
    ASSERT_TRUE(frameUntil([&] { return fullScreenAd()->closeOffered(); }, 60 * 10));
    tap(adButton("CloseButton"));
    ASSERT_TRUE(frameUntil([&] { return fullScreenAd() == nullptr; }, 10));
    ASSERT_TRUE(frameUntil([&] { return adapter->IsInterstitialLoaded(); }));

    // The next level is won within the spacing: no interstitial this time.
    game = win(10);
    ASSERT_TRUE(pressAndWaitForTheNextLevel(game->WinNextButton.get()));
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(fullScreenAd(), nullptr);
}

}  // namespace
