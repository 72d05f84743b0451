// Costs of the object core: copying and destroying a template, a frame of updates, and the
// routine pass.
#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <benchmark/benchmark.h>

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Trivial per-frame work.
class Spinner : public Component {
    ENGINE_COMPONENT(Spinner)
  public:
    float angle = 0.0f;
    float speed = 90.0f;
    void update() override { angle += speed * time().deltaTime; }
};

// References inside the template, remapped on every copy.
class Link : public Component {
    ENGINE_COMPONENT(Link)
  public:
    Ref<GameObject> root;
    Ref<Spinner> neighbour;
};

ENGINE_REGISTER_COMPONENT(Link) {
    type.field("root", &Link::root).field("neighbour", &Link::neighbour);
}

// 20 objects, four children per node, a Spinner on each and a Link on every other one.
GameObject* makeTemplate(World& world) {
    std::vector<GameObject*> nodes;
    nodes.push_back(world.createTemplateObject("root"));
    for (int i = 1; i < 20; ++i)
        nodes.push_back(world.createTemplateObject(
            "node" + std::to_string(i), &nodes[static_cast<size_t>(i - 1) / 4]->transform()));
    for (GameObject* node : nodes)
        node->addComponent<Spinner>();
    for (size_t i = 0; i < nodes.size(); i += 2) {
        Link* link = nodes[i]->addComponent<Link>();
        link->root = nodes[0];
        link->neighbour = nodes[(i + 1) % nodes.size()]->getComponent<Spinner>();
    }
    return nodes[0];
}

// Live components elsewhere in the scene, so per-destroy work that grows with the scene shows.
void addBackground(World& world, int components) {
    for (int i = 0; i < components; ++i)
        world.createObject("background")->addComponent<Spinner>();
}

void BM_InstantiateDestroyTemplate(benchmark::State& state) {
    Engine e;
    World& world = e.world();
    GameObject* tmpl = makeTemplate(world);
    addBackground(world, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GameObject* copy = world.instantiate(*tmpl);
        world.destroy(*copy);
        world.processDestroys(e.time().time);
    }
    state.SetItemsProcessed(state.iterations() * 20);
    state.SetLabel("20-object template, items = objects");
}
BENCHMARK(BM_InstantiateDestroyTemplate)->Arg(0)->Arg(2000);

void BM_FrameWith2000Components(benchmark::State& state) {
    Engine e;
    addBackground(e.world(), 2000);
    for (auto _ : state)
        e.step(kFrame);
    state.SetItemsProcessed(state.iterations() * 2000);
    state.SetLabel("items = component updates");
}
BENCHMARK(BM_FrameWith2000Components);

Routine tickEveryFrame(int64_t* ticks) {
    for (;;) {
        ++*ticks;
        co_await nextFrame;
    }
}

class RoutineHost : public Component {
    ENGINE_COMPONENT(RoutineHost)
};

void BM_FrameResuming10000Routines(benchmark::State& state) {
    Engine e;
    int64_t ticks = 0;
    for (int host = 0; host < 1000; ++host) {
        auto* owner = e.world().createObject("host")->addComponent<RoutineHost>();
        for (int i = 0; i < 10; ++i)
            owner->startRoutine(tickEveryFrame(&ticks));
    }
    for (auto _ : state)
        e.step(kFrame);
    benchmark::DoNotOptimize(ticks);
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetLabel("1,000 owners x 10 routines, items = resumes");
}
BENCHMARK(BM_FrameResuming10000Routines);

}  // namespace
}  // namespace engine

BENCHMARK_MAIN();
