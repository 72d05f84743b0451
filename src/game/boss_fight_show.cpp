/*
 * Polls the game manager and the bosses' health once a frame and turns the changes into effects.
 * The bosses are recorded first, because the fight's start, the hit effects and the end work from
 * that list. A state change triggers a one-time start or finish; a drop in health starts timers
 * that later frames run down. Throws and hits run on game time, slow motion and its banner on real
 * time, so slowing the game does not stretch them.
 */
#include "game/boss_fight_show.h"

#include "engine/anim/animation.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/render/mesh_renderer.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "ui/sound_manager.h"

#include <algorithm>
#include <cmath>

ENGINE_REGISTER_COMPONENT(BossFightShow) {
    type.field("arm", &BossFightShow::arm)
        .field("armThrowState", &BossFightShow::armThrowState)
        .field("armOffset", &BossFightShow::armOffset)
        .field("throwSound", &BossFightShow::throwSound)
        .field("throwSoundInterval", &BossFightShow::throwSoundInterval)
        .field("loseSound", &BossFightShow::loseSound)
        .field("confettiPrefab", &BossFightShow::confettiPrefab)
        .field("flashColor", &BossFightShow::flashColor)
        .field("flashSeconds", &BossFightShow::flashSeconds)
        .field("punchScale", &BossFightShow::punchScale)
        .field("punchSeconds", &BossFightShow::punchSeconds)
        .field("finalBlowTimeScale", &BossFightShow::finalBlowTimeScale)
        .field("finalBlowSeconds", &BossFightShow::finalBlowSeconds)
        .field("finalBlowBanner", &BossFightShow::finalBlowBanner)
        .field("bannerSeconds", &BossFightShow::bannerSeconds)
        .field("finalBlowSound", &BossFightShow::finalBlowSound)
        .field("bossCamera", &BossFightShow::bossCamera)
        .field("winCamera", &BossFightShow::winCamera)
        .field("followSmoothing", &BossFightShow::followSmoothing);
}

namespace {

// The throws go one per frame; the arm keeps swinging about as long as that takes.
constexpr float kSecondsPerThrow = 1.0f / 60.0f;
constexpr float kThrowTail = 0.4f;
constexpr float kConfettiSeconds = 4.0f;

void play(const std::shared_ptr<engine::AudioClip>& clip) {
    if (SoundManager* sound = SoundManager::instance.get(); sound && clip) sound->PlayOneShot(clip);
}

void showHealthBar(const Enemy& enemy, bool shown) {
    if (engine::UiSlider* bar = enemy.HealthBar.get()) bar->gameObject().setActive(shown);
}

}  // namespace

// Stores each boss's resting colours and scales; entry i of the three lists belongs to the same
// renderer. It has to run before a hit has altered them, since updateBoss computes every flash and
// swell from these values.
void BossFightShow::collectBosses(const GameManager& game) {
    collected_ = true;
    for (const engine::Ref<Enemy>& entry : game.enemyList) {
        Enemy* enemy = entry.get();
        if (!enemy || !enemy->isBoss) continue;
        BossLook look;
        look.enemy = enemy;
        // Starting from the present health keeps the first updateBoss from taking it for a hit.
        look.lastHealth = enemy->health;
        for (engine::MeshRenderer* renderer :
             enemy->gameObject().getComponentsInChildren<engine::MeshRenderer>(false)) {
            look.renderers.emplace_back(renderer);
            look.colors.push_back(renderer->color());
            look.scales.push_back(renderer->transform().localScale());
        }
        // The bar floats over the boss's head, far up the screen under the level's title until
        // the fight brings the boss close.
        showHealthBar(*enemy, false);
        bosses_.push_back(std::move(look));
    }
}

void BossFightShow::update() {
    GameManager* game = GameManager::instance.get();
    if (!game) return;
    // Waits until the enemy list has entries, then collects once, even if none of them is a boss.
    // Doing it before the state check lets startFight find the bosses in the same frame.
    if (!collected_ && !game->enemyList.empty()) collectBosses(*game);
    if (game->state != seen_) {
        seen_ = game->state;
        if (seen_ == GameManager::State::BOSS_FIGHT) startFight(*game);
        if (seen_ == GameManager::State::FINISH) finish(*game);
    }
    const float seconds = time().deltaTime;
    updateThrowing(*game, seconds);
    for (BossLook& boss : bosses_)
        updateBoss(boss, seconds);
    followDeadBoss(*game, seconds);
    updateFinalBlow(time().unscaledDeltaTime);
}

