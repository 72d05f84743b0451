#pragma once

#include "engine/content/registry.h"
#include "engine/core/component.h"

#include <array>
#include <cstdint>

// A cluster of obstacles in two variants: shows the first `count` obstacles of the chosen
// variant, hides the rest and every obstacle of the other one.
class ObstacleGroup : public engine::Component {
    ENGINE_COMPONENT(ObstacleGroup)
  public:
    enum class Type : int32_t { A = 0, B = 1 };

    Type type = Type::A;
    engine::Ref<engine::GameObject> typeAParent;
    engine::Ref<engine::GameObject> typeBParent;
    int32_t count = 0;

    void onStart() override;
};

template <>
struct engine::EnumNames<ObstacleGroup::Type> {
    static constexpr std::array names{"A", "B"};
};
