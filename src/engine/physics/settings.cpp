/*
 * Reads the physics settings from JSON and keeps the layer collision masks symmetric. Loading
 * starts from the defaults, overrides them key by key and hands over the result only once the
 * whole file has proved valid. The first problem ends the load with a message giving its place.
 */
#include "engine/content/json_file.h"
#include "engine/content/registry.h"
#include "engine/physics/physics.h"

#include <fmt/format.h>

#include <algorithm>

namespace engine {

// Both layers must be 0 to 31, as they serve as array index and shift count. Clearing (6, 8)
// clears bit 8 of mask 6 and bit 6 of mask 8; for equal layers the second call repeats the first.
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

bool PhysicsSettings::load(const std::filesystem::path& file, PhysicsSettings& out,
                           std::string& error) {
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) {
        out = PhysicsSettings();
        return true;
    }
    // Returns false so that callers can report and leave in one statement. An empty `where` means
    // the document as a whole.
    auto fail = [&](const std::string& where, const std::string& reason) {
        error = fmt::format("{}: {}{}", file.string(), where.empty() ? "" : where + ": ", reason);
        return false;
    };
    Json json;
    if (!readJsonFile(file, json, error)) return false;
    if (!json.is_object()) return fail("", "expected object, got " + jsonKindName(json));

    // A local copy, so an error halfway through leaves `out` untouched.
    PhysicsSettings settings;
    for (auto& [key, value] : json.items()) {
        const std::string where = "/" + key;
        if (key == "gravity") {
            if (!value.is_array() || value.size() != 3 ||
                !std::all_of(value.begin(), value.end(), [](auto& v) { return v.is_number(); }))
                return fail(where, "expected array of 3 numbers, got " + jsonKindName(value));
            std::string reason;
            for (int i = 0; i < 3; ++i)
                if (!jsonToFloat(value[size_t(i)], settings.gravity[i], reason))
                    return fail(fmt::format("{}/{}", where, i), reason);
        } else if (key == "ignoredLayerPairs") {
            if (!value.is_array()) return fail(where, "expected array, got " + jsonKindName(value));
            for (size_t i = 0; i < value.size(); ++i) {
                const Json& pair = value[i];
                const std::string at = fmt::format("{}/{}", where, i);
                if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_integer() ||
                    !pair[1].is_number_integer())
                    return fail(at, "expected a pair of layer numbers, got " + pair.dump());
                const int64_t a = pair[0].get<int64_t>();
                const int64_t b = pair[1].get<int64_t>();
                // Checked while still 64 bits wide: narrowed to int first, 4294967296 could pass
                // as layer 0.
                if (a < 0 || a > 31 || b < 0 || b > 31)
                    return fail(at, fmt::format("layers are 0 to 31, got [{}, {}]", a, b));
                settings.setLayersCollide(int(a), int(b), false);
            }
        } else {
            // A misspelt key is an error, so it cannot silently leave a default in force.
            return fail(where, "unknown setting (expected \"gravity\" or \"ignoredLayerPairs\")");
        }
    }
    out = settings;
    return true;
}

}  // namespace engine
