/*
 * Shows ads on UI built in code: a banner strip, and a full-screen view that plays a pod of video
 * ads one after another. configure hands each view its service and ads and builds its UI; after
 * that, update or lateUpdate follows time and view state and reports impressions, progress and
 * viewability through the service. In the full-screen view index_ picks the current ad, and per-ad
 * flags, reset by playNext, keep a report from going out twice. Closing or failing for good sets
 * ended_, after which updates and presses are ignored.
 */
#include "engine/services/ad_views.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/media/video_player.h"
#include "engine/services/vast_mobile_ads.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/screen_overlay.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

// Built by the ads service, never named in content; their buttons call these.
ENGINE_REGISTER_COMPONENT(BannerAdView) {
    // The name must match the string that configure gives the strip's onClick, as the button finds
    // the method by it.
    type.codeOnly().operation("Click", &BannerAdView::Click);
}

ENGINE_REGISTER_COMPONENT(FullScreenAdView) {
    type.codeOnly()
        .operation("Close", &FullScreenAdView::Close)
        .operation("LearnMore", &FullScreenAdView::LearnMore)
        .operation("ConfirmClose", &FullScreenAdView::ConfirmClose)
        .operation("Resume", &FullScreenAdView::Resume)
        .operation("ToggleMute", &FullScreenAdView::ToggleMute);
}

namespace {

// What an ad's view can tell of being seen. Covering its part of the app's own screen, it is in
// view while the app is in front, and out of view while the app is minimised, hidden or in the
// background. Without the input focus another window may cover it, which no desktop window
// system reports: that stretch is unknown (the ViewUndetermined case).
enum class ViewState { InView, OutOfView, Unknown };

ViewState viewState(const Input& input) {
    // Tested before focus, so that an app in the background counts as out of view and not as
    // unknown.
    if (input.inBackground()) return ViewState::OutOfView;
    return input.hasFocus() ? ViewState::InView : ViewState::Unknown;
}

}  // namespace

// ---- banner -----------------------------------------------------------------------------------

Vec2 BannerAdView::sizeInPoints(BannerSize size, Vec2 screenPixels) {
    constexpr float kCanvasWidth = 360.0f;
    // Screen height in units where the width is 360: 1080 x 1920 pixels gives 640 and a 50-point
    // smart banner, 1080 x 2400 gives 800 and a 90-point one. The max avoids dividing by a zero
    // width.
    const float heightPoints = screenPixels.y * kCanvasWidth / std::max(1.0f, screenPixels.x);
    switch (size) {
        case BannerSize::Standard:
            return {320.0f, 50.0f};
        case BannerSize::Smart:
            // Taller screens (tablets) get the 90-point strip.
            return {kCanvasWidth, heightPoints > 720.0f ? 90.0f : 50.0f};
        case BannerSize::AnchoredAdaptive:
            // 360 * 50 / 320 is 56.25, so the height comes to 56.
            return {kCanvasWidth,
                    std::clamp(std::round(kCanvasWidth * 50.0f / 320.0f), 50.0f, 90.0f)};
    }
    return {320.0f, 50.0f};
}

void BannerAdView::configure(VastMobileAds& service, LoadedAd ad, BannerSize size,
                             BannerPosition position, std::function<void()> onClicked) {
    service_ = &service;
    ad_ = std::move(ad);
    onClicked_ = std::move(onClicked);
    gameObject().setSurvivesSceneChange(true);
    UiCanvas* canvas = gameObject().addComponent<UiCanvas>();
    canvas->sortOrder = 900;
    canvas->referenceResolution = {360.0f, 640.0f};
    canvas->scaleMode = CanvasScaleMode::MatchWidthOrHeight;
    canvas->match = 0.0f;
    const bool top = position == BannerPosition::Top;
    // Used for both anchors and the pivot, so the strip lies against the top or bottom edge,
    // centred across.
    const Vec2 anchor(0.5f, top ? 1.0f : 0.0f);
    GameObject* strip =
        ad_ui::makePanel(gameObject(), "BannerStrip", anchor, anchor, anchor,
                         sizeInPoints(size, service.screenSize()), Vec2(0.0f), Color(1.0f));
    strip->getComponent<UiImage>()->picture = ad_.picture;
    strip->addComponent<UiButton>()->onClick.push_back({Ref<Component>(this), "Click"});
    strip->addComponent<UiScreenOverlay>()->edge = top ? ScreenEdge::Top : ScreenEdge::Bottom;
    strip_ = strip;
}

