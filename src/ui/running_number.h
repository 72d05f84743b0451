#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/ui/text.h"

#include <cstdint>

// Runs the number on its label from one value up to another.
class RunningNumber : public engine::Component {
    ENGINE_COMPONENT(RunningNumber)
  public:
    void onStart() override;
    void startRun(int32_t _from, int32_t _to, float _time);

  private:
    engine::Routine runCount();

    engine::Ref<engine::UiText> text;
    int32_t now = 0;
    int32_t from = 0;
    int32_t to = 0;
    int32_t step = 0;
    float timeUsed = 0.0f;
    float time = 0.0f;
    // The run under way; a new run replaces it.
    engine::RoutineHandle run;
};
