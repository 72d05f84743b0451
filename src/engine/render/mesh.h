#pragma once

#include "engine/content/registry.h"
#include "engine/core/math.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One corner of a triangle. Texture coordinates have (0, 0) at the top-left of the picture.
// The vertex colour multiplies the material colour (glTF models keep their part colours there).
struct MeshVertex {
    Vec3 position{0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};
    Vec2 uv{0.0f};
    Color color{1.0f};
};

// Triangles in the object's local space. Triangles are wound so that
// cross(b - a, c - a) points out of the surface.
class Mesh {
  public:
    std::string name;
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices;  // 3 per triangle

    // Axis-aligned bounds of the vertices (computed by finishBounds()).
    Vec3 boundsMin{0.0f};
    Vec3 boundsMax{0.0f};
    void finishBounds();
    Vec3 boundsCenter() const { return (boundsMin + boundsMax) * 0.5f; }
    float boundsRadius() const { return glm::length(boundsMax - boundsMin) * 0.5f; }

    // Shared built-in shapes, each about one unit across and centred on the origin:
    // "box" (1×1×1), "sphere" (diameter 1), "capsule" (diameter 1, height 2), "cylinder"
    // (diameter 1, height 2), "cone" (base diameter 1 at y = -0.5, apex at y = 0.5),
    // "plane" (10×10 in XZ facing up), "quad" (1×1 in XY facing -Z). Null for other names.
    static std::shared_ptr<const Mesh> primitive(std::string_view name);
    static bool isPrimitiveName(std::string_view name);

    // A glTF 2.0 model (.gltf or .glb): every triangle primitive of the default scene, placed by
    // its node transforms, merged into one mesh; each primitive's base colour factor becomes its
    // vertex colour. Converted from glTF's right-handed frame by mirroring X.
    static std::shared_ptr<Mesh> load(const std::filesystem::path& file, std::string& error);
};

// A mesh field in content names a built-in shape ("sphere") or a glTF file ("models/car.glb").
template <>
struct FieldTraits<std::shared_ptr<const Mesh>> {
    static constexpr const char* kName = "mesh (shape name or glTF path)";
    static bool read(const Json& j, std::shared_ptr<const Mesh>& out, LoadContext& ctx,
                     std::string& error);
    static Json schema() { return referenceSchema(kName); }
};

}  // namespace engine
