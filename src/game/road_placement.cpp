/*
 * Turns road coordinates into world poses for objects under a Level. placedPose works out the pose
 * without moving anything; onCreate applies it to the object, and placedWorldPosition uses it to
 * tell where an object ends up, also when the placement sits on an ancestor.
 */
#include "game/road_placement.h"

#include "common/level.h"
#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/paths/road_path.h"

#include <glm/gtc/quaternion.hpp>

ENGINE_REGISTER_COMPONENT(RoadPlacement) {
    type.field("distance", &RoadPlacement::distance)
        .field("offset", &RoadPlacement::offset)
        .field("height", &RoadPlacement::height)
        .field("faceAlongRoad", &RoadPlacement::faceAlongRoad);
}

std::optional<RoadPlacement::Pose> RoadPlacement::placedPose() const {
    const Level* level = gameObject().getComponentInParent<Level>();
    const engine::RoadPath* road = level ? level->roadSpline.get() : nullptr;
    if (!road) return std::nullopt;
    const engine::PathPose at = road->evaluate(distance);
    Pose pose;
    // With distance 20, offset 2 and height 1 the object stands 2 units to the right of and 1
    // above the road point 20 units from the start, measured in the road's own directions there.
    pose.position = at.position + at.right * offset + at.up * height;
    // The local rotation is applied first and the road's frame after it. onCreate overwrites that
    // rotation, so the pose is right only while the object still has its content rotation.
    pose.rotation = faceAlongRoad
                        ? glm::quatLookAtLH(at.tangent, at.up) * transform().localRotation()
                        : transform().rotation();
    return pose;
}

void RoadPlacement::onCreate() {
    if (const std::optional<Pose> pose = placedPose()) {
        transform().setPositionAndRotation(pose->position, pose->rotation);
    } else {
        engine::Log::error("RoadPlacement on '" + gameObject().name() +
                           "': no Level with a road path above it, left where it is");
    }
}

engine::Vec3 placedWorldPosition(const engine::GameObject& object) {
    const engine::Vec3 position = object.transform().position();
    for (const engine::Transform* t = &object.transform(); t; t = t->parent()) {
        const RoadPlacement* placement = t->gameObject().getComponent<RoadPlacement>();
        if (!placement) continue;
        const std::optional<RoadPlacement::Pose> pose = placement->placedPose();
        // The nearest placement decides alone: if it has no road, the present position is returned
        // and placements further up are not tried.
        if (!pose) return position;
        // The object keeps its place relative to the placed ancestor, which keeps its scale.
        const engine::Vec3 local = t->inverseTransformPoint(position) * t->lossyScale();
        // inverseTransformPoint divides by the scale and lossyScale puts it back: 2 units away
        // under a scale of 2 becomes 1, then 2 again. For the placed object itself the offset is
        // zero.
        return pose->position + pose->rotation * local;
    }
    return position;
}
