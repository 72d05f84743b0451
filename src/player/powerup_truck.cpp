/*
 * Registers the truck's grid origin and dimensions by name, so that content can set them.
 */
#include "player/powerup_truck.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(PowerupTruck) {
    type.field("FirstBombPos", &PowerupTruck::FirstBombPos)
        .field("xMax", &PowerupTruck::xMax)
        .field("yMax", &PowerupTruck::yMax)
        .field("zMax", &PowerupTruck::zMax);
}
