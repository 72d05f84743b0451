#pragma once

#include "engine/core/component.h"

#include <string>

namespace engine {

// Answers the named operation `operation` when something invokes it on this object (an
// animation event, a button) by invoking `targetOperation` on `target`, so an event of one
// object can start behaviour on another.
class OperationRelay : public Component {
    ENGINE_COMPONENT(OperationRelay)
  public:
    std::string operation;
    Ref<Component> target;
    std::string targetOperation;

    // The operation `operation`: invokes `targetOperation` on `target`.
    void Relay();
};

}  // namespace engine
