// The boss fight: the vehicle, stopped with 400 bombs settled on it, throws them one per frame at
// 3 bosses and 20 ordinary enemies in the boss zone ahead. Every enemy is a ragdoll of 7 kinematic
// limbs on the bomb-target layer, posed by its animator and released by the blasts that reach
// them. The GameManager builds the level from a one-level catalogue, enters the fight and runs
// its end check. Measures the whole engine frame (physics, updates, routines, animation, UI
// layout), headless, at 1/60 s per frame, from the start of the fight until the last throw has
// landed.
//
//   boss_fight [--frames N]   (at most N frames measured, default 1800)

#include "game_scene.h"

#include "bombs/bomb.h"
#include "bombs/bomb_target.h"
#include "bombs/magnet.h"
#include "common/level.h"
#include "engine/anim/animation.h"
#include "engine/app/platform.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/paths/road_path.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/render/particles.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "game/data_manager.h"
#include "game/game_manager.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "player/remain_bomb_count.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace engine;

constexpr int32_t kBombs = 400;
constexpr int kBosses = 3;
constexpr int kEnemies = 20;
constexpr int kBombTargetLayer = 6;
constexpr float kRoadLength = 60.0f;
// The vehicle waits at the road's start; everyone in the zone stands beyond the run distance.
constexpr float kBossZoneZ = 30.0f;
constexpr int32_t kBossHealth = 100;
constexpr float kBossScale = 1.7f;
constexpr int kSettleFrameCap = 900;

// The enemy figure: limbs hanging from one another, each a kinematic body with one collider.
struct Limb {
    enum class Shape { Box, Capsule, Sphere };
    const char* name;
    int parent;  // index of the limb it hangs from; -1: the enemy's root
    Vec3 position;
    Shape shape;
    Vec3 size;  // box: its size; capsule: (radius, height, -); sphere: (radius, -, -)
    Vec3 center;
    Vec3 jointAxis;  // of the cone-twist joint to the parent limb
};
const Limb kLimbs[] = {
    {"Hip", -1, {0.0f, 0.55f, 0.0f}, Limb::Shape::Box, {0.55f, 0.35f, 0.32f}, {}, {}},
    {"Torso",
     0,
     {0.0f, 0.15f, 0.0f},
     Limb::Shape::Capsule,
     {0.28f, 0.8f, 0.0f},
     {0.0f, 0.4f, 0.0f},
     kUp},
    {"Head",
     1,
     {0.0f, 0.85f, 0.0f},
     Limb::Shape::Sphere,
     {0.24f, 0.0f, 0.0f},
     {0.0f, 0.22f, 0.0f},
     kUp},
    {"ArmL",
     1,
     {-0.4f, 0.7f, 0.0f},
     Limb::Shape::Capsule,
     {0.1f, 0.7f, 0.0f},
     {0.0f, -0.3f, 0.0f},
     -kUp},
    {"ArmR",
     1,
     {0.4f, 0.7f, 0.0f},
     Limb::Shape::Capsule,
     {0.1f, 0.7f, 0.0f},
     {0.0f, -0.3f, 0.0f},
     -kUp},
    {"LegL",
     0,
     {-0.16f, -0.1f, 0.0f},
     Limb::Shape::Capsule,
     {0.13f, 0.85f, 0.0f},
     {0.0f, -0.42f, 0.0f},
     -kUp},
    {"LegR",
     0,
     {0.16f, -0.1f, 0.0f},
     Limb::Shape::Capsule,
     {0.13f, 0.85f, 0.0f},
     {0.0f, -0.42f, 0.0f},
     -kUp},
};

struct LimbBody {
    float mass;
    float drag;
    float angularDrag;
};
constexpr LimbBody kEnemyLimb{300.0f, 0.5f, 2.0f};
constexpr LimbBody kBossLimb{3000.0f, 1.5f, 4.0f};

