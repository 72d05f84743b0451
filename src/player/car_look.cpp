/*
 * Looks through the vehicle's direct children each late update for a PowerupTruck and shows the
 * car model only when none has one.
 */
#include "player/car_look.h"

#include "engine/content/registry.h"
#include "engine/core/game_object.h"
#include "player/powerup_truck.h"

ENGINE_REGISTER_COMPONENT(CarLook) {
    type.field("look", &CarLook::look);
}

void CarLook::lateUpdate() {
    engine::GameObject* car = look.get();
    if (!car) return;
    bool carrying = false;
    for (const engine::Transform* child : transform().children())
        carrying = carrying || child->gameObject().getComponent<PowerupTruck>() != nullptr;
    // Equal values mean the model is in the wrong state, so setActive runs only on a change.
    if (car->activeSelf() == carrying) car->setActive(!carrying);
}
