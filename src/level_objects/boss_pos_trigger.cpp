/*
 * Passes on each entry of a "Player" collider to the current level session and keeps no record, so
 * a second entry reports again.
 */
#include "level_objects/boss_pos_trigger.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/physics/physics.h"

ENGINE_REGISTER_COMPONENT(BossPosTrigger) {
    type.field("isTutorial", &BossPosTrigger::isTutorial);
}

void BossPosTrigger::onTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (LevelSession* session = LevelSession::current()) session->OnReachBossPos(isTutorial);
}