void BannerAdView::setVisible(bool visible) {
    gameObject().setActive(visible);
}

bool BannerAdView::visible() const {
    return gameObject().activeSelf();
}

// Sends the impression on the first call, then waits for one unbroken second in view.
// onScreenSince_ is the start of the current stretch, or -1 for none. In view from 10.0, focus
// lost at 10.6 and regained at 12.0, the banner counts as viewable at 13.0.
void BannerAdView::update() {
    if (!service_) return;
    const double now = engine().time().unscaledTime;
    // The impression counts when the strip is first on screen.
    if (!impressionSent_) {
        impressionSent_ = true;
        service_->track(ad_.impressions, ad_.macros);
        service_->trackEvent(ad_, "creativeView");
    }
    if (viewabilityDecided_) return;
    // The continuous second starts again after any stretch out of view.
    if (const ViewState view = viewState(Input::of(engine())); view != ViewState::InView) {
        onScreenSince_ = -1.0;
        viewUnknown_ = viewUnknown_ || view == ViewState::Unknown;
        return;
    }
    if (onScreenSince_ < 0.0) onScreenSince_ = now;
    if (now - onScreenSince_ >= 1.0) {
        viewabilityDecided_ = true;
        service_->track(ad_.viewable.viewable, ad_.macros);
    }
}

void BannerAdView::onDisable() {
    onScreenSince_ = -1.0;  // hidden: the continuous second starts again
}

// Gives the final verdict if the viewable one was not sent. A single stretch of unknown view makes
// it undetermined instead of not viewable; a banner without an impression reports nothing.
void BannerAdView::onDestroy() {
    if (!service_ || !impressionSent_ || viewabilityDecided_ || service_->lifetime().expired())
        return;
    viewabilityDecided_ = true;
    service_->track(viewUnknown_ ? ad_.viewable.undetermined : ad_.viewable.notViewable,
                    ad_.macros);
}

// Tracking and the callback happen on each press, even when the ad has no address to open.
void BannerAdView::Click() {
    if (!service_) return;
    service_->track(ad_.clickTracking, ad_.macros);
    if (!ad_.clickThrough.empty()) service_->openClickThrough(ad_.clickThrough);
    emitAdEvent(onClicked_);
}

// ---- full screen ------------------------------------------------------------------------------

