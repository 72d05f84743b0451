#pragma once

#include "engine/anim/animation.h"
#include "engine/core/component.h"
#include "engine/ui/text.h"

#include <string>

// A pop-up text showing a bomb-count change; removes itself 2 seconds after it plays. A loss
// ("-14") shows in the loss colours, so a bad gate reads as plainly as a good one.
class ChangeText : public engine::Component {
    ENGINE_COMPONENT(ChangeText)
  public:
    engine::Ref<engine::UiText> text;
    engine::Ref<engine::Animator> animator;
    engine::Color lossColor{1.0f, 0.3f, 0.22f, 1.0f};
    engine::Color lossOutlineColor{0.35f, 0.03f, 0.02f, 1.0f};

    void Play(const std::string& value);
};