void BossFightShow::startFight(const GameManager& game) {
    for (const BossLook& boss : bosses_)
        if (const Enemy* enemy = boss.enemy.get(); enemy && enemy->health > 0.0f)
            showHealthBar(*enemy, true);
    const Player* vehicle = game.player.get();
    engine::GameObject* thrower = arm.get();
    if (!vehicle || !thrower) return;
    const engine::Transform& at = vehicle->transform();
    // The offset turns with the vehicle: for an unrotated one at (10, 0, 50), the default offset
    // puts the arm at (7.8, 0, 48.5).
    thrower->transform().setPositionAndRotation(at.position() + at.rotation() * armOffset,
                                                at.rotation());
    thrower->setActive(true);
    if (auto* animator = thrower->getComponent<engine::Animator>()) animator->play(armThrowState);
    throwing_ = true;
    // An upper limit: 24 bombs give 24 / 60 + 0.4 = 0.8 seconds of swinging, and updateThrowing
    // ends it sooner if the bomb list empties.
    throwLeft_ = float(vehicle->GetBombListCount()) * kSecondsPerThrow + kThrowTail;
    // Zero lets the first whoosh play in this same frame, as update calls updateThrowing right
    // after.
    soundWait_ = 0.0f;
}

void BossFightShow::updateThrowing(const GameManager& game, float seconds) {
    if (!throwing_) return;
    throwLeft_ -= seconds;
    const Player* vehicle = game.player.get();
    if (throwLeft_ <= 0.0f || !vehicle || vehicle->GetBombListCount() == 0) {
        throwing_ = false;
        if (engine::GameObject* thrower = arm.get()) thrower->setActive(false);
        return;
    }
    soundWait_ -= seconds;
    if (soundWait_ <= 0.0f) {
        play(throwSound);
        soundWait_ = throwSoundInterval;
    }
}

void BossFightShow::updateBoss(BossLook& boss, float seconds) {
    const Enemy* enemy = boss.enemy.get();
    if (!enemy) return;
    // Hits are found by comparing health between frames, so several in one frame count as one, and
    // a new hit restarts both timers instead of adding to them.
    if (enemy->health < boss.lastHealth) {
        boss.flashLeft = flashSeconds;
        boss.punchLeft = punchSeconds;
        // Needs the crossing from above zero, so further damage to a dead boss flashes it but does
        // not repeat the final blow.
        if (enemy->health <= 0.0f && boss.lastHealth > 0.0f) finalBlow();
    }
    boss.lastHealth = enemy->health;
    if (boss.punchLeft > 0.0f) {
        boss.punchLeft = std::max(boss.punchLeft - seconds, 0.0f);
        const float share = punchSeconds > 0.0f ? boss.punchLeft / punchSeconds : 0.0f;
        // Squaring makes the swell drop fast and then settle gently: with the default 0.18 it is
        // 1.18 at full share, 1.045 at half and exactly 1 at zero, which restores the stored
        // scale.
        const float swell = 1.0f + punchScale * share * share;
        for (size_t i = 0; i < boss.renderers.size(); ++i)
            if (engine::MeshRenderer* renderer = boss.renderers[i].get())
                renderer->transform().setLocalScale(boss.scales[i] * swell);
    }
    // Read before the countdown, so a flash shorter than the frame still shows for one frame.
    const bool flash = boss.flashLeft > 0.0f;
    boss.flashLeft = std::max(boss.flashLeft - seconds, 0.0f);
    if (flash == boss.flashing) return;
    boss.flashing = flash;
    for (size_t i = 0; i < boss.renderers.size(); ++i)
        if (engine::MeshRenderer* renderer = boss.renderers[i].get())
            renderer->setColor(flash ? glm::mix(boss.colors[i], flashColor, 0.75f)
                                     : boss.colors[i]);
}

