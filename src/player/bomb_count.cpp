/*
 * Sets up a screen anchor on creation, then refreshes the label late in each frame. The session
 * state decides whether text and background are shown, while the player reference supplies both
 * the number and the anchor's target. Each reference is checked on its own, so a missing one
 * leaves the others working.
 */
#include "player/bomb_count.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "player/player.h"

#include <string>

ENGINE_REGISTER_COMPONENT(BombCount) {
    type.field("player", &BombCount::player)
        .field("bombCountText", &BombCount::bombCountText)
        .field("bombCountBackground", &BombCount::bombCountBackground);
}

void BombCount::onCreate() {
    engine::UiWorldAnchor* found = gameObject().getComponent<engine::UiWorldAnchor>();
    if (!found) found = gameObject().addComponent<engine::UiWorldAnchor>();
    // Set on an anchor found on the object too, replacing its own offset.
    found->screenOffset = engine::Vec2(0.0f, kPixelsAboveVehicle);
    anchor_ = found;
}

void BombCount::lateUpdate() {
    const Player* vehicle = player.get();
    const LevelSession* session = LevelSession::current();
    // Without a session nothing counts as playing, so the label is hidden.
    const bool playing = session && session->state == LevelSession::State::PLAY;
    engine::UiText* label = bombCountText.get();
    engine::UiImage* background = bombCountBackground.get();
    if (background) background->setEnabled(playing);
    if (label) {
        label->setEnabled(playing);
        if (playing && vehicle) label->text = std::to_string(vehicle->bombValue);
    }
    // Without a vehicle the target is cleared.
    if (engine::UiWorldAnchor* follower = anchor_.get())
        follower->target = vehicle ? &vehicle->gameObject() : nullptr;
}
