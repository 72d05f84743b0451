#pragma once

#include "engine/core/component.h"
#include "engine/paths/road_path.h"

// Moves a second object along the vehicle's road at the vehicle's speed, mirroring the vehicle's
// lateral offset within ±maxX.
class PlayerFollower : public engine::Component {
    ENGINE_COMPONENT(PlayerFollower)
  public:
    engine::Ref<engine::PathFollower> playerSplineFollower;
    float maxX = 1.0f;

    void onStart() override;
    void update() override;

  private:
    engine::Ref<engine::PathFollower> splineFollower;
};