void FullScreenAdView::configure(VastMobileAds& service, std::vector<LoadedAd> ads, bool rewarded,
                                 Callbacks callbacks) {
    service_ = &service;
    ads_ = std::move(ads);
    rewarded_ = rewarded;
    callbacks_ = std::move(callbacks);
    muted_ = !service.soundEnabled();
    GameObject& root = gameObject();
    root.setSurvivesSceneChange(true);
    UiCanvas* canvas = root.addComponent<UiCanvas>();
    canvas->sortOrder = 1000;
    // Black behind the video; as a raycast target it keeps presses from the game beneath.
    GameObject* backdrop = ad_ui::makePanel(root, "Backdrop", Vec2(0.0f), Vec2(1.0f), Vec2(0.5f),
                                            Vec2(0.0f), Vec2(0.0f), Color(0.0f, 0.0f, 0.0f, 1.0f));
    GameObject* video = ad_ui::makePanel(*backdrop, "Video", Vec2(0.5f), Vec2(0.5f), Vec2(0.5f),
                                         Vec2(1080.0f, 1920.0f), Vec2(0.0f), Color(1.0f));
    video_ = video->getComponent<UiImage>();
    video_->raycastTarget = false;
    VideoPlayer* player = video->addComponent<VideoPlayer>();
    player->targetImage = video_;
    player->source = ad().media.string();
    player->muted = muted_;
    player_ = player;

    GameObject* countdownPanel = ad_ui::makePanel(
        *backdrop, "Countdown", Vec2(0.0f, 1.0f), Vec2(0.0f, 1.0f), Vec2(0.0f, 1.0f),
        Vec2(520.0f, 110.0f), Vec2(30.0f, -40.0f), Color(0.0f, 0.0f, 0.0f, 0.5f));
    countdownPanel->getComponent<UiImage>()->raycastTarget = false;
    countdown_ = ad_ui::makeLabel(*countdownPanel, "Text", "", 44.0f);
    closeButton_ = ad_ui::makeButton(*backdrop, "CloseButton", "Close", *this, "Close",
                                     Vec2(1.0f, 1.0f), Vec2(220.0f, 110.0f), Vec2(-30.0f, -40.0f));
    learnMoreButton_ =
        ad_ui::makeButton(*backdrop, "LearnMoreButton", "Learn more", *this, "LearnMore",
                          Vec2(0.5f, 0.0f), Vec2(520.0f, 130.0f), Vec2(0.0f, 80.0f));
    GameObject* mute =
        ad_ui::makeButton(*backdrop, "MuteButton", muted_ ? "Unmute" : "Mute", *this, "ToggleMute",
                          Vec2(0.0f, 0.0f), Vec2(260.0f, 110.0f), Vec2(30.0f, 80.0f));
    muteLabel_ = mute->getComponentInChildren<UiText>();

    GameObject* confirm =
        ad_ui::makePanel(*backdrop, "Confirm", Vec2(0.5f), Vec2(0.5f), Vec2(0.5f),
                         Vec2(900.0f, 520.0f), Vec2(0.0f), Color(0.1f, 0.1f, 0.12f, 0.95f));
    GameObject* question =
        ad_ui::makePanel(*confirm, "Question", Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f),
                         Vec2(820.0f, 200.0f), Vec2(0.0f, -40.0f), Color(0.0f));
    ad_ui::makeLabel(*question, "Text", "Close and lose the reward?", 52.0f)->wrap = true;
    ad_ui::makeButton(*confirm, "ConfirmCloseButton", "Close", *this, "ConfirmClose",
                      Vec2(0.25f, 0.0f), Vec2(340.0f, 130.0f), Vec2(0.0f, 120.0f));
    ad_ui::makeButton(*confirm, "ResumeButton", "Resume", *this, "Resume", Vec2(0.75f, 0.0f),
                      Vec2(340.0f, 130.0f), Vec2(0.0f, 120.0f));
    confirm->setActive(false);
    confirm_ = confirm;

    // Runs parallel to ad().progress, so it must be sized anew whenever index_ moves.
    progressFired_.assign(ad().progress.size(), false);
    player->play();
    // An ad of the pod that does not play gives way to the next one.
    while (player->state() == VideoPlayer::State::Failed) {
        service.track(ad().errors, ad().macros, vast::ErrorCode::MediaProblem);
        // With no ad left, the view goes away without calling end(), because fullScreenOpened has
        // not run yet and so has no close to match. The reason is copied before the objects are
        // destroyed.
        if (index_ + 1 >= ads_.size()) {
            const std::string reason = player->error();
            ended_ = true;
            world().destroy(root);
            emitAdEvent(callbacks_.onFailed, reason);
            return;
        }
        ++index_;
        std::string error;
        if (player->open(ad().media, error)) player->play();
        progressFired_.assign(ad().progress.size(), false);
    }
    service.fullScreenOpened();
    emitAdEvent(callbacks_.onOpened);
    // Sets the countdown, buttons and picture size at once, without waiting for the next frame's
    // call.
    lateUpdate();
}

