#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"

// Keeps its object on a bone of a figure, `offset` in the bone's own frame, turned with it: for
// pieces worn over a ragdoll (a hat, a helmet) that a template cannot nest under the bone.
// Moves late in the frame, after physics and animation have placed the bone.
class FollowBone : public engine::Component {
    ENGINE_COMPONENT(FollowBone)
  public:
    engine::Ref<engine::GameObject> bone;
    engine::Vec3 offset{0.0f};

    void lateUpdate() override;
};
