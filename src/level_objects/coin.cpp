#include "level_objects/coin.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "game/game_manager.h"
#include "ui/sound_manager.h"

ENGINE_REGISTER_COMPONENT(Coin) {
    type.field("Idle", &Coin::Idle)
        .field("Collected", &Coin::Collected)
        .field("coinJump", &Coin::coinJump);
}

namespace {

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
    if (!isGet) {
        if (GameManager* manager = GameManager::instance.get()) manager->AddCoin(10);
    }
    isGet = true;
    if (SoundManager* sound = SoundManager::instance.get()) sound->PlayOneShot(sound->coinSound);
}
