#pragma once

#include "engine/content/registry.h"
#include "engine/core/math.h"
#include "engine/image/image.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

// How a surface looks. Shared by every renderer that names it; a renderer that changes its own
// colour or texture offset gets a private copy (MeshRenderer::setColor).
//
// Content file (materials/NAME.json), every key optional:
//   { "baseColor": "#ff3030", "texture": "../textures/road.png", "textureOffset": [0, 0],
//     "textureScale": [1, 1], "emission": [0, 0, 0], "unlit": false, "transparent": false }
// The texture path is relative to the material file's folder. Colours take the colour forms of
// content fields; alpha of baseColor is the opacity of transparent materials.
class Material {
  public:
    std::string name;
    Color baseColor{1.0f};
    std::shared_ptr<const Image> texture;  // null: plain colour
    Vec2 textureOffset{0.0f};
    Vec2 textureScale{1.0f};
    Color emission{0.0f, 0.0f, 0.0f, 1.0f};  // added after lighting; alpha unused
    bool unlit = false;                      // ignores light, shadows (but not fog)
    bool transparent = false;                // blended, drawn after opaque surfaces

    static std::shared_ptr<Material> load(const std::filesystem::path& file, std::string& error);
    // JSON Schema of a material file.
    static Json schema();
    // The same from parsed JSON; `folder` resolves the texture path. `error` gets "/key: reason".
    static std::shared_ptr<Material> fromJson(const Json& json, const std::filesystem::path& folder,
                                              std::string& error);
};

}  // namespace engine
