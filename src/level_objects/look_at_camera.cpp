/*
 * Mirrors the object once, then turns it every frame; without a main camera it keeps its last
 * rotation.
 */
#include "level_objects/look_at_camera.h"

#include "engine/cameras/camera.h"
#include "engine/content/registry.h"

ENGINE_REGISTER_COMPONENT(LookAtCamera) {}

void LookAtCamera::onStart() {
    // This replaces the whole local scale, whatever it was before.
    transform().setLocalScale(engine::Vec3(-1.0f, 1.0f, 1.0f));
}

void LookAtCamera::update() {
    if (const engine::Camera* camera = engine::Camera::main(world()))
        transform().lookAt(camera->transform().position(), engine::kUp);
}
