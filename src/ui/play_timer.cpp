#include "ui/play_timer.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "game/game_manager.h"

#include <string>

ENGINE_REGISTER_COMPONENT(PlayTimer) {}

void PlayTimer::onStart() {
    playTimeText = gameObject().getComponent<engine::UiText>();
    if (engine::UiText* label = playTimeText.get()) label->text = "0s";
}

void PlayTimer::update() {
    const GameManager* game = GameManager::instance.get();
    if (!game) return;
    if (game->state != GameManager::State::PLAY && game->state != GameManager::State::BOSS_FIGHT)
        return;
    timeAcc += time().deltaTime;
    if (engine::UiText* label = playTimeText.get())
        label->text = std::to_string(engine::roundToInt(timeAcc)) + "s";
}
