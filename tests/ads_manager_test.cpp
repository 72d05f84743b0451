/*
 * Drives ad requests from the manager through the adapter and the ads service to a local server,
 * and checks what the player would see. The fixture serves the configuration and an ad document
 * per unit, startAds waits until the expected ads are loaded, and the tests then act through the
 * manager or on a directly built adapter. Results are read from the log, the ad views in the world
 * and the requests the server received, so the exact log texts matter here. Two clocks are in
 * play: stepping the engine moves game time, while the pacing clock moves only when a test sets
 * it.
 */
#include "services/ads_manager.h"
#include "ads_test_fixture.h"
#include "engine/services/ad_views.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/rect.h"
#include "remote_config_fixture.h"
#include "services/ads_manager_impl_dummy.h"
#include "services/ads_manager_impl_google_ads_basic.h"
#include "services/ads_manager_param.h"
#include "services/stat_manager.h"

#include <algorithm>

namespace {

using engine::BannerAdView;
using engine::FullScreenAdView;
namespace fs = std::filesystem;

// Prefix of the adapter's log lines; the tests build whole expected lines from it, so it must
// match the adapter's text exactly.
constexpr const char* kTag = "AdsManagerImpl_GoogleAds_Basic";

// The adapter and the facade over the real ads service, fed by the local ad server: every ad
// unit serves the one-second video (interstitial and rewarded) or the banner picture.
class AdsManagerTest : public ads_test::AdsServiceFixture {
  protected:
    AdsManagerTest() {
        // An empty set is still served, so each test starts from a configuration without entries
        // and adds its own.
        setConfig({});
        // The pacing times are static in the adapter and outlive a test; without the reset one
        // test's last show would hold back the next test's interstitial.
        AdsManagerImpl_GoogleAds_Basic::session_start_time = 0;
        AdsManagerImpl_GoogleAds_Basic::last_inter_show_time = 0;
        AdsManagerImpl_GoogleAds_Basic::clock = [this] { return now; };
        // The empty name is served as well, so a request made with an empty unit id still gets an
        // ad.
        for (const std::string& name : {AdsManagerParam::banner(), AdsManagerParam::interstitial(),
                                        AdsManagerParam::rewarded(), std::string()}) {
            // The server sees the unit id unescaped.
            server.serve("banner-" + name + ".xml",
                         server.banner("banner", "https://shop.example/banner"));
            server.serve("interstitial-" + name + ".xml", server.inlineVideo("inter"));
            server.serve("rewarded-" + name + ".xml", server.inlineVideo("reward"));
        }
    }
    // The clock is static and its lambda holds this fixture, so it must not outlive it.
    ~AdsManagerTest() override { AdsManagerImpl_GoogleAds_Basic::clock = nullptr; }

    // The server's configuration from now on: `entries` on top of what was set before.
    void setConfig(const config_test::Entries& entries) {
        // A key set again replaces its earlier value; the keys not named here keep theirs.
        for (const auto& [key, value] : entries)
            config[key] = value;
        ASSERT_TRUE(config_test::serveConfig(e, dataDir / "config", config));
    }
    // nullopt stands for a key without text, which is not the same as an empty text; the unit id
    // test relies on the difference.
    void setConfig(const std::string& key, std::optional<std::string> value) {
        setConfig(config_test::Entries{{key, std::move(value)}});
    }

