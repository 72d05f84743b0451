#include "common/level_session.h"

#include "engine/core/component.h"
#include "engine/core/math.h"

#include <algorithm>

engine::GameObject* LevelSession::currentPlayerObject() const {
    // The vehicle's own type lies above this folder; as a component it says where it is.
    const auto* vehicle =
        dynamic_cast<const engine::Component*>(engine::Object::resolve(player.id()));
    return vehicle ? &vehicle->gameObject() : nullptr;
}

void LevelSession::AddCoin(int32_t count) {
    coin = engine::saturateToInt32(int64_t{coin} + count);
}

void LevelSession::raiseFinishMultiplier(float multiply) {
    finishBridgeMultiply = std::max(finishBridgeMultiply, multiply);
}
