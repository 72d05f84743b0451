#pragma once

// Remote configuration values for a test: the real client reads them from a file:// fetch reply,
// over the game's in-app defaults.

#include "engine/core/engine.h"
#include "engine/net/http_client.h"
#include "engine/services/firebase_remote_config.h"
#include "engine/services/platform_services.h"
#include "engine/services/platform_services_system.h"
#include "services/stat_manager_constants.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

namespace config_test {

// Each key maps to the server's text; nothing: neither the server nor the defaults give one.
using Entries = std::map<std::string, std::optional<std::string>>;

// Gives `e` a remote configuration whose fetch reply (written into `dir`) carries `entries`,
// with the in-app defaults registered, then fetches and activates it. False when the fetch did
// not complete.
inline bool serveConfig(engine::Engine& e, const std::filesystem::path& dir,
                        const Entries& entries) {
    std::map<std::string, engine::ConfigDefault> defaults;
    StatManagerConstants::AddDefaults(defaults);
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, text] : entries) {
        if (text)
            values[key] = *text;
        else
            defaults.erase(key);
    }
    std::filesystem::create_directories(dir);
    const std::filesystem::path reply = dir / "config_reply.json";
    std::ofstream(reply) << nlohmann::json{{"entries", values}, {"state", "UPDATE"}}.dump();
    engine::PlatformServices& services = e.get<engine::PlatformServicesSystem>().services();
    if (!services.settings()) return false;
    engine::ServiceSettings settings = *services.settings();
    settings.configBaseUrl = "file://" + reply.string();
    settings.localFilesRoot = dir;
    auto config =
        std::make_unique<engine::FirebaseRemoteConfig>(e.get<engine::HttpClient>(), settings, dir);
    engine::FirebaseRemoteConfig* client = config.get();
    services.setRemoteConfig(std::move(config));
    client->setDefaults(std::move(defaults));
    bool done = false;
    client->fetch([&](engine::FetchTaskStatus) { done = true; });
    for (int i = 0; i < 600 && !done; ++i) {
        e.step(1.0f / 60.0f);
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done || client->info().lastFetchStatus != engine::LastFetchStatus::Success) return false;
    client->activate();
    return true;
}

}  // namespace config_test