    // A manager with the adapter started and all three ads loaded.
    AdsManager* startAds() {
        AdsManager* manager = AdsManager::Instance();
        manager->InitAfterATTrack();
        // The cast gives null when the configuration chose another implementation, so tests check
        // adapter before they use it.
        adapter = dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(manager->adManagerImpl.get());
        EXPECT_NE(adapter, nullptr);
        if (!adapter) return manager;
        // An ad-free player never gets an interstitial, and an empty bannerView means no banner is
        // coming, so neither may hold up the wait. The rewarded video is requested last, so by the
        // time it is ready bannerView already tells whether there is a banner to wait for.
        EXPECT_TRUE(stepUntil([&] {
            return adapter->IsRewardedAdReady() &&
                   (adapter->isAdFree() || adapter->IsInterstitialLoaded()) &&
                   (!adapter->bannerView || banner());
        }));
        return manager;
    }
    // A hidden banner has to be found too, since the click protection test reads visible() after
    // the banner was hidden.
    BannerAdView* banner() { return e.world().findFirst<BannerAdView>(true); }
    FullScreenAdView* fullScreen() { return e.world().findFirst<FullScreenAdView>(); }
    // Plays the full-screen ad on screen to its end and closes it.
    void watchToTheEnd() {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(stepUntil([&] { return fullScreen() && fullScreen()->complete(); }));
        fullScreen()->Close();
        e.step(1.0f / 60.0f);
    }
    // Counts whole lines that match exactly; lines with a varying end need a prefix search
    // instead.
    int countOf(const std::string& line) const {
        const auto all = log->lines();
        return int(std::count(all.begin(), all.end(), line));
    }
    // Tests take the log size before an action and pass it here, which gives just the lines the
    // action added. A start beyond the end gives an empty list.
    std::vector<std::string> linesFrom(size_t from) const {
        const auto all = log->lines();
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }

