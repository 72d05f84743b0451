#include "ui/bonus_label.h"

#include "common/level.h"
#include "common/level_session.h"
#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(BonusLabel) {
    type.field("label", &BonusLabel::label);
}

void BonusLabel::update() {
    engine::GameObject* shown = label.get();
    LevelSession* game = LevelSession::current();
    if (!shown || !game) return;
    const Level* level = game->GetCurrentLevel();
    const bool atStartOrEnd =
        game->state == LevelSession::State::STARTWAIT || game->state == LevelSession::State::FINISH;
    shown->setActive(level && level->isBonusLevel && atStartOrEnd);
}
