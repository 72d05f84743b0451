/*
 * Asks the player for a star rating in a dialog and limits how often that dialog appears. A
 * client's information request is queued on the service and answered from beginFrame; launching
 * the flow then passes takeQuota and creates a world object that carries a RatingDialog. The
 * dialog's buttons call its methods by operation name, and those record the answer through the
 * service and destroy the object. The limit's state lives in the key-value store, not in the
 * service. Clients and dialogs hold a bare reference or pointer to the service, so it must outlive
 * them.
 */
#include "engine/services/review_service.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/services/overlay_ui.h"
#include "engine/services/url_opener.h"
#include "engine/store/store_system.h"
#include "engine/ui/canvas.h"

#include <fmt/format.h>

#include <charconv>
#include <chrono>

namespace engine {

// Built by the review service, never named in content; its buttons call these.
ENGINE_REGISTER_COMPONENT(RatingDialog) {
    // These names must match the operation strings that configure gives its buttons; there "Star1"
    // to "Star5" are formatted from a number, so a renamed operation is not caught at compile
    // time.
    type.codeOnly()
        .operation("Star1", [](RatingDialog& dialog) { dialog.Rate(1); })
        .operation("Star2", [](RatingDialog& dialog) { dialog.Rate(2); })
        .operation("Star3", [](RatingDialog& dialog) { dialog.Rate(3); })
        .operation("Star4", [](RatingDialog& dialog) { dialog.Rate(4); })
        .operation("Star5", [](RatingDialog& dialog) { dialog.Rate(5); })
        .operation("NotNow", &RatingDialog::NotNow)
        .operation("NoThanks", &RatingDialog::NoThanks);
}

const char* reviewErrorName(ReviewErrorCode code) {
    // There is no default case, so a compiler that checks switches can point out a new enumerator;
    // a value outside the enum falls through to "Unknown".
    switch (code) {
        case ReviewErrorCode::NoError:
            return "NoError";
        case ReviewErrorCode::StorePageNotConfigured:
            return "StorePageNotConfigured";
    }
    return "Unknown";
}

namespace {

// A queued answer can run after its client is gone. It therefore holds a share of alive_ instead
// of `this`; the destructor sets the flag to false, and the answer is then dropped.
class InGameReviewClient final : public ReviewClient {
  public:
    explicit InGameReviewClient(InGameReviewService& service)
        : service_(service), alive_(std::make_shared<bool>(true)) {}
    ~InGameReviewClient() override { *alive_ = false; }

    void requestReviewInfo(InfoCallback onComplete) override {
        // Copied at the time of the request, so the queued work needs neither the client nor the
        // service when it runs.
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
        // As with the stores' review APIs, the caller does not learn whether it showed.
        if (!service_.takeQuota()) return;
        // takeQuota has already counted this showing, so the dialog must follow. Until configure
        // runs, the component has no service and no buttons.
        GameObject* object = service_.engine().world().createObject("RatingDialog");
        object->addComponent<RatingDialog>()->configure(service_, info);
    }

