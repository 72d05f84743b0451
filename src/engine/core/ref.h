#pragma once

#include <cstdint>
#include <type_traits>

namespace engine {

// Generation-checked identity of an engine object. Slot 0 is never used, so a default id is null.
struct ObjectId {
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool operator==(const ObjectId&) const = default;
};

// Base of everything a weak reference can point at (game objects and components).
class Object {
  public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    ObjectId objectId() const { return id_; }
    // True once Destroy was requested; the object stays readable until the end of the frame.
    bool isDestroying() const { return destroying_; }

    // The live object for `id`, or null when it was destroyed (or never existed).
    static Object* resolve(ObjectId id);

  private:
    friend class World;
    ObjectId id_;
    bool destroying_ = false;
};

// A weak reference that reads as absent once its target is destroyed.
template <typename T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : id_(target ? static_cast<const Object*>(target)->objectId() : ObjectId{}) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : Ref(other.get()) {}

    T* get() const { return static_cast<T*>(Object::resolve(id_)); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    ObjectId id() const { return id_; }
    void reset() { id_ = {}; }
    bool operator==(const Ref& other) const { return id_ == other.id_; }
    bool operator==(const T* other) const { return get() == other; }

  private:
    ObjectId id_;
};

}  // namespace engine
