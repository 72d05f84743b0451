/*
 * Switches the children of one parent on or off by index at start; without a parent it does
 * nothing.
 */
#include "level_objects/enemy_group.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(EnemyGroup) {
    type.field("enemyParent", &EnemyGroup::enemyParent).field("count", &EnemyGroup::count);
}

void EnemyGroup::onStart() {
    engine::GameObject* parent = enemyParent.get();
    if (!parent) return;
    // Copied first: hiding a child must not disturb the walk.
    const std::vector<engine::Transform*> children = parent->transform().children();
    // With count 2 and five children, indices 0 and 1 stay on; zero or less hides them all.
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->gameObject().setActive(static_cast<int64_t>(i) < count);
}