// A looping swing of the arms (and, with `legs`, the legs) about X, `degrees` each way.
std::shared_ptr<AnimationClip> swingClip(float length, float degrees, bool legs) {
    auto clip = std::make_shared<AnimationClip>();
    clip->length = length;
    clip->loop = true;
    auto swing = [&](const char* path, float sign) {
        AnimationClip::Track track;
        track.path = path;
        track.property = AnimationClip::Property::Rotation;
        track.keys = {{0.0f, {sign * degrees, 0.0f, 0.0f}},
                      {length / 2, {-sign * degrees, 0.0f, 0.0f}},
                      {length, {sign * degrees, 0.0f, 0.0f}}};
        clip->tracks.push_back(std::move(track));
    };
    swing("Hip/Torso/ArmL", 1.0f);
    swing("Hip/Torso/ArmR", -1.0f);
    if (legs) {
        swing("Hip/LegL", -1.0f);
        swing("Hip/LegR", 1.0f);
    }
    return clip;
}

// Idle by default; the states Enemy plays when the vehicle comes near.
void addAnimator(GameObject& enemy) {
    auto* animator = enemy.addComponent<Animator>();
    animator->states.push_back({"idle", swingClip(1.6f, 8.0f, false)});
    animator->states.push_back({"run", swingClip(0.6f, 35.0f, true)});
    for (int i = 1; i <= 6; ++i)
        animator->states.push_back(
            {fmt::format("attack{}", i), swingClip(0.4f + 0.1f * float(i), 60.0f, false)});
    animator->defaultState = "idle";
}

// The limbs below `enemy`; returns the hip.
GameObject* addLimbs(World& world, GameObject& enemy, const LimbBody& bodySettings) {
    std::vector<GameObject*> limbs;
    for (const Limb& limb : kLimbs) {
        Transform& parent =
            limb.parent < 0 ? enemy.transform() : limbs[size_t(limb.parent)]->transform();
        GameObject* object = world.createTemplateObject(limb.name, &parent);
        object->transform().setLocalPosition(limb.position);
        object->setTag("Enemy");
        object->setLayer(kBombTargetLayer);
        auto* body = object->addComponent<Rigidbody>();
        body->setKinematic(true);
        body->setMass(bodySettings.mass);
        body->setDrag(bodySettings.drag);
        body->setAngularDrag(bodySettings.angularDrag);
        switch (limb.shape) {
            case Limb::Shape::Box:
                object->addComponent<BoxCollider>()->setSize(limb.size);
                break;
            case Limb::Shape::Capsule: {
                auto* capsule = object->addComponent<CapsuleCollider>();
                capsule->setRadius(limb.size.x);
                capsule->setHeight(limb.size.y);
                capsule->setCenter(limb.center);
                break;
            }
            case Limb::Shape::Sphere: {
                auto* sphere = object->addComponent<SphereCollider>();
                sphere->setRadius(limb.size.x);
                sphere->setCenter(limb.center);
                break;
            }
        }
        object->addComponent<BombTarget>()->disableKineticAfterBomb = true;
        if (limb.parent >= 0) {
            auto* joint = object->addComponent<ConeTwistJoint>();
            joint->setConnectedBody(limbs[size_t(limb.parent)]->getComponent<Rigidbody>());
            joint->setAxis(limb.jointAxis);
            joint->setSwingAxis({1.0f, 0.0f, 0.0f});
            joint->setLimits(-20.0f, 20.0f, 50.0f, 50.0f);
        }
        limbs.push_back(object);
    }
    return limbs.front();
}

// An enemy under the level template at `position`, facing the vehicle.
void makeEnemy(World& world, Transform& level, const std::string& name, const Vec3& position,
               bool isBoss, GameObject& hitEffect) {
    GameObject* object = world.createTemplateObject(name, &level);
    object->transform().setLocalPosition(position);
    object->transform().setLocalEulerAngles({0.0f, 180.0f, 0.0f});
    if (isBoss) object->transform().setLocalScale(Vec3(kBossScale));
    auto* enemy = object->addComponent<Enemy>();
    enemy->isBoss = isBoss;
    enemy->HitParticlePrefab = &hitEffect;
    if (isBoss) {
        // Holds its ground in the zone.
        enemy->runDistance = 0.0f;
        enemy->attackDistance = 14.0f;
    }
    addAnimator(*object);
    enemy->hip = addLimbs(world, *object, isBoss ? kBossLimb : kEnemyLimb);
}

