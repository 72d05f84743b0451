// The bomb stack riding the vehicle: a straight road through 10 gates that take the count from 1
// to 450 (400 displayed), the bombs dropped around the vehicle and pulled in by their magnets,
// settling and riding along. Measures the whole engine frame (physics, updates, routines, UI
// layout), headless, at 1/60 s per frame.
//
//   stack [--frames N]   (default 1800: the gates, then riding with the full stack)

#include "bombs/bomb.h"
#include "game/bomb_skin.h"
#include "game/game_manager.h"
#include "platform/animation.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/mesh_renderer.h"
#include "platform/physics.h"
#include "platform/road_path.h"
#include "platform/text_mesh.h"
#include "platform/ui_canvas.h"
#include "platform/ui_image.h"
#include "platform/ui_rect.h"
#include "platform/ui_system.h"
#include "platform/ui_text.h"
#include "player/bomb_count.h"
#include "player/gate.h"
#include "player/input_handler.h"
#include "player/magnet.h"
#include "player/player.h"
#include "player/player_follower.h"
#include "ui/change_text.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace engine;

struct GateSpec {
    Gate::Operand operand;
    int32_t value;
};

// 1 -> 20 -> 100 -> 90 -> 270 -> 135 -> 540 -> 450 -> 500 -> 250 -> 450.
const GateSpec kGates[] = {
    {Gate::Operand::Add, 19},  {Gate::Operand::Mul, 5},  {Gate::Operand::Sub, 10},
    {Gate::Operand::Mul, 3},   {Gate::Operand::Div, 2},  {Gate::Operand::Mul, 4},
    {Gate::Operand::Sub, 90},  {Gate::Operand::Add, 50}, {Gate::Operand::Div, 2},
    {Gate::Operand::Add, 200},
};
constexpr float kFirstGateZ = 5.0f;
constexpr float kGateSpacing = 5.0f;
constexpr float kRoadLength = 200.0f;
// Bombs pass through one another, so the whole pile can close in on the vehicle and settle.
constexpr int kBombLayer = 9;

GameObject* makeBombTemplate(World& world, const std::shared_ptr<Material>& material) {
    GameObject* explosion = world.createTemplateObject("Explosion");
    GameObject* bomb = world.createTemplateObject("Bomb");
    bomb->setLayer(kBombLayer);
    auto* record = bomb->addComponent<Bomb>();
    bomb->addComponent<Magnet>();
    bomb->addComponent<SphereCollider>()->setRadius(0.42f);
    bomb->addComponent<Rigidbody>();
    GameObject* look = world.createTemplateObject("Skin", &bomb->transform());
    auto* renderer = look->addComponent<MeshRenderer>();
    renderer->mesh = Mesh::primitive("sphere");
    renderer->setMaterial(material);
    auto* skin = look->addComponent<BombSkin>();
    skin->bombSkinId = 1;  // the selected skin of fresh progress
    skin->exploseEffectPrefab = explosion;
    record->bombSkinList = {skin};
    return bomb;
}

GameObject* makeChangeTextTemplate(World& world) {
    GameObject* popup = world.createTemplateObject("ChangeText");
    popup->addComponent<UiRect>()->sizeDelta = {300.0f, 100.0f};
    auto* change = popup->addComponent<ChangeText>();
    change->text = popup->addComponent<UiText>();
    return popup;
}

