#include "game/splash_scene.h"
#include "game_test_fixture.h"
#include "services/ads_manager.h"
#include "services/stat_manager.h"

#include <cmath>

namespace {

// Serves "MyLevel" as an empty scene with one marker object.
class LevelSource : public engine::SceneSource {
  public:
    explicit LevelSource(engine::World& world) : root_(world.createTemplateObject("MyLevel")) {
        world.createTemplateObject("LevelMarker", &root_->transform());
    }
    bool hasScene(const std::string& name) const override { return name == "MyLevel"; }
    engine::GameObject* sceneTemplate(const std::string&, std::string&) override { return root_; }

  private:
    engine::GameObject* root_;
};

class SplashSceneTest : public GameTest {
  protected:
    SplashSceneTest() {
        engine.scenes().setSource(&source);
        engine::GameObject* bar = world().createObject("Bar");
        fill = bar->addComponent<engine::UiImage>();
        splash = world().createObject("Splash")->addComponent<SplashScene>();
        splash->slider = fill;
    }
    int shownPercent() const { return int(std::lround(fill->fillAmount * 100.0f)); }
    bool levelOpen() { return world().findObject("LevelMarker") != nullptr; }

    LevelSource source{world()};
    engine::UiImage* fill = nullptr;
    SplashScene* splash = nullptr;
};

TEST_F(SplashSceneTest, ConfigurationPresentAtOnceReportsSuccessAndLoadsBehindTheBar) {
    StatManager::Instance()->remoteFetched = true;
    step();  // first activation: success logged, no wait
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_success"), 1);
    EXPECT_EQ(shownPercent(), 0);
    step();  // the ads start; the bar takes the new value in the next frame's update
    // No defaults are registered here, so the empty text chooses the implementation.
    EXPECT_EQ(countLines("AdsManager.Init() StatManager.RCKEY_NS_AD_ADMANAGER_IMPL="), 1);
    EXPECT_TRUE(AdsManager::Instance()->adManagerImpl);
    step();
    EXPECT_EQ(shownPercent(), 80);
    // The load completes almost at once; the bar then climbs one percent a frame to 100 and
    // only then is the level opened.
    int frames = 0;
    while (!levelOpen() && frames < 100) {
        step();
        ++frames;
    }
    EXPECT_TRUE(levelOpen());
    EXPECT_GE(frames, 20);
    EXPECT_LE(frames, 24);
}

TEST_F(SplashSceneTest, ConfigurationThatNeverArrivesFailsAfterFiveSeconds) {
    std::vector<int> shown;
    for (int frame = 0; frame < 5 * 60 + 10; ++frame) {
        step();
        if (shown.empty() || shown.back() != shownPercent()) shown.push_back(shownPercent());
        if (countLines("LogSimpleEvent ns_config_failed") > 0) break;
    }
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_failed"), 1);
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_success"), 0);
    const std::vector<int> expected{5, 10, 15, 20, 25, 30, 35, 40, 45, 50};
    EXPECT_EQ(shown, expected);
    EXPECT_GE(engine.time().time, 5.0);
}

TEST_F(SplashSceneTest, ConfigurationArrivingDuringTheTenthWaitStillFails) {
    do
        step();
    while (shownPercent() < 50);
    StatManager::Instance()->remoteFetched = true;
    for (int frame = 0; frame < 60; ++frame)
        step();
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_failed"), 1);
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_success"), 0);
}

}  // namespace
