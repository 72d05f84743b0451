#pragma once

#include "engine/core/component.h"

// On a finish bridge segment: a dead boss whose body touches it has landed. Its ragdoll's bodies
// take on a heavy drag from then on, so the bombs still in the air when it died (every displayed
// bomb is thrown, and those after the killing blast fly at the dead boss) nudge it along the
// bridge instead of shoving it off the far end; the win shows it lying on the ladder.
class BridgeLanding : public engine::Component {
    ENGINE_COMPONENT(BridgeLanding)
  public:
    float drag = 20.0f;  // the velocity falls by drag × velocity per second
    float angularDrag = 10.0f;

    void onContactBegin(const engine::Contact& contact) override;
};