GameObject* makeEffectTemplate(World& world, const char* name, int32_t burst, float duration,
                               float size) {
    GameObject* effect = world.createTemplateObject(name);
    auto* particles = effect->addComponent<ParticleSystem>();
    particles->duration = duration;
    particles->burstCount = burst;
    particles->maxParticles = burst + burst / 2;
    particles->lifetime = {0.35f, 0.8f};
    particles->startSpeed = {3.0f, 8.0f};
    particles->startSize = size;
    particles->endSize = size / 5;
    particles->gravity = {0.0f, -6.0f, 0.0f};
    particles->radius = 0.3f;
    return effect;
}

// The level template of the catalogue: the road, the boss zone at its end and the enemies in it,
// bosses at the back, ordinary enemies in two rows before them.
Level* makeLevel(World& world, GameObject& hitEffect) {
    GameObject* root = world.createTemplateObject("Level1");
    auto* level = root->addComponent<Level>();
    level->ThemeId = 1;
    level->LevelId = 1;
    level->bossHealth = kBossHealth;
    auto* road = world.createTemplateObject("Road", &root->transform())->addComponent<RoadPath>();
    road->points = {{0, 0, 0}, {0, 0, kRoadLength / 2}, {0, 0, kRoadLength}};
    level->roadSpline = road;
    GameObject* zone = world.createTemplateObject("BossZone", &root->transform());
    zone->transform().setLocalPosition({0.0f, 1.5f, kBossZoneZ});
    level->LevelEndBombTarget = zone;
    for (int i = 0; i < kBosses; ++i)
        makeEnemy(world, root->transform(), fmt::format("Boss{}", i + 1),
                  {5.0f * float(i - 1), 0.7f, kBossZoneZ + 4.0f}, true, hitEffect);
    for (int i = 0; i < kEnemies; ++i) {
        const float x = -9.0f + 2.0f * float(i % 10);
        const float z = kBossZoneZ - 6.0f + 3.0f * float(i / 10);
        makeEnemy(world, root->transform(), fmt::format("Enemy{}", i + 1), {x, 0.45f, z}, false,
                  hitEffect);
    }
    return level;
}

// The boss-fight menu with the bombs-left read-out, shown by the GameManager.
void makeBossFightMenu(World& world, GameManager& manager) {
    GameObject* canvas = world.createObject("Canvas");
    canvas->addComponent<UiCanvas>();
    GameObject* menu = world.createObject("BossFightMenu", &canvas->transform());
    menu->addComponent<UiRect>();
    manager.BossFightMenu = menu;
    GameObject* widget = world.createObject("RemainBombCount", &menu->transform());
    widget->addComponent<UiRect>()->sizeDelta = {600.0f, 60.0f};
    auto* remaining = widget->addComponent<RemainBombCount>();
    GameObject* bar = world.createObject("Slider", &widget->transform());
    bar->addComponent<UiRect>()->sizeDelta = {600.0f, 40.0f};
    remaining->slider = bar->addComponent<UiSlider>();
    GameObject* fill = world.createObject("Fill", &bar->transform());
    fill->addComponent<UiRect>()->sizeDelta = {600.0f, 40.0f};
    auto* fillImage = fill->addComponent<UiImage>();
    fillImage->fillMethod = FillMethod::Horizontal;
    remaining->slider->fill = fillImage;
    remaining->RemainBombText =
        world.createObject("Text", &widget->transform())->addComponent<UiText>();
    manager.remainBombCount = remaining;
}

bool thrown(const GameObject& bomb) {
    const auto* magnet = bomb.getComponent<Magnet>();
    return magnet && !magnet->isEnabled;
}

bool flying(const GameObject& bomb) {
    return bomb.activeSelf() && thrown(bomb) && bomb.getComponent<Rigidbody>()->isKinematic();
}

}  // namespace

