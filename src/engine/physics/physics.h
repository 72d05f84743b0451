#pragma once

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/joints.h"
#include "engine/physics/rigidbody.h"

#include <array>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

namespace physics_detail {
struct WorldState;
}

struct ContactPoint {
    Vec3 point;
    // Points from the other collider towards this one.
    Vec3 normal;
    // Negative while the volumes overlap.
    float separation = 0.0f;
};

// Two colliders that started to touch, seen from one side. The colliders, bodies and objects stay
// valid for the frame of the callback; the points only during the callback.
struct Contact {
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    // The body of the other collider; null when it is static.
    Rigidbody* otherBody = nullptr;
    // The object carrying otherBody, else otherCollider's object.
    GameObject* otherObject = nullptr;
    std::span<const ContactPoint> points;
};

struct RaycastHit {
    Vec3 point{0.0f};
    Vec3 normal{0.0f};
    float distance = 0.0f;
    Collider* collider = nullptr;
};

// Gravity and which of the 32 layers collide with which. Content keeps them in
// settings/physics.json:
//   { "gravity": [0, -9.81, 0], "ignoredLayerPairs": [[6, 8], [2, 2]] }
// Every pair of layers not listed collides; both keys are optional.
struct PhysicsSettings {
    static constexpr const char* kContentFile = "settings/physics.json";

    Vec3 gravity{0.0f, -9.81f, 0.0f};
    // Bit b of collisionMasks[a] is set when layer a collides with layer b (kept symmetric).
    std::array<uint32_t, 32> collisionMasks;

    PhysicsSettings() { collisionMasks.fill(~0u); }
    bool layersCollide(int a, int b) const { return (collisionMasks[a] >> b) & 1u; }
    void setLayersCollide(int a, int b, bool collide);

    // Reads `file`; an absent file leaves the defaults. False with `error` naming the file and
    // what is wrong with it.
    static bool load(const std::filesystem::path& file, PhysicsSettings& out, std::string& error);
    // The JSON Schema of the file.
    static Json schema();
};

// The physics simulation of the engine's world (Bullet). Each fixed step it places bodies whose
// transforms were moved, applies the forces added since the last step, simulates 0.02 s, writes
// the poses of dynamic bodies back to their transforms and then calls onContactBegin and
// onTriggerEnter on the components of the touching colliders' objects and of their bodies'
// objects (enabled components of active objects).
//
// A contact begins once per newly touching pair of colliders of which at least one has a body
// (kinematic ones included) and begins again only after the pair has separated, or after either
// collider was disabled or hidden. A pair with a trigger volume reports a trigger enter instead,
// to both sides. Callbacks of one step are delivered ordered by the creation order of the pair's
// colliders, so runs repeat exactly.
//
// Layers: the solid colliders of a body collide as the layer of the body's object; static
// colliders and trigger volumes as the layer of their own object; queries look at each
// collider's own object's layer. Layers are read when a collider or body joins the simulation.
// Fast dynamic bodies (moving more than half their thickness in a step) are swept so they do not
// pass through thin colliders. The simulation holds up to 16384 colliders and bodies within
// 10000 units of the origin.
class PhysicsWorld : public EngineSystem {
  public:
    static constexpr int kIgnoreRaycastLayer = 2;
    static constexpr uint32_t kAllLayers = ~0u;
    // Rays asked for an unlimited distance reach this far.
    static constexpr float kRayReach = 10000.0f;

    explicit PhysicsWorld(PhysicsSettings settings = {});
    ~PhysicsWorld() override;

    // Settings from `contentDir`/settings/physics.json (the defaults when there is no such
    // file); null with `error` when the file is broken.
    static std::unique_ptr<PhysicsWorld> fromContent(const std::filesystem::path& contentDir,
                                                     std::string& error);

    const PhysicsSettings& settings() const;

    void fixedStep(float dt) override;

    // Queries see the simulation as its last step left it: what joined it, moved or changed
    // shape since is seen from the next step on, what left it is gone at once. They change
    // nothing in it, so a run steps alike however many queries it makes.
    //
    // The nearest collider hit along the ray within `maxDistance`, skipping the layers not in
    // `layerMask`, the ignore-raycast layer and (unless asked) trigger volumes. A ray starting
    // inside a volume does not hit that volume.
    bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                 RaycastHit& hit, bool includeTriggers = false);
    // Colliders on the layers of `layerMask` that overlap the sphere, nearest centre
    // (worldCenter) first, equal distances in creation order. Trigger volumes only when asked.
    std::vector<Collider*> overlapSphere(const Vec3& centre, float radius, uint32_t layerMask,
                                         bool includeTriggers = false);

  private:
    void onRegistered() override;

    friend class Rigidbody;
    friend class Collider;
    friend class Joint;
    std::unique_ptr<physics_detail::WorldState> state_;
};

// Queries on the physics world of `engine`, for game code (a component passes its engine()).
// Without a physics world nothing is hit or found.
class Physics {
  public:
    static constexpr float kUnlimited = std::numeric_limits<float>::infinity();

    static bool raycast(const Engine& engine, const Vec3& origin, const Vec3& direction,
                        float maxDistance, uint32_t layerMask, RaycastHit& hit,
                        bool includeTriggers = false);
    static std::vector<Collider*> overlapSphere(const Engine& engine, const Vec3& centre,
                                                float radius, uint32_t layerMask,
                                                bool includeTriggers = false);
};

}  // namespace engine
