#pragma once

// Scene pieces the game benches share: a data directory of their own, the shipped physics
// settings and bomb template, the vehicle with its pools and the frame figures.

#include "bombs/bomb.h"
#include "bombs/magnet.h"
#include "common/bomb_skin.h"
#include "engine/cameras/camera.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/paths/road_path.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"
#include "game/game_manager.h"
#include "player/player.h"
#include "ui/change_text.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

constexpr float kFrameSeconds = 1.0f / 60;
constexpr const char* kBombTemplate = "prefabs/bomb.json";

// A fresh data directory under the system's temporary directory, removed with its contents.
class TempDataDir {
  public:
    explicit TempDataDir(std::string_view prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDataDir() { std::filesystem::remove_all(path_); }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The physics world of `engine` as the game makes it, from the content's settings/physics.json.
inline bool addShippedPhysics(engine::Engine& engine, std::string& error) {
    auto physics = engine::PhysicsWorld::fromContent(engine.contentDir(), error);
    if (!physics) return false;
    engine.addSystem(std::move(physics));
    return true;
}

// The game's bomb template (prefabs/bomb.json, with its skins) from the shipped content.
inline engine::GameObject* loadBombTemplate(engine::ContentLibrary& content, std::string& error) {
    return content.loadTemplate(kBombTemplate, error);
}

inline engine::GameObject* makeChangeTextTemplate(engine::World& world) {
    engine::GameObject* popup = world.createTemplateObject("ChangeText");
    popup->addComponent<engine::UiRect>()->sizeDelta = {300.0f, 100.0f};
    auto* change = popup->addComponent<ChangeText>();
    change->text = popup->addComponent<engine::UiText>();
    return popup;
}

// A ground box under a road along +Z from 0 to `roadLength`, with room around it.
inline engine::GameObject* makeGround(engine::World& world, float roadLength) {
    engine::GameObject* ground = world.createObject("Ground");
    ground->setTag("Ground");
    ground->transform().setPosition({0.0f, -0.5f, roadLength / 2});
    ground->addComponent<engine::BoxCollider>()->setSize({40.0f, 1.0f, roadLength + 40.0f});
    return ground;
}

struct Vehicle {
    engine::GameObject* object = nullptr;
    engine::PathFollower* follower = nullptr;
    Player* player = nullptr;
};

// The player's vehicle following `road` (none: the level sets it), wired to `manager` and then
// shown, which makes its pool of `bomb` copies; gate pop-ups go under `changeTextHolder`.
inline Vehicle makeVehicle(engine::World& world, GameManager& manager, engine::RoadPath* road,
                           engine::GameObject& bomb, engine::GameObject& changeTextHolder) {
    Vehicle vehicle;
    vehicle.object = world.createObject("Vehicle");
    vehicle.object->setActive(false);
    vehicle.object->setTag("Player");
    vehicle.follower = vehicle.object->addComponent<engine::PathFollower>();
    vehicle.follower->path = road;
    vehicle.player = vehicle.object->addComponent<Player>();
    vehicle.player->bombPrefab = &bomb;
    vehicle.player->groundEffect = world.createObject("GroundEffect", &vehicle.object->transform());
    vehicle.player->ChangeTextHolder = &changeTextHolder;
    vehicle.player->changeTextPrefab = makeChangeTextTemplate(world);
    auto* trigger = vehicle.object->addComponent<engine::BoxCollider>();
    trigger->setTrigger(true);
    trigger->setSize({2.0f, 2.0f, 3.0f});
    // Ahead of the pile: a trigger enclosing the settled bombs would have the physics test
    // each of them against it every step.
    trigger->setCenter({0.0f, 1.0f, 3.0f});
    vehicle.object->addComponent<engine::Rigidbody>()->setKinematic(true);
    engine::GameObject* camera = world.createObject("Camera", &vehicle.object->transform());
    camera->setTag("MainCamera");
    camera->transform().setLocalPosition({0.0f, 12.0f, -14.0f});
    camera->transform().setLocalEulerAngles({35.0f, 0.0f, 0.0f});
    camera->addComponent<engine::Camera>();
    manager.player = vehicle.player;
    manager.splineFollower = vehicle.follower;
    vehicle.object->setActive(true);
    return vehicle;
}

// Wall-clock cost of each engine frame stepped through it.
class FrameTimes {
  public:
    void step(engine::Engine& engine) {
        const auto start = std::chrono::steady_clock::now();
        engine.step(kFrameSeconds);
        const auto end = std::chrono::steady_clock::now();
        ms_.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    const std::vector<double>& ms() const { return ms_; }

  private:
    std::vector<double> ms_;
};

inline double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// "<name> median_ms=<x> p99_ms=<y>", the benches' last line.
inline void printFigures(std::string_view name, const std::vector<double>& frameMs) {
    fmt::print("{} median_ms={:.3f} p99_ms={:.3f}\n", name, percentile(frameMs, 0.5),
               percentile(frameMs, 0.99));
}

}  // namespace bench
