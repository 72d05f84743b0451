/*
 * Copies the vehicle's speed and clamped lateral offset into this object's own path follower on
 * each update, after onStart has placed the object at the vehicle's position. An update without
 * either follower changes nothing.
 */
#include "player/player_follower.h"

#include "engine/content/registry.h"
#include "player/player.h"

ENGINE_REGISTER_COMPONENT(PlayerFollower) {
    type.field("playerSplineFollower", &PlayerFollower::playerSplineFollower)
        .field("maxX", &PlayerFollower::maxX);
}

void PlayerFollower::onStart() {
    splineFollower = gameObject().getComponent<engine::PathFollower>();
    if (const engine::PathFollower* vehicle = playerSplineFollower.get())
        transform().setPosition(vehicle->transform().position());
    if (engine::PathFollower* own = splineFollower.get()) own->followSpeed = 0.0f;
}

void PlayerFollower::update() {
    engine::PathFollower* own = splineFollower.get();
    const engine::PathFollower* vehicle = playerSplineFollower.get();
    if (!own || !vehicle) return;
    own->followSpeed = vehicle->followSpeed;
    const Player* player = vehicle->gameObject().getComponent<Player>();
    float x = player ? player->offsetX() : 0.0f;
    // With maxX at 1, an offset of 2.5 becomes 1 and -2.5 becomes -1; the vertical offset passes
    // through unclamped.
    if (x > maxX)
        x = maxX;
    else if (x < -maxX)
        x = -maxX;
    own->motionOffset = engine::Vec2(x, vehicle->motionOffset.y);
}
