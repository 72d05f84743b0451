/*
 * Answers ad requests with log lines alone, so a caller that asks IsRewardedAdReady first is told
 * each time that there is no video to show.
 */
#include "services/ads_manager.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(AdsManager) {}

void AdsManager::InitAfterATTrack() {
    engine::Log::info("AdsManager.InitAfterATTrack()");
}

bool AdsManager::IsRewardedAdReady() {
    engine::Log::info("AdsManager.IsRewardedAdReady() = false");
    return false;
}

void AdsManager::ShowInterstitial(std::string ad_unit_name) {
    engine::logf("AdsManager.ShowInterstitial({})", ad_unit_name);
}

// The callback is left unnamed because it is neither kept nor called.
void AdsManager::setVideoRewardedListener(std::function<void()>) {
    engine::Log::info("AdsManager.setVideoRewardedListener()");
}

void AdsManager::ShowRewardedAd(std::string location) {
    engine::logf("AdsManager.ShowRewardedAd({})", location);
}
