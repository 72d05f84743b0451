#pragma once

#include "engine/core/component.h"

#include <cstdint>
#include <vector>

namespace Racing {

// An obstacle that runs round a loop of waypoints (the children of pathWays, in child order),
// slowly towards the first two and fast towards the others.
class squareMoveObs : public engine::Component {
    ENGINE_COMPONENT(squareMoveObs)
  public:
    engine::Ref<engine::GameObject> pathWays;
    std::vector<engine::Ref<engine::GameObject>> pathWayList;
    float moveSpeed = 0.0f;

    void onStart() override;
    void update() override;

    // Index of the waypoint it heads for.
    int32_t nextWaypoint() const { return count; }

  private:
    int32_t count = 0;
};

}  // namespace Racing
