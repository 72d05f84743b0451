#pragma once

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/image/image.h"

#include <cstdint>
#include <memory>
#include <string>

// One look of the bomb: sits on a child of the bomb template that carries the look, and is listed
// in the shop's catalogue under the same id.
class BombSkin : public engine::Component {
    ENGINE_COMPONENT(BombSkin)
  public:
    int32_t bombSkinId = 0;
    // Template of the explosion effect shown when a bomb of this skin explodes.
    engine::Ref<engine::GameObject> exploseEffectPrefab;
    std::string bombName;
    int32_t coins = 0;
    std::shared_ptr<engine::Image> thumbnail;      // shown in the shop
    std::shared_ptr<engine::AudioClip> bombSound;  // sound of the explosion
};