// A percentage is taken of the ad's stated duration: 25% of 30 s is 7.5. The result 0 also stands
// for an ad that cannot be skipped, so callers check skippable() as well.
double FullScreenAdView::skipSeconds() const {
    const double duration = ad().duration > 0.0 ? ad().duration : 0.0;
    return skippable() ? ad().skipOffset->seconds(duration) : 0.0;
}

bool FullScreenAdView::closeOffered() const {
    GameObject* button = closeButton_.get();
    return button && button->activeSelf();
}

bool FullScreenAdView::confirmShown() const {
    GameObject* confirm = confirm_.get();
    return confirm && confirm->activeSelf();
}

// Works on a copy, so the ad's own macros stay as loaded. A playhead of 75.25 s is 75250 ms and
// becomes 00:01:15.250; the second ad of the pod has ADCOUNT 2.
vast::MacroValues FullScreenAdView::trackingMacros() const {
    vast::MacroValues macros = ad().macros;
    const double time = player_.get() ? player_->time() : 0.0;
    const int ms = int(std::lround(time * 1000.0));
    macros.set("ADPLAYHEAD", fmt::format("{:02}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60,
                                         ms / 1000 % 60, ms % 1000));
    macros.values["PLAYERSTATE"] = muted_ ? std::vector<std::string>{"muted", "fullscreen"}
                                          : std::vector<std::string>{"fullscreen"};
    macros.set("ADCOUNT", std::to_string(index_ + 1));
    return macros;
}

// Sends an event at most once per ad, so lateUpdate can call it every frame past a threshold.
// Events that may repeat, such as pause and resume, are erased from fired_ by their opposite;
// playNext clears the set.
void FullScreenAdView::fire(const std::string& event) {
    if (!fired_.insert(event).second) return;
    const vast::MacroValues macros = trackingMacros();
    service_->trackEvent(ad(), event, &macros);
}

// Has no guard against repeats; callers keep their own flags.
void FullScreenAdView::fireAddresses(const std::vector<std::string>& addresses) {
    service_->track(addresses, trackingMacros());
}

// Reports the verdict for an ad that began but never counted as viewable. Without a first frame
// there was no impression, so nothing is sent.
void FullScreenAdView::settleViewability() {
    if (!started_ || viewabilityDecided_) return;
    viewabilityDecided_ = true;
    fireAddresses(viewUnknown_ ? ad().viewable.undetermined : ad().viewable.notViewable);
}

// Moves to the next ad whose media opens, reporting an error for each that does not. All per-ad
// state is reset here; complete_ and rewardEarned_ belong to the whole pod and stay. False means
// that no ad is left.
bool FullScreenAdView::playNext() {
    VideoPlayer* player = player_.get();
    while (player && index_ + 1 < ads_.size()) {
        ++index_;
        fired_.clear();
        progressFired_.assign(ad().progress.size(), false);
        started_ = false;
        adComplete_ = false;
        viewabilityDecided_ = false;
        viewUnknown_ = false;
        continuousFrom_ = 0.0;
        std::string error;
        if (player->open(ad().media, error)) {
            player->play();
            return true;
        }
        service_->track(ad().errors, ad().macros, vast::ErrorCode::MediaProblem);
    }
    return false;
}

