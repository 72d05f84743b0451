#pragma once

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"

namespace Racing {

// A ball on the road. As a controller it takes a random colour, lets things through for a
// second after it appears and after each catch, and catches bodies tagged "enemy" to throw them
// down; otherwise it sinks into the road once a "Player" or "AI" body touches it.
class balls : public engine::Component {
    ENGINE_COMPONENT(balls)
  public:
    bool controller = true;

    void onStart() override;
    void onContactBegin(const engine::Contact& contact) override;
    void Move();

    // Local height the sinking ball drops to.
    static constexpr float kSunkHeight = -0.2558731f;

  private:
    engine::Routine startFunc();
    engine::Routine StopBall();
    engine::Routine MoveAfter(float delay);

    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::MeshRenderer> rend;
    engine::Color randonColor{1.0f};
    engine::Ref<engine::BoxCollider> colls;
    engine::Vec3 newPos{0.0f};
};

}  // namespace Racing
