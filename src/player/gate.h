#pragma once

#include "engine/content/registry.h"
#include "engine/core/component.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"

#include <array>
#include <cstdint>
#include <memory>

// An arithmetic gate across the road: the vehicle driving through it applies its operation to
// the bomb count. Coloured by kind, labelled with its operation and number.
class Gate : public engine::Component {
    ENGINE_COMPONENT(Gate)
  public:
    enum class Operand : int32_t { Add = 0, Sub = 1, Mul = 2, Div = 3 };

    std::shared_ptr<engine::Material> RedMaterial;   // Sub and Div
    std::shared_ptr<engine::Material> BlueMaterial;  // Add and Mul
    Operand operand = Operand::Add;
    int32_t value = 0;
    engine::Ref<engine::TextMesh> textMeshPro;

    void onStart() override;

    // The operation applied to `oldValue` in 32-bit arithmetic; a divide rounds halves to even
    // and leaves the value alone for a gate number of 0.
    int32_t getNewValue(int32_t oldValue) const;
    void ShowText();

  private:
    engine::Ref<engine::MeshRenderer> meshRenderer;
};

template <>
struct engine::EnumNames<Gate::Operand> {
    static constexpr std::array names{"Add", "Sub", "Mul", "Div"};
};