    config_test::Entries config;
    // Larger than 2,147,483,647, the highest value of a signed 32-bit integer, so a time cut to 32
    // bits would show up in the pacing tests.
    int64_t now = 2'200'000'000;  // after January 2038: pacing must still work
    // Borrowed: the manager's adManagerImpl owns it, and a new InitAfterATTrack can replace it.
    AdsManagerImpl_GoogleAds_Basic* adapter = nullptr;
};

TEST_F(AdsManagerTest, TheImplementationIsChosenByTheExactConfigurationText) {
    AdsManager* manager = AdsManager::Instance();
    EXPECT_FALSE(manager->IsRewardedAdReady());  // nothing before InitAfterATTrack
    manager->ShowInterstitial("level");
    manager->ShowRewardedAd("win");
    EXPECT_TRUE(log->lines().empty());

    // The text is compared as it stands, with no lower-casing or trimming: a capital letter or a
    // trailing space is enough to miss. The last case must be a refused one, because the checks
    // after the loop use the implementation it leaves behind.
    const std::pair<const char*, bool> cases[] = {
        {"google_basic", true}, {"Google_Basic", false}, {"", false}, {"google_basic ", false}};
    for (const auto& [text, adapterChosen] : cases) {
        setConfig("ns_ad_admanager_impl", text);
        // Starting again on the same manager picks the implementation anew from the text just
        // served.
        manager->InitAfterATTrack();
        EXPECT_TRUE(log->contains(
            std::string("AdsManager.Init() StatManager.RCKEY_NS_AD_ADMANAGER_IMPL=") + text));
        EXPECT_EQ(
            dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(manager->adManagerImpl.get()) != nullptr,
            adapterChosen)
            << text;
    }
    // The dummy: never a video, a listener that never runs, ad-free.
    auto* dummy = dynamic_cast<AdsManagerImpl_Dummy*>(manager->adManagerImpl.get());
    ASSERT_NE(dummy, nullptr);
    bool rewarded = false;
    manager->setVideoRewardedListener([&] { rewarded = true; });
    for (int i = 0; i < 3; ++i)
        manager->RequestRewarded();
    // The condition never holds, so this runs to its bound of 30 and gives the requests time to
    // show an effect, if they had one.
    stepUntil([] { return false; }, 30);
    EXPECT_FALSE(manager->IsRewardedAdReady());
    manager->ShowRewardedAd("win");
    EXPECT_FALSE(rewarded);
    EXPECT_TRUE(dummy->GetAdFree());
    EXPECT_EQ(dummy->TAG, "AdsManagerImpl_Dummy");
}

TEST_F(AdsManagerTest, StartUpSetsUnitsThenInitialisesAndRequestsAllThreeFormats) {
    startAds();
    ASSERT_NE(adapter, nullptr);
    const std::vector<std::string> expected = {
        std::string(kTag) + ".setAdUnitId",
        "MobileAdsService.initialize Adapter: vast is initialized.",
        std::string(kTag) + ".RequestBanner banner_id=" + AdsManagerParam::banner(),
        std::string(kTag) +
            ".RequestInterstitial interstitialAdUnitId=" + AdsManagerParam::interstitial(),
        std::string(kTag) + ".RequestRewarded rewardedAdUnitId=" + AdsManagerParam::rewarded(),
    };
    int at = 0;
    for (const std::string& line : expected) {
        // Each search starts where the last line was found, so the lines must come in this order,
        // though others may lie between them.
        at = log->find(line, at);
        EXPECT_GE(at, 0) << line;
    }
    // Only presence is checked here, since the three replies may arrive in any order.
    for (const char* line :
         {".HandleBannerAdLoaded event received", ".HandleOnInterstitialAdLoaded event received",
          ".HandleRewardedAdLoaded event received"})
        EXPECT_TRUE(log->contains(kTag + std::string(line))) << line;
    EXPECT_EQ(AdsManagerImpl_GoogleAds_Basic::session_start_time, now);
    EXPECT_TRUE(banner() && banner()->visible());  // the banner shows itself once loaded
}

TEST_F(AdsManagerTest, UnitIdsFallBackToTheBuiltInOnesOnlyWhenThereIsNoText) {
    // Three cases: no text falls back to the built-in id, an empty text is taken as it is and
    // leaves the id empty, and a given text is used unchanged.
    setConfig("ns_ad_banner_id", std::nullopt);
    setConfig("ns_ad_interstitial_id", "");
    setConfig("ns_ad_rewarded_id", "ca-app-pub-1/2");
    // Built without a manager, so that setAdUnitId runs alone and nothing is requested.
    AdsManagerImpl_GoogleAds_Basic direct(e, ads);
    direct.setAdUnitId();
    EXPECT_EQ(direct.bannerUnitId, AdsManagerParam::banner());
    EXPECT_EQ(direct.interstitialAdUnitId, "");
    EXPECT_EQ(direct.rewardedAdUnitId, "ca-app-pub-1/2");
}

TEST_F(AdsManagerTest, ClickProtectionHidesTheBannerAndStopsInterstitialsAtTheLimit) {
    AdsManager* manager = startAds();
    ASSERT_NE(adapter, nullptr);
    // Ad taps count: the banner's click-through opens and counts one click.
    banner()->Click();
    EXPECT_EQ(manager->clickCount, 1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://shop.example/banner"});
    // One click from the banner and three here make four, one below the limit of five.
    for (int i = 0; i < 3; ++i)
        manager->addClickCount();
    EXPECT_TRUE(banner()->visible());
    manager->addClickCount();  // the fifth
    EXPECT_FALSE(banner()->visible());

    // At 5 and again at 6 clicks the count is the only line logged. The adapter's own
    // ShowInterstitial line is missing, so the manager stops the request before it reaches the
    // adapter.
    for (int expected : {5, 6}) {
        const size_t from = log->lines().size();
        manager->ShowInterstitial(AdsManager::INTERSTITIAL_ADUNIT_NAME_LEVEL);
        EXPECT_EQ(linesFrom(from), std::vector<std::string>{"ShowInterstitial clickCount=" +
                                                            std::to_string(expected)});
        manager->addClickCount();
    }
    EXPECT_EQ(fullScreen(), nullptr);
    manager->ShowBannerAd();  // shown again on request
    EXPECT_TRUE(banner()->visible());
    manager->ShowRewardedAd("win");  // rewarded videos are not protected
    EXPECT_NE(fullScreen(), nullptr);

    // A limit of 0 from the server refuses from the start; the first click hides the banner.
    setConfig("ns_ad_click_protection_count", "0");
    // The first manager has already counted seven clicks, so a limit of 0 needs one whose count is
    // still 0. It takes over the running adapter with its loaded ads, and the first manager has
    // none from here on.
    AdsManager* fresh = e.world().createObject("Other")->addComponent<AdsManager>();
    fresh->adManagerImpl = std::move(manager->adManagerImpl);
    const size_t from = log->lines().size();
    fresh->ShowInterstitial("level");
    // The count of 0 has already reached the limit of 0, so the request is refused before any
    // click.
    EXPECT_EQ(linesFrom(from), std::vector<std::string>{"ShowInterstitial clickCount=0"});
    // ShowBannerAd made the banner visible again above, so it is this click that hides it.
    fresh->addClickCount();
    EXPECT_FALSE(banner()->visible());
}

// A tap on any ad's click-through counts towards click protection.
TEST_F(AdsManagerTest, TapsOnEveryKindOfAdCount) {
    AdsManager* manager = startAds();
    ASSERT_NE(adapter, nullptr);
    banner()->Click();
    EXPECT_EQ(manager->clickCount, 1);
    manager->ShowInterstitial("level");
    ASSERT_NE(fullScreen(), nullptr);
    fullScreen()->LearnMore();
    EXPECT_EQ(manager->clickCount, 2);
    // The interstitial must be gone before the next step: fullScreen() returns the first view it
    // finds, and a leftover one would pass for the rewarded video.
    fullScreen()->ConfirmClose();
    e.step(1.0f / 60.0f);
    manager->ShowRewardedAd("win");
    ASSERT_NE(fullScreen(), nullptr);
    fullScreen()->LearnMore();
    EXPECT_EQ(manager->clickCount, 3);
    EXPECT_EQ(opened,
              (std::vector<std::string>{"https://shop.example/banner", "https://shop.example/game",
                                        "https://shop.example/game"}));
}

// An interstitial asked for before it has loaded is not shown; it is asked to load again, and
// the next request finds it ready.
TEST_F(AdsManagerTest, AnInterstitialNotLoadedWhenAskedForLoadsAgain) {
    const std::string unit = "interstitial-" + AdsManagerParam::interstitial() + ".xml";
    server.serve(unit, "<VAST version=\"3.0\"/>");  // no ad to give
    AdsManager* manager = AdsManager::Instance();
    manager->InitAfterATTrack();
    adapter = dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(manager->adManagerImpl.get());
    ASSERT_NE(adapter, nullptr);
    const std::string failed = std::string(kTag) + ".HandleOnInterstitialAdFailedToLoad";
    // The load must have failed before the server gets a good document; otherwise the first
    // request could pick that up and the test would prove nothing. The line has more text after
    // the prefix, hence starts_with.
    ASSERT_TRUE(stepUntil([&] {
        const auto lines = log->lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.starts_with(failed); });
    }));
    server.serve(unit, server.inlineVideo("inter"));
    // Nothing is loaded, so this call only starts a new load.
    manager->ShowInterstitial("level");
    EXPECT_EQ(fullScreen(), nullptr);
    ASSERT_TRUE(stepUntil([&] { return adapter->IsInterstitialLoaded(); }));
    // A late load must not open the ad by itself, since the moment the player asked for it has
    // passed.
    EXPECT_EQ(fullScreen(), nullptr);
    manager->ShowInterstitial("level");
    EXPECT_NE(fullScreen(), nullptr);
}

