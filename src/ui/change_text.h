#pragma once

#include "platform/animation.h"
#include "platform/object.h"
#include "platform/ui_text.h"

#include <string>

// A pop-up text showing a bomb-count change; removes itself 2 seconds after it plays.
class ChangeText : public engine::Component {
    ENGINE_COMPONENT(ChangeText)
  public:
    engine::Ref<engine::UiText> text;
    engine::Ref<engine::Animator> animator;

    void Play(const std::string& value);
};