int main(int argc, char** argv) {
    int frameCap = 1800;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frameCap = std::max(1, std::atoi(argv[i + 1]));

    const bench::TempDataDir dataDir("boss-fight-bench");
    auto log = std::make_shared<CaptureSink>();
    Log::addSink(log);
    EngineOptions options;
    options.dataDir = dataDir.path();
    Engine engine(options);
    installPlatform(engine);
    std::string error;
    if (!bench::addShippedPhysics(engine, error)) {
        fmt::print(stderr, "boss_fight: {}\n", error);
        return 1;
    }
    engine.addSystem(std::make_unique<UiSystem>());
    engine.addSystem(std::make_unique<AnimationSystem>());
    World& world = engine.world();
    ContentLibrary content(world, engine.contentDir());
    GameObject* bombTemplate = bench::loadBombTemplate(content, error);
    if (!bombTemplate) {
        fmt::print(stderr, "boss_fight: {}\n", error);
        return 1;
    }

    GameObject* hitEffect = makeEffectTemplate(world, "HitEffect", 12, 0.3f, 0.3f);

    bench::makeGround(world, kRoadLength);
    Level* level = makeLevel(world, *hitEffect);
    world.createObject("DataManager")->addComponent<DataManager>()->LevelList.emplace_back(level);

    GameObject* managerHolder = world.createObject("GameManager");
    managerHolder->setActive(false);  // started once wired
    auto* manager = managerHolder->addComponent<GameManager>();
    manager->LevelHolder = world.createObject("LevelHolder");
    makeBossFightMenu(world, *manager);
    GameObject* changeTextHolder = world.createObject("ChangeTextHolder");
    const bench::Vehicle vehicle =
        bench::makeVehicle(world, *manager, nullptr, *bombTemplate, *changeTextHolder);
    Player* player = vehicle.player;
    managerHolder->setActive(true);

    engine.step(bench::kFrameSeconds);  // first frame: the level, the player's pools
    player->UpdateBomb(1);
    player->UpdateBomb(kBombs);
    int settleFrames = 0;
    auto settledCount = [&] {
        int settled = 0;
        for (const Ref<GameObject>& bomb : player->bombs())
            if (bomb && bomb->getComponent<Rigidbody>()->isKinematic()) ++settled;
        return settled;
    };
    while (settleFrames < kSettleFrameCap && settledCount() < player->GetBombListCount()) {
        engine.step(bench::kFrameSeconds);
        ++settleFrames;
    }
    const int settled = settledCount();
    const std::vector<Ref<GameObject>> bombs = player->bombs();

    int limbs = 0;
    for (const Ref<Enemy>& enemy : manager->enemyList)
        if (enemy) limbs += int(enemy->gameObject().getComponentsInChildren<Rigidbody>().size());
    fmt::print(
        "scene: bosses={} enemies={} limb_bodies={} boss_health={} bombs={} displayed={} "
        "settled={} after {} frames\n",
        kBosses, kEnemies, limbs, kBossHealth, player->bombValue, bombs.size(), settled,
        settleFrames);

    manager->ChangeState(GameManager::State::BOSS_FIGHT);
    bench::FrameTimes times;
    // The bomb at index 0 is thrown last; once it is down and nothing flies, the throws are over.
    auto throwsOver = [&] {
        if (bombs.empty()) return true;
        const GameObject* last = bombs.front().get();
        if (last && (!thrown(*last) || flying(*last))) return false;
        return std::none_of(bombs.begin(), bombs.end(),
                            [](const Ref<GameObject>& b) { return b && flying(*b); });
    };
    while (int(times.ms().size()) < frameCap && !throwsOver())
        times.step(engine);

    const int throws = int(std::count_if(bombs.begin(), bombs.end(),
                                         [](const Ref<GameObject>& b) { return b && thrown(*b); }));
    int enemiesDead = 0;
    int bossesDead = 0;
    for (const Ref<Enemy>& enemy : manager->enemyList) {
        if (!enemy || enemy->state != Enemy::State::DEAD) continue;
        ++(enemy->isBoss ? bossesDead : enemiesDead);
    }
    // Hits: the bombs that contacts with enemies cost the vehicle.
    const char* outcome = manager->state != GameManager::State::FINISH ? "undecided"
                          : manager->isPlayerWin                       ? "won"
                                                                       : "lost";
    fmt::print(
        "frames={}{} throws={} hits={} bombValue={} enemies_dead={}/{} bosses_dead={}/{} "
        "game={}\n",
        times.ms().size(), throwsOver() ? "" : " (frame cap)", throws, kBombs - player->bombValue,
        player->bombValue, enemiesDead, kEnemies, bossesDead, kBosses, outcome);
    int errors = 0;
    for (const CaptureSink::Entry& entry : log->entries())
        if (entry.level == LogLevel::Error && ++errors <= 5) fmt::print(stderr, "{}\n", entry.text);
    if (errors > 0) fmt::print("log errors={}\n", errors);
    Log::removeSink(log);
    bench::printFigures("boss_fight", times.ms());
    return 0;
}
