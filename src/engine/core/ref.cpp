/*
 * Keeps one table of live objects, so that an id can be checked without touching the object it
 * names. Construction claims a slot, destruction gives it back, and look-up compares generations.
 */
#include "engine/core/ref.h"

#include <vector>

namespace engine {

namespace {
struct RegistryEntry {
    Object* object = nullptr;
    uint32_t generation = 1;
};

struct Registry {
    std::vector<RegistryEntry> entries{RegistryEntry{}};  // slot 0 stays null
    std::vector<uint32_t> freeSlots;

    ObjectId add(Object* object) {
        uint32_t slot;
        if (!freeSlots.empty()) {
            slot = freeSlots.back();
            freeSlots.pop_back();
        } else {
            slot = static_cast<uint32_t>(entries.size());
            entries.push_back({});
        }
        entries[slot].object = object;
        return {slot, entries[slot].generation};
    }
    void remove(ObjectId id) {
        RegistryEntry& e = entries[id.slot];
        e.object = nullptr;
        // An object at slot 3, generation 1 leaves the slot at generation 2, so the old id {3, 1}
        // keeps missing after reuse.
        ++e.generation;
        freeSlots.push_back(id.slot);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

Object::Object() : id_(registry().add(this)) {}
// A copy is an object of its own and registers under a new id.
Object::Object(const Object&) : id_(registry().add(this)) {}
Object::~Object() {
    registry().remove(id_);
}

Object* Object::resolve(ObjectId id) {
    auto& entries = registry().entries;
    if (id.slot == 0 || id.slot >= entries.size()) return nullptr;
    const RegistryEntry& e = entries[id.slot];
    return e.generation == id.generation ? e.object : nullptr;
}

}  // namespace engine
