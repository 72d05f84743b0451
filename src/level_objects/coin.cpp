/*
 * Swaps the idle look for the collected one and pays the level session, with isGet shared between
 * calls so that the coins are added once.
 */
#include "level_objects/coin.h"

#include "common/level_session.h"
#include "common/one_shot_sounds.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"

ENGINE_REGISTER_COMPONENT(Coin) {
    type.field("Idle", &Coin::Idle)
        .field("Collected", &Coin::Collected)
        .field("coinJump", &Coin::coinJump);
}

namespace {

// An unset reference is skipped, so a coin may lack one of its objects.
void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* target = object.get()) target->setActive(shown);
}

}  // namespace

void Coin::onStart() {
    setShown(Idle, true);
    setShown(Collected, false);
    setShown(coinJump, false);
}

void Coin::OnCollectCoin() {
    setShown(Idle, false);
    setShown(Collected, true);
    world().destroy(gameObject(), 2.0f);
    setShown(coinJump, true);
    // Another call can arrive during the 2 seconds before removal; it plays the sound again but
    // pays nothing.
    if (!isGet) {
        if (LevelSession* session = LevelSession::current()) session->AddCoin(10);
    }
    isGet = true;
    if (OneShotSounds* sound = OneShotSounds::current())
        sound->PlayEffect(OneShotSounds::Effect::Coin);
}