TEST_F(AdsManagerTest, InterstitialPacingCountsFromStartUpAndFromTheLastShowOrReward) {
    // Set before startAds, so that the limit is in force from the start of the session.
    setConfig("ns_ad_interstitial_first_show_sec", "60");
    const int64_t start = now;
    AdsManager* manager = startAds();
    ASSERT_NE(adapter, nullptr);
    // Sets the pacing clock to a given second, asks for an interstitial and returns only the lines
    // this request logged.
    auto tryShow = [&](int64_t at) {
        now = at;
        const size_t from = log->lines().size();
        manager->ShowInterstitial("level");
        return linesFrom(from);
    };
    const std::string request = std::string(kTag) + ".ShowInterstitial ad_unit_name=level";
    auto firstCheck = [&](int64_t at) {
        return "curtime=" + std::to_string(at) + " ,session_start_time=" + std::to_string(start);
    };
    // 59 s is one short of the 60 s limit. Only the first check is logged: the request ends there
    // and never reaches the check against the last show.
    EXPECT_EQ(tryShow(start + 59), (std::vector<std::string>{request, firstCheck(start + 59)}));
    EXPECT_EQ(fullScreen(), nullptr);
    // At 60 s both checks run. The last show time is still 0, which lies so far back that the
    // spacing is met, and the ad opens within the call itself.
    EXPECT_EQ(tryShow(start + 60),
              (std::vector<std::string>{
                  request, firstCheck(start + 60),
                  "curtime=" + std::to_string(start + 60) + " ,last_inter_show_time=0",
                  std::string(kTag) + ".HandleOnInterstitialAdOpened event received"}));
    ASSERT_NE(fullScreen(), nullptr);
    EXPECT_EQ(adapter->currentInterstitialAdunitName, "level");
    EXPECT_EQ(adapter->currentInterstitialLocation, "");  // the one-argument form
    EXPECT_EQ(AdsManagerImpl_GoogleAds_Basic::last_inter_show_time, start + 60);
    watchToTheEnd();
    EXPECT_TRUE(
        log->contains(std::string(kTag) +
                      ".HandleOnInterstitialAdClosed event received from this.interstitialAd"));
    // The next ad has to be loaded before the spacing is tried; otherwise a refusal could just
    // mean that there was no ad.
    ASSERT_TRUE(stepUntil([&] { return adapter->IsInterstitialLoaded(); }));  // loaded anew

    const int64_t shown = start + 60;
    // 14 s after the last show is one second short of the spacing of 15 s.
    tryShow(shown + 14);
    EXPECT_EQ(fullScreen(), nullptr);
    tryShow(shown + 15);  // the boundary second is allowed
    ASSERT_NE(fullScreen(), nullptr);
    watchToTheEnd();
    ASSERT_TRUE(stepUntil([&] { return adapter->IsInterstitialLoaded(); }));

    // An earned reward moves the spacing too.
    now = shown + 100;
    manager->ShowRewardedAd("win");
    watchToTheEnd();
    EXPECT_EQ(AdsManagerImpl_GoogleAds_Basic::last_inter_show_time, shown + 100);
    // The last interstitial opened at shown + 15, so counted from there 99 s have passed and the
    // ad would be allowed. It is refused because the reward moved the time to shown + 100, only 14
    // s ago.
    tryShow(shown + 114);
    EXPECT_EQ(fullScreen(), nullptr);
    tryShow(shown + 115);
    EXPECT_NE(fullScreen(), nullptr);
}

