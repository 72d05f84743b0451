#include "ui/run_coin_text.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <algorithm>
#include <string>

ENGINE_REGISTER_COMPONENT(RunCoinText) {
    type.field("label", &RunCoinText::label).field("countSeconds", &RunCoinText::countSeconds);
}

void RunCoinText::update() {
    const LevelSession* game = LevelSession::current();
    engine::UiText* text = label.get();
    if (!game || !text) return;
    const int32_t target = game->coin;
    if (shown_ > target) {
        shown_ = target;
        carry_ = 0.0f;
    } else if (shown_ < target) {
        // Each frame closes the same share of the gap, at least one coin.
        const float seconds = std::max(countSeconds, 1e-3f);
        carry_ += float(target - shown_) * std::min(time().deltaTime / seconds, 1.0f);
        const int32_t step = std::max(int32_t(carry_), 1);
        carry_ = std::max(carry_ - float(step), 0.0f);
        shown_ = std::min(shown_ + step, target);
    }
    // At the finish the award takes over, on the win or lose screen.
    text->gameObject().setActive(shown_ > 0 && game->state != LevelSession::State::FINISH);
    text->text = "+" + std::to_string(shown_);
}
