#pragma once

#include "engine/image/image.h"

#include <string>
#include <vector>

namespace engine {

// One procedurally made texture of the game: `name` is the PNG file name without extension.
struct SynthTexture {
    std::string name;
    Image image;
    bool tiles = false;  // wraps seamlessly left to right and top to bottom
};

// Every texture the game's content uses (ground, road and prop of each theme, bomb skins, coin,
// gate glass, bridge planks, particle sprite, UI button, lock and video preview), RGBA8. Fixed
// seeds: the same pixels on every call.
std::vector<SynthTexture> synthGameTextures();

}  // namespace engine
