/*
 * Looks up the mesh renderer once at start, then lowers a running offset each update and hands it
 * over as the second texture coordinate.
 */
#include "level_objects/racing/threadmill.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

using Racing::threadmill;

ENGINE_REGISTER_COMPONENT(threadmill) {}

namespace Racing {

namespace {

constexpr float kScrollPerSecond = 0.2f;
constexpr float kOffsetX = 0.24f;

}  // namespace

void threadmill::onStart() {
    mesh = gameObject().getComponent<engine::MeshRenderer>();
}

void threadmill::update() {
    // Falls by 1 every 5 seconds, whatever the frame rate.
    scaleY -= kScrollPerSecond * time().deltaTime;
    if (engine::MeshRenderer* renderer = mesh.get())
        renderer->setTextureOffset(engine::Vec2(kOffsetX, scaleY));
}

}  // namespace Racing
