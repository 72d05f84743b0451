/*
 * Stands in wherever an ads implementation is required but no ads should appear, so callers need
 * no special case.
 */
#pragma once

#include "services/i_ads_manager_impl.h"

// The implementation that shows nothing: no banner, no interstitial, never a rewarded video.
class AdsManagerImpl_Dummy : public IAdsManagerImpl {
  public:
    std::string TAG = "AdsManagerImpl_Dummy";

    void Init() override {}
    void RemoveAds() override {}
    void ShowBannerAd() override {}
    void HideBannerAd() override {}
    void RemoveBanner() override {}
    void ShowInterstitial(std::string, std::string) override {}
    void RequestRewarded() override {}
    bool IsRewardedAdReady() override { return false; }
    void ShowRewardedAd(std::string) override {}
    // Listeners are discarded and not called, so a caller must not wait for a reward or a load
    // result from this implementation.
    void setVideoRewardedListener(std::function<void()>) override {}
    void setVideoRewardLoadedListener(std::function<void()>) override {}
    void setVideoRewardFailedToLoadListener(std::function<void()>) override {}

    // Reports ad-free whatever SetAdFree was given.
    bool GetAdFree() { return true; }
    void SetAdFree(bool) {}
};
