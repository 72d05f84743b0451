/*
 * Registers the single field of EnemySkin with the engine's content registry.
 */
#include "game/enemy_skin.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(EnemySkin) {
    type.field("EnemySkinId", &EnemySkin::EnemySkinId);
}
