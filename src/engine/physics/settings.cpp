/*
 * Reads the physics settings from a JSON file and describes that file's schema, both from one
 * table of fields, so the two stay in step. The table binds its fields to a PhysicsSettings
 * object, and the layer pairs go through setLayersCollide as they are read.
 */
#include "engine/content/json_file.h"
#include "engine/content/settings_fields.h"
#include "engine/physics/physics.h"

namespace engine {

// Both masks change together because PairFilter wants agreement from both sides. Turning off 3 and
// 5 clears bit 5 in mask 3 and bit 3 in mask 5.
void PhysicsSettings::setLayersCollide(int a, int b, bool collide) {
    auto set = [&](int layer, int other) {
        if (collide)
            collisionMasks[size_t(layer)] |= 1u << other;
        else
            collisionMasks[size_t(layer)] &= ~(1u << other);
    };
    set(a, b);
    set(b, a);
}

namespace {

SettingsFields physicsSettingsFields(PhysicsSettings& settings) {
    const SettingsRule layer = SettingsRule::integer(FieldRange{0, 31});
    return SettingsFields()
        .value("gravity", settings.gravity)
        .add("ignoredLayerPairs", SettingsRule::arrayOf(SettingsRule::arrayOf(layer, 2)),
             [&settings](const Json& pairs) {
                 for (const Json& pair : pairs)
                     settings.setLayersCollide(pair[0].get<int>(), pair[1].get<int>(), false);
             });
}

}  // namespace

bool PhysicsSettings::load(const std::filesystem::path& file, PhysicsSettings& out,
                           std::string& error) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) {
        out = PhysicsSettings();
        return true;
    }
    Json json;
    if (!readJsonFile(file, json, error)) return false;
    // Filled apart from `out`, so a failed read leaves the caller's settings as they were.
    PhysicsSettings settings;
    if (!physicsSettingsFields(settings).read(json, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    out = settings;
    return true;
}

Json PhysicsSettings::schema() {
    PhysicsSettings unused;
    return physicsSettingsFields(unused).schema();
}

}  // namespace engine
