#pragma once

#include "services/i_ads_manager_impl.h"
#include "services/singleton_mono_behaviour.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The one entry point through which game code asks for ads. It owns the implementation chosen
// from remote configuration at start-up and adds click protection: once the player has clicked
// ads the configured number of times, interstitials stop and the banner is hidden.
class AdsManager : public SingletonMonoBehaviour<AdsManager> {
    ENGINE_COMPONENT(AdsManager)
  public:
    static constexpr const char* INTERSTITIAL_ADUNIT_NAME_LEVEL = "level";
    static constexpr const char* INTERSTITIAL_ADUNIT_NAME_PHASE = "phase";
    static constexpr const char* INTERSTITIAL_ADUNIT_NAME_STARTUP = "startup";

    AdsManager() = default;
    // A copy starts without an implementation and without clicks.
    AdsManager(const AdsManager& other) : SingletonMonoBehaviour(other) {}

    std::unique_ptr<IAdsManagerImpl> adManagerImpl;
    int32_t clickCount = 0;

    void InitAfterATTrack();
    void Init() { InitAfterATTrack(); }
    void addClickCount();
    void ShowInterstitial(std::string ad_unit_name) {
        ShowInterstitial(std::move(ad_unit_name), "");
    }
    void ShowInterstitial(std::string ad_unit_name, std::string location);
    void RemoveAds();
    void ShowBannerAd();
    void HideBannerAd();
    void RemoveBanner();
    void RequestRewarded();
    void ShowRewardedAd(std::string location);
    bool IsRewardedAdReady();
    void setVideoRewardedListener(std::function<void()> call);
    void setVideoRewardLoadedListener(std::function<void()> call);
    void setVideoRewardFailedToLoadListener(std::function<void()> call);
};
