/*
 * Fills an object with copies of a prototype, either in a centred grid or along a road path. Both
 * components do their work once, in onCreate: they check their settings, work out a pose for each
 * copy and instantiate it as a child of their own transform. The grid places its copies in local
 * space, the path version in world space from the poses RoadPath::evaluate returns. Unusable
 * settings are logged and leave the object without copies.
 */
#include "engine/paths/instance_layouts.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_REGISTER_COMPONENT(InstanceGrid) {
    type.field("prototype", &InstanceGrid::prototype)
        .field("count", &InstanceGrid::count)
        .field("columns", &InstanceGrid::columns)
        .field("rows", &InstanceGrid::rows)
        .field("spacing", &InstanceGrid::spacing);
}

ENGINE_REGISTER_COMPONENT(PathInstances) {
    type.field("prototype", &PathInstances::prototype)
        .field("path", &PathInstances::path)
        .field("start", &PathInstances::start)
        .field("spacing", &PathInstances::spacing)
        .field("count", &PathInstances::count)
        .field("offset", &PathInstances::offset)
        .field("rotation", &PathInstances::rotation);
}

// Needs columns and rows of at least 1, since it divides by both. With 3 columns and 2 rows, index
// 7 gives layer 1, row 0 and column 1, so x is 0, y is one spacing and z is half a spacing before
// the centre.
Vec3 InstanceGrid::cellPosition(int32_t index) const {
    const int32_t perLayer = columns * rows;
    const int32_t layer = index / perLayer;
    const int32_t row = index % perLayer / columns;
    const int32_t column = index % columns;
    return {(float(column) - float(columns - 1) / 2.0f) * spacing.x, float(layer) * spacing.y,
            (float(row) - float(rows - 1) / 2.0f) * spacing.z};
}

void InstanceGrid::onCreate() {
    if (filled_) return;
    // Set before the checks, so a grid that fails them logs once and is not tried again.
    filled_ = true;
    const GameObject* original = prototype.get();
    if (!original) {
        logErrorf("InstanceGrid on '{}': no prototype to copy", gameObject().name());
        return;
    }
    if (columns < 1 || rows < 1 || count < 0) {
        logErrorf(
            "InstanceGrid on '{}': needs columns and rows of at least 1 and a count of at "
            "least 0 (got columns {}, rows {}, count {})",
            gameObject().name(), columns, rows, count);
        return;
    }
    World& world = Engine::current().world();
    for (int32_t i = 0; i < count; ++i)
        world.instantiate(*original, &transform())->transform().setLocalPosition(cellPosition(i));
}

void PathInstances::onCreate() {
    if (filled_) return;
    filled_ = true;
    const GameObject* original = prototype.get();
    const RoadPath* road = path.get();
    if (!original || !road) {
        logErrorf("PathInstances on '{}': needs a prototype and a path", gameObject().name());
        return;
    }
    if (!(spacing > 0.0f) || count < 0) {
        logErrorf(
            "PathInstances on '{}': needs a spacing above 0 and a count of at least 0 "
            "(got spacing {}, count {})",
            gameObject().name(), spacing, count);
        return;
    }
    const float length = road->length();
    // With length 10, start 1 and spacing 3 this gives 3 + 1 = 4 copies, at 1, 4, 7 and 10. The
    // small addition keeps the last one when rounding leaves the quotient just under a whole
    // number.
    const int32_t fitting =
        start > length ? 0 : int32_t(std::floor((length - start) / spacing + 1e-4f)) + 1;
    // A count beyond what fits is cut down, because evaluate() clamps to the path's end and would
    // stack the surplus copies there.
    const int32_t placed = count > 0 ? std::min(count, fitting) : fitting;
    World& world = Engine::current().world();
    for (int32_t i = 0; i < placed; ++i) {
        const PathPose pose = road->evaluate(start + float(i) * spacing);
        GameObject* copy = world.instantiate(*original, &transform());
        // The product applies from right to left: the prototype's own rotation, then `rotation`,
        // then the turn into the road's direction.
        copy->transform().setPositionAndRotation(
            pose.position + pose.right * offset.x + pose.up * offset.y,
            glm::quatLookAtLH(pose.tangent, pose.up) * rotation *
                original->transform().localRotation());
    }
}

}  // namespace engine
