/*
 * Adds each frame's deltaTime to timeAcc while the current level session is in PLAY or BOSS_FIGHT
 * and writes the rounded total to the text component on its own object; in other states the label
 * keeps its last value.
 */
#include "ui/play_timer.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

#include <string>

ENGINE_REGISTER_COMPONENT(PlayTimer) {}

void PlayTimer::onStart() {
    playTimeText = gameObject().getComponent<engine::UiText>();
    if (engine::UiText* label = playTimeText.get()) label->text = "0s";
}

void PlayTimer::update() {
    const LevelSession* game = LevelSession::current();
    if (!game) return;
    if (game->state != LevelSession::State::PLAY && game->state != LevelSession::State::BOSS_FIGHT)
        return;
    timeAcc += time().deltaTime;
    if (engine::UiText* label = playTimeText.get())
        label->text = std::to_string(engine::roundToInt(timeAcc)) + "s";
}
