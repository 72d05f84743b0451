/*
 * Shows the carried count as text and the visible stack as a share of its size when setRemainBomb
 * was last called. Each update reads the current player and hides the widget at zero bombs.
 */
#include "player/remain_bomb_count.h"

#include "engine/content/registry.h"
#include "player/player.h"

#include <string>

ENGINE_REGISTER_COMPONENT(RemainBombCount) {
    type.field("slider", &RemainBombCount::slider)
        .field("RemainBombText", &RemainBombCount::RemainBombText);
}

void RemainBombCount::setRemainBomb() {
    if (const Player* player = Player::current()) initRemainBomb = player->GetBombListCount();
}

void RemainBombCount::update() {
    const Player* player = Player::current();
    if (!player) return;
    const int32_t remaining = player->bombValue;
    if (remaining == 0) {
        // Hidden, the widget gets no further updates until something shows it again.
        gameObject().setActive(false);
        return;
    }
    gameObject().setActive(true);
    if (engine::UiText* label = RemainBombText.get()) label->text = std::to_string(remaining);
    currentRemainBomb = player->GetBombListCount();
    // With 400 recorded and 100 still shown the bar stands at 0.25. Before setRemainBomb has run
    // it stays at 0, which also avoids dividing by zero.
    if (engine::UiSlider* bar = slider.get())
        bar->setValue(initRemainBomb > 0 ? float(currentRemainBomb) / float(initRemainBomb) : 0.0f);
}
