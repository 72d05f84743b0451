/*
 * Looks up copies by binary search, sorting the entries on the first search after an add; the
 * members are mutable because that happens inside a const call.
 */
#include "engine/core/remap_table.h"

#include <algorithm>

namespace engine {

Object* RemapTable::find(ObjectId original) const {
    auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    if (!sorted_) {
        std::sort(entries_.begin(), entries_.end(), byKey);
        sorted_ = true;
    }
    const Entry wanted{key(original), nullptr};
    auto it = std::lower_bound(entries_.begin(), entries_.end(), wanted, byKey);
    return it != entries_.end() && it->key == wanted.key ? it->copy : nullptr;
}

}  // namespace engine