TEST_F(AdsManagerTest, RewardedVideoEventsListenersAndTheEarnedReward) {
    // A listener set before the first RequestRewarded (the service is still starting) is not
    // kept: the reward of the first video reaches nobody.
    AdsManager* manager = AdsManager::Instance();
    manager->InitAfterATTrack();
    int earlyCalls = 0;
    manager->setVideoRewardedListener([&] { ++earlyCalls; });
    adapter = dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(manager->adManagerImpl.get());
    ASSERT_NE(adapter, nullptr);
    // The listener slot is still empty although a listener was passed in just above.
    EXPECT_FALSE(adapter->videoRewarded.has_value());
    ASSERT_TRUE(stepUntil([&] { return manager->IsRewardedAdReady(); }));
    manager->ShowRewardedAd("win");
    watchToTheEnd();
    // The reward itself arrived and was logged; only the listener was not called.
    EXPECT_EQ(countOf(std::string(kTag) + ".HandleUserEarnedReward"), 1);
    EXPECT_EQ(earlyCalls, 0);
    ASSERT_TRUE(stepUntil([&] { return manager->IsRewardedAdReady(); }));
    // Nothing loaded: one line, no event, no load.
    adapter->rewardedAd.reset();
    // With the ad slot emptied by hand, the log size marks where the next request's lines begin.
    size_t from = log->lines().size();
    manager->ShowRewardedAd("win");
    stepUntil([] { return false; }, 10);
    EXPECT_EQ(linesFrom(from), std::vector<std::string>{std::string(kTag) + ".ShowRewardedAd"});
    EXPECT_FALSE(adapter->rewardedAd);

    int loaded = 0, first = 0, second = 0;
    // Unlike the early listener this one is kept, since the first RequestRewarded has already run.
    manager->setVideoRewardLoadedListener([&] { ++loaded; });
    manager->RequestRewarded();
    ASSERT_TRUE(stepUntil([&] { return manager->IsRewardedAdReady(); }));
    EXPECT_EQ(loaded, 1);
    manager->setVideoRewardedListener([&] { ++first; });
    // There is a single slot, so this replaces the listener set just before; the counts below show
    // 0 calls for the first and 1 for the second.
    manager->setVideoRewardedListener([&] { ++second; });
    from = log->lines().size();
    manager->ShowRewardedAd("win");
    EXPECT_TRUE(std::find(log->lines().begin() + std::ptrdiff_t(from), log->lines().end(),
                          std::string(kTag) + ".ShowRewardedAd") != log->lines().end());
    EXPECT_EQ(adapter->currentRewardedLocation, "win");
    watchToTheEnd();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // Counted over the whole test: one reward from the first video and one from this one.
    EXPECT_EQ(countOf(std::string(kTag) + ".HandleUserEarnedReward"), 2);
    EXPECT_TRUE(log->contains(std::string(kTag) + ".HandleRewardBasedVideoClosed event received"));
    // After closing, the next video loads by itself.
    ASSERT_TRUE(stepUntil([&] { return manager->IsRewardedAdReady(); }));
    // One load from the explicit RequestRewarded and one that followed the closing; the earlier
    // loads came before this listener was set.
    EXPECT_EQ(loaded, 2);
}

