#pragma once

#include "engine/core/engine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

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

// The store review service on this platform: an in-game rating dialog (five stars and "Not
// now"); four or five stars open the configured store page with the system's opener. Without a
// store page the review information request answers StorePageNotConfigured.
class InGameReviewService final : public EngineSystem, public ReviewService {
  public:
    // `openAddress` null: the system's opener.
    InGameReviewService(std::string storePage,
                        std::function<void(const std::string&)> openAddress = nullptr);

    std::unique_ptr<ReviewClient> createClient() override;
    void beginFrame() override;

    void defer(std::function<void()> work) { deferred_.push_back(std::move(work)); }
    const std::string& storePage() const { return storePage_; }
    void openStorePage(const std::string& address) const;

  private:
    std::string storePage_;
    std::function<void(const std::string&)> openAddress_;
    std::vector<std::function<void()>> deferred_;
};

// The review service of `engine`, or null when none is installed.
ReviewService* reviewService(const Engine& engine);

// The rating dialog the in-game review shows: five star buttons and "Not now".
class RatingDialog : public Component {
    ENGINE_COMPONENT(RatingDialog)
  public:
    void configure(const InGameReviewService& service, ReviewInfo info);
    // Operations "Star1" to "Star5" and "NotNow" (the buttons').
    void Rate(int stars);
    void NotNow();

  private:
    const InGameReviewService* service_ = nullptr;
    ReviewInfo info_;
    bool answered_ = false;
};

}  // namespace engine
