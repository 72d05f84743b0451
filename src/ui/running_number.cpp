#include "ui/running_number.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

#include <algorithm>
#include <string>

ENGINE_REGISTER_COMPONENT(RunningNumber) {}

void RunningNumber::onStart() {
    text = gameObject().getComponent<engine::UiText>();
}

void RunningNumber::startRun(int32_t _from, int32_t _to, float _time) {
    text = gameObject().getComponent<engine::UiText>();
    engine::UiText* label = text.get();
    if (!label || !label->isActiveAndEnabled()) return;
    label->text = std::to_string(_from);
    from = _from;
    to = _to;
    timeUsed = 0.0f;
    time = _time;
    // Two runs on one label would both step it.
    run.stop();
    run = startRoutine(runCount());
}

engine::Routine RunningNumber::runCount() {
    now = from;
    // A run of no length ends at once, on its start value.
    if (time <= 0.0f) co_return;
    while (timeUsed < time) {
        co_await engine::nextFrame;
        const float frameTime = world().time().deltaTime;
        timeUsed += frameTime;
        step = engine::roundToInt(time * frameTime * float(int64_t{to} - from));
        now = std::min(engine::saturateToInt32(int64_t{now} + step), to);
        if (engine::UiText* label = text.get()) label->text = std::to_string(now);
    }
    // A step that rounds to 0 every frame would otherwise leave the label short of the end.
    now = to;
    if (engine::UiText* label = text.get()) label->text = std::to_string(now);
}
