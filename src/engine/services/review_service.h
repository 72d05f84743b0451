#pragma once

#include "engine/core/engine.h"

#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class KeyValueStore;

enum class ReviewErrorCode { NoError, StorePageNotConfigured };
// The code's name for log lines ("NoError", "StorePageNotConfigured").
const char* reviewErrorName(ReviewErrorCode code);

struct ReviewInfo {
    std::string storePage;
};

// One review request: ask for the review information, then launch the flow with it. Answers
// come from the frame loop on the main thread, never from inside the call.
class ReviewClient {
  public:
    using InfoCallback = std::function<void(ReviewErrorCode, std::optional<ReviewInfo>)>;
    virtual ~ReviewClient() = default;
    virtual void requestReviewInfo(InfoCallback onComplete) = 0;
    virtual void launchReviewFlow(const ReviewInfo& info) = 0;
};

class ReviewService {
  public:
    virtual ~ReviewService() = default;
    virtual std::unique_ptr<ReviewClient> createClient() = 0;
};

// The store review service on this platform: an in-game rating dialog (five stars, "Not now"
// and "No thanks"); four or five stars open the configured store page with the system's
// opener. Without a store page the review information request answers StorePageNotConfigured.
//
// Like the stores' own review APIs it keeps a quota, so a launch does not always show the
// dialog: never again once the player has rated or said "No thanks", otherwise at most once
// per `minDaysBetween` days. The quota lives in the progress store (keys
// "review_dialog_answered" and "review_dialog_last_shown"), so resetting the progress clears
// it; an engine without a store keeps no quota.
class InGameReviewService final : public EngineSystem, public ReviewService {
  public:
    // Seconds since 1970.
    using Clock = std::function<int64_t()>;
    static constexpr const char* kAnsweredKey = "review_dialog_answered";
    static constexpr const char* kLastShownKey = "review_dialog_last_shown";

    // `openAddress` null: the system's opener; `clock` null: the system clock.
    InGameReviewService(std::string storePage, int minDaysBetween = 30,
                        std::function<void(const std::string&)> openAddress = nullptr,
                        Clock clock = nullptr);

    std::unique_ptr<ReviewClient> createClient() override;
    void beginFrame() override;

    void defer(std::function<void()> work) { deferred_.push_back(std::move(work)); }
    const std::string& storePage() const { return storePage_; }
    void openStorePage(const std::string& address) const;

    // Whether the quota lets the dialog show now; if so, counts this showing.
    bool takeQuota();
    // The player rated or said "No thanks": the dialog does not show again.
    void recordAnswer() const;

  private:
    KeyValueStore* store() const;
    int64_t now() const;

    std::string storePage_;
    int minDaysBetween_;
    std::function<void(const std::string&)> openAddress_;
    Clock clock_;
    std::vector<std::function<void()>> deferred_;
};

// The review service of `engine`, or null when none is installed.
ReviewService* reviewService(const Engine& engine);

// The rating dialog the in-game review shows: five star buttons and "Not now".
class RatingDialog : public Component {
    ENGINE_COMPONENT(RatingDialog)
  public:
    void configure(const InGameReviewService& service, ReviewInfo info);
    // Operations "Star1" to "Star5", "NotNow" and "NoThanks" (the buttons').
    void Rate(int stars);
    void NotNow();
    void NoThanks();

  private:
    const InGameReviewService* service_ = nullptr;
    ReviewInfo info_;
    bool answered_ = false;
};

}  // namespace engine
