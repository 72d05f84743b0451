#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <optional>

// Places its object in road coordinates of the level it sits under, so level files say "20 units
// along the road, 2 to the right" instead of world positions. The placement happens once, when
// the component is created (the level is copied into the scene); the object then stays put.
//
// With faceAlongRoad the object's content rotation is taken relative to the road's frame at that
// point ([0, 180, 0] faces back towards the start); without it the rotation is left alone.
class RoadPlacement : public engine::Component {
    ENGINE_COMPONENT(RoadPlacement)
  public:
    float distance = 0.0f;  // world units along the road from its start
    float offset = 0.0f;    // sideways, along the road's right
    float height = 0.0f;    // along the road's up
    bool faceAlongRoad = true;

    struct Pose {
        engine::Vec3 position{0.0f};
        engine::Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    };
    // The world pose the placement gives its object, or nothing when no Level with a road path
    // is found above it.
    std::optional<Pose> placedPose() const;

    void onCreate() override;
};

// Where `object` stands once the road placements on it and its ancestors are applied: the
// nearest placed ancestor-or-self takes its road pose and carries the object along with it.
// Works on templates too, so content checks can see placed positions.
engine::Vec3 placedWorldPosition(const engine::GameObject& object);