void makeGate(World& world, const GateSpec& spec, float z, const std::shared_ptr<Material>& red,
              const std::shared_ptr<Material>& blue) {
    GameObject* object = world.createObject("Gate");
    object->setTag("Gate");
    object->transform().setPosition({0.0f, 1.5f, z});
    object->addComponent<MeshRenderer>()->mesh = Mesh::primitive("cube");
    auto* gate = object->addComponent<Gate>();
    gate->operand = spec.operand;
    gate->value = spec.value;
    gate->RedMaterial = red;
    gate->BlueMaterial = blue;
    gate->textMeshPro = world.createObject("Label", &object->transform())->addComponent<TextMesh>();
    auto* trigger = object->addComponent<BoxCollider>();
    trigger->setTrigger(true);
    trigger->setSize({12.0f, 3.0f, 0.5f});
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 1800;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));

    std::string pattern = (std::filesystem::temp_directory_path() / "stack-bench-XXXXXX").string();
    const std::filesystem::path dataDir = mkdtemp(pattern.data());
    {
        EngineOptions options;
        options.dataDir = dataDir;
        Engine engine(options);
        PhysicsSettings physics;
        physics.setLayersCollide(kBombLayer, kBombLayer, false);
        engine.addSystem(std::make_unique<PhysicsWorld>(physics));
        engine.addSystem(std::make_unique<UiSystem>());
        engine.addSystem(std::make_unique<AnimationSystem>());
        World& world = engine.world();

        auto red = std::make_shared<Material>();
        red->baseColor = Color(0.9f, 0.2f, 0.2f, 1.0f);
        auto blue = std::make_shared<Material>();
        blue->baseColor = Color(0.2f, 0.4f, 0.9f, 1.0f);

        // The game flow is driven by hand: play has started.
        GameObject* managerHolder = world.createObject("GameManager");
        managerHolder->setActive(false);
        auto* manager = managerHolder->addComponent<GameManager>();
        manager->state = GameManager::State::PLAY;
        GameManager::instance = manager;

        GameObject* ground = world.createObject("Ground");
        ground->setTag("Ground");
        ground->transform().setPosition({0.0f, -0.5f, kRoadLength / 2});
        ground->addComponent<BoxCollider>()->setSize({40.0f, 1.0f, kRoadLength + 40.0f});
        auto* road = world.createObject("Road")->addComponent<RoadPath>();
        road->points = {{0, 0, 0}, {0, 0, kRoadLength / 2}, {0, 0, kRoadLength}};
        for (size_t i = 0; i < std::size(kGates); ++i)
            makeGate(world, kGates[i], kFirstGateZ + kGateSpacing * float(i), red, blue);

        GameObject* canvas = world.createObject("Canvas");
        canvas->addComponent<UiCanvas>();
        GameObject* changeTextHolder = world.createObject("ChangeTextHolder", &canvas->transform());
        changeTextHolder->addComponent<UiRect>();

        GameObject* vehicle = world.createObject("Vehicle");
        vehicle->setActive(false);
        vehicle->setTag("Player");
        auto* follower = vehicle->addComponent<PathFollower>();
        follower->path = road;
        auto* player = vehicle->addComponent<Player>();
        player->bombPrefab = makeBombTemplate(world, blue);
        player->groundEffect = world.createObject("GroundEffect", &vehicle->transform());
        player->ChangeTextHolder = changeTextHolder;
        player->changeTextPrefab = makeChangeTextTemplate(world);
        auto* trigger = vehicle->addComponent<BoxCollider>();
        trigger->setTrigger(true);
        trigger->setSize({2.0f, 2.0f, 3.0f});
        // Ahead of the pile: a trigger enclosing the settled bombs would have the physics test
        // each of them against it every step.
        trigger->setCenter({0.0f, 1.0f, 3.0f});
        vehicle->addComponent<Rigidbody>()->setKinematic(true);
        GameObject* camera = world.createObject("Camera", &vehicle->transform());
        camera->setTag("MainCamera");
        camera->transform().setLocalPosition({0.0f, 12.0f, -14.0f});
        camera->transform().setLocalEulerAngles({35.0f, 0.0f, 0.0f});
        camera->addComponent<Camera>();
        manager->player = player;
        manager->splineFollower = follower;
        vehicle->setActive(true);

        GameObject* trail = world.createObject("PlayerFollower");
        trail->setActive(false);
        trail->addComponent<PathFollower>()->path = road;
        trail->addComponent<PlayerFollower>()->playerSplineFollower = follower;
        trail->setActive(true);
        world.createObject("Input")->addComponent<InputHandler>();

        GameObject* label = world.createObject("BombCount", &canvas->transform());
        label->addComponent<UiRect>()->sizeDelta = {160.0f, 80.0f};
        auto* count = label->addComponent<BombCount>();
        count->player = player;
        count->bombCountBackground = label->addComponent<UiImage>();
        count->bombCountText =
            world.createObject("Text", &label->transform())->addComponent<UiText>();

        engine.step(1.0f / 60);  // first frame: the player's pools
        player->UpdateBomb(1);
        player->StartFollow();

        std::vector<double> frameMs;
        frameMs.reserve(size_t(frames));
        for (int i = 0; i < frames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            engine.step(1.0f / 60);
            const auto end = std::chrono::steady_clock::now();
            frameMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        }

        int settled = 0;
        for (const Ref<GameObject>& bomb : player->bombs())
            if (bomb && bomb->getComponent<Rigidbody>()->isKinematic()) ++settled;
        fmt::print("frames={} bombValue={} displayed={} settled={} vehicle_z={:.1f}\n", frames,
                   player->bombValue, player->GetBombListCount(), settled,
                   vehicle->transform().position().z);
        // Past the last gate the full stack rides along.
        const auto lastGateFrame =
            size_t((kFirstGateZ + kGateSpacing * float(std::size(kGates))) / player->speed * 60.0f);
        if (lastGateFrame < frameMs.size()) {
            const std::vector<double> riding(frameMs.begin() + long(lastGateFrame), frameMs.end());
            fmt::print("full stack riding: frames={} median_ms={:.3f} p99_ms={:.3f}\n",
                       riding.size(), percentile(riding, 0.5), percentile(riding, 0.99));
        }
        fmt::print("stack median_ms={:.3f} p99_ms={:.3f}\n", percentile(frameMs, 0.5),
                   percentile(frameMs, 0.99));
    }
    std::filesystem::remove_all(dataDir);
    return 0;
}
