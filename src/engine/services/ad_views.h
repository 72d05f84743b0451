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

namespace engine {

class VastMobileAds;

// The banner strip: a picture at the top or bottom of the screen over everything but
// full-screen ads, marked as a screen overlay so elements that keep clear of overlays make room
// for it while it shows. A tap opens the click-through address.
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

  private:
    VastMobileAds* service_ = nullptr;
    LoadedAd ad_;
    std::function<void()> onClicked_;
    Ref<GameObject> strip_;
    bool impressionSent_ = false;
};

// A full-screen video ad. Interstitials offer their close button once the skip offset has
// passed (at once without one); rewarded videos count down to the reward, which is earned only
// when the video completes, and a close before then asks "Close and lose the reward?". Tracking
// fires once per event: impression and start with the first picture, the quartiles and
// complete as the video passes them, skip when closed early, close when closed.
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

    void configure(VastMobileAds& service, LoadedAd ad, bool rewarded, Callbacks callbacks);

    bool rewardEarned() const { return rewardEarned_; }
    bool complete() const { return complete_; }
    bool closeOffered() const;
    bool confirmShown() const;
    VideoPlayer* player() const { return player_.get(); }
    UiText* countdown() const { return countdown_.get(); }

    // Operations "Close", "LearnMore", "ConfirmClose", "Resume" (the buttons').
    void Close();
    void LearnMore();
    void ConfirmClose();
    void Resume();
    // Closes the ad without telling anyone (its ad object is going away).
    void abandon();

    // After every update, so it sees this frame's video picture.
    void lateUpdate() override;

  private:
    void fire(const std::string& event);
    void end();
    double skipSeconds() const;

    VastMobileAds* service_ = nullptr;
    LoadedAd ad_;
    bool rewarded_ = false;
    Callbacks callbacks_;
    Ref<VideoPlayer> player_;
    Ref<UiImage> video_;
    Ref<UiText> countdown_;
    Ref<GameObject> closeButton_;
    Ref<GameObject> confirm_;
    std::set<std::string> fired_;
    bool started_ = false;
    bool complete_ = false;
    bool rewardEarned_ = false;
    bool ended_ = false;
};

}  // namespace engine
