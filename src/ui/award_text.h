#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

#include <string>

// Says what the finished level pays into the balance, on a label of the win or lose screen:
// `format` with "{}" replaced by the award (coins times the bridge multiplier).
class AwardText : public engine::Component {
    ENGINE_COMPONENT(AwardText)
  public:
    engine::Ref<engine::UiText> label;
    std::string format = "+{} coins";

    void update() override;
};
