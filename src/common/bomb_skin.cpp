/*
 * Registers the skin's data under its field names; the behaviour lies with its readers, such as
 * Bomb.
 */
#include "common/bomb_skin.h"

#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(BombSkin) {
    type.field("bombSkinId", &BombSkin::bombSkinId)
        .field("exploseEffectPrefab", &BombSkin::exploseEffectPrefab)
        .field("bombName", &BombSkin::bombName)
        .field("coins", &BombSkin::coins)
        .field("thumbnail", &BombSkin::thumbnail)
        .field("bombSound", &BombSkin::bombSound);
}
