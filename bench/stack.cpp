// The bomb stack riding the vehicle: a straight road through 10 gates that take the count from 1
// to 450 (400 displayed), the bombs dropped around the vehicle and pulled in by their magnets,
// settling and riding along. The bombs are the game's (prefabs/bomb.json) in the game's physics
// world (settings/physics.json: bombs collide with one another). Measures the whole engine frame
// (physics, updates, routines, UI layout), headless, at 1/60 s per frame.
//
// Then a size sweep: the bench drops stacks of its own of 100 to 3200 bombs (past the game's
// display cap) around the vehicle the same way as it drives off, lets the magnets settle them
// (until each has settled on the vehicle or come to rest in the pile) and measures the riding
// frames. The last line is the riding cost of 3200 bombs over that of 400 (8 when the cost is
// linear in the bombs).
//
//   stack [--frames N] [--sweep-frames M]   (default 1800: the gates, then riding with the full
//                                            stack; 300 riding frames per sweep size)

#include "game_scene.h"

#include "engine/anim/animation.h"
#include "engine/app/platform.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/paths/road_path.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "game/game_manager.h"
#include "player/bomb_count.h"
#include "player/gate.h"
#include "player/input_handler.h"
#include "player/player.h"
#include "player/player_follower.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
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
constexpr int kSettleFrameCap = 3600;
constexpr float kSweepRoadLength = 2000.0f;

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

// The game's own stack: through the gates to 450 bombs (400 displayed), then riding along.
bool rideThroughGates(int frames, std::string& error) {
    const bench::TempDataDir dataDir("stack-bench");
    EngineOptions options;
    options.dataDir = dataDir.path();
    Engine engine(options);
    installPlatform(engine);
    if (!bench::addShippedPhysics(engine, error)) return false;
    engine.addSystem(std::make_unique<UiSystem>());
    engine.addSystem(std::make_unique<AnimationSystem>());
    World& world = engine.world();
    ContentLibrary content(world, engine.contentDir());
    GameObject* bombTemplate = bench::loadBombTemplate(content, error);
    if (!bombTemplate) return false;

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

    bench::makeGround(world, kRoadLength);
    auto* road = world.createObject("Road")->addComponent<RoadPath>();
    road->points = {{0, 0, 0}, {0, 0, kRoadLength / 2}, {0, 0, kRoadLength}};
    for (size_t i = 0; i < std::size(kGates); ++i)
        makeGate(world, kGates[i], kFirstGateZ + kGateSpacing * float(i), red, blue);

    GameObject* canvas = world.createObject("Canvas");
    canvas->addComponent<UiCanvas>();
    GameObject* changeTextHolder = world.createObject("ChangeTextHolder", &canvas->transform());
    changeTextHolder->addComponent<UiRect>();

    const bench::Vehicle vehicle =
        bench::makeVehicle(world, *manager, road, *bombTemplate, *changeTextHolder);
    Player* player = vehicle.player;

    GameObject* trail = world.createObject("PlayerFollower");
    trail->setActive(false);
    trail->addComponent<PathFollower>()->path = road;
    trail->addComponent<PlayerFollower>()->playerSplineFollower = vehicle.follower;
    trail->setActive(true);
    world.createObject("Input")->addComponent<InputHandler>();

    GameObject* label = world.createObject("BombCount", &canvas->transform());
    label->addComponent<UiRect>()->sizeDelta = {160.0f, 80.0f};
    auto* count = label->addComponent<BombCount>();
    count->player = player;
    count->bombCountBackground = label->addComponent<UiImage>();
    count->bombCountText = world.createObject("Text", &label->transform())->addComponent<UiText>();

    engine.step(bench::kFrameSeconds);  // first frame: the player's pools
    player->UpdateBomb(1);
    player->StartFollow();

    bench::FrameTimes times;
    for (int i = 0; i < frames; ++i)
        times.step(engine);
    const std::vector<double>& frameMs = times.ms();

    int settled = 0;
    for (const Ref<GameObject>& bomb : player->bombs())
        if (bomb && bomb->getComponent<Rigidbody>()->isKinematic()) ++settled;
    fmt::print("frames={} bombValue={} displayed={} settled={} vehicle_z={:.1f}\n", frames,
               player->bombValue, player->GetBombListCount(), settled,
               vehicle.object->transform().position().z);
    // Past the last gate the full stack rides along.
    const auto lastGateFrame =
        size_t((kFirstGateZ + kGateSpacing * float(std::size(kGates))) / player->speed * 60.0f);
    if (lastGateFrame < frameMs.size()) {
        const std::vector<double> riding(frameMs.begin() + long(lastGateFrame), frameMs.end());
        fmt::print("full stack riding: frames={} median_ms={:.3f} p99_ms={:.3f}\n", riding.size(),
                   bench::percentile(riding, 0.5), bench::percentile(riding, 0.99));
    }
    bench::printFigures("stack", frameMs);
    GameManager::instance = nullptr;
    return true;
}

