/*
 * Binds each data member of Environment to a string name in one chained registration; the default
 * values stay with the member initialisers in the class. The strings are independent of the C++
 * identifiers, so renaming a member leaves its registered name as it was.
 */
#include "engine/render/environment.h"

#include "engine/content/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Environment) {
    type.field("lightRotation", &Environment::lightRotation)
        .field("lightColor", &Environment::lightColor)
        .field("lightIntensity", &Environment::lightIntensity)
        .field("ambientColor", &Environment::ambientColor)
        .field("shadows", &Environment::shadows)
        .field("shadowStrength", &Environment::shadowStrength)
        .field("shadowDistance", &Environment::shadowDistance)
        .field("skyTopColor", &Environment::skyTopColor)
        .field("skyHorizonColor", &Environment::skyHorizonColor)
        .field("skyBottomColor", &Environment::skyBottomColor)
        .field("fog", &Environment::fog)
        .field("fogColor", &Environment::fogColor)
        .field("fogStart", &Environment::fogStart)
        .field("fogEnd", &Environment::fogEnd);
}

}  // namespace engine
