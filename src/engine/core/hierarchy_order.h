#pragma once

#include "engine/core/world.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

// Where a component stands in a depth-first walk of the scene (roots in their order, then each
// object's components before its children): its root's place, the child index at each level
// down, then its place on its object. Comparing two of these orders them as that walk meets
// them.
inline std::vector<uint32_t> hierarchyPosition(const Component& component) {
    std::vector<uint32_t> position;
    const GameObject& object = component.gameObject();
    const auto& components = object.components();
    position.push_back(uint32_t(std::find_if(components.begin(), components.end(),
                                             [&](auto& c) { return c.get() == &component; }) -
                                components.begin()));
    // Below the object's components (0) come its children (1 on).
    position.push_back(0);
    const Transform* t = &object.transform();
    for (; t->parent(); t = t->parent())
        position.push_back(uint32_t(t->siblingIndex()) + 1);
    const auto& roots = object.world().roots();
    position.push_back(
        uint32_t(std::find(roots.begin(), roots.end(), &t->gameObject()) - roots.begin()));
    std::reverse(position.begin(), position.end());
    return position;
}

// Sorts components into the order of a depth-first walk of the scene, keeping the order of
// those that `before` ranks apart: meant for the few components where that order matters
// (cameras, canvases).
template <typename T, typename Before>
void sortInHierarchyOrder(std::vector<T*>& components, Before before) {
    std::vector<std::pair<std::vector<uint32_t>, T*>> keyed;
    keyed.reserve(components.size());
    for (T* c : components)
        keyed.emplace_back(hierarchyPosition(*c), c);
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        if (before(*a.second, *b.second)) return true;
        if (before(*b.second, *a.second)) return false;
        return a.first < b.first;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        components[i] = keyed[i].second;
}

template <typename T>
void sortInHierarchyOrder(std::vector<T*>& components) {
    sortInHierarchyOrder(components, [](const T&, const T&) { return false; });
}

// The one of `components` met first in a depth-first walk of the scene, or null when there is
// none.
template <typename Range>
auto firstInHierarchy(const Range& components) {
    std::remove_cvref_t<decltype(*components.begin())> first = nullptr;
    std::vector<uint32_t> firstPosition;
    for (auto* c : components) {
        if (!first) {
            first = c;
            continue;
        }
        if (firstPosition.empty()) firstPosition = hierarchyPosition(*first);
        std::vector<uint32_t> position = hierarchyPosition(*c);
        if (position < firstPosition) {
            first = c;
            firstPosition = std::move(position);
        }
    }
    return first;
}

}  // namespace engine
