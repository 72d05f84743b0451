/*
 * Answers a trigger entry by a collider whose object is tagged "Player" with a one-shot of the
 * clip; without a clip or a SoundManager it stays silent.
 */
#include "level_objects/pickup_sound.h"

#include "engine/content/registry.h"
#include "engine/physics/collider.h"
#include "ui/sound_manager.h"

ENGINE_REGISTER_COMPONENT(PickupSound) {
    type.field("sound", &PickupSound::sound);
}

void PickupSound::onTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (SoundManager* manager = SoundManager::instance.get(); manager && sound)
        manager->PlayOneShot(sound);
}
