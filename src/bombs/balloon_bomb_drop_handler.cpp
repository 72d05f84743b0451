/*
 * Bomb::Drop finds this component through its BombDropHandler interface and calls OnDropBomb,
 * which spawns a balloon from the template, gives it the skin's material and hands its later
 * removal to the world.
 */
#include "bombs/balloon_bomb_drop_handler.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"
#include "level_objects/random_material.h"

ENGINE_REGISTER_COMPONENT(BalloonBombDropHandler) {
    type.field("balloonPrefab", &BalloonBombDropHandler::balloonPrefab);
}

namespace {

constexpr float kBalloonSeconds = 3.0f;

}  // namespace

void BalloonBombDropHandler::OnDropBomb() {
    const LevelSession* session = LevelSession::current();
    if (!session || session->state != LevelSession::State::BOSS_FIGHT) return;
    engine::GameObject* prefab = balloonPrefab.get();
    if (!prefab) return;
    // The position comes from the skin's object but the rotation from the template, so a tumbling
    // bomb does not tilt the balloon.
    engine::GameObject* balloon =
        world().instantiate(*prefab, transform().position(), prefab->transform().rotation());
    const RandomMaterial* colour = gameObject().getComponent<RandomMaterial>();
    auto* renderer = balloon->getComponent<engine::MeshRenderer>();
    if (colour && renderer && colour->activeMaterial) renderer->setMaterial(colour->activeMaterial);
    world().destroy(*balloon, kBalloonSeconds);
}
