#pragma once

#include "engine/anim/animation.h"
#include "engine/core/component.h"
#include "engine/ui/text.h"

#include <string>

// A pop-up text showing a bomb-count change; removes itself 2 seconds after it plays.
class ChangeText : public engine::Component {
    ENGINE_COMPONENT(ChangeText)
  public:
    engine::Ref<engine::UiText> text;
    engine::Ref<engine::Animator> animator;

    void Play(const std::string& value);
};
