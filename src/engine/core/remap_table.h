#pragma once

#include "engine/core/ref.h"

#include <cstdint>
#include <vector>

namespace engine {

// Maps objects of a copied tree to their copies, so references inside it follow the copy.
class RemapTable {
  public:
    void add(const Object& original, Object& copy) {
        entries_.push_back({key(original.objectId()), &copy});
        sorted_ = false;
    }
    // The copy of `original`, or null when it is outside the copied tree.
    Object* find(ObjectId original) const;
    template <typename T>
    void remap(Ref<T>& ref) const {
        if (Object* copy = find(ref.id())) ref = Ref<T>(static_cast<T*>(copy));
    }

  private:
    struct Entry {
        uint64_t key;
        Object* copy;
    };
    static uint64_t key(ObjectId id) { return (uint64_t(id.slot) << 32) | id.generation; }
    // Filled while copying, then searched: sorted once, on the first look-up.
    mutable std::vector<Entry> entries_;
    mutable bool sorted_ = true;
};

}  // namespace engine
