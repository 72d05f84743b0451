#include "engine/services/review_service.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

class ReviewServiceTest : public ::testing::Test {
  protected:
    ReviewServiceTest() { Log::addSink(log); }
    ~ReviewServiceTest() override { Log::removeSink(log); }

    InGameReviewService* install(const std::string& storePage) {
        return e.addSystem(std::make_unique<InGameReviewService>(
            storePage, [this](const std::string& address) { opened.push_back(address); }));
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
        return answer.value_or(std::pair{ReviewErrorCode::NoError, std::nullopt});
    }
    RatingDialog* dialog() { return e.world().findFirst<RatingDialog>(); }

    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    Engine e;
    std::vector<std::string> opened;
};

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
        EXPECT_TRUE(shown->invokeOperation("Star5"));  // a second answer changes nothing
        e.step(1.0f / 60.0f);
        EXPECT_EQ(dialog(), nullptr);  // gone once answered
        expectedOpened += c.opens;
        EXPECT_EQ(opened.size(), expectedOpened);
    }
    EXPECT_EQ(opened.front(), "https://play.example/store/apps/details?id=blastline");
}

TEST_F(ReviewServiceTest, AClientGoneBeforeTheAnswerHearsNothingAndBadPagesAreNotOpened) {
    install("javascript:alert(1)");
    bool answered = false;
    {
        auto client = reviewService(e)->createClient();
        client->requestReviewInfo(
            [&](ReviewErrorCode, std::optional<ReviewInfo>) { answered = true; });
    }
    e.step(1.0f / 60.0f);
    EXPECT_FALSE(answered);

    auto client = reviewService(e)->createClient();
    const auto [code, info] = ask(*client);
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
