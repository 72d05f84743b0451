#pragma once

#include "engine/core/component.h"
#include "engine/paths/road_path.h"

#include <memory>

namespace engine {

class Mesh;

// Builds, when it comes alive, one continuous strip of road surface along `path` and hands it
// to the MeshRenderer on its object: from the path's start to `length` along it (0: its end),
// `width` across, centred on the path and `height` above it, cut into pieces about
// `segmentLength` long. Texture coordinates run 0 to 1 across the road
// (left to right) and one repeat every `textureLength` world units along it, so markings
// continue through bends without seams. `lead` carries the strip on that far before the path's
// start, straight back along its first direction, so a camera behind the start sees road.
class RoadSurface : public Component {
    ENGINE_COMPONENT(RoadSurface)
  public:
    Ref<RoadPath> path;
    float length = 0.0f;
    float lead = 0.0f;
    float width = 9.0f;
    float height = 0.02f;
    float segmentLength = 1.0f;
    float textureLength = 9.0f;

    void onCreate() override;

    // The strip in this object's local space, or null when the path or the sizes are unusable.
    std::shared_ptr<Mesh> buildMesh() const;
};

}  // namespace engine
