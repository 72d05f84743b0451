#pragma once

#include "engine/core/component.h"
#include "engine/paths/road_path.h"

#include <cstdint>

namespace engine {

// Fills its object, when it comes alive, with `count` copies of `prototype` in a grid: `columns`
// along x, `rows` along z, then layer upon layer along y, `spacing` apart, centred on the object
// in x and z with the first layer at its origin; each keeps its prototype's rotation and scale.
// The copies are children of the object, so a copy of a filled grid brings its copies along and
// adds none.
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
// it, `spacing` apart, `count` of them (0: as many as fit before the path's end). Each copy
// stands at its point shifted by `offset` (x along the road's right, y up), facing along the road
// and turned from there by `rotation`, then by its prototype's own rotation. The copies are
// children of this object, placed in world space; like the grid, a copy of a filled object adds
// none.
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

    void onCreate() override;

  private:
    bool filled_ = false;
};

}  // namespace engine
