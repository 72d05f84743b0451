/*
 * Makes an operation on one object trigger an operation of a chosen component, through a handler
 * registered when the relay is created.
 */
#include "engine/anim/operation_relay.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(OperationRelay) {
    type.field("operation", &OperationRelay::operation)
        .field("target", &OperationRelay::target)
        .field("targetOperation", &OperationRelay::targetOperation);
}

void OperationRelay::onCreate() {
    // The operation's name is handed over once, here, while the lambda reads target and
    // targetOperation at each call, so later changes to those two still take effect.
    registerOperation(operation, [this] {
        Component* receiver = target.get();
        if (!receiver)
            logErrorf("OperationRelay on '{}': {} has no target", gameObject().name(), operation);
        else if (!receiver->invokeOperation(targetOperation))
            logErrorf("OperationRelay on '{}': {} has no operation {}", gameObject().name(),
                      receiver->typeName(), targetOperation);
    });
}

}  // namespace engine
