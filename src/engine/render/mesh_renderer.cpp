/*
 * Registers the mesh renderer's content fields and manages its material, which is either shared
 * with others or a private copy. Reads go straight to the current material, while setters first go
 * through ownMaterial, so a change never reaches other users of a shared one.
 */
#include "engine/render/mesh_renderer.h"

#include "engine/content/registry.h"

namespace engine {

// A friend of the renderer, so it can hand the registration a pointer to the private member.
struct MeshRendererFields {
    static std::shared_ptr<Material> MeshRenderer::*material() { return &MeshRenderer::material_; }
};

ENGINE_REGISTER_COMPONENT(MeshRenderer) {
    type.field("mesh", &MeshRenderer::mesh)
        .field("material", MeshRendererFields::material())
        .field("castShadows", &MeshRenderer::castShadows)
        .field("receiveShadows", &MeshRenderer::receiveShadows)
        .field("opacity", &MeshRenderer::opacity);
}

MeshRenderer::MeshRenderer(const MeshRenderer& other)
    : Component(other),
      mesh(other.mesh),
      castShadows(other.castShadows),
      receiveShadows(other.receiveShadows),
      opacity(other.opacity),
      material_(other.ownsMaterial_ && other.material_
                    ? std::make_shared<Material>(*other.material_)
                    : other.material_),
      ownsMaterial_(other.ownsMaterial_) {}

// Clearing the flag makes the next setter copy this material instead of writing into it.
void MeshRenderer::setMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    ownsMaterial_ = false;
}

// Copies at most once until setMaterial is called; with no material it starts from a default one.
Material& MeshRenderer::ownMaterial() {
    if (!ownsMaterial_) {
        material_ =
            material_ ? std::make_shared<Material>(*material_) : std::make_shared<Material>();
        ownsMaterial_ = true;
    }
    return *material_;
}

Color MeshRenderer::color() const {
    return material_ ? material_->baseColor : Color(1.0f);
}

void MeshRenderer::setColor(const Color& color) {
    ownMaterial().baseColor = color;
}

Vec2 MeshRenderer::textureOffset() const {
    return material_ ? material_->textureOffset : Vec2(0.0f);
}

void MeshRenderer::setTextureOffset(const Vec2& offset) {
    ownMaterial().textureOffset = offset;
}

}  // namespace engine
