#pragma once

#include "services/singleton_mono_behaviour.h"

#include <functional>
#include <string>

// Entry point for banner, interstitial and rewarded-video ads. For now every operation writes
// one log line naming itself and its arguments, and no video is ever ready.
class AdsManager : public SingletonMonoBehaviour<AdsManager> {
    ENGINE_COMPONENT(AdsManager)
  public:
    // Placement of the interstitial shown between levels.
    static constexpr const char* INTERSTITIAL_ADUNIT_NAME_LEVEL = "level";

    void InitAfterATTrack();
    bool IsRewardedAdReady();
    void ShowInterstitial(std::string ad_unit_name);
    void setVideoRewardedListener(std::function<void()> call);
    void ShowRewardedAd(std::string location);
};