void FullScreenAdView::lateUpdate() {
    VideoPlayer* player = player_.get();
    if (ended_ || !player || !service_) return;
    if (player->state() == VideoPlayer::State::Failed) {
        service_->track(ad().errors, ad().macros, vast::ErrorCode::MediaProblem);
        // Must come before playNext, which moves index_ on and resets the flags this reads.
        settleViewability();
        if (playNext()) return;
        const std::string reason = player->error();
        end();
        emitAdEvent(callbacks_.onFailed, reason);
        return;
    }
    // The player's own duration wins over the one stated in the ad, which serves until the player
    // knows better.
    const double duration = player->duration() > 0.0 ? player->duration() : ad().duration;
    const double time = player->time();
    // The impression waits for a picture on screen, not just for playback to be requested.
    if (!started_ && player->framesShown() > 0) {
        started_ = true;
        continuousFrom_ = time;
        fireAddresses(ad().impressions);
        fire("creativeView");
        fire("start");
    }
    if (started_ && duration > 0.0) {
        // For a 30 s video the marks are 7.5, 15 and 22.5 s.
        if (time >= duration * 0.25) fire("firstQuartile");
        if (time >= duration * 0.5) fire("midpoint");
        if (time >= duration * 0.75) fire("thirdQuartile");
    }
    if (started_)
        for (std::size_t i = 0; i < ad().progress.size(); ++i) {
            const vast::Offset& offset = ad().progress[i].first;
            // A share of an unknown duration cannot be told.
            if (progressFired_[i] || (offset.percent && duration <= 0.0)) continue;
            if (time < offset.seconds(duration)) continue;
            progressFired_[i] = true;
            fireAddresses({ad().progress[i].second});
        }
    if (started_ && !viewabilityDecided_) {
        // The continuous play the rule counts starts again after any stretch out of full view.
        const ViewState view = viewState(Input::of(engine()));
        // The two seconds are counted in video time, so a pause adds nothing. If focus returns
        // when the video is at 5.0, the ad counts as viewable at 7.0.
        if (view != ViewState::InView) continuousFrom_ = time;
        viewUnknown_ = viewUnknown_ || (view == ViewState::Unknown && player->isPlaying());
    }
    if (started_ && !viewabilityDecided_ && player->isPlaying() && time - continuousFrom_ >= 2.0) {
        viewabilityDecided_ = true;
        fireAddresses(ad().viewable.viewable);
    }
    if (!adComplete_ && player->state() == VideoPlayer::State::Finished) {
        adComplete_ = true;
        // Playback may finish between two updates, so marks not yet reached are sent here in
        // order; fire drops those already sent.
        fire("firstQuartile");
        fire("midpoint");
        fire("thirdQuartile");
        fire("complete");
        settleViewability();
        // Completion and the reward wait until no further ad of the pod can play.
        if (playNext()) return;
        complete_ = true;
        if (rewarded_) {
            rewardEarned_ = true;
            emitAdEvent(callbacks_.onEarnedReward);
            if (ended_) return;
        }
    }
    // Keep the picture's shape inside the screen.
    if (UiImage* image = video_.get(); image && image->picture && image->picture->width > 0) {
        UiRect* rect = image->gameObject().getComponent<UiRect>();
        UiRect* parent = image->transform().parent()->gameObject().getComponent<UiRect>();
        const Vec2 area = parent ? parent->size() : Vec2(1080.0f, 1920.0f);
        // Fits the width first, then the height if that overflows. In 1080 x 1920, a 1920 x 1080
        // video becomes 1080 x 607.5, while a 1080 x 2400 one becomes 864 x 1920.
        const float aspect = float(image->picture->width) / float(image->picture->height);
        Vec2 size(area.x, area.x / aspect);
        if (size.y > area.y) size = Vec2(area.y * aspect, area.y);
        rect->sizeDelta = size;
    }
    const double remaining = std::max(0.0, duration - time);
    // A rewarded ad can be closed at any time, because Close asks before the reward is lost.
    // Others wait for their skip offset or the end of the pod.
    const bool closable = complete_ || rewarded_ || (skippable() && time >= skipSeconds());
    // Seconds are rounded up, so 4.2 shows as 5 and the count does not reach 0 early. An empty
    // text hides the whole panel.
    if (UiText* label = countdown_.get()) {
        if (complete_)
            label->text = rewarded_ ? "Reward earned" : "";
        else if (rewarded_)
            label->text = fmt::format("Reward in {} s", int(std::ceil(remaining)));
        else if (skippable() && time < skipSeconds())
            label->text = fmt::format("Skip in {} s", int(std::ceil(skipSeconds() - time)));
        else if (!closable)
            label->text = fmt::format("Ad ends in {} s", int(std::ceil(remaining)));
        else
            label->text = "";
        label->gameObject().transform().parent()->gameObject().setActive(!label->text.empty());
    }
    if (GameObject* button = closeButton_.get()) button->setActive(closable);
    if (GameObject* button = learnMoreButton_.get()) button->setActive(!ad().clickThrough.empty());
}

