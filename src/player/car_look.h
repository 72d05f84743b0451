#pragma once

#include "engine/core/component.h"

// On the vehicle: the car's own model (`look`) shows until the vehicle carries a truck, whose
// bed and cab then are the vehicle's look; the car would poke up through the truck's bed.
class CarLook : public engine::Component {
    ENGINE_COMPONENT(CarLook)
  public:
    engine::Ref<engine::GameObject> look;

    void lateUpdate() override;
};