  private:
    InGameReviewService& service_;
    std::shared_ptr<bool> alive_;
};

}  // namespace

InGameReviewService::InGameReviewService(std::string storePage, int minDaysBetween,
                                         std::function<void(const std::string&)> openAddress,
                                         Clock clock)
    : storePage_(std::move(storePage)),
      minDaysBetween_(minDaysBetween),
      openAddress_(std::move(openAddress)),
      clock_(std::move(clock)) {}

// Null when the engine has no store system; takeQuota then allows each showing and recordAnswer
// does nothing.
KeyValueStore* InGameReviewService::store() const {
    StoreSystem* system = engine().system<StoreSystem>();
    return system ? &system->store() : nullptr;
}

int64_t InGameReviewService::now() const {
    if (clock_) return clock_();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Checks and records in one step, so call it only when the dialog will really be shown. A recorded
// answer refuses for good, whatever the time.
bool InGameReviewService::takeQuota() {
    KeyValueStore* saved = store();
    if (!saved) return true;
    if (saved->getInt(kAnsweredKey, 0) != 0) {
        Log::info("review: the player has answered the rating dialog; it does not show again");
        return false;
    }
    // Seconds as text: an integer key holds 32 bits, which runs out in 2038.
    int64_t lastShown = 0;
    const std::string stored = saved->getString(kLastShownKey, "");
    // The whole text must be a number. Missing or partly numeric text counts as "never shown", so
    // it does not block the dialog.
    const auto [end, ec] = std::from_chars(stored.data(), stored.data() + stored.size(), lastShown);
    const bool known = ec == std::errc() && end == stored.data() + stored.size() && !stored.empty();
    const int64_t current = now();
    // Widened before multiplying, so a large day count does not overflow int. 30 days make
    // 2,592,000 seconds; the dialog is refused one second short of that and allowed at exactly
    // that age.
    const int64_t spacing = int64_t(minDaysBetween_) * 24 * 3600;
    // A time in the future (a clock set back) does not hold the dialog off for ever.
    if (known && lastShown <= current && current - lastShown < spacing) {
        logf("review: the rating dialog showed {} days ago; at most once per {} days",
             (current - lastShown) / (24 * 3600), minDaysBetween_);
        return false;
    }
    // Stored before the dialog is built, so a showing counts even if the player quits without
    // pressing a button.
    saved->setString(kLastShownKey, std::to_string(current));
    saved->flush();
    return true;
}

// Const because only the store changes, which lets the dialog keep a const pointer to the service.
void InGameReviewService::recordAnswer() const {
    KeyValueStore* saved = store();
    if (!saved) return;
    saved->setInt(kAnsweredKey, 1);
    saved->flush();
}

std::unique_ptr<ReviewClient> InGameReviewService::createClient() {
    return std::make_unique<InGameReviewClient>(*this);
}

void InGameReviewService::beginFrame() {
    // The queue is moved out first because an item may call defer again, and growing the vector
    // during the loop would invalidate its iterators. Work added meanwhile waits for the next
    // frame.
    auto work = std::move(deferred_);
    deferred_.clear();
    for (auto& item : work)
        item();
}

// UrlOpener checks the address itself; the test further down gives the injected function the same
// protection.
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
    // The offsets run -330, -165, 0, 165, 330, which centres the row on the third star; buttons
    // 150 wide leave gaps of 15.
    for (int stars = 1; stars <= 5; ++stars) {
        const std::string operation = fmt::format("Star{}", stars);
        ad_ui::makeButton(*panel, operation, "\u2605", *this, operation, Vec2(0.5f, 0.5f),
                          Vec2(150.0f, 150.0f), Vec2((stars - 3) * 165.0f, 10.0f));
    }
    ad_ui::makeButton(*panel, "NotNow", "Not now", *this, "NotNow", Vec2(0.27f, 0.0f),
                      Vec2(400.0f, 120.0f), Vec2(0.0f, 90.0f));
    ad_ui::makeButton(*panel, "NoThanks", "No thanks", *this, "NoThanks", Vec2(0.73f, 0.0f),
                      Vec2(400.0f, 120.0f), Vec2(0.0f, 90.0f));
}

// answered_ makes the first choice final, so a further press cannot record or open anything again.
// The answer is stored before the page opens and so does not depend on the opener's success.
void RatingDialog::Rate(int stars) {
    if (answered_) return;
    answered_ = true;
    if (service_) {
        service_->recordAnswer();
        if (stars >= 4) service_->openStorePage(info_.storePage);
    }
    world().destroy(gameObject());
}

void RatingDialog::NoThanks() {
    if (answered_) return;
    answered_ = true;
    if (service_) service_->recordAnswer();
    world().destroy(gameObject());
}

// Records no answer: only the time saved by takeQuota holds the dialog off, so it may return once
// the spacing has passed.
void RatingDialog::NotNow() {
    if (answered_) return;
    answered_ = true;
    world().destroy(gameObject());
}

}  // namespace engine
