// The banner's position and size from remote configuration, in the level scene and the shop on
// the shipped house ads: at the top the scenes' top bars make room under it, at the bottom (the
// default) nothing moves and the start menu's buttons stay clear of it at every size. Started from
// the splash scene with the configuration served by a local server, and pressed through pointer
// input.

#include "engine/services/ad_views.h"
#include "fake_firebase.h"
#include "game_app_fixture.h"
#include "local_http_server.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace {

// The configuration server, up before the app that asks it.
struct ConfigServer {
    LocalHttpServer server;
    FakeFirebase firebase{server};
    engine::AppOptions options(const std::string& bannerPosition, const std::string& bannerSize) {
        firebase.fetchBody = nlohmann::json{
            {"entries",
             {{"ns_ad_banner_position", bannerPosition}, {"ns_ad_banner_size", bannerSize}}},
            {"state", "UPDATE"}}.dump();
        engine::AppOptions served;
        served.configUrl = server.url() + "/";
        served.analyticsUrl = server.url();
        return served;
    }
};

struct Banner {
    const char* position;
    const char* size;
};
// "top_smart_banner": names the case in test listings, so CTest names stay the same.
void PrintTo(const Banner& banner, std::ostream* os) {
    *os << banner.position << "_" << banner.size;
}

class BannerPlacement : private ConfigServer,
                        public GameAppTest,
                        public ::testing::WithParamInterface<Banner> {
  protected:
    BannerPlacement() : GameAppTest(options(GetParam().position, GetParam().size)) {}
    bool top() const { return std::string(GetParam().position) == "top"; }

    engine::BannerAdView* banner() {
        return engine().world().findFirst<engine::BannerAdView>(true);
    }
    // The level scene opened from the splash with the banner on screen.
    bool startWithTheBannerShown() {
        return startFromTheSplash() && frameUntil([&] { return banner() && banner()->visible(); });
    }
    engine::Rect2 rectOf(const std::string& path) {
        const engine::GameObject* object = find(path);
        const engine::Rect2* rect = object ? ui->screenRect(*object) : nullptr;
        EXPECT_NE(rect, nullptr) << path << " is not on screen";
        return rect ? *rect : engine::Rect2{};
    }
    // The banner's strip, or an empty rectangle while it is not on screen.
    engine::Rect2 bannerRect() {
        const engine::Rect2* rect = ui->screenRect(*banner()->strip());
        return rect ? *rect : engine::Rect2{};
    }
};

bool overlap(const engine::Rect2& a, const engine::Rect2& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// The top bars' elements, each as laid out with the banner shown and hidden.
const char* const kLevelTopBar[] = {"PauseButton", "LevelText", "PlayerCoins"};

TEST_P(BannerPlacement, TheLevelsTopBarMakesRoomForATopBannerOnlyAndItsPauseButtonWorks) {
    ASSERT_TRUE(startWithTheBannerShown());
    const bool top = this->top();
    const engine::Rect2 strip = bannerRect();
    EXPECT_EQ(strip.max.y >= 960.0f, top);
    std::map<std::string, engine::Rect2> withBanner;
    for (const char* path : kLevelTopBar) {
        withBanner[path] = rectOf(path);
        EXPECT_FALSE(overlap(withBanner[path], strip)) << path;
    }

    // Hidden, the banner leaves the top bar where the scene puts it: a banner's height higher
    // when it was at the top, the same place when it was at the bottom.
    banner()->setVisible(false);
    frame();
    const float shift = top ? strip.size().y : 0.0f;
    for (const char* path : kLevelTopBar) {
        const engine::Rect2 alone = rectOf(path);
        EXPECT_NEAR(alone.min.y - withBanner[path].min.y, shift, 0.01f) << path;
        EXPECT_NEAR(alone.min.x, withBanner[path].min.x, 0.01f) << path;
    }
    banner()->setVisible(true);
    frame();
    EXPECT_NEAR(rectOf("PauseButton").min.y, withBanner["PauseButton"].min.y, 0.01f);

    ASSERT_FALSE(shown("PauseMenu"));
    tap("PauseButton");
    EXPECT_TRUE(shown("PauseMenu"));
}

TEST_P(BannerPlacement, TheShopHeaderAndTabsSitUnderATopBanner) {
    ASSERT_TRUE(startWithTheBannerShown());
    const bool top = this->top();
    tap("StartWaitMenu/ShopButton");
    ASSERT_TRUE(frameUntil([&] { return find("Header/CloseButton") != nullptr; }, 120));
    frame();
    const engine::Rect2 strip = bannerRect();
    for (const char* path :
         {"Header/CloseButton", "Header/PlayerCoins", "Header/Title", "BombButton", "ThemeButton"})
        EXPECT_FALSE(overlap(rectOf(path), strip)) << path;
    // The header keeps its 230 units (115 pixels) and stays on top of the tabs below it.
    const engine::Rect2 header = rectOf("Header");
    EXPECT_NEAR(header.size().y, 115.0f, 0.01f);
    EXPECT_NEAR(header.max.y, top ? strip.min.y : 960.0f, 0.01f);
    EXPECT_FALSE(overlap(header, rectOf("BombButton")));

    tap("Header/CloseButton");
    EXPECT_TRUE(frameUntil(
        [&] { return engine().scenes().activeSceneName() == "MyLevel" && find("PauseButton"); },
        120));
}

// The start menu's buttons above the bottom edge are clear of a banner there, whatever its size.
TEST_P(BannerPlacement, TheStartMenusButtonsStayClearOfTheBanner) {
    ASSERT_TRUE(startWithTheBannerShown());
    const engine::Rect2 strip = bannerRect();
    for (const char* path : {"StartWaitMenu/ShopButton", "StartWaitMenu/SoundButton"})
        EXPECT_FALSE(overlap(rectOf(path), strip)) << path;
}

INSTANTIATE_TEST_SUITE_P(PositionsAndSizes, BannerPlacement,
                         ::testing::Values(Banner{"top", "smart_banner"},
                                           Banner{"bottom", "smart_banner"},
                                           Banner{"bottom", "adaptive_banner"}),
                         ::testing::PrintToStringParamName());

}  // namespace
