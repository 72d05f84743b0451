/*
 * Checks the current level and session state every frame, so the label follows state changes
 * without being told of them.
 */
#include "ui/bonus_label.h"

#include "common/level.h"
#include "common/level_session.h"
#include "engine/content/registry.h"

#include <string>

ENGINE_REGISTER_COMPONENT(BonusLabel) {
    type.field("label", &BonusLabel::label).field("winTitle", &BonusLabel::winTitle);
}

void BonusLabel::update() {
    engine::GameObject* shown = label.get();
    LevelSession* game = LevelSession::current();
    // Without a label object the win title is not rewritten either.
    if (!shown || !game) return;
    const Level* level = game->GetCurrentLevel();
    const bool atStartOrEnd =
        game->state == LevelSession::State::STARTWAIT || game->state == LevelSession::State::FINISH;
    // A missing level record counts as an ordinary level, which hides the label.
    const bool bonus = level && level->isBonusLevel;
    shown->setActive(bonus && atStartOrEnd);
    // A bonus level ends won, whatever the fight did.
    if (engine::UiText* title = winTitle.get();
        title && bonus && game->state == LevelSession::State::FINISH)
        title->text = "Bonus: +" + std::to_string(game->awardedCoins()) + " coins";
}
