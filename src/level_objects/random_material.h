#pragma once

#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"

#include <memory>
#include <vector>

// Gives a renderer one material picked at random from a list, once, and remembers it.
class RandomMaterial : public engine::Component {
    ENGINE_COMPONENT(RandomMaterial)
  public:
    engine::Ref<engine::MeshRenderer> meshRenderer;
    std::vector<std::shared_ptr<engine::Material>> materialList;
    std::shared_ptr<engine::Material> activeMaterial;

    void onStart() override;
};
