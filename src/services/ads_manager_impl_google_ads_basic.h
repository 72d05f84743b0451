#pragma once

#include "engine/core/engine.h"
#include "engine/core/routine.h"
#include "engine/services/mobile_ads.h"
#include "services/i_ads_manager_impl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Serves real ads through the platform's mobile ads service: one banner view, one interstitial
// and one rewarded video kept loaded; ad units, banner size and position from remote
// configuration; the saved ad-free flag; interstitials paced by wall-clock time; the two
// rewarded-video analytics events; the game's rewarded-video listeners.
class AdsManagerImpl_GoogleAds_Basic : public IAdsManagerImpl {
  public:
    using ListenerList = std::vector<std::function<void()>>;

    // The service the adapter drives; null: the ads service of `engine`, whose store keeps the
    // ad-free flag.
    explicit AdsManagerImpl_GoogleAds_Basic(engine::Engine& engine,
                                            engine::MobileAdsService* service = nullptr);

    std::string TAG = "AdsManagerImpl_GoogleAds_Basic";
    std::string bannerUnitId;
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string appId;
    std::unique_ptr<engine::BannerView> bannerView;
    std::unique_ptr<engine::InterstitialAd> interstitialAd;
    std::unique_ptr<engine::RewardedAd> rewardedAd;
    std::string currentInterstitialAdunitName;
    std::string currentInterstitialLocation;
    std::string currentRewardedLocation;
    // Seconds since 1970 (64-bit, so pacing keeps working after January 2038).
    static inline int64_t session_start_time = 0;
    static inline int64_t last_inter_show_time = 0;
    std::optional<ListenerList> videoRewarded;
    std::optional<ListenerList> videoRewardLoaded;
    std::optional<ListenerList> videoRewardFailToLoad;

    // Where GetCurrentTimestamp reads the time; null: the system clock. Tests set a clock.
    static inline std::function<int64_t()> clock;

    void RemoveAds() override;
    void ShowBannerAd() override;
    void HideBannerAd() override;
    void RemoveBanner() override;
    bool IsRewardedAdReady() override;
    void ShowRewardedAd(std::string location) override;
    void setVideoRewardedListener(std::function<void()> call) override;
    void setVideoRewardLoadedListener(std::function<void()> call) override;
    void setVideoRewardFailedToLoadListener(std::function<void()> call) override;
    void Init() override;
    virtual void setAdUnitId();
    virtual void RequestBanner();
    virtual void HandleBannerAdLoaded();
    virtual void HandleBannerAdFailedToLoad(const engine::AdError& error);
    virtual void HandleBannerAdOpened();
    virtual void HandleBannerAdClosed();
    virtual void RequestInterstitial();
    void ShowInterstitial(std::string ad_unit_name, std::string location) override;
    virtual void HandleOnInterstitialAdLoaded();
    virtual void HandleOnInterstitialAdFailedToLoad(const engine::AdError& error);
    virtual void HandleOnInterstitialAdOpened();
    virtual void HandleOnInterstitialAdClosed();
    void RequestRewarded() override;
    virtual void HandleRewardedAdLoaded();
    virtual void HandleRewardedAdFailedToLoad(const engine::AdError& error);
    virtual void HandleRewardedAdOpening();
    virtual void HandleRewardedAdFailedToShow(const engine::AdError& error);
    virtual void HandleRewardedAdClosed();
    virtual void HandleUserEarnedReward();

    void setTestDeviceId();
    bool isAdFree();
    void setIsAdFree(bool isAdFree);
    int64_t GetCurrentTimestamp();
    bool IsInterstitialLoaded();

    // After a rewarded video failed to load or to show, it is requested again after these
    // seconds, then every 5 minutes, while none is loaded (the deadlines wait in wall time in a
    // headless run).
    static constexpr double kRewardedRetrySeconds[] = {5.0, 15.0, 60.0, 300.0};

  private:
    // Not a slot: RemoveAds and RequestBanner destroy the view whatever a derived RemoveBanner
    // does.
    void destroyBannerView();
    void log(const std::string& text) const;
    static void run(const std::optional<ListenerList>& list);
    void scheduleRewardedRetry();
    engine::Routine RetryRewarded(engine::Deadline due, std::weak_ptr<int> alive);

    std::size_t rewardedFailures_ = 0;
    bool rewardedRetryPending_ = false;

    engine::Engine& engine_;
    engine::MobileAdsService* service_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};
