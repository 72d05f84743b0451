#include "engine/services/review_service.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/services/overlay_ui.h"
#include "engine/services/url_opener.h"
#include "engine/ui/canvas.h"

#include <fmt/format.h>

namespace engine {

// Built by the review service, never named in content; its buttons call these.
ENGINE_REGISTER_COMPONENT(RatingDialog) {
    type.codeOnly()
        .operation("Star1", [](RatingDialog& dialog) { dialog.Rate(1); })
        .operation("Star2", [](RatingDialog& dialog) { dialog.Rate(2); })
        .operation("Star3", [](RatingDialog& dialog) { dialog.Rate(3); })
        .operation("Star4", [](RatingDialog& dialog) { dialog.Rate(4); })
        .operation("Star5", [](RatingDialog& dialog) { dialog.Rate(5); })
        .operation("NotNow", &RatingDialog::NotNow);
}

const char* reviewErrorName(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError:
            return "NoError";
        case ReviewErrorCode::StorePageNotConfigured:
            return "StorePageNotConfigured";
    }
    return "Unknown";
}

namespace {

class InGameReviewClient final : public ReviewClient {
  public:
    explicit InGameReviewClient(InGameReviewService& service)
        : service_(service), alive_(std::make_shared<bool>(true)) {}
    ~InGameReviewClient() override { *alive_ = false; }

    void requestReviewInfo(InfoCallback onComplete) override {
        const std::string page = service_.storePage();
        service_.defer([alive = alive_, page, onComplete = std::move(onComplete)] {
            if (!*alive || !onComplete) return;
            if (page.empty())
                onComplete(ReviewErrorCode::StorePageNotConfigured, std::nullopt);
            else
                onComplete(ReviewErrorCode::NoError, ReviewInfo{page});
        });
    }

    void launchReviewFlow(const ReviewInfo& info) override {
        GameObject* object = service_.engine().world().createObject("RatingDialog");
        object->addComponent<RatingDialog>()->configure(service_, info);
    }

  private:
    InGameReviewService& service_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

InGameReviewService::InGameReviewService(std::string storePage,
                                         std::function<void(const std::string&)> openAddress)
    : storePage_(std::move(storePage)), openAddress_(std::move(openAddress)) {}

std::unique_ptr<ReviewClient> InGameReviewService::createClient() {
    return std::make_unique<InGameReviewClient>(*this);
}

void InGameReviewService::beginFrame() {
    auto work = std::move(deferred_);
    deferred_.clear();
    for (auto& item : work)
        item();
}

void InGameReviewService::openStorePage(const std::string& address) const {
    if (!openAddress_) {
        UrlOpener().open(address);
        return;
    }
    if (isOpenableWebAddress(address))
        openAddress_(address);
    else
        logErrorf("review: refused to open \"{}\": only http and https addresses are opened",
                  address);
}

ReviewService* reviewService(const Engine& engine) {
    return engine.system<InGameReviewService>();
}

void RatingDialog::configure(const InGameReviewService& service, ReviewInfo info) {
    service_ = &service;
    info_ = std::move(info);
    GameObject& root = gameObject();
    root.setSurvivesSceneChange(true);
    UiCanvas* canvas = root.addComponent<UiCanvas>();
    canvas->sortOrder = 1100;
    GameObject* shade = ad_ui::makePanel(root, "Shade", Vec2(0.0f), Vec2(1.0f), Vec2(0.5f),
                                         Vec2(0.0f), Vec2(0.0f), Color(0.0f, 0.0f, 0.0f, 0.6f));
    GameObject* panel =
        ad_ui::makePanel(*shade, "Panel", Vec2(0.5f), Vec2(0.5f), Vec2(0.5f), Vec2(940.0f, 640.0f),
                         Vec2(0.0f), Color(0.14f, 0.15f, 0.2f, 0.97f));
    GameObject* title =
        ad_ui::makePanel(*panel, "Title", Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f), Vec2(0.5f, 1.0f),
                         Vec2(860.0f, 160.0f), Vec2(0.0f, -30.0f), Color(0.0f));
    ad_ui::makeLabel(*title, "Text", "Enjoying the game? Rate it!", 60.0f);
    for (int stars = 1; stars <= 5; ++stars) {
        const std::string operation = fmt::format("Star{}", stars);
        ad_ui::makeButton(*panel, operation, "\u2605", *this, operation, Vec2(0.5f, 0.5f),
                          Vec2(150.0f, 150.0f), Vec2((stars - 3) * 165.0f, 10.0f));
    }
    ad_ui::makeButton(*panel, "NotNow", "Not now", *this, "NotNow", Vec2(0.5f, 0.0f),
                      Vec2(420.0f, 120.0f), Vec2(0.0f, 90.0f));
}

void RatingDialog::Rate(int stars) {
    if (answered_) return;
    answered_ = true;
    if (stars >= 4 && service_) service_->openStorePage(info_.storePage);
    world().destroy(gameObject());
}

void RatingDialog::NotNow() {
    if (answered_) return;
    answered_ = true;
    world().destroy(gameObject());
}

}  // namespace engine
