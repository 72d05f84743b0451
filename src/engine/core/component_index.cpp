/*
 * Keeps a list of live components for each requested type, with the matching lists cached per
 * concrete class, so the type test runs once per class and list rather than once per component.
 * Adding a component appends it to its class's lists and records each position in its listing;
 * removal uses those positions to blank the entries. Compaction later closes the gaps and corrects
 * the positions, so it must not run while a list is being iterated.
 */
#include "engine/core/component_index.h"

#include "engine/core/component.h"

namespace engine {

// The lists a class of component belongs to, worked out against the first `listsChecked`
// lists (those asked for since are checked when a component of the class is next listed).
struct ComponentClass {
    // List ids in ascending order; listFor() relies on this when it looks only at the last one.
    std::vector<uint32_t> lists;
    size_t listsChecked = 0;
};

namespace {
bool always(const Component&) {
    return true;
}
}  // namespace

ComponentIndex::ComponentIndex() {
    lists_.push_back(std::make_unique<List>());
    // Matching everything gives each listed component at least one slot, so empty slots can stand
    // for "not listed".
    lists_[0]->matches = &always;
}

ComponentIndex::~ComponentIndex() = default;

ComponentIndex::List& ComponentIndex::listFor(std::type_index type,
                                              bool (*matches)(const Component&)) {
    if (auto found = listOfType_.find(type); found != listOfType_.end())
        return *lists_[found->second];
    const auto id = uint32_t(lists_.size());
    lists_.push_back(std::make_unique<List>());
    List& list = *lists_.back();
    list.matches = matches;
    listOfType_.emplace(type, id);
    // Everything listed now that is of the type, in the order it was listed.
    for (size_t i = 0; i < lists_[0]->items.size(); ++i) {
        const Entry entry = lists_[0]->items[i];
        if (!entry.component) continue;
        ComponentClass& cls = classOf(*entry.component, *entry.listing);
        // True for the first component met of each class. Later ones find id + 1 here and reuse
        // the answer, which is the class's last list id.
        if (cls.listsChecked == id) {
            cls.listsChecked = id + 1;
            if (matches(*entry.component)) cls.lists.push_back(id);
        }
        if (!cls.lists.empty() && cls.lists.back() == id)
            append(id, *entry.component, *entry.listing);
    }
    return list;
}

ComponentClass& ComponentIndex::classOf(const Component& component, ComponentListing& listing) {
    if (!listing.componentClass) {
        // typeid gives the object's actual class, not Component. The entry is held by pointer, so
        // the address cached in the listing survives growth of the map.
        std::unique_ptr<ComponentClass>& entry = classes_[std::type_index(typeid(component))];
        if (!entry) entry = std::make_unique<ComponentClass>();
        listing.componentClass = entry.get();
    }
    return *listing.componentClass;
}

void ComponentIndex::append(uint32_t list, Component& component, ComponentListing& listing) {
    List& l = *lists_[list];
    listing.slots.push_back({list, uint32_t(l.items.size())});
    l.items.push_back({&component, &listing});
    ++l.version;
}

void ComponentIndex::add(Component& component, ComponentListing& listing) {
    if (!listing.slots.empty()) return;
    ComponentClass& cls = classOf(component, listing);
    // Lists asked for since a component of this class was last listed.
    for (; cls.listsChecked < lists_.size(); ++cls.listsChecked) {
        const auto id = uint32_t(cls.listsChecked);
        if (lists_[id]->matches(component)) cls.lists.push_back(id);
    }
    for (const uint32_t list : cls.lists)
        append(list, component, listing);
}

void ComponentIndex::remove(ComponentListing& listing) {
    for (const ComponentListing::Slot& slot : listing.slots) {
        List& list = *lists_[slot.list];
        // Blanked rather than erased: erasing would shift later items and make the positions in
        // other listings wrong.
        list.items[slot.index] = {nullptr, nullptr};
        ++list.holes;
        ++list.version;
    }
    listing.slots.clear();
}

void ComponentIndex::compact() {
    for (uint32_t id = 0; id < lists_.size(); ++id) {
        List& list = *lists_[id];
        // Compacts only when more than a quarter is gaps: of 8 items, 2 holes stay (8 <= 8) and 3
        // are closed (12 > 8). The version stays the same, since no component comes or goes.
        if (list.holes * 4 <= list.items.size()) continue;
        size_t kept = 0;
        for (const Entry& entry : list.items) {
            if (!entry.component) continue;
            for (ComponentListing::Slot& slot : entry.listing->slots)
                if (slot.list == id) slot.index = uint32_t(kept);
            list.items[kept++] = entry;
        }
        list.items.resize(kept);
        list.holes = 0;
    }
}

void ComponentIndex::clear() {
    for (auto& list : lists_) {
        // Emptying the slots lets these components be added again. Lists and class entries remain,
        // so cached class pointers stay valid.
        for (const Entry& entry : list->items)
            if (entry.component) entry.listing->slots.clear();
        list->items.clear();
        list->holes = 0;
        ++list->version;
    }
}

}  // namespace engine
