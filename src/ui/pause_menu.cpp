/*
 * Switches the game between running and paused by setting the engine's time scale to 1 or 0 and
 * showing or hiding the menu object, with paused_ recording which state holds. The back key
 * toggles the two, while being sent to the background only ever pauses.
 */
#include "ui/pause_menu.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"

ENGINE_REGISTER_COMPONENT(PauseMenu) {
    type.field("menu", &PauseMenu::menu)
        .operation("Pause", &PauseMenu::Pause)
        .operation("Resume", &PauseMenu::Resume)
        .operation("Restart", &PauseMenu::Restart)
        .operation("Quit", &PauseMenu::Quit);
}

void PauseMenu::onStart() {
    if (engine::GameObject* shown = menu.get()) shown->setActive(false);
}

void PauseMenu::update() {
    const engine::Input& input = engine::Input::of(engine());
    if (input.sentToBackground() && !paused_) Pause();
    if (!input.backPressed()) return;
    if (paused_)
        Resume();
    else
        Pause();
}

void PauseMenu::onDestroy() {
    // A scene left while paused must not leave the next one frozen.
    if (paused_) engine().time().timeScale = 1.0f;
}

void PauseMenu::Pause() {
    paused_ = true;
    engine().time().timeScale = 0.0f;
    if (engine::GameObject* shown = menu.get()) shown->setActive(true);
}

void PauseMenu::Resume() {
    paused_ = false;
    engine().time().timeScale = 1.0f;
    if (engine::GameObject* shown = menu.get()) shown->setActive(false);
}

void PauseMenu::Restart() {
    // Loading the scene does not by itself touch the engine's time scale, so it goes back to 1
    // before the load.
    Resume();
    engine::SceneManager& scenes = engine().scenes();
    scenes.load(scenes.activeSceneName());
}

void PauseMenu::Quit() {
    engine().requestQuit();
}
