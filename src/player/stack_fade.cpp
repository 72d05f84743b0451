/*
 * Each late update first makes the previously faded renderers solid, then fades the bombs that are
 * high enough now and remembers their renderers. faded_ is therefore the exact list that has to be
 * undone, also when the component is disabled.
 */
#include "player/stack_fade.h"

#include "bombs/magnet.h"
#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/game_object.h"
#include "player/player.h"

#include <algorithm>

ENGINE_REGISTER_COMPONENT(StackFade) {
    type.field("solidHeight", &StackFade::solidHeight)
        .field("clearHeight", &StackFade::clearHeight)
        .field("faintOpacity", &StackFade::faintOpacity);
}

void StackFade::onStart() {
    player_ = gameObject().getComponent<Player>();
}

float StackFade::opacityAt(float height) const {
    if (height <= solidHeight) return 1.0f;
    // The first test keeps the division below from seeing a zero or negative span; the fade then
    // becomes a hard step at solidHeight.
    if (clearHeight <= solidHeight || height >= clearHeight) return faintOpacity;
    const float t = (height - solidHeight) / (clearHeight - solidHeight);
    // A smoothstep blend without a visible edge at either end. With the defaults, height 4 gives t
    // = 0.5 and opacity 1 - 0.78 * 0.5 = 0.61.
    return 1.0f + (faintOpacity - 1.0f) * t * t * (3.0f - 2.0f * t);
}

void StackFade::restore() {
    for (const engine::Ref<engine::MeshRenderer>& entry : faded_)
        if (engine::MeshRenderer* renderer = entry.get()) renderer->opacity = 1.0f;
    faded_.clear();
}

void StackFade::lateUpdate() {
    // Bombs leave the stack for the pool and come back in other places: start from solid.
    restore();
    const Player* vehicle = player_.get();
    const LevelSession* game = LevelSession::current();
    if (!vehicle || !game) return;
    const bool play = game->state == LevelSession::State::PLAY;
    if (!play && game->state != LevelSession::State::BOSS_FIGHT) return;
    const float base = vehicle->transform().position().y;
    for (const engine::Ref<engine::GameObject>& entry : vehicle->bombs()) {
        engine::GameObject* bomb = entry.get();
        if (!bomb) continue;
        // A throw switches the bomb's pull off for good.
        const Magnet* pull = bomb->getComponent<Magnet>();
        // In the boss fight only bombs whose magnet is still on count as stacked.
        if (!play && (!pull || !pull->isEnabled)) continue;
        const float opacity = opacityAt(bomb->transform().position().y - base);
        if (opacity >= 1.0f) continue;
        for (engine::MeshRenderer* renderer :
             bomb->getComponentsInChildren<engine::MeshRenderer>(false)) {
            renderer->opacity = opacity;
            faded_.emplace_back(renderer);
        }
    }
}

// No later update would undo the fade once this component is off.
void StackFade::onDisable() {
    restore();
}
