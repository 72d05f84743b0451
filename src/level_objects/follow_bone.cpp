/*
 * Recomputes the object's position and rotation from the bone in every late update, and leaves the
 * object where it is while there is no bone.
 */
#include "level_objects/follow_bone.h"

#include "engine/content/registry.h"
#include "engine/core/game_object.h"

ENGINE_REGISTER_COMPONENT(FollowBone) {
    type.field("bone", &FollowBone::bone).field("offset", &FollowBone::offset);
}

void FollowBone::lateUpdate() {
    const engine::GameObject* followed = bone.get();
    if (!followed) return;
    const engine::Transform& at = followed->transform();
    transform().setPositionAndRotation(at.transformPoint(offset), at.rotation());
}
