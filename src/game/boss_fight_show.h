#pragma once

#include "engine/audio/audio.h"
#include "engine/cameras/cameras.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/mesh_renderer.h"
#include "game/game_manager.h"

#include <memory>
#include <string>
#include <vector>

class Enemy;

// The boss fight as the player sees it, beside the game flow it leaves alone: boss health bars
// only once the fight starts, the arm beside the vehicle throwing with a whoosh while the bombs
// fly, bosses flashing and swelling on every hit, the final blow in slow motion under a banner,
// the boss and win cameras following a dead boss through the air onto the bridge, confetti when
// the level is won and a sad phrase when it is lost.
class BossFightShow : public engine::Component {
    ENGINE_COMPONENT(BossFightShow)
  public:
    engine::Ref<engine::GameObject> arm;  // the start arm, thrown again in the fight
    std::string armThrowState = "BossThrow";
    engine::Vec3 armOffset{-2.2f, 0.0f, -1.5f};  // beside the vehicle, in its heading frame
    std::shared_ptr<engine::AudioClip> throwSound;
    float throwSoundInterval = 0.3f;
    std::shared_ptr<engine::AudioClip> loseSound;
    engine::Ref<engine::GameObject> confettiPrefab;
    engine::Color flashColor{1.0f, 1.0f, 1.0f, 1.0f};
    float flashSeconds = 0.08f;
    float punchScale = 0.18f;  // a hit swells the boss's parts by this share, easing back
    float punchSeconds = 0.2f;
    // The blow that kills a boss: game time slows to this scale for `finalBlowSeconds` of real
    // time while `finalBlowBanner` ("Boss down!") shows for `bannerSeconds` of real time.
    float finalBlowTimeScale = 0.35f;
    float finalBlowSeconds = 0.7f;
    engine::Ref<engine::GameObject> finalBlowBanner;
    float bannerSeconds = 1.6f;
    std::shared_ptr<engine::AudioClip> finalBlowSound;
    engine::Ref<engine::VirtualCamera> bossCamera;
    engine::Ref<engine::VirtualCamera> winCamera;
    float followSmoothing = 0.2f;  // seconds the cameras' point takes to close on a dead boss

    void update() override;

    engine::GameObject* cameraPoint() const { return cameraPoint_.get(); }
    bool isThrowing() const { return throwing_; }

  private:
    struct BossLook {
        engine::Ref<Enemy> enemy;
        std::vector<engine::Ref<engine::MeshRenderer>> renderers;
        std::vector<engine::Color> colors;
        std::vector<engine::Vec3> scales;  // the parts' own local scales
        float lastHealth = 0.0f;
        float flashLeft = 0.0f;
        float punchLeft = 0.0f;
        bool flashing = false;
    };

    void collectBosses(const GameManager& game);
    void startFight(const GameManager& game);
    void finish(const GameManager& game);
    void updateThrowing(const GameManager& game, float seconds);
    void updateBoss(BossLook& boss, float seconds);
    void followDeadBoss(const GameManager& game, float seconds);
    void finalBlow();
    void updateFinalBlow(float realSeconds);

    std::vector<BossLook> bosses_;
    bool collected_ = false;
    GameManager::State seen_ = GameManager::State::STARTWAIT;
    bool throwing_ = false;
    float throwLeft_ = 0.0f;
    float soundWait_ = 0.0f;
    engine::Ref<engine::GameObject> cameraPoint_;
    engine::Ref<Enemy> followed_;
    float slowLeft_ = 0.0f;    // real seconds of slow motion left
    float bannerLeft_ = 0.0f;  // real seconds
};
