#pragma once

#include "engine/core/math.h"
#include "engine/ui/event_trigger.h"

// Press effect of a button: shrinks it to 95 % while pressed and plays the click sound.
class TavrinButtonScale : public engine::UiEventTrigger {
    ENGINE_COMPONENT(TavrinButtonScale)
  public:
    void onCreate() override;
    void onPointerDown() override;
    void onPointerUp() override;

  private:
    engine::Vec3 localScale{1.0f};  // the element's scale at rest
};
