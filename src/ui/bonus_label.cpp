/*
 * Decides the bonus label's visibility anew every update from the current level and game state, so
 * no event has to switch it.
 */
#include "ui/bonus_label.h"

#include "engine/content/registry.h"
#include "game/game_manager.h"
#include "game/level.h"

ENGINE_REGISTER_COMPONENT(BonusLabel) {
    type.field("label", &BonusLabel::label);
}

void BonusLabel::update() {
    engine::GameObject* shown = label.get();
    GameManager* game = GameManager::instance.get();
    if (!shown || !game) return;
    const Level* level = game->GetCurrentLevel();
    const bool atStartOrEnd =
        game->state == GameManager::State::STARTWAIT || game->state == GameManager::State::FINISH;
    // A missing level counts as not bonus and hides the label.
    shown->setActive(level && level->isBonusLevel && atStartOrEnd);
}
