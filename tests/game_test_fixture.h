#pragma once

#include "analytics_events.h"
#include "engine/app/platform.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/services/platform_services.h"
#include "engine/services/platform_services_system.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "game/game_manager.h"
#include "store_commits.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// A fresh engine over a data directory of its own, with every log line captured.
class GameTest : public ::testing::Test {
  protected:
    GameTest() {
        engine::Log::addSink(log);
        engine::installPlatform(engine);
    }
    ~GameTest() override { engine::Log::removeSink(log); }

    static engine::EngineOptions optionsFor(const std::filesystem::path& dataDir) {
        engine::EngineOptions options;
        options.dataDir = dataDir;
        return options;
    }

    engine::KeyValueStore& store() { return engine.get<engine::StoreSystem>().store(); }
    engine::World& world() { return engine.world(); }
    void step() { engine.step(1.0f / 60); }
    // Steps frames of 1/60 s until `seconds` of game time have passed.
    void wait(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60)
            step();
    }

    // A hidden game controller (its update never runs) that the game code finds as the instance.
    GameManager* hiddenGameManager() {
        engine::GameObject* holder = world().createObject("GameManager");
        holder->setActive(false);
        auto* manager = holder->addComponent<GameManager>();
        GameManager::instance = manager;
        return manager;
    }

    // Shown scene copies (not templates) named `name` at the top of the hierarchy.
    std::vector<engine::GameObject*> shownCopies(const std::string& name) {
        std::vector<engine::GameObject*> out;
        for (engine::GameObject* root : world().roots())
            if (!root->isTemplate() && root->name() == name && root->activeInHierarchy())
                out.push_back(root);
        return out;
    }

    // Analytics events queued so far, as "name key=value".
    std::vector<std::string> sentEvents() {
        auto* analytics = dynamic_cast<engine::MeasurementProtocolAnalytics*>(
            engine.get<engine::PlatformServicesSystem>().services().analytics());
        return analytics ? describeEvents(analytics->queuedEvents()) : std::vector<std::string>{};
    }

    // Commits in the store's write-ahead log so far.
    int storeCommits() const { return storeCommitsIn(dataDir.path()); }

    std::vector<std::string> errorLines() const {
        std::vector<std::string> out;
        for (const auto& entry : log->entries())
            if (entry.level == engine::LogLevel::Error) out.push_back(entry.text);
        return out;
    }
    int countLines(std::string_view line) const {
        int count = 0;
        for (const auto& entry : log->entries())
            count += entry.text == line;
        return count;
    }

    TempDir dataDir;  // outlives the engine, whose store keeps a file open in it
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    engine::Engine engine{optionsFor(dataDir.path())};
};
