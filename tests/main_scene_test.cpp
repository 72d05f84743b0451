#include "services/main_scene.h"
#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/services/ad_views.h"
#include "game/splash_scene.h"
#include "services/ads_manager.h"
#include "services/stat_manager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The game as `blastline --headless --scene MainScene` runs it, in this process.
class MainSceneTest : public ::testing::Test {
  protected:
    MainSceneTest() {
        std::string pattern = (fs::temp_directory_path() / "blastline-mainscene-XXXXXX").string();
        data = mkdtemp(pattern.data());
        engine::AppOptions options;
        options.dataDir = data;
        options.consoleLog = false;
        std::string error;
        app = engine::AppSetup::create(options, error);
        engine::PresentationOptions presentationOptions;
        presentationOptions.headless = true;
        presentation = engine::Presentation::start(app->engine(), presentationOptions, error);
        EXPECT_TRUE(presentation && engine::installGameSystems(app->engine(), true, error))
            << error;
    }
    ~MainSceneTest() override {
        SplashScene::sceneAfterStart = "MyLevel";
        presentation.reset();
        app.reset();
        fs::remove_all(data);
    }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            app->engine().step(engine::kFixedFrameSeconds);
    }

    fs::path data;
    std::unique_ptr<engine::AppSetup> app;
    std::unique_ptr<engine::Presentation> presentation;
};

TEST_F(MainSceneTest, OpensAfterTheSplashHasStartedTheAdsAndDrivesThemFromItsButtons) {
    SplashScene::sceneAfterStart = "MainScene";
    std::string error;
    ASSERT_TRUE(app->engine().scenes().loadNow("Splash", error)) << error;
    MainScene* scene = nullptr;
    for (int i = 0; i < 60 * 12 && !scene; ++i) {
        step();
        scene = app->engine().world().findFirst<MainScene>();
    }
    ASSERT_NE(scene, nullptr);
    step();
    // The splash chose and started the ads before the test scene came up.
    AdsManager* ads = AdsManager::Instance();
    ASSERT_TRUE(ads->adManagerImpl);
    EXPECT_EQ(scene->levelText->text, "Current Level = 1");
    EXPECT_EQ(scene->message->text, StatManager::GetValueStr("ns_rate_title"));

    scene->OnWin();
    scene->OnWin();
    EXPECT_EQ(scene->levelText->text, "Current Level = 3");
    scene->OnLoss();
    EXPECT_EQ(scene->currentLevel(), 3);

    // The house rewarded video: the button shows it once it has loaded.
    for (int i = 0; i < 600 && !ads->IsRewardedAdReady(); ++i)
        step();
    ASSERT_TRUE(ads->IsRewardedAdReady());
    scene->OnShowRewardVideo();
    EXPECT_NE(app->engine().world().findFirst<engine::FullScreenAdView>(), nullptr);
    EXPECT_FALSE(scene->popupVideoNotReady->activeSelf());
}

TEST_F(MainSceneTest, WithoutAVideoTheButtonShowsTheNotice) {
    std::string error;
    ASSERT_TRUE(app->engine().scenes().loadNow("MainScene", error)) << error;
    step(2);
    MainScene* scene = app->engine().world().findFirst<MainScene>();
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->popupVideoNotReady->activeSelf());
    scene->OnShowRewardVideo();  // the ads never started here
    EXPECT_TRUE(scene->popupVideoNotReady->activeSelf());
}

}  // namespace
