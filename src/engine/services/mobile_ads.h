#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The mobile ads service the game's ads adapter drives: banner views, interstitials and
// rewarded videos. Every callback (initialisation and ad events) runs on the main thread, from
// the frame loop, never from inside the call that started the work; an ad object that is
// destroyed takes its pending work and its events with it.
namespace engine {

// Nothing is targeted: every request is the same empty request.
struct AdRequest {};

struct AdError {
    std::string message;
};

enum class AdapterState { NotReady, Ready };

enum class BannerSize {
    Standard,          // 320×50 points
    Smart,             // full screen width, 50 points high (90 on tablets)
    AnchoredAdaptive,  // full screen width, height from the width (the network's adaptive rule)
};
enum class BannerPosition { Top, Bottom };

// Event slots shared by the three formats; copies of the callbacks are called, so a handler may
// replace or destroy the ad it came from.
struct AdEvents {
    std::function<void()> onLoaded;
    std::function<void(const AdError&)> onFailedToLoad;
    std::function<void()> onOpening;
    std::function<void()> onClosed;
    // The player tapped the ad (its click-through opened).
    std::function<void()> onClicked;
};

class BannerView {
  public:
    virtual ~BannerView() = default;
    // Shows itself once loaded.
    virtual void load(const AdRequest& request) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Takes the banner off the screen for good; the view is no longer usable.
    virtual void destroy() = 0;

    AdEvents events;
};

class InterstitialAd {
  public:
    virtual ~InterstitialAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;

    AdEvents events;
};

class RewardedAd {
  public:
    virtual ~RewardedAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;

    AdEvents events;
    std::function<void(const AdError&)> onFailedToShow;
    std::function<void()> onUserEarnedReward;
};

class MobileAdsService {
  public:
    using InitializationStatus = std::map<std::string, AdapterState>;

    virtual ~MobileAdsService() = default;
    // Starts the service; `onComplete` runs once, later, with each ad source's state.
    virtual void initialize(std::function<void(const InitializationStatus&)> onComplete) = 0;
    // Requests from a device on this list are served test ads.
    virtual void setTestDeviceIds(std::vector<std::string> deviceIds) = 0;
    // The app (game time) is paused while a full-screen ad shows.
    virtual void setPauseAppWhileAdShows(bool pause) = 0;

    virtual std::unique_ptr<BannerView> createBanner(const std::string& adUnitId, BannerSize size,
                                                     BannerPosition position) = 0;
    virtual std::unique_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    virtual std::unique_ptr<RewardedAd> createRewarded(const std::string& adUnitId) = 0;
};

// Calls a copy of `callback` (if set), so the call survives the callback's owner going away.
template <typename F, typename... Args>
void emitAdEvent(const F& callback, Args&&... args) {
    if (!callback) return;
    F copy = callback;
    copy(std::forward<Args>(args)...);
}

}  // namespace engine
