/*
 * Fills an object with copies of a prototype when it comes alive, either in a centred grid or at
 * even steps along a road. Each onCreate marks its object as filled before it checks anything, so
 * a later call places nothing, even when the first one failed. The grid works out each place from
 * the copy's index alone. The path layout first asks copiesToPlace how many copies to make, and
 * the content check asks the same method, so both judge a layout by one rule.
 */
#include "engine/paths/instance_layouts.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
constexpr FieldRange kCopyCountRange{0.0, double(kMostLayoutCopies)};
constexpr FieldRange kGridSizeRange{1.0, 1000.0};
// World units between copies (and, for a path, to the first): within any level's extent.
constexpr FieldRange kGridSpacingRange{-1000.0, 1000.0};
constexpr FieldRange kPathSpacingRange{0.01, 10000.0};
constexpr FieldRange kPathStartRange{0.0, 100000.0};

ENGINE_REGISTER_COMPONENT(InstanceGrid) {
    type.field("prototype", &InstanceGrid::prototype)
        .field("count", &InstanceGrid::count, kCopyCountRange)
        .field("columns", &InstanceGrid::columns, kGridSizeRange)
        .field("rows", &InstanceGrid::rows, kGridSizeRange)
        .field("spacing", &InstanceGrid::spacing, kGridSpacingRange);
}

// The copies a path takes depend on its length, so the content check asks the path itself.
bool checkPathInstances(const PathInstances& layout, std::string& error) {
    // copiesToPlace also gives -1 for a missing path, so that case is let through first; onCreate
    // logs it instead.
    if (!layout.path || layout.copiesToPlace() >= 0) return true;
    error = fmt::format(
        "more than {} copies fit along the path at spacing {}: give a count or a wider spacing",
        kMostLayoutCopies, layout.spacing);
    return false;
}
}  // namespace

ENGINE_REGISTER_COMPONENT(PathInstances) {
    type.field("prototype", &PathInstances::prototype)
        .field("path", &PathInstances::path)
        .field("start", &PathInstances::start, kPathStartRange)
        .field("spacing", &PathInstances::spacing, kPathSpacingRange)
        .field("count", &PathInstances::count, kCopyCountRange)
        .field("offset", &PathInstances::offset)
        .field("rotation", &PathInstances::rotation)
        .check(checkPathInstances);
}

// Splits the index into layer, row and column, filling x first, then z, then y. With 3 columns, 2
// rows and a spacing of 1, index 7 is layer 1, row 0, column 1, which gives (0, 1, -0.5). Columns
// and rows must be at least 1, or the divisions are by zero.
Vec3 InstanceGrid::cellPosition(int32_t index) const {
    // 64-bit, so no sizes a component can be given overflow the layer size.
    const int64_t perLayer = int64_t(columns) * rows;
    const int64_t layer = index / perLayer;
    const int64_t row = index % perLayer / columns;
    // The layer need not be taken off first, because a layer is a whole number of rows.
    const int64_t column = index % columns;
    return {(float(column) - float(columns - 1) / 2.0f) * spacing.x, float(layer) * spacing.y,
            (float(row) - float(rows - 1) / 2.0f) * spacing.z};
}

void InstanceGrid::onCreate() {
    if (filled_) return;
    filled_ = true;
    const GameObject* original = prototype.get();
    if (!original) {
        logErrorf("InstanceGrid on '{}': no prototype to copy", gameObject().name());
        return;
    }
    // Must come before the loop, since cellPosition divides by these sizes. A count of 0 passes
    // and places nothing.
    if (columns < 1 || rows < 1 || count < 0 || count > kMostLayoutCopies) {
        logErrorf(
            "InstanceGrid on '{}': needs columns and rows of at least 1 and a count of 0 to {} "
            "(got columns {}, rows {}, count {})",
            gameObject().name(), kMostLayoutCopies, columns, rows, count);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        world().instantiate(*original, &transform())->transform().setLocalPosition(cellPosition(i));
}

int64_t PathInstances::copiesToPlace() const {
    const RoadPath* road = path.get();
    // Written as "not above 0" so that a spacing that is not a number is refused too.
    if (!road || !(spacing > 0.0f) || count < 0 || count > kMostLayoutCopies) return -1;
    const double length = road->length();
    // A start past the end places nothing, even when a count is given.
    if (double(start) > length) return 0;
    // In double and bounded before converting, so neither a huge road nor a tiny spacing can
    // overflow the count.
    const double fitting = std::floor((length - double(start)) / double(spacing) + 1e-4) + 1.0;
    // A count is only an upper wish: on a road of length 10 with start 1 and spacing 3, four
    // copies fit (at 1, 4, 7 and 10), so a count of 6 falls through and gives 4. A count that does
    // fit is taken even where the road has room for more than the limit.
    if (count > 0 && double(count) <= fitting) return count;
    if (!(fitting <= double(kMostLayoutCopies))) return -1;
    return int64_t(fitting);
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
    const int64_t placed = copiesToPlace();
    if (placed < 0) {
        logErrorf(
            "PathInstances on '{}': needs a spacing above 0, a count of 0 to {} and at most {} "
            "copies along its path (got spacing {}, count {})",
            gameObject().name(), kMostLayoutCopies, kMostLayoutCopies, spacing, count);
        return;
    }
    for (int64_t i = 0; i < placed; ++i) {
        // Each distance is worked out from the index, so rounding does not build up from copy to
        // copy. evaluate clamps it, so a last copy admitted by the small slack in the count stands
        // at the road's end.
        const PathPose pose = road->evaluate(start + float(i) * spacing);
        GameObject* copy = world().instantiate(*original, &transform());
        copy->transform().setPositionAndRotation(
            pose.position + pose.right * offset.x + pose.up * offset.y,
            glm::quatLookAtLH(pose.tangent, pose.up) * rotation *
                original->transform().localRotation());
    }
}

}  // namespace engine
