/*
 * Passes the entry of a collider tagged "Player" on to the current GameManager together with
 * isTutorial; other colliders are ignored, as is a missing manager.
 */
#include "level_objects/boss_pos_trigger.h"

#include "engine/content/registry.h"
#include "engine/physics/physics.h"
#include "game/game_manager.h"

ENGINE_REGISTER_COMPONENT(BossPosTrigger) {
    type.field("isTutorial", &BossPosTrigger::isTutorial);
}

void BossPosTrigger::onTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (GameManager* manager = GameManager::instance.get()) manager->OnReachBossPos(isTutorial);
}
