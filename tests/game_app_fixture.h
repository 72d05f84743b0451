#pragma once

// The game as the app runs it, in this process on the shipped content (the house ads included):
// scenes open by name, every press goes through pointer input to the scene's buttons.

#include "common/level.h"
#include "engine/app/app.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/services/ad_views.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/ui_system.h"
#include "game/game_manager.h"
#include "services/ads_manager.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class GameAppTest : public ::testing::Test {
  protected:
    GameAppTest() : GameAppTest(engine::AppOptions{}) {}
    // With the service addresses of `options` (a local configuration server, say).
    explicit GameAppTest(engine::AppOptions options) {
        engine::Log::addSink(log);
        options.consoleLog = false;
        options.dataDir = data.path();
        std::string error;
        app = engine::AppSetup::create(options, error);
        EXPECT_TRUE(app) << error;
        input = engine().addSystem(std::make_unique<engine::Input>());
        ui = engine().addSystem(std::make_unique<engine::UiSystem>());
        EXPECT_TRUE(engine::installGameSystems(engine(), true, error)) << error;
    }
    ~GameAppTest() override {
        app.reset();
        engine::Log::removeSink(log);
    }

    engine::Engine& engine() { return app->engine(); }
    engine::KeyValueStore& store() { return engine().get<engine::StoreSystem>().store(); }

    // Opens a scene and runs its first frame.
    void open(const std::string& scene) {
        std::string error;
        ASSERT_TRUE(engine().scenes().loadNow(scene, error)) << error;
        frame();
    }

    // One frame with the pointer at `position`, pressed or not.
    void frame(std::optional<bool> pressed = std::nullopt,
               engine::Vec2 position = engine::Vec2(0.0f)) {
        input->clearEdges();
        if (pressed) input->applyPointer(*pressed, position);
        engine().step(1.0f / 60.0f);
    }
    // Frames until `done`. With `maxFrames`, the wait is bounded in game time (the game must get
    // there within that many frames); without, it waits on the loading and decoding threads, so
    // it is bounded in wall time instead, generously, since a loaded machine slows them down.
    template <typename Done>
    bool frameUntil(Done done, std::optional<int> maxFrames = std::nullopt) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        for (int i = 0; maxFrames ? i < *maxFrames : Clock::now() < deadline; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frame();
        }
        return done();
    }
    // A finger pressing the element's middle and lifting there.
    void tap(const engine::GameObject* element) {
        ASSERT_NE(element, nullptr);
        const engine::Rect2* rect = ui->screenRect(*element);
        ASSERT_NE(rect, nullptr) << element->name() << " is not on screen";
        const engine::Vec2 middle = rect->center();
        frame(true, middle);
        frame(false, middle);
        frame();
    }
    void tap(const std::string& path) { tap(find(path)); }
    // An object of the scene by its path under the canvas.
    engine::GameObject* find(const std::string& path) {
        engine::GameObject* canvas = engine().world().findObject("UiCanvas");
        engine::Transform* found = canvas ? canvas->transform().find(path) : nullptr;
        return found ? &found->gameObject() : nullptr;
    }
    bool shown(const std::string& path) {
        const engine::GameObject* object = find(path);
        return object && object->activeInHierarchy();
    }
    static bool shown(const engine::Ref<engine::GameObject>& object) {
        return object && object->activeInHierarchy();
    }

    // A start as the app makes it: the splash scene starts the services (the service root that
    // outlives scene changes, the shipped offline configuration, the ads) and opens the level
    // scene. True once the level is built.
    bool startFromTheSplash() {
        std::string error;
        EXPECT_TRUE(engine().scenes().loadNow("Splash", error)) << error;
        return frameUntil(
            [] { return GameManager::instance && GameManager::instance->GetCurrentLevel(); });
    }
    // The same, and true once a rewarded video has loaded too.
    bool startFromTheSplashAndLoadAVideo() {
        return startFromTheSplash() &&
               frameUntil([] { return AdsManager::Instance()->IsRewardedAdReady(); });
    }
    engine::FullScreenAdView* fullScreenAd() {
        return engine().world().findFirst<engine::FullScreenAdView>();
    }
    // A button of the full-screen ad by name ("CloseButton", "ConfirmCloseButton", ...).
    engine::GameObject* adButton(const std::string& name) {
        engine::FullScreenAdView* view = fullScreenAd();
        return view ? findByName(view->gameObject().transform(), name) : nullptr;
    }
    // Watches the full-screen ad to its end and closes it with its close button.
    void watchTheAdAndClose() {
        ASSERT_NE(fullScreenAd(), nullptr);
        ASSERT_TRUE(frameUntil([&] { return fullScreenAd()->complete(); }, 60 * 60));
        tap(adButton("CloseButton"));
        EXPECT_TRUE(frameUntil([&] { return fullScreenAd() == nullptr; }, 10));
    }

    TempDir data;
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    std::unique_ptr<engine::AppSetup> app;
    engine::Input* input = nullptr;
    engine::UiSystem* ui = nullptr;

  private:
    static engine::GameObject* findByName(engine::Transform& under, const std::string& name) {
        for (engine::Transform* child : under.children()) {
            if (child->gameObject().name() == name) return &child->gameObject();
            if (engine::GameObject* found = findByName(*child, name)) return found;
        }
        return nullptr;
    }
};
