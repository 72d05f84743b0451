/*
 * Runs the in-game review service inside a real engine, with the clock and the page opener
 * replaced by fixture members. A test installs the service, creates a client, requests the review
 * information, steps one frame to receive it, then launches the flow and answers the dialog found
 * in the world. Results are read from the opened addresses, the captured log and, where a store is
 * installed, its saved keys.
 */
#include "engine/services/review_service.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store_system.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

class ReviewServiceTest : public ::testing::Test {
  protected:
    // Members are built before this body and destroyed after the destructor's body, so the sink
    // exists for both calls.
    ReviewServiceTest() { Log::addSink(log); }
    ~ReviewServiceTest() override { Log::removeSink(log); }

    // The service reads the clock through `this`, so a test moves time by changing `now`, even
    // after installing. The 30 is the minimum number of days between showings.
    InGameReviewService* install(const std::string& storePage) {
        return e.addSystem(std::make_unique<InGameReviewService>(
            storePage, 30, [this](const std::string& address) { opened.push_back(address); },
            [this] { return now; }));
    }
    // Asks for the review information and returns what came back a frame later.
    std::pair<ReviewErrorCode, std::optional<ReviewInfo>> ask(ReviewClient& client) {
        std::optional<std::pair<ReviewErrorCode, std::optional<ReviewInfo>>> answer;
        client.requestReviewInfo([&](ReviewErrorCode code, std::optional<ReviewInfo> info) {
            answer.emplace(code, std::move(info));
        });
        EXPECT_FALSE(answer);  // never from inside the call
        e.step(1.0f / 60.0f);
        EXPECT_TRUE(answer);
        // The fallback only lets the test carry on after the failed expectation above; it pairs
        // NoError with no information.
        return answer.value_or(std::pair{ReviewErrorCode::NoError, std::nullopt});
    }
    RatingDialog* dialog() { return e.world().findFirst<RatingDialog>(); }

    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    Engine e;
    std::vector<std::string> opened;
    int64_t now = 1'800'000'000;
};

// The store's review API has a quota; the in-game one keeps it in the progress store.
TEST_F(ReviewServiceTest, TheDialogShowsAtMostOncePerMinDaysAndNeverAfterAnAnswer) {
    TempDir data;
    KeyValueStore& store = e.addSystem(std::make_unique<StoreSystem>(data.path()))->store();
    install("https://play.example/store/apps/details?id=blastline");
    // The clock counts in seconds, so a day is 86,400.
    const int64_t day = 24 * 3600;
    // Launches the flow and says whether the dialog came up (then answers it with `answer`).
    auto launch = [&](const char* answer) {
        auto client = reviewService(e)->createClient();
        const auto [code, info] = ask(*client);
        client->launchReviewFlow(*info);
        RatingDialog* shown = dialog();
        if (!shown) return false;
        // An empty string matches no choice and would leave a shown dialog open, so it is passed
        // only where no dialog is expected.
        if (std::string(answer) == "NotNow") shown->NotNow();
        if (std::string(answer) == "NoThanks") shown->NoThanks();
        if (std::string(answer) == "Star3") shown->Rate(3);
        // An answered dialog leaves the world during this step; otherwise the next launch could
        // find the old one.
        e.step(1.0f / 60.0f);
        return true;
    };
    EXPECT_TRUE(launch("NotNow"));
    now += 29 * day;
    EXPECT_FALSE(launch(""));
    EXPECT_TRUE(
        log->contains("review: the rating dialog showed 29 days ago; at most once per 30 days"));
    // Exactly 30 days since the first showing, which is enough. The refused launch on day 29 did
    // not restart the count.
    now += day;
    EXPECT_TRUE(launch("Star3"));  // a rating of any kind is an answer
    // 400 days is far past the 30-day limit, so only the stored answer can hold the dialog back.
    now += 400 * day;
    EXPECT_FALSE(launch(""));
    // The progress reset clears the quota with everything else.
    store.eraseAll();
    EXPECT_TRUE(launch("NoThanks"));
    now += 400 * day;
    EXPECT_FALSE(launch(""));
    EXPECT_EQ(store.getInt(InGameReviewService::kAnsweredKey, 0), 1);
    // A last showing in the future (a clock set back) does not hold the dialog off.
    store.eraseAll();
    // The time is stored as decimal text. The erase before it matters too: the earlier NoThanks
    // would otherwise still block the dialog.
    store.setString(InGameReviewService::kLastShownKey, std::to_string(now + 100 * day));
    EXPECT_TRUE(launch("NotNow"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(ReviewServiceTest, WithoutAStorePageTheInformationRequestFailsByName) {
    install("");
    EXPECT_EQ(reviewService(e), e.system<InGameReviewService>());
    auto client = reviewService(e)->createClient();
    const auto [code, info] = ask(*client);
    EXPECT_EQ(code, ReviewErrorCode::StorePageNotConfigured);
    EXPECT_FALSE(info);
    EXPECT_STREQ(reviewErrorName(code), "StorePageNotConfigured");
}

TEST_F(ReviewServiceTest, TheDialogOpensTheStorePageForFourStarsOrMore) {
    install("https://play.example/store/apps/details?id=blastline");
    struct Case {
        const char* choice;
        bool opens;
    };
    const Case cases[] = {
        {"Star5", true}, {"Star4", true}, {"Star3", false}, {"Star1", false}, {"NotNow", false}};
    size_t expectedOpened = 0;
    // No store system is installed here and the clock stands still, yet each of the five rounds
    // gets its dialog.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        auto client = reviewService(e)->createClient();
        const auto [code, info] = ask(*client);
        ASSERT_EQ(code, ReviewErrorCode::NoError);
        ASSERT_TRUE(info);
        client->launchReviewFlow(*info);
        RatingDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->invokeOperation(c.choice));
        // Had this counted, the Star3 round would open a page and the Star5 round would open two.
        EXPECT_TRUE(shown->invokeOperation("Star5"));  // a second answer changes nothing
        e.step(1.0f / 60.0f);
        EXPECT_EQ(dialog(), nullptr);  // gone once answered
        // Adds 1 or 0, so the expected total runs 1, 2, 2, 2, 2.
        expectedOpened += c.opens;
        EXPECT_EQ(opened.size(), expectedOpened);
    }
    EXPECT_EQ(opened.front(), "https://play.example/store/apps/details?id=blastline");
}

TEST_F(ReviewServiceTest, AClientGoneBeforeTheAnswerHearsNothingAndBadPagesAreNotOpened) {
    install("javascript:alert(1)");
    bool answered = false;
    {
        // The inner scope destroys the client while its request is still waiting for the next
        // frame.
        auto client = reviewService(e)->createClient();
        client->requestReviewInfo(
            [&](ReviewErrorCode, std::optional<ReviewInfo>) { answered = true; });
    }
    e.step(1.0f / 60.0f);
    EXPECT_FALSE(answered);

    auto client = reviewService(e)->createClient();
    const auto [code, info] = ask(*client);
    // A page with an unsupported scheme still yields information; the address is refused only when
    // a high rating tries to open it.
    ASSERT_TRUE(info);
    client->launchReviewFlow(*info);
    dialog()->Rate(5);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(
        log->contains("review: refused to open \"javascript:alert(1)\": only http and https "
                      "addresses are opened"));
}

}  // namespace
}  // namespace engine
