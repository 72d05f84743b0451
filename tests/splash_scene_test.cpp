#include "game/splash_scene.h"
#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/services/platform_services_system.h"
#include "engine/services/vast_mobile_ads.h"
#include "fake_firebase.h"
#include "game_test_fixture.h"
#include "services/ads_manager.h"
#include "services/stat_manager.h"
#include "temp_dir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Serves "MyLevel" as an empty scene with one marker object.
class LevelSource : public engine::SceneSource {
  public:
    // Both objects are templates, so a world search does not find the marker until the scene has
    // been opened from them.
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
    // Rounds instead of truncating, since a float fill slightly under 0.8 would otherwise read as
    // 79.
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
    // Ten waits of half a second are 300 frames; the 10 extra leave room for the frame that
    // reports the failure.
    for (int frame = 0; frame < 5 * 60 + 10; ++frame) {
        step();
        // Records a value only when it changes, so the list holds the steps of the bar and not one
        // entry per frame.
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
    // The bar shows 50 once the tenth wait has begun, so the flag set next arrives too late to be
    // looked at. The 60 frames that follow outlast the remaining half second.
    do
        step();
    while (shownPercent() < 50);
    StatManager::Instance()->remoteFetched = true;
    for (int frame = 0; frame < 60; ++frame)
        step();
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_failed"), 1);
    EXPECT_EQ(countLines("LogSimpleEvent ns_config_success"), 0);
}

// The splash scene as the game starts it: the shipped content and settings, a fresh data
// directory and the services' real back ends, stepped at 1/60 s of game time a frame.
class SplashInTheApp : public ::testing::Test {
  protected:
    SplashInTheApp() { engine::Log::addSink(log); }
    ~SplashInTheApp() override {
        presentation.reset();
        app.reset();
        engine::Log::removeSink(log);
    }

    void start(engine::AppOptions options = {}) {
        options.consoleLog = false;
        options.dataDir = data.path();
        std::string error;
        app = engine::AppSetup::create(options, error);
        ASSERT_TRUE(app) << error;
        engine::PresentationOptions headless;
        headless.headless = true;
        presentation = engine::Presentation::start(app->engine(), headless, error);
        ASSERT_TRUE(presentation && engine::installGameSystems(app->engine(), true, error) &&
                    app->engine().scenes().loadNow("Splash", error))
            << error;
    }
    void step() { app->engine().step(engine::kFixedFrameSeconds); }
    // A frame that lasts as long as on a device, for tests whose server needs real time to
    // answer within the splash's waits.
    void pacedStep() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(16667);
        step();
        std::this_thread::sleep_until(end);
    }
    double gameTime() { return app->engine().time().time; }
    bool levelOpen() { return app->engine().scenes().activeSceneName() == "MyLevel"; }
    int count(std::string_view line) const {
        int n = 0;
        for (const auto& entry : log->entries())
            n += entry.text == line;
        return n;
    }

    struct Timeline {
        double success = -1;  // game time of the frame that logged it, or -1
        double failed = -1;
        double levelOpened = -1;
    };
    // Frames until the level scene is active (at most `seconds` of game time).
    Timeline runUntilTheLevelOpens(double seconds, bool paced = false) {
        Timeline seen;
        for (int frame = 0; frame < int(seconds * 60) && seen.levelOpened < 0; ++frame) {
            paced ? pacedStep() : step();
            if (seen.success < 0 && count("LogSimpleEvent ns_config_success") > 0)
                seen.success = gameTime();
            if (seen.failed < 0 && count("LogSimpleEvent ns_config_failed") > 0)
                seen.failed = gameTime();
            if (levelOpen()) seen.levelOpened = gameTime();
        }
        return seen;
    }

    TempDir data;
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    std::unique_ptr<engine::AppSetup> app;
    std::unique_ptr<engine::Presentation> presentation;
};

