#pragma once

#include "bombs/bomb.h"
#include "bombs/magnet.h"
#include "common/bomb_skin.h"
#include "engine/input/input.h"
#include "engine/paths/road_path.h"
#include "engine/physics/physics.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "player/player.h"

#include <memory>

// The vehicle on a straight road along +Z over a ground box, with a bomb template (Bomb, Magnet,
// sphere, body, one skin with an explosion effect) and a GameManager that the test drives by
// hand: it sits on a hidden object, so none of its own lifecycle runs, and it is the instance
// the game code finds.
class PlayerTest : public GameTest {
  protected:
    // Bombs pass through one another, as in the game's content, so a pile closes in and settles.
    static constexpr int kBombLayer = 9;

    PlayerTest() {
        pointerInput = engine.addSystem(std::make_unique<engine::Input>());
        pointerInput->setScreenSize(1080, 1920);
        engine::PhysicsSettings settings;
        settings.setLayersCollide(kBombLayer, kBombLayer, false);
        physics = engine.addSystem(std::make_unique<engine::PhysicsWorld>(settings));

        engine::GameObject* managerHolder = world().createObject("GameManager");
        managerHolder->setActive(false);
        manager = managerHolder->addComponent<GameManager>();
        GameManager::instance = manager;

        ground = world().createObject("Ground");
        ground->setTag("Ground");
        ground->transform().setPosition({0, -0.5f, 100});
        ground->addComponent<engine::BoxCollider>()->setSize({40, 1, 240});

        road = world().createObject("Road")->addComponent<engine::RoadPath>();
        road->points = {{0, 0, 0}, {0, 0, 100}, {0, 0, 200}};

        explosionTemplate = world().createTemplateObject("Explosion");
        bombTemplate = world().createTemplateObject("Bomb");
        bombTemplate->setLayer(kBombLayer);
        bombTemplate->addComponent<Bomb>();
        bombTemplate->addComponent<Magnet>();
        bombTemplate->addComponent<engine::SphereCollider>()->setRadius(0.3f);
        bombTemplate->addComponent<engine::Rigidbody>();
        engine::GameObject* skinObject =
            world().createTemplateObject("Skin", &bombTemplate->transform());
        auto* skin = skinObject->addComponent<BombSkin>();
        skin->bombSkinId = 1;  // the selected skin of fresh progress
        skin->exploseEffectPrefab = explosionTemplate;
        bombTemplate->getComponent<Bomb>()->bombSkinList = {skin};

        vehicle = world().createObject("Vehicle");
        vehicle->setActive(false);  // Player::onCreate runs once the fields are set
        vehicle->setTag("Player");
        follower = vehicle->addComponent<engine::PathFollower>();
        follower->path = road;
        player = vehicle->addComponent<Player>();
        player->bombPrefab = bombTemplate;
        groundEffect = world().createObject("GroundEffect", &vehicle->transform());
        player->groundEffect = groundEffect;
        auto* trigger = vehicle->addComponent<engine::BoxCollider>();
        trigger->setTrigger(true);
        trigger->setSize({2, 2, 2});
        trigger->setCenter({0, 1, 0});
        vehicle->addComponent<engine::Rigidbody>()->setKinematic(true);
        manager->player = player;
        manager->splineFollower = follower;
    }

    // Creates the player (bomb pool), then runs its first frame.
    void startPlayer() {
        vehicle->setActive(true);
        step();
    }
    void steps(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }
    engine::GameObject* bomb(size_t index) const { return player->bombs().at(index).get(); }

    engine::Input* pointerInput = nullptr;
    engine::PhysicsWorld* physics = nullptr;
    GameManager* manager = nullptr;
    engine::GameObject* ground = nullptr;
    engine::RoadPath* road = nullptr;
    engine::GameObject* explosionTemplate = nullptr;
    engine::GameObject* bombTemplate = nullptr;
    engine::GameObject* vehicle = nullptr;
    engine::PathFollower* follower = nullptr;
    Player* player = nullptr;
    engine::GameObject* groundEffect = nullptr;
};
