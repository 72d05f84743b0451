#include "ui/reset_button.h"

#include "platform/engine.h"
#include "platform/registry.h"
#include "platform/store.h"

ENGINE_REGISTER_COMPONENT(ResetButton) {}

void ResetButton::onCreate() {
    registerOperation("OnReset", [this] { OnReset(); });
}

void ResetButton::OnReset() {
    engine::Engine& engine = engine::Engine::current();
    engine.store().eraseAll();
    engine.scenes().load(engine.scenes().activeSceneName());
}
