/*
 * Erases every key in the engine's store, the sound switch and the shop tab included, then loads
 * the active scene again by name.
 */
#include "ui/reset_button.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"

ENGINE_REGISTER_COMPONENT(ResetButton) {
    type.operation("OnReset", &ResetButton::OnReset);
}

void ResetButton::OnReset() {
    engine().get<engine::StoreSystem>().store().eraseAll();
    engine::SceneManager& scenes = engine().scenes();
    scenes.load(scenes.activeSceneName());
}