// One failure at start-up must not take the video away for the run: after a failed load the
// video is asked for again after 5 s, 15 s, 60 s, then every 5 minutes, while none is loaded.
TEST_F(AdsManagerTest, AFailedRewardedVideoIsRequestedAgainOnABackOffUntilOneLoads) {
    const std::string tag = "rewarded-" + AdsManagerParam::rewarded() + ".xml";
    server.serve(tag, "<VAST version=\"3.0\"/>");  // no ad
    // Counted on the server rather than in the log, so a retry that is logged but never sent does
    // not count.
    auto requests = [&] {
        int n = 0;
        for (const std::string& target : server.vastRequests())
            if (target.find("/vast/rewarded-") == 0) ++n;
        return n;
    };
    // Counts by prefix, because the failure line goes on with further text.
    auto failures = [&] {
        int n = 0;
        for (const std::string& line : log->lines())
            if (line.rfind(std::string(kTag) + ".HandleRewardedAdFailedToLoad", 0) == 0) ++n;
        return n;
    };
    AdsManager* manager = AdsManager::Instance();
    manager->InitAfterATTrack();
    adapter = dynamic_cast<AdsManagerImpl_GoogleAds_Basic*>(manager->adManagerImpl.get());
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(stepUntil([&] { return failures() == 1; }));
    EXPECT_EQ(countOf(std::string(kTag) + ".RequestRewarded again in 5 s"), 1);
    // Game time in steps of a third of a second (the longest frame the clock counts), with a
    // moment for each reply; the n-th request must come at the n-th back-off, not before.
    double elapsed = 0.0;
    auto runFor = [&](double seconds) {
        // Whole steps overshoot slightly: 4.5 s takes 14 steps, about 4.67 s, which is still short
        // of the 5 s retry. The 1e-6 keeps rounding in the sum of thirds from adding one step too
        // many.
        for (const double end = elapsed + seconds; elapsed < end - 1e-6; elapsed += 1.0 / 3.0)
            e.step(1.0f / 3.0f);
    };
    // The last delay stands twice to show that the series stays at 300 s once it gets there.
    const double backOff[] = {5.0, 15.0, 60.0, 300.0, 300.0};
    for (int attempt = 0; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        runFor(backOff[attempt] - 0.5);
        // The start-up request counts as the first, so before the first retry there is 1 request
        // and before the fifth there are 5.
        EXPECT_EQ(requests(), attempt + 1);  // not yet
        runFor(1.0);
        EXPECT_TRUE(stepUntil([&] { return requests() == attempt + 2; }));
        // The failure comes back and schedules the next request.
        ASSERT_TRUE(stepUntil([&] { return failures() == attempt + 2; }));
    }
    // The server has a video again: the next request loads it and the retries stop.
    server.serve(tag, server.inlineVideo("reward"));
    runFor(300.5);
    ASSERT_TRUE(stepUntil([&] { return manager->IsRewardedAdReady(); }));
    const int loadedAt = requests();
    // 400 s is longer than the longest delay, so a retry still pending would be sent within it.
    runFor(400.0);
    EXPECT_EQ(requests(), loadedAt);
    // Six loads failed: the first three announced 5, 15 and 60 s, the last three 300 s each.
    EXPECT_EQ(countOf(std::string(kTag) + ".RequestRewarded again in 300 s"), 3);

    // A video that fails to show (its downloaded file gone) is asked for again as well, and the
    // load that succeeded started the series afresh.
    fs::remove_all(dataDir / "ad_cache");
    manager->ShowRewardedAd("win");
    // The first 5 s line came from the failure at start-up; a second one means the delay begins at
    // 5 s again and not at 300 s.
    ASSERT_TRUE(stepUntil([&] {
        return countOf(std::string(kTag) + ".RequestRewarded again in 5 s") == 2;
    }));
    runFor(4.5);
    EXPECT_EQ(requests(), loadedAt);
    runFor(1.0);
    EXPECT_TRUE(stepUntil([&] { return requests() == loadedAt + 1; }));
    EXPECT_TRUE(stepUntil([&] { return manager->IsRewardedAdReady(); }));
}

