#pragma once

#include "engine/core/component.h"

// Turns pointer drags into the vehicle's lateral offset, relative to where the pointer went
// down, and starts the level when the pointer is held on the scene in the start state.
//
// Pointer positions are "corrected": pixels divided by the screen width and multiplied by 1000,
// so the width of the screen is 1000 units on any device.
class InputHandler : public engine::Component {
    ENGINE_COMPONENT(InputHandler)
  public:
    void update() override;

    void HandleInput();
    engine::Vec3 GetCorrectedMousePosition() const;
    // The steering's reach either side, and how far a drag across the whole screen would move
    // the vehicle (both in world units): what a player learns by feel.
    float steeringRange() const { return mouseDistanceThresold; }
    float offsetPerScreenWidth() const { return 1000.0f * mouseMultipler; }

  private:
    // Remembers the press point and the vehicle's offset at the press.
    void recordPress();

    engine::Vec2 lastpos{0.0f};
    float mouseDistanceThresold = 5.0f;  // largest offset either side, world units
    float mouseMultipler = 0.05f;        // world units of offset per corrected unit
    engine::Vec2 mouseDownPos{0.0f};
    float mouseDownOffset = 0.0f;
};
