/*
 * Carries a component's enabled state and timed routines, and reaches the clock, the engine and
 * the routine scheduler through its owner's world.
 */
#include "engine/core/component.h"

#include "engine/core/routine.h"
#include "engine/core/world.h"

namespace engine {

// Owner, lifecycle flags, listing and routines keep their defaults, so a copy starts uncreated and
// unlisted.
Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() {
    for (auto& routine : routines_)
        routine->cancel();
}

void Component::fixedUpdate() {
    // An override that calls this base version also marks itself idle.
    owner_->world().markIdle(*this, World::kIdleFixedUpdate);
}

void Component::update() {
    owner_->world().markIdle(*this, World::kIdleUpdate);
}

void Component::lateUpdate() {
    owner_->world().markIdle(*this, World::kIdleLateUpdate);
}

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // Before creation or on an inactive object only the flag changes. Further down, enabledCalled_
    // keeps onEnable and onDisable paired.
    if (!owner_ || !owner_->activeInHierarchy() || !created_) return;
    if (enabled && !enabledCalled_) {
        owner_->world().markEnabled(*this);
        onEnable();
    } else if (!enabled && enabledCalled_) {
        owner_->world().markDisabled(*this);
        onDisable();
    }
}

void Component::stopAllRoutines() {
    for (auto& routine : routines_)
        routine->cancel();
    routines_.clear();
}

const Time& Component::time() const {
    return world().time();
}

Engine& Component::engine() const {
    return world().engine();
}

RoutineHandle Component::startRoutine(Routine routine) {
    return world().routines().start(*this, std::move(routine));
}

}  // namespace engine
