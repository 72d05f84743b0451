#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class ComponentIndex;
struct ComponentClass;

// Where a component stands in the lists of the component index while it is listed.
class ComponentListing {
  private:
    friend class ComponentIndex;
    struct Slot {
        uint32_t list;
        uint32_t index;
    };
    ComponentClass* componentClass = nullptr;  // found when first listed
    std::vector<Slot> slots;                   // empty while not listed
};

// The live components of each type asked for: every component that is enabled on an object
// active in the hierarchy, listed under each asked-for type it is (its class or a base), in the
// order in which they came alive and enabled. The lifecycle keeps it current, so finding every
// component of a type costs their number, not the size of the scene.
class ComponentIndex {
  public:
    ComponentIndex();
    ~ComponentIndex();
    ComponentIndex(const ComponentIndex&) = delete;
    ComponentIndex& operator=(const ComponentIndex&) = delete;

    // The lifecycle's edges: `component` became enabled and active, or stopped being so.
    void add(Component& component, ComponentListing& listing);
    void remove(ComponentListing& listing);
    // Closes the gaps left by removals once there are enough of them (end of frame).
    void compact();
    // Forgets everything without touching the components (the world is going away).
    void clear();

    // The components of type T (its subclasses included), listed from now on.
    template <typename T>
    class Range;
    template <typename T>
    Range<T> all() {
        return Range<T>(listFor(std::type_index(typeid(T)), &isA<T>));
    }
    // Changes whenever a component of type T comes or goes (after all<T>() was first asked).
    template <typename T>
    uint64_t version() {
        return listFor(std::type_index(typeid(T)), &isA<T>).version;
    }

    struct Entry {
        Component* component;  // null where a component has gone
        ComponentListing* listing;
    };
    struct List {
        std::vector<Entry> items;
        size_t holes = 0;
        uint64_t version = 1;
        bool (*matches)(const Component&) = nullptr;
    };

  private:
    template <typename T>
    static bool isA(const Component& c) {
        return dynamic_cast<const T*>(&c) != nullptr;
    }
    List& listFor(std::type_index type, bool (*matches)(const Component&));
    ComponentClass& classOf(const Component& component, ComponentListing& listing);
    void append(uint32_t list, Component& component, ComponentListing& listing);

    // List 0 holds every listed component, so a type asked for late starts complete.
    std::vector<std::unique_ptr<List>> lists_;
    std::unordered_map<std::type_index, uint32_t> listOfType_;
    std::unordered_map<std::type_index, std::unique_ptr<ComponentClass>> classes_;
};

// Iterates the components of one list, skipping the gaps; components added while iterating are
// met as well, and removed ones are skipped.
template <typename T>
class ComponentIndex::Range {
  public:
    class Iterator {
      public:
        Iterator(const List* list, size_t at) : list_(list), at_(at) { skipGaps(); }
        T* operator*() const { return static_cast<T*>(list_->items[at_].component); }
        Iterator& operator++() {
            ++at_;
            skipGaps();
            return *this;
        }
        // Any iterator stands for the end: the walk is over once it is past the last item.
        bool operator!=(const Iterator&) const { return at_ < list_->items.size(); }

      private:
        void skipGaps() {
            while (at_ < list_->items.size() && !list_->items[at_].component)
                ++at_;
        }
        const List* list_;
        size_t at_;
    };

    explicit Range(const List& list) : list_(&list) {}
    Iterator begin() const { return Iterator(list_, 0); }
    Iterator end() const { return Iterator(list_, list_->items.size()); }
    bool empty() const { return list_->items.size() == list_->holes; }
    size_t size() const { return list_->items.size() - list_->holes; }
    std::vector<T*> toVector() const {
        std::vector<T*> out;
        out.reserve(size());
        for (T* item : *this)
            out.push_back(item);
        return out;
    }

  private:
    const List* list_;
};

}  // namespace engine
