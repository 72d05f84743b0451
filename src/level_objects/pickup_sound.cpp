/*
 * Filters trigger entries by tag and hands the clip to the current sound manager, staying silent
 * when either the manager or the clip is absent.
 */
#include "level_objects/pickup_sound.h"

#include "common/one_shot_sounds.h"
#include "engine/content/registry.h"
#include "engine/physics/collider.h"

ENGINE_REGISTER_COMPONENT(PickupSound) {
    type.field("sound", &PickupSound::sound);
}

void PickupSound::onTriggerEnter(engine::Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    if (OneShotSounds* manager = OneShotSounds::current(); manager && sound)
        manager->PlayOneShot(sound);
}