// Closes at once unless a reward is still to be earned; then it pauses and shows the question,
// which leads to ConfirmClose or Resume. Pressing again while paused sends no second pause event.
void FullScreenAdView::Close() {
    if (ended_ || !closeOffered()) return;
    if (rewarded_ && !complete_) {
        // Ask first; the video waits meanwhile.
        if (VideoPlayer* player = player_.get(); player && player->isPlaying()) {
            player->pause();
            fire("pause");
            fired_.erase("resume");
        }
        if (GameObject* confirm = confirm_.get()) confirm->setActive(true);
        return;
    }
    ConfirmClose();
}

void FullScreenAdView::Resume() {
    if (ended_) return;
    if (GameObject* confirm = confirm_.get()) confirm->setActive(false);
    VideoPlayer* player = player_.get();
    if (!player || player->isPlaying()) return;
    player->play();
    // The pause broke the continuous play the viewability rule counts.
    continuousFrom_ = player->time();
    fire("resume");
    fired_.erase("pause");
}

// muted_ flips before the event is sent, because trackingMacros reads it: a mute event already
// carries the muted player state.
void FullScreenAdView::ToggleMute() {
    if (ended_) return;
    muted_ = !muted_;
    if (VideoPlayer* player = player_.get()) player->setMuted(muted_);
    if (UiText* label = muteLabel_.get()) label->text = muted_ ? "Unmute" : "Mute";
    // Each press is an action of its own.
    fired_.erase(muted_ ? "mute" : "unmute");
    fire(muted_ ? "mute" : "unmute");
}

// Reached from the question's button or straight from Close. A skip is reported only for a
// skippable ad that was still running.
void FullScreenAdView::ConfirmClose() {
    if (ended_) return;
    if (!adComplete_ && skippable()) fire("skip");
    fire("closeLinear");
    fire("close");
    settleViewability();
    // The rest of the pod is never played.
    for (std::size_t i = index_ + 1; i < ads_.size(); ++i)
        service_->trackEvent(ads_[i], "notUsed");
    // The callback comes last, so it finds the video stopped and the service already told of the
    // close.
    end();
    emitAdEvent(callbacks_.onClosed);
}

// Ends the view silently: the callbacks are dropped first, and no closing events are tracked.
void FullScreenAdView::abandon() {
    callbacks_ = {};
    if (!ended_) end();
}

// Without an address nothing is tracked, unlike the banner's Click. Playback is left as it is.
void FullScreenAdView::LearnMore() {
    if (ended_ || ad().clickThrough.empty()) return;
    service_->track(ad().clickTracking, trackingMacros());
    service_->openClickThrough(ad().clickThrough);
    emitAdEvent(callbacks_.onClicked);
}

// Ends a view for which fullScreenOpened has run, so calls must be guarded by ended_ to keep the
// pair matched. Callers still read callbacks_ afterwards, which relies on destroy not freeing this
// component at once.
void FullScreenAdView::end() {
    ended_ = true;
    if (VideoPlayer* player = player_.get()) player->stop();
    service_->fullScreenClosed();
    world().destroy(gameObject());
}

}  // namespace engine
