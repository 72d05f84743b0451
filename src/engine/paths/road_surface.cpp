/*
 * Builds the road strip as a mesh in the object's own space and gives it to the MeshRenderer
 * there. onCreate() calls buildMesh(), which samples poses along the path in world space, lays a
 * left and a right vertex at each and joins neighbouring pairs with two triangles. If the renderer
 * is missing or the settings are unusable, an error is logged and the renderer keeps what it had.
 */
#include "engine/paths/road_surface.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

ENGINE_REGISTER_COMPONENT(RoadSurface) {
    type.field("path", &RoadSurface::path)
        .field("length", &RoadSurface::length)
        .field("lead", &RoadSurface::lead)
        .field("width", &RoadSurface::width)
        .field("height", &RoadSurface::height)
        .field("segmentLength", &RoadSurface::segmentLength)
        .field("textureLength", &RoadSurface::textureLength);
}

std::shared_ptr<Mesh> RoadSurface::buildMesh() const {
    const RoadPath* road = path.get();
    // Written as !(x > 0) so that NaN sizes are refused too.
    if (!road || !(width > 0.0f) || !(segmentLength > 0.0f) || !(textureLength > 0.0f) ||
        length < 0.0f || lead < 0.0f)
        return nullptr;
    const float pathLength = road->length();
    const float drawnLength = length > 0.0f ? std::min(length, pathLength) : pathLength;
    const float span = drawnLength + lead;
    // Rounded up, so pieces are never longer than asked: a span of 10.5 with segmentLength 1 gives
    // 11 pieces of about 0.95.
    const int32_t segments = std::max(1, int32_t(std::ceil(span / segmentLength)));
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "road surface of " + road->gameObject().name();
    mesh->vertices.reserve(size_t(segments + 1) * 2);
    mesh->indices.reserve(size_t(segments) * 6);
    const Transform& local = transform();
    for (int32_t i = 0; i <= segments; ++i) {
        const float distance = span * float(i) / float(segments) - lead;
        PathPose pose = road->evaluate(std::max(distance, 0.0f));
        // evaluate() stops at the path's start, so the lead is reached by moving back along the
        // tangent there; the distance is negative.
        if (distance < 0.0f) pose.position += pose.tangent * distance;
        const Vec3 centre = pose.position + pose.up * height;
        const Vec3 normal = glm::normalize(local.inverseTransformDirection(pose.up));
        // Counted from the path's start, so a lead gets negative values and does not shift the
        // markings on the path.
        const float v = distance / textureLength;
        for (const float side : {-0.5f, 0.5f}) {
            MeshVertex vertex;
            vertex.position = local.inverseTransformPoint(centre + pose.right * (side * width));
            vertex.normal = normal;
            vertex.uv = Vec2(side + 0.5f, v);
            mesh->vertices.push_back(vertex);
        }
    }
    for (uint32_t i = 0; i < uint32_t(segments); ++i) {
        // For piece 1 these are vertices 2, 3, 4 and 5, giving the triangles 2-4-3 and 3-4-5, both
        // wound the same way.
        const uint32_t left = 2 * i, right = left + 1, nextLeft = left + 2, nextRight = left + 3;
        mesh->indices.insert(mesh->indices.end(),
                             {left, nextLeft, right, right, nextLeft, nextRight});
    }
    mesh->finishBounds();
    return mesh;
}

void RoadSurface::onCreate() {
    auto* renderer = gameObject().getComponent<MeshRenderer>();
    std::shared_ptr<Mesh> mesh = buildMesh();
    if (!renderer || !mesh) {
        logErrorf(
            "RoadSurface on '{}': needs a MeshRenderer, a path, a length and lead of at least 0 "
            "and a width, segment length and texture length above 0",
            gameObject().name());
        return;
    }
    renderer->mesh = std::move(mesh);
}

}  // namespace engine
