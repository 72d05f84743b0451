/*
 * Draws an index at start, records the material found there and hands it to the renderer if there
 * is one.
 */
#include "level_objects/random_material.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

ENGINE_REGISTER_COMPONENT(RandomMaterial) {
    type.field("meshRenderer", &RandomMaterial::meshRenderer)
        .field("materialList", &RandomMaterial::materialList)
        .field("activeMaterial", &RandomMaterial::activeMaterial);
}

void RandomMaterial::onStart() {
    if (materialList.empty()) return;
    // Needs range to leave out its upper bound: three materials must give 0, 1 or 2.
    const int32_t index = engine().random().range(0, static_cast<int32_t>(materialList.size()));
    activeMaterial = materialList[static_cast<size_t>(index)];
    if (engine::MeshRenderer* renderer = meshRenderer.get()) renderer->setMaterial(activeMaterial);
}
