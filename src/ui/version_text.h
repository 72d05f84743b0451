#pragma once

#include "engine/core/component.h"
#include "engine/ui/text.h"

// Shows "Ver " and the application version on its label.
class VersionText : public engine::Component {
    ENGINE_COMPONENT(VersionText)
  public:
    void onStart() override;

  private:
    engine::Ref<engine::UiText> versionText;
};
