/*
 * Loads banner, interstitial and rewarded ads ahead of time through the engine's mobile ads
 * service and shows them on request. Init reads the unit ids and starts the service, whose answer
 * triggers the first request of each kind; closing an interstitial or a rewarded ad requests the
 * next. The stored ad-free flag blocks banners and interstitials, while rewarded ads ignore it.
 * Interstitials are also spaced by time, measured from the session start and from the last
 * interstitial or earned reward. Failed rewarded ads are retried through a routine on AdsManager,
 * guarded by a lifetime token.
 */
#include "services/ads_manager_impl_google_ads_basic.h"

#include "engine/app/app.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/vast_mobile_ads.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "services/ads_manager.h"
#include "services/ads_manager_param.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>

namespace {

// The unsigned char parameter matters: tolower is undefined for negative values, which a plain
// char can hold for non-ASCII bytes.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A tap on any ad counts towards click protection.
void countClick() {
    // The count lives in AdsManager, which may call straight back into HideBannerAd here once the
    // limit is reached.
    AdsManager::Instance()->addClickCount();
}

// The configuration text of `key`, or `fallback` when the read yields no text at all. An empty
// text is a text and is kept.
std::string valueOr(const char* key, const std::string& fallback) {
    return StatManager::GetValueStrIfPresent(key).value_or(fallback);
}

}  // namespace

// A service passed in takes precedence over the engine's own. Either way service_ can end up null,
// so the request methods check it before creating an ad.
AdsManagerImpl_GoogleAds_Basic::AdsManagerImpl_GoogleAds_Basic(engine::Engine& engine,
                                                               engine::MobileAdsService* service)
    : engine_(engine), service_(service ? service : engine::mobileAdsService(engine)) {}

void AdsManagerImpl_GoogleAds_Basic::log(const std::string& text) const {
    engine::Log::info(TAG + text);
}

void AdsManagerImpl_GoogleAds_Basic::run(const std::optional<ListenerList>& list) {
    // The list does not exist until the first RequestRewarded; an event before that has nobody to
    // tell.
    if (!list) return;
    // A callback may set new listeners; run the ones set when the event came.
    const ListenerList calls = *list;
    for (const auto& call : calls)
        if (call) call();
}

// ---- start-up ---------------------------------------------------------------------------------

void AdsManagerImpl_GoogleAds_Basic::Init() {
    // Starting point of the wait before the first interstitial, taken before the service answers
    // so that a slow start-up counts toward that wait.
    session_start_time = GetCurrentTimestamp();
    setAdUnitId();
    if (!service_) {
        log(".Init no mobile ads service is running; no ads will load");
        return;
    }
    service_->setPauseAppWhileAdShows(true);
    // The manager may drop this adapter before the service answers.
    service_->initialize([this, alive = std::weak_ptr<int>(lifetime_)](
                             const engine::MobileAdsService::InitializationStatus& status) {
        // Once the token has expired this object is gone, so no member may be touched before this
        // check.
        if (alive.expired()) return;
        // The states are logged only; an adapter that is not ready does not hold back the requests
        // below.
        for (const auto& [name, state] : status)
            engine::Log::info(
                "MobileAdsService.initialize Adapter: " + name +
                (state == engine::AdapterState::Ready ? " is initialized." : " not ready."));
        // The test device ids are handed over before the first ad is requested, so that they are
        // in place for it.
        setTestDeviceId();
        RequestBanner();
        RequestInterstitial();
        RequestRewarded();
    });
}

void AdsManagerImpl_GoogleAds_Basic::setAdUnitId() {
    log(".setAdUnitId");
    // Each id comes from the configuration when it has a text for the key, otherwise from the
    // built-in parameters. The ids are read once per Init, so a configuration change after that
    // does not reach later requests.
    bannerUnitId = valueOr(StatManagerConstants::RCKEY_NS_AD_BANNER_ID, AdsManagerParam::banner());
    interstitialAdUnitId =
        valueOr(StatManagerConstants::RCKEY_NS_AD_INTERSTITIAL_ID, AdsManagerParam::interstitial());
    rewardedAdUnitId =
        valueOr(StatManagerConstants::RCKEY_NS_AD_REWARDED_ID, AdsManagerParam::rewarded());
}

