/*
 * Watches the player's bomb count during play and answers each fall with a screen flash, a tinted
 * counter, a running loss text and a sound. lateUpdate advances the timers, compares the count
 * with last frame's and calls lost on a fall. It then draws everything from those timers, so lost
 * only sets state and plays the sound.
 */
#include "ui/loss_cue.h"

#include "common/level_session.h"
#include "common/one_shot_sounds.h"
#include "engine/content/registry.h"
#include "player/player.h"

#include <algorithm>
#include <string>

ENGINE_REGISTER_COMPONENT(LossCue) {
    type.field("player", &LossCue::player)
        .field("flash", &LossCue::flash)
        .field("countText", &LossCue::countText)
        .field("lossText", &LossCue::lossText)
        .field("sound", &LossCue::sound)
        .field("lossColor", &LossCue::lossColor)
        .field("flashOpacity", &LossCue::flashOpacity)
        .field("leastFlash", &LossCue::leastFlash)
        .field("flashSeconds", &LossCue::flashSeconds)
        .field("gatherSeconds", &LossCue::gatherSeconds)
        .field("soundInterval", &LossCue::soundInterval);
}

void LossCue::onStart() {
    // The scene's own colours are kept as the base that later frames blend from.
    if (const engine::UiText* count = countText.get()) countColor_ = count->color;
    if (engine::UiImage* image = flash.get()) {
        flashColor_ = image->color;
        image->setEnabled(false);
    }
    if (engine::UiText* text = lossText.get()) text->setEnabled(false);
}

void LossCue::lost(int32_t count, int32_t before) {
    // Losses at most gatherSeconds apart add up: 3 then 5 shows "-8"; after a longer gap the sum
    // restarts.
    gathered_ = sinceLoss_ <= gatherSeconds ? gathered_ + count : count;
    sinceLoss_ = 0.0f;
    const float share = float(count) / float(std::max(before, 1));
    // Losing a quarter of the bombs or more gives full strength; 10 of 80 lands halfway between
    // leastFlash and 1.
    const float strength = std::clamp(leastFlash + share * 4.0f * (1.0f - leastFlash), 0.0f, 1.0f);
    // A loss on top of a fading flash brightens it again, never dims it.
    flashStrength_ = std::max(strength, flashLeft_ > 0.0f ? flashStrength_ : 0.0f);
    flashLeft_ = flashSeconds;
    // The interval restarts only when a sound is really played.
    if (sinceSound_ >= soundInterval && sound)
        if (OneShotSounds* manager = OneShotSounds::current()) {
            manager->PlayOneShot(sound);
            sinceSound_ = 0.0f;
        }
}

void LossCue::lateUpdate() {
    const Player* vehicle = player.get();
    const LevelSession* game = LevelSession::current();
    const bool playing = vehicle && game && game->state == LevelSession::State::PLAY;
    const float seconds = time().deltaTime;
    sinceLoss_ += seconds;
    sinceSound_ += seconds;
    flashLeft_ = std::max(flashLeft_ - seconds, 0.0f);
    if (playing) {
        // Play starts from 0 bombs: only falls below what was counted are losses.
        if (vehicle->bombValue < last_) lost(last_ - vehicle->bombValue, last_);
        last_ = vehicle->bombValue;
    } else {
        flashLeft_ = 0.0f;
        // Pushes the last loss far into the past, which hides the text and makes the next loss
        // start a new sum.
        sinceLoss_ = 1e9f;
    }

    const float fade = flashSeconds > 0.0f ? flashLeft_ / flashSeconds : 0.0f;
    if (engine::UiImage* image = flash.get()) {
        image->setEnabled(fade > 0.0f);
        image->color = flashColor_;
        image->color.a = flashColor_.a * flashOpacity * flashStrength_ * fade;
    }
    if (engine::UiText* count = countText.get())
        count->color = glm::mix(countColor_, lossColor, std::min(fade * 1.5f, 1.0f));
    if (engine::UiText* text = lossText.get()) {
        const bool shown = playing && sinceLoss_ <= gatherSeconds;
        text->setEnabled(shown);
        if (shown) {
            text->text = "-" + std::to_string(gathered_);
            text->color = lossColor;
            // Opaque for the first half of gatherSeconds, then fading out: at three quarters the
            // alpha is 0.5.
            text->color.a = std::clamp(2.0f * (1.0f - sinceLoss_ / gatherSeconds), 0.0f, 1.0f);
        }
    }
}
