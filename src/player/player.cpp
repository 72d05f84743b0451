/*
 * Keeps two records of the load in step: bombValue, the number the vehicle carries, and bombList,
 * the capped set of visible bomb objects. A gate hit goes through UpdateBomb, which takes bombs
 * from the pool or puts them back and then stores the new number. A truck pickup moves the visible
 * stack into its grid, and later additions land there too. onCreate builds the pool that AddBomb
 * draws from, so without a bombPrefab the count still changes but no bomb appears. Road motion is
 * a follow speed switched between zero and speed, and the boss fight is a routine that walks the
 * stack from its back.
 */
#include "player/player.h"

#include "bombs/bomb.h"
#include "bombs/magnet.h"
#include "common/level_session.h"
#include "common/saved_progress.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "level_objects/enemy.h"
#include "player/gate.h"
#include "player/powerup_truck.h"
#include "ui/change_text.h"

#include <algorithm>
#include <cmath>
#include <string>

ENGINE_REGISTER_COMPONENT(Player) {
    type.field("speed", &Player::speed, engine::kSpeedRange)
        .field("bombPrefab", &Player::bombPrefab)
        .field("bombValue", &Player::bombValue)
        .field("groundEffect", &Player::groundEffect)
        .field("ChangeTextHolder", &Player::ChangeTextHolder)
        .field("changeTextPrefab", &Player::changeTextPrefab)
        .field("remainBombInBossFight", &Player::remainBombInBossFight);
}

namespace {

constexpr int kBombPoolSize = 200;
constexpr int kExplosionPoolSize = 50;
constexpr float kPi = 3.14159265358979f;

// Pile bombs fall in under their magnet; truck bombs sit still in their slot.
void setPileMode(engine::GameObject& bomb, bool pulled) {
    if (auto* magnet = bomb.getComponent<Magnet>()) magnet->setEnabled(pulled);
    if (auto* body = bomb.getComponent<engine::Rigidbody>()) {
        // A kinematic body is not moved by forces, so a bomb in a truck keeps the local position
        // it is given while the truck carries it along.
        body->setKinematic(!pulled);
        body->setContactResponse(true);  // a bomb put away in flight comes back solid
    }
}

// The parent of the bombs on `truck`: its FirstBombPos, or the truck itself when that is unset.
engine::Transform& gridOrigin(const PowerupTruck& truck) {
    if (engine::GameObject* first = truck.FirstBombPos.get()) return first->transform();
    return truck.transform();
}

}  // namespace

void Player::onCreate() {
    engine::GameObject* prefab = bombPrefab.get();
    if (!prefab) {
        engine::Log::error("Player: no bombPrefab set, the vehicle cannot carry bombs");
        return;
    }
    bombPrefabPool = std::make_shared<ObjectPool>(*prefab, kBombPoolSize);
}

void Player::onStart() {
    splineFollower = gameObject().getComponent<engine::PathFollower>();
    // The vehicle stands still until StartFollow gives the follower its speed.
    if (engine::PathFollower* follower = splineFollower.get()) follower->followSpeed = 0.0f;
    if (engine::GameObject* effect = groundEffect.get()) effect->setActive(false);

    explosionPrefab = nullptr;
    const Bomb* bombTemplate = bombPrefab ? bombPrefab->getComponent<Bomb>() : nullptr;
    if (bombTemplate) {
        const int32_t selected = SavedProgress::SelectedBomb();
        // Without a matching skin explosionPrefab stays null and no explosion pool is built. If
        // two skins share the id, the later one in the list wins.
        for (const engine::Ref<BombSkin>& skin : bombTemplate->bombSkinList)
            if (skin && skin->bombSkinId == selected) explosionPrefab = skin->exploseEffectPrefab;
    }
    if (engine::GameObject* effect = explosionPrefab.get())
        explosionPrefabPool = std::make_shared<ObjectPool>(*effect, kExplosionPoolSize);
}