void AdsManagerImpl_GoogleAds_Basic::setTestDeviceId() {
    // The developers' own devices: a setting beside the ad tag template.
    service_->setTestDeviceIds(engine::loadAdsSettings(engine_).testDeviceIds);
}

// ---- ad-free flag and clock -------------------------------------------------------------------

bool AdsManagerImpl_GoogleAds_Basic::isAdFree() {
    // A missing entry reads as 0, which means ads are on.
    return engine_.get<engine::StoreSystem>().store().getInt("removeads", 0) != 0;
}

void AdsManagerImpl_GoogleAds_Basic::setIsAdFree(bool isAdFree) {
    engine::KeyValueStore& store = engine_.get<engine::StoreSystem>().store();
    store.setInt("removeads", isAdFree ? 1 : 0);
    store.flush();
}

int64_t AdsManagerImpl_GoogleAds_Basic::GetCurrentTimestamp() {
    // A clock set on this object replaces the system time. Both must count in seconds, because the
    // interstitial waits are added to these values.
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- banner -----------------------------------------------------------------------------------

void AdsManagerImpl_GoogleAds_Basic::RemoveAds() {
    // An interstitial that is already loaded stays in memory, but ShowInterstitial checks this
    // flag first and will not show it. The banner is on screen, so it has to be taken down here.
    setIsAdFree(true);
    destroyBannerView();
}

void AdsManagerImpl_GoogleAds_Basic::ShowBannerAd() {
    if (bannerView) bannerView->show();
}

void AdsManagerImpl_GoogleAds_Basic::HideBannerAd() {
    if (bannerView) bannerView->hide();
}

void AdsManagerImpl_GoogleAds_Basic::RemoveBanner() {
    destroyBannerView();
}

// Clearing the pointer turns later show and hide calls into no-ops until RequestBanner creates a
// new view.
void AdsManagerImpl_GoogleAds_Basic::destroyBannerView() {
    if (!bannerView) return;
    bannerView->destroy();
    bannerView.reset();
}

void AdsManagerImpl_GoogleAds_Basic::RequestBanner() {
    log(".RequestBanner banner_id=" + bannerUnitId);
    // These checks come before the old banner is destroyed, so a refused request leaves the
    // existing one in place.
    if (isAdFree() ||
        !StatManager::GetValueBoolean(StatManagerConstants::RCKEY_NS_AD_BANNER_ENABLED))
        return;
    if (!service_) return;
    destroyBannerView();
    const std::string sizeText =
        lowerCase(StatManager::GetValueStr(StatManagerConstants::RCKEY_NS_AD_BANNER_SIZE));
    // Text that matches neither name, an empty one included, keeps the standard size. Letter case
    // does not matter, as the text is lowered first.
    engine::BannerSize size = engine::BannerSize::Standard;
    if (sizeText == "smart_banner")
        size = engine::BannerSize::Smart;
    else if (sizeText == "adaptive_banner")
        size = engine::BannerSize::AnchoredAdaptive;
    // Anything other than "bottom" puts the banner at the top.
    const engine::BannerPosition position =
        lowerCase(StatManager::GetValueStr(StatManagerConstants::RCKEY_NS_AD_BANNER_POSITION)) ==
                "bottom"
            ? engine::BannerPosition::Bottom
            : engine::BannerPosition::Top;
    bannerView = service_->createBanner(bannerUnitId, size, position);
    // Handlers are attached before load, so an event raised during the load call already finds
    // them.
    bannerView->events.onLoaded = [this] { HandleBannerAdLoaded(); };
    bannerView->events.onFailedToLoad = [this](const engine::AdError& e) {
        HandleBannerAdFailedToLoad(e);
    };
    bannerView->events.onOpening = [this] { HandleBannerAdOpened(); };
    bannerView->events.onClosed = [this] { HandleBannerAdClosed(); };
    bannerView->events.onClicked = countClick;
    bannerView->load(engine::AdRequest{});
}

void AdsManagerImpl_GoogleAds_Basic::HandleBannerAdLoaded() {
    log(".HandleBannerAdLoaded event received");
}

// Logged only: a banner that fails to load is not requested again from here.
void AdsManagerImpl_GoogleAds_Basic::HandleBannerAdFailedToLoad(const engine::AdError& error) {
    log(".HandleBannerAdFailedToLoad event received with message: " + error.message);
}

void AdsManagerImpl_GoogleAds_Basic::HandleBannerAdOpened() {
    log(".HandleBannerAdOpened event received");
}

void AdsManagerImpl_GoogleAds_Basic::HandleBannerAdClosed() {
    log(".HandleBannerAdClosed event received");
}

// ---- interstitial -----------------------------------------------------------------------------

bool AdsManagerImpl_GoogleAds_Basic::IsInterstitialLoaded() {
    return interstitialAd && interstitialAd->isLoaded();
}

void AdsManagerImpl_GoogleAds_Basic::RequestInterstitial() {
    log(".RequestInterstitial interstitialAdUnitId=" + interstitialAdUnitId);
    if (isAdFree()) return;
    // Keeps an ad that is ready. One that is still loading or has failed is replaced by a fresh
    // one below.
    if (IsInterstitialLoaded()) return;
    if (!service_) return;
    interstitialAd = service_->createInterstitial(interstitialAdUnitId);
    interstitialAd->events.onLoaded = [this] { HandleOnInterstitialAdLoaded(); };
    interstitialAd->events.onFailedToLoad = [this](const engine::AdError& e) {
        HandleOnInterstitialAdFailedToLoad(e);
    };
    interstitialAd->events.onOpening = [this] { HandleOnInterstitialAdOpened(); };
    interstitialAd->events.onClosed = [this] { HandleOnInterstitialAdClosed(); };
    interstitialAd->events.onClicked = countClick;
    interstitialAd->load(engine::AdRequest{});
}

void AdsManagerImpl_GoogleAds_Basic::ShowInterstitial(std::string ad_unit_name,
                                                      std::string location) {
    log(".ShowInterstitial ad_unit_name=" + ad_unit_name);
    if (isAdFree()) return;
    const int64_t now = GetCurrentTimestamp();
    engine::Log::info("curtime=" + std::to_string(now) +
                      " ,session_start_time=" + std::to_string(session_start_time));
    // With a session start of 1000 and a first wait of 60, calls up to 1059 are refused and 1060
    // passes.
    if (now <
        session_start_time +
            StatManager::GetValueInt(StatManagerConstants::RCKEY_NS_AD_INTERSTITIAL_FIRST_SHOW_SEC))
        return;
    engine::Log::info("curtime=" + std::to_string(now) +
                      " ,last_inter_show_time=" + std::to_string(last_inter_show_time));
    // The same test against the last show: after one at 2000 with a gap of 30, the next can come
    // at 2030. An earned reward also moves this time forward, so an interstitial does not follow
    // right after a rewarded video.
    if (now <
        last_inter_show_time +
            StatManager::GetValueInt(StatManagerConstants::RCKEY_NS_AD_INTERSTITIAL_NEXT_SHOW_SEC))
        return;
    if (!interstitialAd) return;
    if (interstitialAd->isLoaded()) {
        // Set just before showing. Refused calls and calls that find nothing loaded leave the gap
        // untouched, so the next call is not made to wait for an ad nobody saw.
        last_inter_show_time = now;
        currentInterstitialAdunitName = std::move(ad_unit_name);
        currentInterstitialLocation = std::move(location);
        interstitialAd->show();
    } else {
        // Nothing is shown this time; the load prepares the ad for a later call. This is also how
        // a failed interstitial gets another try, since its failure handler only logs.
        interstitialAd->load(engine::AdRequest{});
    }
}

void AdsManagerImpl_GoogleAds_Basic::HandleOnInterstitialAdLoaded() {
    log(".HandleOnInterstitialAdLoaded event received");
}

void AdsManagerImpl_GoogleAds_Basic::HandleOnInterstitialAdFailedToLoad(
    const engine::AdError& error) {
    log(".HandleOnInterstitialAdFailedToLoad event received with message: " + error.message);
}

void AdsManagerImpl_GoogleAds_Basic::HandleOnInterstitialAdOpened() {
    log(".HandleOnInterstitialAdOpened event received");
}

void AdsManagerImpl_GoogleAds_Basic::HandleOnInterstitialAdClosed() {
    log(".HandleOnInterstitialAdClosed event received");
    log(".HandleOnInterstitialAdClosed event received from this.interstitialAd");
    // Loads the next interstitial at once, so it can be ready when the gap has passed.
    RequestInterstitial();
}

// ---- rewarded video ---------------------------------------------------------------------------

void AdsManagerImpl_GoogleAds_Basic::RequestRewarded() {
    log(".RequestRewarded rewardedAdUnitId=" + rewardedAdUnitId);
    // Creates the listener lists on the first request, even when no service runs, and keeps them
    // afterwards, so listeners survive every later request. The setters below have no effect
    // before this point.
    if (!videoRewarded) videoRewarded.emplace();
    if (!videoRewardLoaded) videoRewardLoaded.emplace();
    if (!videoRewardFailToLoad) videoRewardFailToLoad.emplace();
    if (!service_) return;
    // Replaces the previous ad without checking whether it is loaded; callers that want to keep a
    // ready ad have to check first, as RetryRewarded does.
    rewardedAd = service_->createRewarded(rewardedAdUnitId);
    rewardedAd->events.onLoaded = [this] { HandleRewardedAdLoaded(); };
    rewardedAd->events.onFailedToLoad = [this](const engine::AdError& e) {
        HandleRewardedAdFailedToLoad(e);
    };
    rewardedAd->events.onOpening = [this] { HandleRewardedAdOpening(); };
    rewardedAd->onFailedToShow = [this](const engine::AdError& e) {
        HandleRewardedAdFailedToShow(e);
    };
    rewardedAd->onUserEarnedReward = [this] { HandleUserEarnedReward(); };
    rewardedAd->events.onClosed = [this] { HandleRewardedAdClosed(); };
    rewardedAd->events.onClicked = countClick;
    rewardedAd->load(engine::AdRequest{});
}

bool AdsManagerImpl_GoogleAds_Basic::IsRewardedAdReady() {
    return rewardedAd && rewardedAd->isLoaded();
}

void AdsManagerImpl_GoogleAds_Basic::ShowRewardedAd(std::string location) {
    log(".ShowRewardedAd");
    // Without a loaded ad the call ends quietly: no event is logged and no listener runs, so
    // callers should ask IsRewardedAdReady first.
    if (!rewardedAd || !rewardedAd->isLoaded()) return;
    // Copied, not moved, because the location is still needed for the event below. The stored copy
    // is what HandleUserEarnedReward reports later.
    currentRewardedLocation = location;
    rewardedAd->show();
    StatManager::Instance()->LogNormalEvent(StatManagerConstants::EVENT_NS_AD_SHOW_REWARDED,
                                            "location", std::move(location));
}

void AdsManagerImpl_GoogleAds_Basic::setVideoRewardedListener(std::function<void()> call) {
    // Replaces the whole list, so there is one listener at a time and setting a new one drops the
    // old.
    if (videoRewarded) *videoRewarded = {std::move(call)};
}

void AdsManagerImpl_GoogleAds_Basic::setVideoRewardLoadedListener(std::function<void()> call) {
    if (videoRewardLoaded) *videoRewardLoaded = {std::move(call)};
}

void AdsManagerImpl_GoogleAds_Basic::setVideoRewardFailedToLoadListener(
    std::function<void()> call) {
    if (videoRewardFailToLoad) *videoRewardFailToLoad = {std::move(call)};
}

void AdsManagerImpl_GoogleAds_Basic::scheduleRewardedRetry() {
    // One retry at a time: a failure that arrives while one is waiting neither starts a second nor
    // lengthens the delay.
    if (rewardedRetryPending_ || !service_) return;
    const std::size_t last = std::size(kRewardedRetrySeconds) - 1;
    // Takes the next delay from the table and stays on the last entry once the table runs out.
    // With three entries, successive failures use entries 0, 1, 2, 2 and so on.
    const double delay = kRewardedRetrySeconds[std::min(rewardedFailures_, last)];
    ++rewardedFailures_;
    rewardedRetryPending_ = true;
    log(fmt::format(".RequestRewarded again in {} s", delay));
    // The manager lives under the service root for the whole run; the routine checks that
    // this adapter is still its implementation before it asks.
    AdsManager::Instance()->startRoutine(
        RetryRewarded(engine_.deadlineIn(delay), std::weak_ptr<int>(lifetime_)));
}

// The token is passed by value so that the routine holds its own copy; it cannot read one from
// this object, which may be gone when the wait ends.
engine::Routine AdsManagerImpl_GoogleAds_Basic::RetryRewarded(engine::Deadline due,
                                                              std::weak_ptr<int> alive) {
    co_await engine::waitFor(due);
    if (alive.expired()) co_return;
    // Cleared before the request, so that if this one fails too, its handler can schedule the next
    // retry.
    rewardedRetryPending_ = false;
    // Another request, such as the one made when an ad closes, may have loaded an ad during the
    // wait; that ad is kept.
    if (!IsRewardedAdReady()) RequestRewarded();
}

void AdsManagerImpl_GoogleAds_Basic::HandleRewardedAdLoaded() {
    log(".HandleRewardedAdLoaded event received");
    // A success starts the delays over from the first table entry.
    rewardedFailures_ = 0;
    run(videoRewardLoaded);
}

void AdsManagerImpl_GoogleAds_Basic::HandleRewardedAdFailedToLoad(const engine::AdError& error) {
    log(".HandleRewardedAdFailedToLoad event received with message: " + error.message);
    // Listeners hear of every failed load, including those of automatic retries, so one shortage
    // can call them several times.
    run(videoRewardFailToLoad);
    scheduleRewardedRetry();
}

void AdsManagerImpl_GoogleAds_Basic::HandleRewardedAdOpening() {
    log(".HandleRewardedAdOpening event received");
}

void AdsManagerImpl_GoogleAds_Basic::HandleRewardedAdFailedToShow(const engine::AdError& error) {
    log(".HandleRewardedAdFailedToShow event received with message: " + error.message);
    // Shares the retry and its growing delay with load failures, but the failed-to-load listeners
    // are not run.
    scheduleRewardedRetry();
}

void AdsManagerImpl_GoogleAds_Basic::HandleRewardedAdClosed() {
    log(".HandleRewardBasedVideoClosed event received");
    // Requests the next video right away, without the retry delay, whether or not a reward was
    // earned.
    RequestRewarded();
}

void AdsManagerImpl_GoogleAds_Basic::HandleUserEarnedReward() {
    log(".HandleUserEarnedReward");
    StatManager::Instance()->LogNormalEvent(StatManagerConstants::EVENT_NS_AD_EARN_REWARDED,
                                            "location", currentRewardedLocation);
    // Restarts the interstitial gap from the moment of the reward, before the listeners run, so a
    // listener that asks for an interstitial already meets the new gap.
    last_inter_show_time = GetCurrentTimestamp();
    run(videoRewarded);
}
