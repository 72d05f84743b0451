#pragma once

#include <functional>
#include <string>

// What the ads facade asks of an ads implementation.
class IAdsManagerImpl {
  public:
    virtual ~IAdsManagerImpl() = default;

    virtual void Init() = 0;
    virtual void RemoveAds() = 0;
    virtual void ShowBannerAd() = 0;
    virtual void HideBannerAd() = 0;
    virtual void RemoveBanner() = 0;
    virtual void ShowInterstitial(std::string ad_unit_name, std::string location) = 0;
    virtual void RequestRewarded() = 0;
    virtual bool IsRewardedAdReady() = 0;
    virtual void ShowRewardedAd(std::string location) = 0;
    // Each listener operation replaces the callback set before.
    virtual void setVideoRewardedListener(std::function<void()> call) = 0;
    virtual void setVideoRewardLoadedListener(std::function<void()> call) = 0;
    virtual void setVideoRewardFailedToLoadListener(std::function<void()> call) = 0;
};
