/*
 * Counts update calls; a routine started in onStart writes the count to the label once per
 * interval and sets it back to zero.
 */
#include "ui/fps_text.h"

#include "engine/content/registry.h"

#include <string>

ENGINE_REGISTER_COMPONENT(FpsText) {}

void FpsText::onStart() {
    myText = gameObject().getComponent<engine::UiText>();
    startRoutine(UpdateFpsText());
}

void FpsText::update() {
    ++frameCount;
}

engine::Routine FpsText::UpdateFpsText() {
    while (myText) {
        co_await engine::waitSeconds(interval);
        engine::UiText* label = myText.get();
        // The label may have gone during the wait, so it is looked up again before use.
        if (!label) break;
        label->text = std::to_string(frameCount);
        frameCount = 0;
    }
}