TEST_F(AdsManagerTest, AnAdFreePlayerGetsNoBannerNorInterstitialButRewardedVideos) {
    // Saved before the adapter starts, so the very first requests already see an ad-free player.
    e.get<engine::StoreSystem>().store().setInt("removeads", 1);
    AdsManager* manager = startAds();
    ASSERT_NE(adapter, nullptr);
    // RequestBanner logs its line before it drops the request, so the line alone does not prove
    // that a banner was made.
    EXPECT_TRUE(
        log->contains(std::string(kTag) + ".RequestBanner banner_id=" + AdsManagerParam::banner()));
    EXPECT_FALSE(adapter->bannerView);
    EXPECT_FALSE(adapter->interstitialAd);
    EXPECT_EQ(banner(), nullptr);
    const size_t from = log->lines().size();
    manager->ShowInterstitial("level");
    // The request passes the manager and ends in the adapter right after this line, with no ad
    // opened.
    EXPECT_EQ(linesFrom(from),
              std::vector<std::string>{std::string(kTag) + ".ShowInterstitial ad_unit_name=level"});
    EXPECT_TRUE(manager->IsRewardedAdReady());
    manager->ShowRewardedAd("win");
    EXPECT_NE(fullScreen(), nullptr);
}

TEST_F(AdsManagerTest, RemoveAdsSavesTheFlagAndTakesTheBannerAway) {
    AdsManager* manager = startAds();
    ASSERT_NE(banner(), nullptr);
    manager->RemoveAds();
    EXPECT_EQ(e.get<engine::StoreSystem>().store().getInt("removeads", 0), 1);
    // The adapter lets go of its view at once, while the object is looked for in the world only
    // after another frame.
    EXPECT_FALSE(adapter->bannerView);
    e.step(1.0f / 60.0f);
    EXPECT_EQ(banner(), nullptr);
    manager->ShowBannerAd();  // nothing left to show
    EXPECT_EQ(banner(), nullptr);
}