// Per-frame costs of a stack of `bombs` riding the vehicle along a long straight road: the bombs
// are dropped around the vehicle as the pile layout drops them as it drives off, settle under
// their magnets, then `frames` riding frames are measured.
struct SweepResult {
    int settled = 0;
    int resting = 0;  // at rest in the pile
    std::vector<double> ridingMs;
};

bool rideStack(int bombs, int frames, SweepResult& result, std::string& error) {
    const bench::TempDataDir dataDir("stack-sweep-bench");
    EngineOptions options;
    options.dataDir = dataDir.path();
    Engine engine(options);
    installPlatform(engine);
    if (!bench::addShippedPhysics(engine, error)) return false;
    engine.addSystem(std::make_unique<UiSystem>());
    engine.addSystem(std::make_unique<AnimationSystem>());
    World& world = engine.world();
    ContentLibrary content(world, engine.contentDir());
    GameObject* bombTemplate = bench::loadBombTemplate(content, error);
    if (!bombTemplate) return false;

    GameObject* managerHolder = world.createObject("GameManager");
    managerHolder->setActive(false);
    auto* manager = managerHolder->addComponent<GameManager>();
    manager->state = GameManager::State::PLAY;
    GameManager::instance = manager;

    bench::makeGround(world, kSweepRoadLength);
    auto* road = world.createObject("Road")->addComponent<RoadPath>();
    road->points = {{0, 0, 0}, {0, 0, kSweepRoadLength / 2}, {0, 0, kSweepRoadLength}};
    GameObject* canvas = world.createObject("Canvas");
    canvas->addComponent<UiCanvas>();
    GameObject* changeTextHolder = world.createObject("ChangeTextHolder", &canvas->transform());
    const bench::Vehicle vehicle =
        bench::makeVehicle(world, *manager, road, *bombTemplate, *changeTextHolder);
    engine.step(bench::kFrameSeconds);

    // As the pile layout drops them: a random angle at radius 4, rising by 1/50 per bomb.
    Transform& carrier = vehicle.object->transform();
    std::vector<Rigidbody*> bodies;
    for (int k = 0; k < bombs; ++k) {
        GameObject* copy = world.instantiate(*bombTemplate, &carrier);
        const float angle = glm::radians(float(engine.random().range(0, 360)));
        copy->transform().setLocalPosition(
            Vec3(4.0f * std::cos(angle), float(k) / 50.0f, -4.0f * std::sin(angle)));
        bodies.push_back(copy->getComponent<Rigidbody>());
    }
    vehicle.player->StartFollow();
    auto settledCount = [&] {
        return int(std::count_if(bodies.begin(), bodies.end(),
                                 [](const Rigidbody* b) { return b->isKinematic(); }));
    };
    // Until every bomb has settled on the vehicle or come to rest in the pile.
    auto stillCount = [&] {
        return int(std::count_if(bodies.begin(), bodies.end(), [](const Rigidbody* b) {
            return b->isKinematic() || b->isSleeping();
        }));
    };
    for (int i = 0; i < kSettleFrameCap && stillCount() < bombs; ++i)
        engine.step(bench::kFrameSeconds);

    result.settled = settledCount();
    result.resting = stillCount() - result.settled;
    bench::FrameTimes times;
    for (int i = 0; i < frames; ++i)
        times.step(engine);
    result.ridingMs = times.ms();
    GameManager::instance = nullptr;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 1800;
    int sweepFrames = 300;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--sweep-frames") == 0)
            sweepFrames = std::max(1, std::atoi(argv[i + 1]));
    }

    std::string error;
    if (!rideThroughGates(frames, error)) {
        fmt::print(stderr, "stack: {}\n", error);
        return 1;
    }

    double median400 = 0.0, median3200 = 0.0;
    for (const int bombs : {100, 200, 400, 800, 1600, 3200}) {
        SweepResult sweep;
        if (!rideStack(bombs, sweepFrames, sweep, error)) {
            fmt::print(stderr, "stack: {}\n", error);
            return 1;
        }
        const double median = bench::percentile(sweep.ridingMs, 0.5);
        fmt::print("stack_sweep bombs={} settled={} resting={} median_ms={:.3f} p99_ms={:.3f}\n",
                   bombs, sweep.settled, sweep.resting, median,
                   bench::percentile(sweep.ridingMs, 0.99));
        if (bombs == 400) median400 = median;
        if (bombs == 3200) median3200 = median;
    }
    fmt::print("stack_scaling ratio_3200_400={:.2f}\n", median3200 / median400);
    return 0;
}
