/*
 * Defines the scene node that owns its components and embeds its transform, and the typed look-ups
 * over them. Look-ups match by dynamic_cast, so asking for a base class also finds its subclasses,
 * and they return borrowed pointers. Searches up or down the tree follow the transform links and
 * go back through each transform to its object. Activity is kept as two flags: the object's own
 * wish, and the effective state that also depends on its ancestors.
 */
#pragma once

#include "engine/core/ref.h"
#include "engine/core/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Component;
class World;

// A node of the scene: name, tag, layer, active flag, transform and components.
class GameObject final : public Object {
  public:
    // Defined in the .cpp, where Component is a complete type; here it is only declared, and
    // destroying the unique_ptrs needs its definition.
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void setLayer(int layer);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // The object's own switch, which can be true while a hidden ancestor keeps activeInHierarchy()
    // false.
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);

    // A root object marked so stays when the scene changes.
    bool survivesSceneChange() const { return survivesSceneChange_; }
    void setSurvivesSceneChange(bool survives) { survivesSceneChange_ = survives; }
    // Template objects are loaded content: never updated, drawn, simulated or found.
    bool isTemplate() const { return isTemplate_; }

    World& world() const { return *world_; }

    template <typename T, typename... Args>
    T* addComponent(Args&&... args) {
        // The typed pointer is taken before the move because attach() returns only a Component*.
        // The object owns the component from then on.
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        attach(std::move(component));
        return raw;
    }
    // Takes ownership of a component made elsewhere (e.g. by the content loader).
    Component* attach(std::unique_ptr<Component> component);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // With several matches the one attached first wins. A disabled component is found too, as
    // enabled() is not looked at.
    template <typename T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // First T on this object or its ancestors.
    template <typename T>
    T* getComponentInParent() const {
        // Starts at this object and climbs to the root without checking whether the ancestors are
        // active.
        for (const Transform* t = &transform_; t; t = t->parent())
            if (auto* found = t->gameObject().getComponent<T>()) return found;
        return nullptr;
    }
    // First T on this object or its descendants (depth first, in child order).
    template <typename T>
    T* getComponentInChildren(bool includeHidden = false) const {
        // An inactive object ends the search for its whole branch, since nothing below it can be
        // effectively active. Templates are never active, so they are exempt and can be searched
        // without includeHidden.
        if (!includeHidden && !activeInHierarchy_ && !isTemplate_) return nullptr;
        if (auto* found = getComponent<T>()) return found;
        for (Transform* child : transform_.children())
            if (auto* found = child->gameObject().getComponentInChildren<T>(includeHidden))
                return found;
        return nullptr;
    }
    template <typename T>
    std::vector<T*> getComponentsInChildren(bool includeHidden = false) const {
        std::vector<T*> out;
        collectInChildren(out, includeHidden);
        return out;
    }

  private:
    friend class World;
    friend class Component;
    friend class Transform;
    GameObject(World& world, std::string name, bool isTemplate);

    // Appends to one vector shared by the whole recursion: an object's own matches come first,
    // then those of each child's branch in child order.
    template <typename T>
    void collectInChildren(std::vector<T*>& out, bool includeHidden) const {
        if (!includeHidden && !activeInHierarchy_ && !isTemplate_) return;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        for (Transform* child : transform_.children())
            child->gameObject().collectInChildren(out, includeHidden);
    }
    void refreshActiveInHierarchy();

    // Not owned: the world must outlive the object.
    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    // Cached result of refreshActiveInHierarchy(), which compares against it to run callbacks only
    // on a real change.
    bool activeInHierarchy_ = false;
    bool survivesSceneChange_ = false;
    bool isTemplate_ = false;
    Transform transform_;
    // Declared last, so destroyed first: the name and transform still exist while component
    // destructors run.
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace engine