void Player::onTriggerEnter(engine::Collider& other) {
    engine::GameObject& entered = other.gameObject();
    if (entered.compareTag("Gate")) {
        if (const Gate* gate = entered.getComponent<Gate>()) {
            // The floor of 1 means a gate cannot empty the vehicle. With 10 bombs and a gate
            // result of -5 the new value is 1, diff is -9 and the pop-up reads "-9"; the minus
            // sign comes from to_string, while the plus has to be added by hand.
            const int32_t newValue = std::max(gate->getNewValue(bombValue), 1);
            const int32_t diff = newValue - bombValue;
            if (diff != 0) showChange(diff > 0 ? "+" + std::to_string(diff) : std::to_string(diff));
            UpdateBomb(newValue);
        } else {
            engine::Log::error("Player: '" + entered.name() + "' is tagged Gate but has no Gate");
        }
    }
    // A truck that is already a child of the vehicle is skipped, so it is not taken twice.
    if (entered.compareTag("Powerup") && entered.transform().parent() != &transform()) {
        if (PowerupTruck* truck = entered.getComponent<PowerupTruck>()) {
            if (truck->xMax < 1 || truck->zMax < 1)
                engine::Log::error("PowerupTruck '" + entered.name() +
                                   "': xMax and zMax must be at least 1, using 1");
            entered.transform().setParent(&transform());
            entered.transform().setLocalPosition(engine::Vec3(0.0f));
            other.setEnabled(false);
            // From here on AddBomb places new bombs in this truck's grid instead of the pile;
            // MoveBombToTruck brings over the ones already shown.
            currentTruck = truck;
            MoveBombToTruck(truck);
        }
    }
}

void Player::showChange(const std::string& text) {
    engine::GameObject* prefab = changeTextPrefab.get();
    engine::GameObject* holder = ChangeTextHolder.get();
    if (!prefab || !holder) return;
    engine::GameObject* popup = world().instantiate(*prefab, &holder->transform());
    // Scale and position are set after parenting, so the pop-up sits exactly on the holder
    // whatever transform the template has.
    popup->transform().setLocalScale(engine::Vec3(1.0f));
    popup->transform().setLocalPosition(engine::Vec3(0.0f));
    if (ChangeText* change = popup->getComponent<ChangeText>()) change->Play(text);
}

// An unchanged value falls into ReduceBomb, whose loop then runs zero times. The new number is
// stored last because both AddBomb and ReduceBomb work out their difference from the old
// bombValue.
void Player::UpdateBomb(int32_t newValue) {
    if (bombValue < newValue)
        AddBomb(newValue);
    else
        ReduceBomb(newValue);
    bombValue = newValue;
    if (engine::GameObject* effect = groundEffect.get()) effect->setActive(bombValue > 0);
}

void Player::AddBomb(int32_t newValue) {
    if (!bombPrefabPool) return;
    // Only the visible difference is created. Going from 390 to 450 adds 400 - 390 = 10 objects,
    // and going from 400 to 900 adds none.
    const int32_t count = ActualToDisplay(newValue) - ActualToDisplay(bombValue);
    for (int32_t k = 0; k < count; ++k) {
        engine::GameObject* bomb = bombPrefabPool->GetInstance();
        if (!bomb) return;
        bombList.emplace_back(bomb);
        engine::Transform& t = bomb->transform();
        if (PowerupTruck* truck = currentTruck.get()) {
            setPileMode(*bomb, false);
            t.setParent(&gridOrigin(*truck));
            if (const Bomb* record = bomb->getComponent<Bomb>())
                t.setLocalPosition(
                    GetBombPosOnTruck(*truck, static_cast<int32_t>(bombList.size()), *record));
        } else {
            const bool single = newValue == 1;
            // Pile bombs start at a random angle on a circle of radius 4 around the vehicle and
            // are pulled in from there. A lone bomb starts at a fixed point, one unit along x.
            const float theta = single ? 0.0f : float(engine().random().range(0, 360));
            const float r = single ? 1.0f : 4.0f;
            setPileMode(*bomb, true);
            t.setParent(&transform());
            const float radians = theta * kPi / 180.0f;
            t.setLocalPosition(r * engine::Vec3(std::cos(radians), 0.0f, -std::sin(radians)) +
                               GetVerticalOffset(k));
        }
        t.setLocalScale(engine::Vec3(1.0f));
    }
}

