#include "engine/services/ad_views.h"

#include "engine/core/engine.h"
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

// ---- banner -----------------------------------------------------------------------------------

Vec2 BannerAdView::sizeInPoints(BannerSize size, Vec2 screenPixels) {
    constexpr float kCanvasWidth = 360.0f;
    const float heightPoints = screenPixels.y * kCanvasWidth / std::max(1.0f, screenPixels.x);
    switch (size) {
        case BannerSize::Standard:
            return {320.0f, 50.0f};
        case BannerSize::Smart:
            // Taller screens (tablets) get the 90-point strip.
            return {kCanvasWidth, heightPoints > 720.0f ? 90.0f : 50.0f};
        case BannerSize::AnchoredAdaptive:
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
    const Vec2 anchor(0.5f, top ? 1.0f : 0.0f);
    GameObject* strip =
        ad_ui::makePanel(gameObject(), "BannerStrip", anchor, anchor, anchor,
                         sizeInPoints(size, service.screenSize()), Vec2(0.0f), Color(1.0f));
    strip->getComponent<UiImage>()->picture = ad_.picture;
    strip->addComponent<UiButton>()->onClick.push_back({Ref<Component>(this), "Click"});
    strip->addComponent<UiScreenOverlay>()->edge = top ? ScreenEdge::Top : ScreenEdge::Bottom;
    strip_ = strip;
    registerOperation("Click", [this] { Click(); });
}

void BannerAdView::setVisible(bool visible) {
    gameObject().setActive(visible);
}

bool BannerAdView::visible() const {
    return gameObject().activeSelf();
}

void BannerAdView::update() {
    // The impression counts when the strip is first on screen.
    if (impressionSent_ || !service_) return;
    impressionSent_ = true;
    service_->track(ad_.impressions);
    std::vector<std::string> views;
    for (auto [at, end] = ad_.tracking.equal_range("creativeView"); at != end; ++at)
        views.push_back(at->second);
    service_->track(views);
}

void BannerAdView::Click() {
    if (!service_) return;
    service_->track(ad_.clickTracking);
    if (!ad_.clickThrough.empty()) service_->openClickThrough(ad_.clickThrough);
    emitAdEvent(onClicked_);
}

// ---- full screen ------------------------------------------------------------------------------

void FullScreenAdView::configure(VastMobileAds& service, LoadedAd ad, bool rewarded,
                                 Callbacks callbacks) {
    service_ = &service;
    ad_ = std::move(ad);
    rewarded_ = rewarded;
    callbacks_ = std::move(callbacks);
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
    player->source = ad_.media.string();
    player->muted = !service.soundEnabled();
    player_ = player;

    GameObject* countdownPanel = ad_ui::makePanel(
        *backdrop, "Countdown", Vec2(0.0f, 1.0f), Vec2(0.0f, 1.0f), Vec2(0.0f, 1.0f),
        Vec2(520.0f, 110.0f), Vec2(30.0f, -40.0f), Color(0.0f, 0.0f, 0.0f, 0.5f));
    countdownPanel->getComponent<UiImage>()->raycastTarget = false;
    countdown_ = ad_ui::makeLabel(*countdownPanel, "Text", "", 44.0f);
    closeButton_ = ad_ui::makeButton(*backdrop, "CloseButton", "Close", *this, "Close",
                                     Vec2(1.0f, 1.0f), Vec2(220.0f, 110.0f), Vec2(-30.0f, -40.0f));
    if (!ad_.clickThrough.empty())
        ad_ui::makeButton(*backdrop, "LearnMoreButton", "Learn more", *this, "LearnMore",
                          Vec2(0.5f, 0.0f), Vec2(520.0f, 130.0f), Vec2(0.0f, 80.0f));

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

    registerOperation("Close", [this] { Close(); });
    registerOperation("LearnMore", [this] { LearnMore(); });
    registerOperation("ConfirmClose", [this] { ConfirmClose(); });
    registerOperation("Resume", [this] { Resume(); });

    player->play();
    if (player->state() == VideoPlayer::State::Failed) {
        service.track(ad_.errors, vast::ErrorCode::MediaProblem);
        const std::string reason = player->error();
        ended_ = true;
        world().destroy(root);
        emitAdEvent(callbacks_.onFailed, reason);
        return;
    }
    service.fullScreenOpened();
    emitAdEvent(callbacks_.onOpened);
    lateUpdate();
}

double FullScreenAdView::skipSeconds() const {
    if (rewarded_) return 0.0;
    const double duration = ad_.duration > 0.0 ? ad_.duration : 0.0;
    return ad_.skipOffset ? ad_.skipOffset->seconds(duration) : 0.0;
}

bool FullScreenAdView::closeOffered() const {
    GameObject* button = closeButton_.get();
    return button && button->activeSelf();
}

bool FullScreenAdView::confirmShown() const {
    GameObject* confirm = confirm_.get();
    return confirm && confirm->activeSelf();
}

void FullScreenAdView::fire(const std::string& event) {
    if (!fired_.insert(event).second) return;
    std::vector<std::string> addresses;
    for (auto [at, end] = ad_.tracking.equal_range(event); at != end; ++at)
        addresses.push_back(at->second);
    service_->track(addresses);
}

void FullScreenAdView::lateUpdate() {
    VideoPlayer* player = player_.get();
    if (ended_ || !player || !service_) return;
    if (player->state() == VideoPlayer::State::Failed) {
        service_->track(ad_.errors, vast::ErrorCode::MediaProblem);
        const std::string reason = player->error();
        end();
        emitAdEvent(callbacks_.onFailed, reason);
        return;
    }
    player->setMuted(!service_->soundEnabled());
    const double duration = player->duration() > 0.0 ? player->duration() : ad_.duration;
    const double time = player->time();
    if (!started_ && player->framesShown() > 0) {
        started_ = true;
        service_->track(ad_.impressions);
        fire("creativeView");
        fire("start");
    }
    if (started_ && duration > 0.0) {
        if (time >= duration * 0.25) fire("firstQuartile");
        if (time >= duration * 0.5) fire("midpoint");
        if (time >= duration * 0.75) fire("thirdQuartile");
    }
    if (!complete_ && player->state() == VideoPlayer::State::Finished) {
        complete_ = true;
        fire("firstQuartile");
        fire("midpoint");
        fire("thirdQuartile");
        fire("complete");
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
        const float aspect = float(image->picture->width) / float(image->picture->height);
        Vec2 size(area.x, area.x / aspect);
        if (size.y > area.y) size = Vec2(area.y * aspect, area.y);
        rect->sizeDelta = size;
    }
    const double remaining = std::max(0.0, duration - time);
    if (UiText* label = countdown_.get()) {
        if (complete_)
            label->text = rewarded_ ? "Reward earned" : "";
        else if (rewarded_)
            label->text = fmt::format("Reward in {} s", int(std::ceil(remaining)));
        else if (time < skipSeconds())
            label->text = fmt::format("Skip in {} s", int(std::ceil(skipSeconds() - time)));
        else
            label->text = "";
        label->gameObject().transform().parent()->gameObject().setActive(!label->text.empty());
    }
    if (GameObject* button = closeButton_.get())
        button->setActive(complete_ || rewarded_ || time >= skipSeconds());
}

void FullScreenAdView::Close() {
    if (ended_ || !closeOffered()) return;
    if (rewarded_ && !complete_) {
        // Ask first; the video waits meanwhile.
        if (VideoPlayer* player = player_.get()) player->pause();
        if (GameObject* confirm = confirm_.get()) confirm->setActive(true);
        return;
    }
    ConfirmClose();
}

void FullScreenAdView::Resume() {
    if (ended_) return;
    if (GameObject* confirm = confirm_.get()) confirm->setActive(false);
    if (VideoPlayer* player = player_.get()) player->play();
}

void FullScreenAdView::ConfirmClose() {
    if (ended_) return;
    if (!complete_) fire("skip");
    fire("closeLinear");
    fire("close");
    end();
    emitAdEvent(callbacks_.onClosed);
}

void FullScreenAdView::abandon() {
    callbacks_ = {};
    if (!ended_) end();
}

void FullScreenAdView::LearnMore() {
    if (ended_ || ad_.clickThrough.empty()) return;
    service_->track(ad_.clickTracking);
    service_->openClickThrough(ad_.clickThrough);
    emitAdEvent(callbacks_.onClicked);
}

void FullScreenAdView::end() {
    ended_ = true;
    if (VideoPlayer* player = player_.get()) player->stop();
    service_->fullScreenClosed();
    world().destroy(gameObject());
}

}  // namespace engine
