#include "services/in_app_review_manager.h"
#include "engine/services/review_service.h"
#include "game_test_fixture.h"
#include "remote_config_fixture.h"

#include <algorithm>
#include <limits>

namespace {

// The review prompt over the in-game review service, with the threshold from the configuration.
class InAppReviewTest : public GameTest {
  protected:
    void install(const std::string& storePage) {
        engine.addSystem(std::make_unique<engine::InGameReviewService>(
            storePage, 30, [this](const std::string& address) { opened.push_back(address); },
            [this] { return now; }));
    }
    // Asks for a review (a month after the last, so the review service's quota allows a
    // dialog) and reports whether the rating dialog came up.
    bool requestShowsTheDialog() {
        now += 31 * 24 * 3600;
        InAppReviewManager::Instance()->RequestReview();
        step();
        engine::RatingDialog* dialog = world().findFirst<engine::RatingDialog>();
        if (!dialog) return false;
        dialog->NotNow();
        step();
        return true;
    }
    std::vector<std::string> opened;
    int64_t now = 1'800'000'000;
};

TEST_F(InAppReviewTest, EveryCallCountsAndTheFlowStartsPastTheThreshold) {
    install("https://play.example/store/apps/details?id=blastline");
    struct Case {
        std::optional<std::string> threshold;  // nothing: the in-app default, 5
        int32_t storedBefore;
        std::vector<bool> dialogs;  // per call, in order
    };
    const Case cases[] = {
        {std::nullopt, 0, {false, false, false, false, false, true, true}},
        {"0", 0, {true, true}},
        {"many", 0, {true}},  // not a number: read as 0
        {"3", 2, {false, true}},
        {"-1", 0, {true}},
        // At the top the counter stays there instead of wrapping below the threshold.
        {std::nullopt, std::numeric_limits<int32_t>::max() - 1, {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold.value_or("default"));
        config_test::Entries entries;
        if (c.threshold) entries["ns_rate_app_started_number"] = c.threshold;
        ASSERT_TRUE(config_test::serveConfig(engine, dataDir.path() / "config", entries));
        store().eraseAll();
        if (c.storedBefore) store().setInt("tavrinsdk_review_counter", c.storedBefore);
        store().flush();
        for (size_t call = 0; call < c.dialogs.size(); ++call) {
            const int commits = storeCommits();
            const bool shown = requestShowsTheDialog();
            EXPECT_EQ(shown, c.dialogs[call]) << "call " << call + 1;
            // Written and flushed on every call, also on the ones that start the flow.
            const int64_t counted = std::min<int64_t>(int64_t(c.storedBefore) + int64_t(call) + 1,
                                                      std::numeric_limits<int32_t>::max());
            EXPECT_EQ(store().getInt("tavrinsdk_review_counter", 0), counted);
            // A counter already at the top writes nothing new; a dialog shown writes the
            // review service's quota.
            EXPECT_EQ(
                storeCommits() - commits,
                (counted > int64_t(c.storedBefore) + int64_t(call) ? 1 : 0) + (shown ? 1 : 0));
        }
    }
    EXPECT_TRUE(opened.empty());  // "Not now" opens nothing
}

TEST_F(InAppReviewTest, AFailedInformationRequestIsLoggedByName) {
    install("");
    InAppReviewManager::Instance()->RequestReviewNow();
    EXPECT_FALSE(log->contains("RequestReview fail with StorePageNotConfigured"));  // later
    step();
    EXPECT_TRUE(log->contains("RequestReview fail with StorePageNotConfigured"));
    EXPECT_EQ(world().findFirst<engine::RatingDialog>(), nullptr);
}

TEST_F(InAppReviewTest, RequestReviewNowOpensTheStorePageForFiveStarsWithoutCounting) {
    install("https://play.example/store/apps/details?id=blastline");
    InAppReviewManager::Instance()->RequestReviewNow();
    step();
    engine::RatingDialog* dialog = world().findFirst<engine::RatingDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->Rate(5);
    EXPECT_EQ(opened,
              std::vector<std::string>{"https://play.example/store/apps/details?id=blastline"});
    EXPECT_EQ(store().getInt("tavrinsdk_review_counter", 0), 0);
}

}  // namespace
