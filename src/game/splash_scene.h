#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/scenes.h"
#include "engine/ui/image.h"

#include <cstdint>
#include <memory>
#include <string>

// The first scene: waits a bounded time for the remote configuration, reports whether it came,
// starts the ads, then loads the level scene in the background behind a progress bar.
class SplashScene : public engine::Component {
    ENGINE_COMPONENT(SplashScene)
  public:
    engine::Ref<engine::UiImage> slider;  // fill = shown percentage / 100
    // The scene opened once the services have started: the level scene, or the services test
    // scene when the command line asks for it (--scene MainScene).
    static inline std::string sceneAfterStart = "MyLevel";

    void onStart() override;
    void update() override;

  private:
    engine::Routine LoadingRoutine();

    std::shared_ptr<engine::SceneLoad> async;
    uint32_t _nowprocess = 0;
};