void BossFightShow::followDeadBoss(const GameManager& game, float seconds) {
    // While followed_ is set this set-up is skipped, so a boss that falls later does not take the
    // cameras over.
    if (!followed_) {
        for (const BossLook& boss : bosses_)
            if (Enemy* enemy = boss.enemy.get(); enemy && enemy->health <= 0.0f) {
                followed_ = enemy;
                break;
            }
        if (!followed_) return;
        // A point of our own, turned like the boss zone, so the cameras keep their heading while
        // the ragdoll tumbles.
        engine::GameObject* point = world().createObject("BossCameraPoint");
        const engine::GameObject* zone = game.bossZone.get();
        point->transform().setPositionAndRotation(
            followed_->hip ? followed_->hip->transform().position()
                           : followed_->transform().position(),
            zone ? zone->transform().rotation() : engine::Quat(1.0f, 0.0f, 0.0f, 0.0f));
        cameraPoint_ = point;
        for (const engine::Ref<engine::VirtualCamera>& camera : {bossCamera, winCamera})
            if (engine::VirtualCamera* vcam = camera.get()) {
                vcam->follow = cameraPoint_;
                vcam->lookAt = cameraPoint_;
            }
    }
    engine::GameObject* point = cameraPoint_.get();
    const Enemy* boss = followed_.get();
    if (!point || !boss) return;
    const engine::Vec3 goal =
        boss->hip ? boss->hip->transform().position() : boss->transform().position();
    const engine::Vec3 current = point->transform().position();
    // Exponential easing keeps the pace independent of the frame rate: with 0.2, the gap to a
    // resting goal shrinks to about 37% after 0.2 seconds, in however many frames. Zero smoothing
    // cannot be divided by, so the point jumps straight to the goal.
    const float share = followSmoothing > 0.0f ? 1.0f - std::exp(-seconds / followSmoothing) : 1.0f;
    point->transform().setPosition(current + (goal - current) * share);
}

// Called by updateBoss when a boss's health falls to zero. Slow motion starts only from normal
// speed, so a scale set by something else is not overwritten; the sound and banner come
// regardless, and a second fall restarts the banner's time.
void BossFightShow::finalBlow() {
    // Only the first boss to fall slows the game; the others fall in the same slow motion.
    if (slowLeft_ <= 0.0f && finalBlowTimeScale > 0.0f && time().timeScale == 1.0f) {
        engine().time().timeScale = finalBlowTimeScale;
        slowLeft_ = finalBlowSeconds;
    }
    play(finalBlowSound);
    if (engine::GameObject* banner = finalBlowBanner.get()) {
        banner->setActive(true);  // its animator's default state plays from the start
        bannerLeft_ = bannerSeconds;
    }
}

void BossFightShow::updateFinalBlow(float realSeconds) {
    if (slowLeft_ > 0.0f) {
        slowLeft_ -= realSeconds;
        // A pause or an ad in between owns the time scale; it is left to them.
        if (slowLeft_ <= 0.0f && time().timeScale == finalBlowTimeScale)
            engine().time().timeScale = 1.0f;
    }
    if (bannerLeft_ > 0.0f) {
        bannerLeft_ -= realSeconds;
        if (bannerLeft_ <= 0.0f)
            if (engine::GameObject* banner = finalBlowBanner.get()) banner->setActive(false);
    }
}

void BossFightShow::finish(const GameManager& game) {
    throwing_ = false;
    if (engine::GameObject* thrower = arm.get()) thrower->setActive(false);
    // The end screen's title and award sit where the bars float.
    for (const BossLook& boss : bosses_)
        if (const Enemy* enemy = boss.enemy.get()) showHealthBar(*enemy, false);
    if (!game.isPlayerWin) {
        play(loseSound);
        return;
    }
    engine::GameObject* prefab = confettiPrefab.get();
    if (!prefab) return;
    const engine::GameObject* point = cameraPoint_.get();
    const engine::GameObject* zone = game.bossZone.get();
    // The cameras' point exists only once followDeadBoss has seen a death, and update calls that
    // after this method; until then the boss zone serves, or the world origin without one.
    const engine::Vec3 at = point ? point->transform().position()
                                  : (zone ? zone->transform().position() : engine::Vec3(0.0f));
    engine::GameObject* confetti = world().instantiate(*prefab);
    confetti->transform().setPosition(at + engine::Vec3(0.0f, 3.0f, 0.0f));
    world().destroy(*confetti, kConfettiSeconds);
}
