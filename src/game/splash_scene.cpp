/*
 * Fills a loading bar while it waits for the remote settings, starts the ads and loads the next
 * scene. LoadingRoutine and update share _nowprocess, a percentage, and async: the routine sets
 * the percentage in jumps up to 80 and starts the load with activation held back, then update
 * counts up to 100 and lets the scene activate.
 */
#include "game/splash_scene.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "services/ads_manager.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

ENGINE_REGISTER_COMPONENT(SplashScene) {
    type.field("slider", &SplashScene::slider);
}

void SplashScene::onStart() {
    _nowprocess = 0;
    startRoutine(LoadingRoutine());
}

engine::Routine SplashScene::LoadingRoutine() {
    constexpr int kTries = 10;
    int tries = 0;
    bool fetched = false;
    // At most ten waits of half a second, each worth 5 percent, so the bar reaches 50 after about
    // five seconds; settings that are already there skip the waiting.
    while (true) {
        if (StatManager::Instance()->remoteFetched) {
            fetched = true;
            break;
        }
        ++tries;
        _nowprocess = 5 * tries;
        // A wait on the server: wall time in a headless run, so a real one can answer.
        co_await engine::waitFor(engine().deadlineIn(0.5));
        if (tries >= kTries) break;
    }
    StatManager::Instance()->LogSimpleEvent(fetched ? StatManagerConstants::EVENT_NS_CONFIG_SUCCESS
                                                    : StatManagerConstants::EVENT_NS_CONFIG_FAILED);
    co_await engine::nextFrame;

    _nowprocess = 50;
    // Ads start only after the settings have arrived or the waiting has been given up.
    AdsManager::Instance()->InitAfterATTrack();
    _nowprocess = 80;
    co_await engine::nextFrame;

    async = engine().scenes().loadAsync(sceneAfterStart);
    // Held back so the scene does not change before the bar is full; update releases it at 100.
    async->allowSceneActivation = false;
    co_await async;
}

void SplashScene::update() {
    if (async) {
        const float progress = async->progress();
        // A progress of 0.9 or more counts as complete. At 0.5 the target is 50, below the 80
        // already shown, so the bar waits instead of moving back.
        const uint32_t target = progress >= 0.9f ? 100u : static_cast<uint32_t>(progress * 100.0f);
        // One percent per update, so going from 80 to 100 takes at least 20 updates even when the
        // scene loads at once.
        if (_nowprocess < target) ++_nowprocess;
    }
    if (engine::UiImage* bar = slider.get()) bar->fillAmount = float(_nowprocess) / 100.0f;
    if (async && _nowprocess == 100) async->allowSceneActivation = true;
}
