/*
 * Builds a Material from a JSON file or from parsed JSON, and describes the accepted form as a
 * schema. load reads the file and hands the result to fromJson, which refuses unknown keys, reads
 * the values over the defaults and then loads the texture. Errors gain a prefix on the way up, so
 * a message can read "file: /key: reason".
 */
#include "engine/render/material.h"

#include "engine/content/json_file.h"
#include "engine/image/image_io.h"

namespace engine {

namespace {

// A missing key succeeds and leaves `out` at its default, which is what makes the keys optional.
template <typename T>
bool readValue(const Json& json, const char* key, T& out, std::string& error) {
    auto it = json.find(key);
    if (it == json.end()) return true;
    PlainValuesContext context("a material");
    if (FieldTraits<T>::read(*it, out, context, error)) return true;
    error = std::string("/") + key + ": " + error;
    return false;
}

}  // namespace

std::shared_ptr<Material> Material::fromJson(const Json& json, const std::filesystem::path& folder,
                                             std::string& error) {
    if (!json.is_object()) {
        error = "expected object, got " + jsonKindName(json);
        return nullptr;
    }
    // A new key has to be added here, in the message below, in the reads and in schema(); one left
    // out here is refused before it is read.
    static constexpr const char* kKeys[] = {"baseColor", "texture", "textureOffset", "textureScale",
                                            "emission",  "unlit",   "transparent"};
    for (auto& [key, value] : json.items()) {
        bool known = false;
        for (const char* k : kKeys)
            known = known || key == k;
        if (!known) {
            error = "/" + key +
                    ": unknown key (baseColor, texture, textureOffset, textureScale, emission, "
                    "unlit, transparent)";
            return nullptr;
        }
    }
    auto material = std::make_shared<Material>();
    std::string texturePath;
    if (!readValue(json, "baseColor", material->baseColor, error) ||
        !readValue(json, "texture", texturePath, error) ||
        !readValue(json, "textureOffset", material->textureOffset, error) ||
        !readValue(json, "textureScale", material->textureScale, error) ||
        !readValue(json, "emission", material->emission, error) ||
        !readValue(json, "unlit", material->unlit, error) ||
        !readValue(json, "transparent", material->transparent, error))
        return nullptr;
    // An empty path counts as no texture. With operator/ an absolute path replaces the folder
    // instead of being joined to it.
    if (!texturePath.empty()) {
        std::string reason;
        material->texture = loadImage(folder / texturePath, reason);
        if (!material->texture) {
            error = "/texture: " + reason;
            return nullptr;
        }
    }
    return material;
}

// Kept by hand in step with fromJson, including the refusal of unknown keys.
Json Material::schema() {
    return Json{{"type", "object"},
                {"additionalProperties", false},
                {"properties",
                 {{"baseColor", FieldTraits<Color>::schema()},
                  {"texture", referenceSchema("texture path, relative to the material file")},
                  {"textureOffset", FieldTraits<Vec2>::schema()},
                  {"textureScale", FieldTraits<Vec2>::schema()},
                  {"emission", FieldTraits<Color>::schema()},
                  {"unlit", FieldTraits<bool>::schema()},
                  {"transparent", FieldTraits<bool>::schema()}}}};
}

std::shared_ptr<Material> Material::load(const std::filesystem::path& file, std::string& error) {
    Json json;
    if (!readJsonFile(file, json, error)) return nullptr;
    auto material = fromJson(json, file.parent_path(), error);
    if (!material) {
        error = file.string() + ": " + error;
        return nullptr;
    }
    // The name comes from the file, road.json giving "road"; a material made by fromJson alone
    // keeps an empty name.
    material->name = file.stem().string();
    return material;
}

}  // namespace engine
