#pragma once

#include "engine/core/component.h"
#include "engine/media/video_player.h"
#include "engine/services/mobile_ads.h"
#include "engine/services/overlay_ui.h"
#include "engine/services/vast_loader.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace engine {

class VastMobileAds;

// The banner strip: a picture at the top or bottom of the screen over everything but
// full-screen ads, marked as a screen overlay so elements that keep clear of overlays make room
// for it while it shows. A tap opens the click-through address. Impression and creativeView
// fire when it is first on screen; ViewableImpression Viewable after 1 continuous second on
// screen with the app in front (the MRC display rule); when it goes away before that,
// ViewUndetermined if some of its time on screen was without the input focus (another window
// may have covered it), else NotViewable.
class BannerAdView : public Component {
    ENGINE_COMPONENT(BannerAdView)
  public:
    // Size in points (the canvas is 360 points wide).
    static Vec2 sizeInPoints(BannerSize size, Vec2 screenPixels);

    void configure(VastMobileAds& service, LoadedAd ad, BannerSize size, BannerPosition position,
                   std::function<void()> onClicked);
    void setVisible(bool visible);
    bool visible() const;
    GameObject* strip() const { return strip_.get(); }

    // Operation "Click".
    void Click();

    void update() override;
    void onDisable() override;
    void onDestroy() override;

  private:
    VastMobileAds* service_ = nullptr;
    LoadedAd ad_;
    std::function<void()> onClicked_;
    Ref<GameObject> strip_;
    bool impressionSent_ = false;
    bool viewabilityDecided_ = false;
    bool viewUnknown_ = false;     // some of its time on screen could not be told (no focus)
    double onScreenSince_ = -1.0;  // unscaled time; -1 while not on screen
};

// A full-screen video ad, or an interstitial's pod of them played in order. A skippable ad (one
// with a skip offset) offers its close button once the offset has passed; an interstitial
// without one only when it has played to its end. Rewarded videos count down to the reward,
// which is earned only when the video completes; a close before then pauses the video and asks
// "Close and lose the reward?". A button mutes and unmutes the ad.
//
// Tracking fires once per event: impression, creativeView and start with the first picture;
// the quartiles, complete and each progress offset as the video passes them; pause and resume
// around the question; mute and unmute; skip when a skippable ad is closed early; closeLinear
// and close when closed; notUsed for pod ads never reached. ViewableImpression: a video in full
// view (the app in front with the input focus) counts as Viewable after 2 continuous seconds of
// playback (the MRC video rule). When it ends or closes before that: ViewUndetermined if some
// of its playback was without the input focus (another window may have covered the app's, which
// the player cannot tell), else NotViewable (minimised, hidden or in the background is known to
// be out of view).
class FullScreenAdView : public Component {
    ENGINE_COMPONENT(FullScreenAdView)
  public:
    struct Callbacks {
        std::function<void()> onOpened;
        std::function<void()> onEarnedReward;
        std::function<void()> onClicked;
        std::function<void(const std::string&)> onFailed;  // the video does not play
        std::function<void()> onClosed;
    };

    // `ads` is not empty.
    void configure(VastMobileAds& service, std::vector<LoadedAd> ads, bool rewarded,
                   Callbacks callbacks);

    bool rewardEarned() const { return rewardEarned_; }
    // The last ad has played to its end.
    bool complete() const { return complete_; }
    bool closeOffered() const;
    bool confirmShown() const;
    bool muted() const { return muted_; }
    // The ad of the pod now playing, from 0.
    std::size_t adIndex() const { return index_; }
    VideoPlayer* player() const { return player_.get(); }
    UiText* countdown() const { return countdown_.get(); }

    // Operations "Close", "LearnMore", "ConfirmClose", "Resume", "ToggleMute" (the buttons').
    void Close();
    void LearnMore();
    void ConfirmClose();
    void Resume();
    void ToggleMute();
    // Closes the ad without telling anyone (its ad object is going away).
    void abandon();

    // After every update, so it sees this frame's video picture.
    void lateUpdate() override;

  private:
    const LoadedAd& ad() const { return ads_[index_]; }
    void fire(const std::string& event);
    void fireAddresses(const std::vector<std::string>& addresses);
    vast::MacroValues trackingMacros() const;
    // Ends the viewability measurement of the current ad (NotViewable unless decided).
    void settleViewability();
    bool playNext();
    void end();
    double skipSeconds() const;
    bool skippable() const { return ad().skipOffset.has_value() && !rewarded_; }

    VastMobileAds* service_ = nullptr;
    std::vector<LoadedAd> ads_;
    std::size_t index_ = 0;
    bool rewarded_ = false;
    Callbacks callbacks_;
    Ref<VideoPlayer> player_;
    Ref<UiImage> video_;
    Ref<UiText> countdown_;
    Ref<GameObject> closeButton_;
    Ref<GameObject> learnMoreButton_;
    Ref<UiText> muteLabel_;
    Ref<GameObject> confirm_;
    // Of the current ad.
    std::set<std::string> fired_;
    std::vector<bool> progressFired_;
    bool started_ = false;
    bool adComplete_ = false;
    bool viewabilityDecided_ = false;
    bool viewUnknown_ = false;     // some of its playback could not be told in view (no focus)
    double continuousFrom_ = 0.0;  // video time since which playback has not been interrupted
    // Of the whole show.
    bool muted_ = false;
    bool complete_ = false;
    bool rewardEarned_ = false;
    bool ended_ = false;
};

}  // namespace engine
