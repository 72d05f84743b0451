#pragma once

#include "engine/core/component.h"
#include "engine/paths/road_path.h"

#include <cstdint>

namespace engine {

// Most copies one InstanceGrid or PathInstances makes: far more than a level shows, and few
// enough that a mistyped count or spacing cannot exhaust memory.
inline constexpr int32_t kMostLayoutCopies = 10000;

// Fills its object, when it comes alive, with `count` copies of `prototype` in a grid: `columns`
// along x, `rows` along z (each 1 to 1000), then layer upon layer along y, `spacing` apart, centred
// on the object in x and z with the first layer at its origin; each keeps its prototype's rotation
// and scale. The copies are children of the object, so a copy of a filled grid brings its copies
// along and adds none.
class InstanceGrid : public Component {
    ENGINE_COMPONENT(InstanceGrid)
  public:
    Ref<GameObject> prototype;
    int32_t count = 0;
    int32_t columns = 1;
    int32_t rows = 1;
    Vec3 spacing{1.0f};

    // Local position of the copy with this index.
    Vec3 cellPosition(int32_t index) const;

    void onCreate() override;

  private:
    bool filled_ = false;
};

// Sets copies of `prototype` along `path`, when it comes alive: from `start` world units along
// it, `spacing` apart, `count` of them (0: as many as fit before the path's end; either way at
// most kMostLayoutCopies, or the content check refuses it and a run places none and logs it).
// Each copy stands at its point shifted by `offset` (x along the road's right, y up), facing
// along the road and turned from there by `rotation`, then by its prototype's own rotation. The
// copies are children of this object, placed in world space; like the grid, a copy of a filled
// object adds none.
class PathInstances : public Component {
    ENGINE_COMPONENT(PathInstances)
  public:
    Ref<GameObject> prototype;
    Ref<RoadPath> path;
    float start = 0.0f;
    float spacing = 1.0f;
    int32_t count = 0;
    Vec2 offset{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};

    // The copies onCreate places along the path: `count` or as many as fit, or -1 when more
    // than kMostLayoutCopies would fit (or `spacing` is not above 0).
    int64_t copiesToPlace() const;

    void onCreate() override;

  private:
    bool filled_ = false;
};

}  // namespace engine
