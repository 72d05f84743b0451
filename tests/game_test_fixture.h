#pragma once

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A fresh engine over a data directory of its own, with every log line captured.
class GameTest : public ::testing::Test {
  protected:
    struct TempDir {
        std::filesystem::path path;
        TempDir() {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "blastline-game-XXXXXX").string();
            path = mkdtemp(pattern.data());
        }
        ~TempDir() { std::filesystem::remove_all(path); }
    };

    GameTest() { engine::Log::addSink(log); }
    ~GameTest() override { engine::Log::removeSink(log); }

    static engine::EngineOptions optionsFor(const std::filesystem::path& dataDir) {
        engine::EngineOptions options;
        options.dataDir = dataDir;
        return options;
    }

    engine::KeyValueStore& store() { return engine.store(); }
    engine::World& world() { return engine.world(); }
    void step() { engine.step(1.0f / 60); }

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
    engine::Engine engine{optionsFor(dataDir.path)};
};