// Takes bombs from the back of the list, one for each step the visible count goes down. ReturnBomb
// erases the entry, so back() is a different bomb on the next pass. From 450 to 449 the visible
// count stays 400 and nothing is removed.
void Player::ReduceBomb(int32_t newValue) {
    const int32_t last = ActualToDisplay(bombValue);
    for (int32_t i = ActualToDisplay(newValue); i < last; ++i) {
        if (bombList.empty()) return;
        engine::GameObject* bomb = bombList.back().get();
        if (!bomb) {
            // A bomb destroyed by someone else: this pass puts nothing away.
            continue;
        }
        // Detached first, so a bomb waiting in the pool no longer rides with the vehicle or truck.
        bomb->transform().setParent(nullptr);
        ReturnBomb(*bomb);
    }
}

// Spends one bomb whatever object is passed in: the visible one put away is the last in the list.
// ReduceBomb has to run before bombValue changes, since it compares against the old number. The
// session is told as soon as the count reaches zero.
void Player::DropBomb(engine::GameObject* /*bomb*/) {
    if (bombList.empty() && bombValue <= 0) return;
    ReduceBomb(bombValue - 1);
    bombValue = bombValue - 1;
    if (bombValue <= 0) {
        if (LevelSession* session = LevelSession::current()) session->OnNoBomb();
    }
}

Player* Player::current() {
    const LevelSession* session = LevelSession::current();
    return session ? session->player.get() : nullptr;
}

// Also accepts a bomb that is not in bombList; it is then just switched off and handed to the
// pool.
void Player::ReturnBomb(engine::GameObject& bomb) {
    bomb.setActive(false);
    auto found = std::find(bombList.begin(), bombList.end(), &bomb);
    if (found != bombList.end()) bombList.erase(found);
    if (bombPrefabPool) bombPrefabPool->ReturnInstance(bomb);
}

// Changes the number alone. The visible stack and the ground effect stay as they are, unlike with
// UpdateBomb.
void Player::UpdateBombValue(int32_t newValue) {
    bombValue = newValue;
}

int32_t Player::ActualToDisplay(int32_t count) const {
    return std::min(count, kDisplayCap);
}

// Raises each new pile bomb by a fiftieth of a unit over the one before. AddBomb calls this while
// bombValue still holds the old number, so with 10 bombs carried the sixth new one (count 5)
// starts at 15 / 50 = 0.3.
engine::Vec3 Player::GetVerticalOffset(int32_t count) const {
    return engine::Vec3(0.0f, static_cast<float>(count + bombValue) / 50.0f, 0.0f);
}

int32_t Player::GetBombListCount() const {
    return static_cast<int32_t>(bombList.size());
}

engine::Vec3 Player::GetBombPosOnTruck(const PowerupTruck& truck, int32_t index,
                                       const Bomb& bomb) const {
    // 64-bit, so no grid a component can be given overflows the layer size.
    const int64_t xMax = std::max(truck.xMax, 1);
    const int64_t zMax = std::max(truck.zMax, 1);
    // Fills a row along x, then rows toward negative z, then the next layer up. With xMax 3 and
    // zMax 2, index 7 gives column 1, row 0 and layer 1, which is one xSize across and one ySize
    // up.
    const int64_t col = index % xMax;
    const int64_t row = (index / xMax) % zMax;
    const int64_t layer = index / (xMax * zMax);
    return engine::Vec3(float(col) * bomb.xSize, float(layer) * bomb.ySize,
                        -float(row) * bomb.zSize);
}

