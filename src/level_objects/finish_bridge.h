#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"

#include <memory>

// One segment of the finish bridge: enemy bodies landing on it flash it and raise the level's
// coin multiplier to the segment's own.
class FinishBridge : public engine::Component {
    ENGINE_COMPONENT(FinishBridge)
  public:
    std::shared_ptr<engine::Material> HitMaterial;
    float multiply = 1.0f;
    engine::Ref<engine::TextMesh> textMeshPro;

    void onStart() override;
    void onContactBegin(const engine::Contact& contact) override;
    engine::Routine ResumeMaterial(float delay);

  private:
    std::shared_ptr<engine::Material> origialMaterial;
    engine::Ref<engine::MeshRenderer> meshRenderer;
};
