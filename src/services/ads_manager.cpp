/*
 * Forwards ad requests to one implementation picked from configuration, and counts ad clicks to
 * hold ads back. InitAfterATTrack has to run first: until then requests do nothing, no rewarded
 * video is ready, and listeners passed in are dropped.
 */
#include "services/ads_manager.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "services/ads_manager_impl_dummy.h"
#include "services/ads_manager_impl_google_ads_basic.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

ENGINE_REGISTER_COMPONENT(AdsManager) {}

void AdsManager::InitAfterATTrack() {
    engine::Log::info("AdsManager.Init() StatManager.RCKEY_NS_AD_ADMANAGER_IMPL=" +
                      StatManager::GetValueStr(StatManagerConstants::RCKEY_NS_AD_ADMANAGER_IMPL));
    // Any other text, an empty one included, selects the implementation that shows nothing. A
    // second call replaces the current implementation and destroys it.
    if (StatManager::GetValueStr(StatManagerConstants::RCKEY_NS_AD_ADMANAGER_IMPL) ==
        "google_basic")
        adManagerImpl = std::make_unique<AdsManagerImpl_GoogleAds_Basic>(engine());
    else
        adManagerImpl = std::make_unique<AdsManagerImpl_Dummy>();
    adManagerImpl->Init();
}

void AdsManager::addClickCount() {
    ++clickCount;
    // With a limit of 3, the third click hides the banner and each later click hides it again.
    if (clickCount >=
        StatManager::GetValueInt(StatManagerConstants::RCKEY_NS_AD_CLICK_PROTECT_COUNT))
        HideBannerAd();
}

void AdsManager::ShowInterstitial(std::string ad_unit_name, std::string location) {
    // The same limit seen from the other side: with 3, interstitials pass at 0 to 2 clicks and are
    // refused from the third on. A limit of 0 refuses them from the start.
    if (clickCount <
        StatManager::GetValueInt(StatManagerConstants::RCKEY_NS_AD_CLICK_PROTECT_COUNT)) {
        if (adManagerImpl)
            adManagerImpl->ShowInterstitial(std::move(ad_unit_name), std::move(location));
    } else {
        engine::Log::info("ShowInterstitial clickCount=" + std::to_string(clickCount));
    }
}

void AdsManager::RemoveAds() {
    if (adManagerImpl) adManagerImpl->RemoveAds();
}

void AdsManager::ShowBannerAd() {
    if (adManagerImpl) adManagerImpl->ShowBannerAd();
}

void AdsManager::HideBannerAd() {
    if (adManagerImpl) adManagerImpl->HideBannerAd();
}

void AdsManager::RemoveBanner() {
    if (adManagerImpl) adManagerImpl->RemoveBanner();
}

void AdsManager::RequestRewarded() {
    if (adManagerImpl) adManagerImpl->RequestRewarded();
}

void AdsManager::ShowRewardedAd(std::string location) {
    if (adManagerImpl) adManagerImpl->ShowRewardedAd(std::move(location));
}

bool AdsManager::IsRewardedAdReady() {
    return adManagerImpl && adManagerImpl->IsRewardedAdReady();
}

// Kept by the implementation, not here, so a listener has to be set again after InitAfterATTrack
// builds a new one.
void AdsManager::setVideoRewardedListener(std::function<void()> call) {
    if (adManagerImpl) adManagerImpl->setVideoRewardedListener(std::move(call));
}

void AdsManager::setVideoRewardLoadedListener(std::function<void()> call) {
    if (adManagerImpl) adManagerImpl->setVideoRewardLoadedListener(std::move(call));
}

void AdsManager::setVideoRewardFailedToLoadListener(std::function<void()> call) {
    if (adManagerImpl) adManagerImpl->setVideoRewardFailedToLoadListener(std::move(call));
}
