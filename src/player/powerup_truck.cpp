#include "player/powerup_truck.h"

#include "engine/content/registry.h"

namespace {
// A truck's bed holds a few bombs per row and a few rows; the bound keeps the grid arithmetic
// far from overflowing.
constexpr engine::FieldRange kGridRange{1.0, 100.0};
}  // namespace

ENGINE_REGISTER_COMPONENT(PowerupTruck) {
    type.field("FirstBombPos", &PowerupTruck::FirstBombPos)
        .field("xMax", &PowerupTruck::xMax, kGridRange)
        .field("yMax", &PowerupTruck::yMax)
        .field("zMax", &PowerupTruck::zMax, kGridRange);
}