void Player::MoveBombToTruck(PowerupTruck* truck) {
    if (!truck) return;
    engine::Transform& origin = gridOrigin(*truck);
    int32_t slot = 0;
    // Walks the list backwards, so the last bomb gets slot 0. Entries without a live bomb or a
    // Bomb component use up no slot, which leaves no holes in the grid.
    for (auto entry = bombList.rbegin(); entry != bombList.rend(); ++entry) {
        engine::GameObject* bomb = entry->get();
        const Bomb* record = bomb ? bomb->getComponent<Bomb>() : nullptr;
        if (!record) continue;
        setPileMode(*bomb, false);
        bomb->transform().setParent(&origin);
        bomb->transform().setLocalPosition(GetBombPosOnTruck(*truck, slot, *record));
        ++slot;
    }
}

float Player::offsetX() const {
    const engine::PathFollower* follower = splineFollower.get();
    return follower ? follower->motionOffset.x : 0.0f;
}

void Player::setOffsetX(float value) {
    if (engine::PathFollower* follower = splineFollower.get())
        follower->motionOffset = engine::Vec2(value, follower->motionOffset.y);
}

// Copies speed at this moment; a later change to speed has no effect until the next call.
void Player::StartFollow() {
    if (engine::PathFollower* follower = splineFollower.get()) follower->followSpeed = speed;
}

void Player::StopFollow() {
    if (engine::PathFollower* follower = splineFollower.get()) follower->followSpeed = 0.0f;
}

// The list and the target are taken by value because the routine outlives the call that starts it:
// references to the caller's variables would dangle after the first wait.
engine::Routine Player::BossFight(std::vector<engine::Ref<Enemy>> enemyList,
                                  engine::Ref<engine::GameObject> target, float radius) {
    // Records the displayed bombs, at most kDisplayCap, which can be fewer than bombValue.
    remainBombInBossFight = GetBombListCount();
    co_await engine::nextFrame;
    for (int32_t i = GetBombListCount() - 1; i >= 0; --i) {
        // Every hit puts the last displayed bomb away, so the list may have shrunk below i.
        if (i > GetBombListCount() - 1) continue;
        engine::GameObject* bomb = bombList[static_cast<size_t>(i)].get();
        engine::GameObject* center = target.get();
        if (!bomb || !center) {
            co_await engine::nextFrame;
            continue;
        }
        // Two throws per bomb: both pick the same target and each steps the flight, so the
        // bomb closes in at twice its throw speed.
        if (Bomb* record = bomb->getComponent<Bomb>())
            record->ThrowToBombTarget(enemyList, *center, radius);
        if (Bomb* record = bomb->getComponent<Bomb>()) {
            record->ThrowToBombTarget(enemyList, *center, radius);
            co_await engine::nextFrame;
        }
    }
}

void Player::StartBossFight(std::vector<engine::Ref<Enemy>> enemyList,
                            engine::Ref<engine::GameObject> target, float radius) {
    bossFightRoutine = startRoutine(BossFight(std::move(enemyList), target, radius));
}

// Also true when the list holds no boss, or when the boss entries no longer refer to a live enemy.
bool Player::isAllBossHealthZero(const std::vector<engine::Ref<Enemy>>& enemyList) const {
    for (const engine::Ref<Enemy>& entry : enemyList)
        if (const Enemy* enemy = entry.get(); enemy && enemy->isBoss && enemy->health > 0.0f)
            return false;
    return true;
}

// Returns the first live boss entry in list order, whatever its health.
Enemy* Player::findBoss(const std::vector<engine::Ref<Enemy>>& enemyList) const {
    for (const engine::Ref<Enemy>& entry : enemyList)
        if (Enemy* enemy = entry.get(); enemy && enemy->isBoss) return enemy;
    return nullptr;
}
