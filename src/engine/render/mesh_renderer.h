#pragma once

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

#include <memory>

namespace engine {

// Draws a mesh with a material at its object's pose. Renderers sharing a mesh and a material's
// texture and shading are drawn together in one instanced call, whatever their colours.
//
// Content fields: "mesh" (shape name or glTF path), "material" (material path),
// "castShadows", "receiveShadows".
class MeshRenderer : public Component {
    ENGINE_COMPONENT(MeshRenderer)
  public:
    MeshRenderer() = default;
    // A copy keeps its own copy of a private material, so copies change colour independently.
    MeshRenderer(const MeshRenderer& other);

    std::shared_ptr<const Mesh> mesh;
    bool castShadows = true;
    bool receiveShadows = true;
    // Below 1 the surface is blended at this opacity (times its material's) and casts no shadow,
    // whatever its material says; for fading things out of the way without touching materials.
    float opacity = 1.0f;

    // The material drawn: the shared one, or this renderer's private copy once it has one.
    const std::shared_ptr<Material>& material() const { return material_; }
    // Swaps in a shared material (dropping any private copy).
    void setMaterial(std::shared_ptr<Material> material);

    Color color() const;
    // Changes only this renderer: the first change copies the shared material.
    void setColor(const Color& color);
    Vec2 textureOffset() const;
    void setTextureOffset(const Vec2& offset);

  private:
    friend struct MeshRendererFields;
    Material& ownMaterial();

    std::shared_ptr<Material> material_;
    bool ownsMaterial_ = false;
};

}  // namespace engine
