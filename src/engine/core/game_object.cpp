/*
 * Switches objects on and off through the scene tree and hands new components to the world.
 * setActive() records only the object's own flag; refreshActiveInHierarchy() derives the effective
 * one and passes a change on to the components, then the children. That effective flag starts out
 * false, so an object counts as inactive until a refresh turns it on.
 */
#include "engine/core/game_object.h"

#include "engine/core/component.h"
#include "engine/core/world.h"

#include <algorithm>

namespace engine {

GameObject::GameObject(World& world, std::string name, bool isTemplate)
    : world_(&world), name_(std::move(name)), isTemplate_(isTemplate), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::setLayer(int layer) {
    layer_ = std::clamp(layer, 0, 31);
}

Component* GameObject::attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // The owner is set before the world is told, since gameObject() and isActiveAndEnabled() read
    // it.
    raw->owner_ = this;
    components_.push_back(std::move(component));
    world_->onComponentAttached(*raw);
    return raw;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    refreshActiveInHierarchy();
}

void GameObject::refreshActiveInHierarchy() {
    // The parent's effective flag is read, not recomputed, so a parent has to be refreshed before
    // its children.
    const Transform* parent = transform_.parent();
    const bool shouldBeActive = !isTemplate_ && activeSelf_ && !isDestroying() &&
                                (!parent || parent->gameObject().activeInHierarchy_);
    if (shouldBeActive == activeInHierarchy_) return;
    activeInHierarchy_ = shouldBeActive;
    ++world_->structureVersion_;
    // Index loops: callbacks may add components or children. A callback that flips this object
    // back (hiding it from onEnable) has brought the rest to the new state already.
    auto unchanged = [&] { return activeInHierarchy_ == shouldBeActive; };
    for (size_t i = 0; i < components_.size() && unchanged(); ++i) {
        Component& c = *components_[i];
        if (shouldBeActive)
            world_->activateComponent(c);
        else
            world_->deactivateComponent(c);
    }
    for (size_t i = 0; i < transform_.children_.size() && unchanged(); ++i)
        transform_.children_[i]->owner_->refreshActiveInHierarchy();
}

}  // namespace engine
