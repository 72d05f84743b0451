/*
 * Registers the trigger component's fields and, when a collider with the right tag enters, invokes
 * the named operation on the target.
 */
#include "engine/physics/trigger_operation.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/physics/collider.h"

namespace engine {

namespace {

// The operation a trigger calls must exist when the content names it.
bool targetHasOperation(const TriggerOperation& trigger, std::string& error) {
    // An unset target passes here; onTriggerEnter logs it when the trigger goes off.
    const Component* receiver = trigger.target.get();
    return !receiver || checkOperation(*receiver, trigger.operation, error);
}

}  // namespace

ENGINE_REGISTER_COMPONENT(TriggerOperation) {
    type.field("tag", &TriggerOperation::tag)
        .field("target", &TriggerOperation::target)
        .field("operation", &TriggerOperation::operation)
        .field("once", &TriggerOperation::once)
        .verify("operation", targetHasOperation);
}

void TriggerOperation::onTriggerEnter(Collider& other) {
    if ((once && fired_) || !other.gameObject().compareTag(tag)) return;
    // Set before the target is looked at, so with `once` a failed call also uses up the single
    // shot and logs one error, not one per entry.
    fired_ = true;
    Component* receiver = target.get();
    if (!receiver)
        logErrorf("TriggerOperation on '{}': {} has no target", gameObject().name(), operation);
    else if (!receiver->invokeOperation(operation))
        logErrorf("TriggerOperation on '{}': {} has no operation {}", gameObject().name(),
                  receiver->typeName(), operation);
}

}  // namespace engine
