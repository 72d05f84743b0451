/*
 * Runs both variants through showFirst at start, with `chosen` true only for the one that matches
 * `type`, so the same loop shows one and clears the other.
 */
#include "level_objects/obstacle_group.h"

ENGINE_REGISTER_COMPONENT(ObstacleGroup) {
    type.field("type", &ObstacleGroup::type)
        .field("typeAParent", &ObstacleGroup::typeAParent)
        .field("typeBParent", &ObstacleGroup::typeBParent)
        .field("count", &ObstacleGroup::count);
}

namespace {

void showFirst(const engine::Ref<engine::GameObject>& parent, bool chosen, int32_t count) {
    engine::GameObject* holder = parent.get();
    if (!holder) return;
    // Copied first: hiding a child must not disturb the walk.
    const std::vector<engine::Transform*> children = holder->transform().children();
    // The cast keeps the comparison signed: a negative count hides every child instead of turning
    // into a huge unsigned number.
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->gameObject().setActive(chosen && static_cast<int64_t>(i) < count);
}

}  // namespace

void ObstacleGroup::onStart() {
    showFirst(typeAParent, type == Type::A, count);
    showFirst(typeBParent, type == Type::B, count);
}
