#include "engine/core/engine.h"

#include "engine/core/log.h"
#include "engine/net/curl_http_client.h"
#include "engine/services/platform_services.h"
#include "engine/store/store.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {
Engine* currentEngine = nullptr;
}

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      contentDir_(options_.contentDir.empty() ? std::filesystem::path(BLASTLINE_DEFAULT_CONTENT)
                                              : options_.contentDir),
      random_(options_.seed),
      world_(*this, time_, routines_),
      routines_(time_),
      scenes_(world_) {
    assert(!currentEngine && "one engine at a time");
    currentEngine = this;
}

Engine::~Engine() {
    systems_.clear();
    routines_.clear();
    services_.reset();
    http_.reset();
    currentEngine = nullptr;
}

Engine& Engine::current() {
    assert(currentEngine);
    return *currentEngine;
}

HttpClient& Engine::http() {
    if (!http_) http_ = std::make_unique<CurlHttpClient>();
    return *http_;
}

void Engine::setHttpClient(std::unique_ptr<HttpClient> client) {
    http_ = std::move(client);
}

PlatformServices& Engine::services() {
    if (!services_) {
        PlatformServicesOptions options;
        options.contentDir = contentDir_;
        options.dataDir = options_.dataDir;
        options.configUrl = options_.configUrl;
        options.analyticsUrl = options_.analyticsUrl;
        services_ = std::make_unique<PlatformServices>(http(), std::move(options));
    }
    return *services_;
}

bool Engine::exists() {
    return currentEngine != nullptr;
}

void Engine::step(float frameSeconds) {
    Time& t = time_;
    ++t.frameCount;
    t.unscaledDeltaTime = std::max(frameSeconds, 0.0f);
    t.unscaledTime += t.unscaledDeltaTime;
    const float frameDelta = std::min(t.unscaledDeltaTime, Time::kMaximumDeltaTime) * t.timeScale;
    t.time += frameDelta;
    t.smoothDeltaTime = smoother_.add(frameDelta);
    t.deltaTime = frameDelta;

    for (auto& s : systems_)
        s.system->beginFrame();
    // Replies are handed to the game before this frame's updates look at its state.
    if (http_) http_->poll();
    if (services_) services_->poll();

    // Physics steps due: as many fixed steps as game time has moved on.
    fixedAccumulator_ += frameDelta;
    t.inFixedStep = true;
    t.deltaTime = Time::kFixedDeltaTime;
    // Tolerance keeps 0.02 s frames from losing a step to rounding.
    while (fixedAccumulator_ + 1e-9 >= Time::kFixedDeltaTime) {
        fixedAccumulator_ -= Time::kFixedDeltaTime;
        t.fixedTime += Time::kFixedDeltaTime;
        world_.runFixedUpdate();
        for (auto& s : systems_)
            s.system->fixedStep(Time::kFixedDeltaTime);
    }
    t.inFixedStep = false;
    t.deltaTime = frameDelta;

    world_.runUpdate();
    routines_.resumeDue(t.frameCount, t.time);
    world_.runLateUpdate();
    for (auto& s : systems_)
        s.system->afterLateUpdate();

    world_.processDestroys(t.time);
    scenes_.processPending();
    for (auto& s : systems_)
        s.system->endFrame();
}

}  // namespace engine
