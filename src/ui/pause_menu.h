#pragma once

#include "engine/core/component.h"

// The back key (Esc) pauses the game under a small menu: resume, restart the level, or quit.
// Game time stands still while it is shown.
class PauseMenu : public engine::Component {
    ENGINE_COMPONENT(PauseMenu)
  public:
    engine::Ref<engine::GameObject> menu;  // shown while paused

    void onStart() override;
    void update() override;
    void onDestroy() override;

    bool isPaused() const { return paused_; }
    void Pause();
    void Resume();
    void Restart();
    void Quit();

  private:
    bool paused_ = false;
};
