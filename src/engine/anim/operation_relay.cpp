#include "engine/anim/operation_relay.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

namespace engine {

namespace {

// What the relay passes the call on to must exist when the content names it.
bool targetHasOperation(const OperationRelay& relay, std::string& error) {
    const Component* receiver = relay.target.get();
    return !receiver || checkOperation(*receiver, relay.targetOperation, error);
}

}  // namespace

// Its own operation is whatever `operation` names: a binding to a relay is checked against that.
ENGINE_REGISTER_COMPONENT(OperationRelay) {
    type.field("operation", &OperationRelay::operation)
        .field("target", &OperationRelay::target)
        .field("targetOperation", &OperationRelay::targetOperation)
        .operationNamedBy("operation", &OperationRelay::operation, &OperationRelay::Relay)
        .verify("targetOperation", targetHasOperation);
}

void OperationRelay::Relay() {
    Component* receiver = target.get();
    if (!receiver)
        logErrorf("OperationRelay on '{}': {} has no target", gameObject().name(), operation);
    else if (!receiver->invokeOperation(targetOperation))
        logErrorf("OperationRelay on '{}': {} has no operation {}", gameObject().name(),
                  receiver->typeName(), targetOperation);
}

}  // namespace engine