TEST_F(AdsManagerTest, BannerSizeAndPositionComeFromLowerCasedConfigurationText) {
    struct Case {
        const char* size;
        const char* position;
        engine::Vec2 points;
        float anchorY;
    };
    // Sizes and positions are matched in lower case. The unknown position "middle" ends up at the
    // top and the unknown size "leaderboard" becomes the 320 × 50 banner. An anchor of 1 is the
    // top edge and 0 the bottom.
    const Case cases[] = {
        {"ADAPTIVE_BANNER", "middle", {360.0f, 56.0f}, 1.0f},
        {"Smart_Banner", "BOTTOM", {360.0f, 50.0f}, 0.0f},
        {"banner", "top", {320.0f, 50.0f}, 1.0f},
        {"leaderboard", "bottom", {320.0f, 50.0f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        setConfig("ns_ad_banner_size", c.size);
        setConfig("ns_ad_banner_position", c.position);
        AdsManagerImpl_GoogleAds_Basic direct(e, ads);
        direct.RequestBanner();
        ASSERT_TRUE(stepUntil([&] { return banner() != nullptr; }));
        engine::UiRect* rect = banner()->strip()->getComponent<engine::UiRect>();
        EXPECT_EQ(rect->sizeDelta, c.points);
        EXPECT_EQ(rect->anchorMin.y, c.anchorY);
        // The old banner has to leave the world before the next case, or banner() could find it
        // and measure the wrong strip.
        direct.RemoveBanner();
        e.step(1.0f / 60.0f);
    }
    setConfig("ns_ad_banner_enabled", "0");
    AdsManagerImpl_GoogleAds_Basic disabled(e, ads);
    disabled.RequestBanner();
    EXPECT_FALSE(disabled.bannerView);
}

// A derived adapter's versions of the start-up steps are the ones the adapter runs.
TEST_F(AdsManagerTest, StartUpRunsADerivedAdaptersOwnSteps) {
    struct Derived : AdsManagerImpl_GoogleAds_Basic {
        using AdsManagerImpl_GoogleAds_Basic::AdsManagerImpl_GoogleAds_Basic;
        std::vector<std::string> calls;
        // Sets only the rewarded id, as the other two formats are never really requested here.
        void setAdUnitId() override {
            calls.push_back("setAdUnitId");
            rewardedAdUnitId = AdsManagerParam::rewarded();
        }
        // Records the call without running the base version, so no banner view may appear; the
        // interstitial override does the same.
        void RequestBanner() override { calls.push_back("RequestBanner"); }
        void RequestInterstitial() override { calls.push_back("RequestInterstitial"); }
        // Goes on to the base version, because the test needs a real video to play and close.
        void RequestRewarded() override {
            calls.push_back("RequestRewarded");
            AdsManagerImpl_GoogleAds_Basic::RequestRewarded();
        }
    };
    Derived derived(e, ads);
    derived.Init();
    ASSERT_TRUE(stepUntil([&] { return derived.IsRewardedAdReady(); }));
    // The whole list is compared, so each step must run exactly once and in this order.
    EXPECT_EQ(derived.calls, (std::vector<std::string>{"setAdUnitId", "RequestBanner",
                                                       "RequestInterstitial", "RequestRewarded"}));
    EXPECT_FALSE(derived.bannerView);
    EXPECT_FALSE(derived.interstitialAd);
    // Closing the video asks for the next one through the slot too.
    derived.ShowRewardedAd("win");
    watchToTheEnd();
    EXPECT_EQ(derived.calls.back(), "RequestRewarded");
    // One request from the start-up and one from the closing.
    EXPECT_EQ(std::count(derived.calls.begin(), derived.calls.end(), "RequestRewarded"), 2);
}

}  // namespace