TEST_F(SplashInTheApp, TheShippedDefaultArrivesDuringTheFirstWaitAndTheLevelOpensInASecond) {
    start();
    const Timeline seen = runUntilTheLevelOpens(3.0);
    // The file:// reply is read at once, so the first look after the half-second wait finds it.
    EXPECT_GE(seen.success, 0.5);
    EXPECT_LT(seen.success, 0.5 + 2.0 / 60);
    EXPECT_EQ(seen.failed, -1);
    EXPECT_GE(seen.levelOpened, 0.8);
    EXPECT_LE(seen.levelOpened, 1.1);
    EXPECT_EQ(count("Fetch completed successfully!"), 1);
    for (const auto& entry : log->entries())
        EXPECT_EQ(entry.text.find("remote config"), std::string::npos) << entry.text;
    // No analytics endpoint in the shipped settings: the event waits in the queue.
    auto* analytics = dynamic_cast<engine::MeasurementProtocolAnalytics*>(
        app->engine().get<engine::PlatformServicesSystem>().services().analytics());
    ASSERT_NE(analytics, nullptr);
    const auto queued = describeEvents(analytics->queuedEvents());
    EXPECT_NE(std::find(queued.begin(), queued.end(), "ns_config_success"), queued.end());
}

TEST_F(SplashInTheApp, AServerThatNeverAnswersStillGetsTheFullFiveSecondWait) {
    LocalHttpServer server;
    std::atomic<int> requests{0};
    server.server.Post(".*", [&](const httplib::Request&, httplib::Response&) {
        ++requests;
        server.waitUntilReleased();
    });
    engine::AppOptions options;
    options.configUrl = server.url();
    start(options);
    const Timeline seen = runUntilTheLevelOpens(8.0);
    EXPECT_EQ(seen.success, -1);
    EXPECT_GE(seen.failed, 5.0);
    EXPECT_LT(seen.failed, 5.0 + 2.0 / 60);
    EXPECT_GT(seen.levelOpened, seen.failed);
    EXPECT_FALSE(StatManager::Instance()->remoteFetched);
    // The request reached the server and was left hanging, rather than refused.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (requests == 0 && std::chrono::steady_clock::now() < end)
        pacedStep();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(count("Fetch encountered an error."), 0);  // still in flight
}

// The headless loop's game time races ahead of the wall clock, but the splash's waits on the
// server do not: a reply held back until six seconds of game time have passed is still heard.
TEST_F(SplashInTheApp, AHeadlessRunWaitsForTheServerInWallTime) {
    LocalHttpServer server;
    FakeFirebase firebase(server);
    firebase.hangFetch = true;
    engine::AppOptions options;
    options.configUrl = server.url();
    start(options);
    // Runs until the first frame of the level.
    engine::runHeadless(app->engine(), 1, [&] {
        if (gameTime() > 6.0) server.release();
        return levelOpen();
    });
    EXPECT_EQ(count("LogSimpleEvent ns_config_success"), 1);
    EXPECT_EQ(count("LogSimpleEvent ns_config_failed"), 0);
    EXPECT_GT(gameTime(), 6.0);
    EXPECT_EQ(StatManager::GetValueInt("ns_ad_click_protection_count"), 9);
}

TEST_F(SplashInTheApp, TheConfigAndAnalyticsUrlsPointBothServicesAtTheirServer) {
    LocalHttpServer server;
    FakeFirebase firebase(server);
    engine::AppOptions options;
    options.configUrl = server.url() + "/";
    options.analyticsUrl = server.url();
    start(options);
    const Timeline seen = runUntilTheLevelOpens(8.0, /*paced=*/true);
    EXPECT_GE(seen.success, 0.0);
    EXPECT_EQ(seen.failed, -1);
    EXPECT_GT(seen.levelOpened, seen.success);
    EXPECT_EQ(firebase.seen(firebase.installations).size(), 1u);
    const auto fetches = firebase.seen(firebase.fetches);
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].path, "/v1/projects/blastline-offline/namespaces/firebase:fetch");
    EXPECT_EQ(fetches[0].body["appInstanceIdToken"], "token1");
    // The server's value is the one the game reads.
    EXPECT_EQ(StatManager::GetValueInt("ns_ad_click_protection_count"), 9);
    // The ads know this device by the installation's id.
    auto* ads = app->engine().system<engine::VastMobileAds>();
    ASSERT_NE(ads, nullptr);
    EXPECT_EQ(ads->deviceId(), engine::md5Hex("fid1"));

    const auto uploaded = [&] {
        for (const auto& collect : firebase.seen(firebase.collects))
            for (const auto& event : collect.body["events"])
                if (event["name"] == "ns_config_success") return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!uploaded() && std::chrono::steady_clock::now() < end)
        pacedStep();
    EXPECT_TRUE(uploaded());
}

}  // namespace
