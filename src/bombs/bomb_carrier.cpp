/*
 * Looks the carrier up through the session on each call, so a change of vehicle is picked up at
 * once.
 */
#include "bombs/bomb_carrier.h"

#include "common/level_session.h"
#include "engine/core/game_object.h"

BombCarrier* BombCarrier::current() {
    const LevelSession* session = LevelSession::current();
    const engine::GameObject* vehicle = session ? session->currentPlayerObject() : nullptr;
    return vehicle ? vehicle->getComponent<BombCarrier>() : nullptr;
}
