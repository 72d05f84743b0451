/*
 * Checks how the player's bombs are pooled, shown, dropped, pulled in and loaded on a truck, and
 * how the count label tracks the vehicle. A test calls startPlayer() to activate the vehicle, sets
 * the count through UpdateBomb, and then either reads the state at once or runs frames with
 * step(). Tests that need motion also call StartFollow; elsewhere the vehicle stays at the origin,
 * so a bomb's world and local positions agree there. The pickup tests extend the fixture with a
 * truck placed on the road ahead.
 */
#include "engine/cameras/camera.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "game/data_manager.h"
#include "player/bomb_count.h"
#include "player/powerup_truck.h"
#include "player_fixture.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using engine::Vec3;

// The tolerance is absolute and applies to each axis separately, so it suits coordinates of a few
// units. The label only appears in the failure output.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// Looks at root objects only, so a copy parented to the vehicle or to a truck is not counted.
// Templates are skipped because they can share the name of their copies: "Bomb" is both the
// template and what the pool makes from it.
int countSceneCopies(engine::World& world, const std::string& name) {
    int count = 0;
    for (engine::GameObject* root : world.roots())
        count += !root->isTemplate() && root->name() == name;
    return count;
}

bool isKinematic(engine::GameObject* bomb) {
    return bomb->getComponent<engine::Rigidbody>()->isKinematic();
}

TEST_F(PlayerTest, FirstActivationMakesThePoolsOfTheSelectedSkinAndHoldsTheVehicle) {
    // Three skins, two of them carrying the selected id: the last match gives the effect.
    engine::GameObject* otherEffect = world().createTemplateObject("OtherExplosion");
    engine::GameObject* lastEffect = world().createTemplateObject("LastExplosion");
    auto* bombRecord = bombTemplate->getComponent<Bomb>();
    // The fixture has already put a skin with id 1 and the "Explosion" effect in the list, so the
    // ids now read 1, 2, 1. Taking the first match would fill the pool with "Explosion" and fail
    // the counts below.
    for (auto [id, effect] : {std::pair{2, otherEffect}, std::pair{1, lastEffect}}) {
        auto* skin = world()
                         .createTemplateObject("Skin", &bombTemplate->transform())
                         ->addComponent<BombSkin>();
        skin->bombSkinId = id;
        skin->exploseEffectPrefab = effect;
        bombRecord->bombSkinList.push_back(skin);
    }
    // A speed other than zero, so that the zero read after the start shows that activation stopped
    // the vehicle.
    follower->followSpeed = 3.0f;

    startPlayer();

    ASSERT_NE(player->bombPrefabPool, nullptr);
    ASSERT_NE(player->explosionPrefabPool, nullptr);
    // The copies are counted before any bomb is on display, while they are all still roots. 200 is
    // only the initial stock: the display test below reaches 400 bombs at once.
    EXPECT_EQ(countSceneCopies(world(), "Bomb"), 200);
    EXPECT_EQ(countSceneCopies(world(), "LastExplosion"), 50);
    EXPECT_EQ(countSceneCopies(world(), "Explosion"), 0);
    EXPECT_EQ(countSceneCopies(world(), "OtherExplosion"), 0);
    EXPECT_EQ(follower->followSpeed, 0.0f);
    EXPECT_FALSE(groundEffect->activeSelf());
    EXPECT_TRUE(player->bombs().empty());
}

TEST_F(PlayerTest, NoExplosionPoolWithoutASkinOfTheSelectedId) {
    // Must come before startPlayer(), because the skin is looked up when the pools are made. The
    // fixture's only skin has id 1, so nothing matches 7; the bomb pool does not depend on that
    // match.
    DataManager::SetSelectedBomb(7);
    startPlayer();
    EXPECT_NE(player->bombPrefabPool, nullptr);
    EXPECT_EQ(player->explosionPrefabPool, nullptr);
    EXPECT_EQ(countSceneCopies(world(), "Explosion"), 0);
}

TEST_F(PlayerTest, PlayStartShowsOneBombBesideTheVehicleWithTheGroundEffect) {
    startPlayer();
    player->UpdateBomb(1);

    ASSERT_EQ(player->bombs().size(), 1u);
    engine::GameObject* first = bomb(0);
    EXPECT_TRUE(first->activeInHierarchy());
    EXPECT_EQ(first->transform().parent(), &vehicle->transform());
    // The first bomb has a fixed place one unit to the side, unlike later ones, which start four
    // units out. At exactly one unit it is not yet settled, so its magnet is on and its body still
    // dynamic.
    EXPECT_EQ(first->transform().localPosition(), Vec3(1, 0, 0));
    EXPECT_EQ(first->transform().localScale(), Vec3(1));
    EXPECT_TRUE(first->getComponent<Magnet>()->enabled());
    EXPECT_FALSE(isKinematic(first));
    EXPECT_TRUE(groundEffect->activeSelf());
    EXPECT_EQ(player->bombValue, 1);
}

TEST_F(PlayerTest, LaterBombsFallInAtRadiusFourAtRisingHeights) {
    startPlayer();
    player->UpdateBomb(1);
    player->UpdateBomb(5);

    ASSERT_EQ(player->bombs().size(), 5u);
    std::set<std::pair<float, float>> places;
    for (int k = 0; k < 4; ++k) {
        // Bomb 0 is the one placed beside the vehicle, so the four added ones are at indexes 1 to
        // 4, with heights 0.02, 0.04, 0.06 and 0.08.
        const Vec3 p = bomb(size_t(k) + 1)->transform().localPosition();
        EXPECT_NEAR(std::hypot(p.x, p.z), 4.0f, 1e-5f) << "bomb " << k;
        EXPECT_FLOAT_EQ(p.y, float(k + 1) / 50.0f) << "bomb " << k;
        places.emplace(p.x, p.z);
    }
    EXPECT_GT(places.size(), 1u) << "each bomb falls in at an angle of its own";
}

TEST_F(PlayerTest, TheDisplayFollowsTheCountUpToFourHundred) {
    startPlayer();
    struct Case {
        int32_t count;
        size_t displayed;
    };
    // Declared outside the loop because the checks after it need the list as it stood before the
    // last update, with 400 bombs.
    std::vector<engine::Ref<engine::GameObject>> before;
    // Each case starts from the display the previous one left: 350 grows to 400 at the cap, 450
    // changes only the count, and 390 is the first to shrink the list.
    for (const Case& c : {Case{350, 350}, Case{500, 400}, Case{450, 400}, Case{390, 390}}) {
        before = player->bombs();
        player->UpdateBomb(c.count);
        EXPECT_EQ(player->bombValue, c.count);
        ASSERT_EQ(player->bombs().size(), c.displayed) << "count " << c.count;
    }
    // 450 -> 390 put the ten newest bombs away and kept the rest in order.
    for (size_t i = 0; i < 390; ++i)
        EXPECT_EQ(player->bombs()[i], before[i]);
    // Putting a bomb away both deactivates it and detaches it from the vehicle.
    for (size_t i = 390; i < 400; ++i) {
        engine::GameObject* away = before[i].get();
        EXPECT_FALSE(away->activeSelf());
        EXPECT_EQ(away->transform().parent(), nullptr);
    }

    // The same count again changes nothing on display but still sets the ground effect.
    groundEffect->setActive(false);
    player->UpdateBomb(390);
    EXPECT_EQ(player->bombs().size(), 390u);
    EXPECT_TRUE(groundEffect->activeSelf());
}

TEST_F(PlayerTest, DropBombLowersTheCountAndPutsTheNewestBombAway) {
    startPlayer();
    struct Case {
        int32_t count;
        int32_t countAfter;
        size_t displayedAfter;
    };
    // Above 400 the surplus is counted but not shown, so 450 to 449 and 401 to 400 leave all 400
    // bombs on display. From 3 and from 1 each loss takes a visible bomb.
    for (const Case& c : {Case{450, 449, 400}, Case{401, 400, 400}, Case{3, 2, 2}, Case{1, 0, 0}}) {
        player->UpdateBomb(c.count);
        engine::GameObject* oldest = bomb(0);
        engine::GameObject* newest = player->bombs().back().get();
        // The argument is not the bomb removed: the last displayed one goes.
        player->DropBomb(oldest);
        EXPECT_EQ(player->bombValue, c.countAfter) << "from " << c.count;
        EXPECT_EQ(player->bombs().size(), c.displayedAfter) << "from " << c.count;
        // For 450 the display was min(450, 400) = 400 and stays 400, so the newest bomb remains
        // active. For 3 it was 3 and becomes 2, so the newest must be inactive.
        const bool keptOnDisplay = c.displayedAfter == size_t(std::min(c.count, 400));
        EXPECT_EQ(newest->activeSelf(), keptOnDisplay) << "from " << c.count;
        // After the last case the list is empty, and bomb(0) would throw because it goes through
        // at().
        if (c.displayedAfter > 0) {
            EXPECT_EQ(bomb(0), oldest);
        }
    }
    // Down to nothing the ground effect stays as it was; a further loss changes nothing.
    EXPECT_TRUE(groundEffect->activeSelf());
    // With the count already at 0, the call must neither go negative nor read the argument, which
    // is null here.
    player->DropBomb(nullptr);
    EXPECT_EQ(player->bombValue, 0);
}

TEST_F(PlayerTest, TruckSlotsRunAcrossThenBackThenUp) {
    startPlayer();
    PowerupTruck truck;
    truck.xMax = 3;
    truck.zMax = 2;
    Bomb record;
    const float x = 0.85f, y = 0.91f, z = 0.94f;  // a bomb's size unless its content says else
    // With 3 columns and 2 rows a layer holds 6 slots. Index 13 is two full layers plus 1, so
    // column 1, row 0, layer 2; index 5 is column 2 of row 1. Rows run towards negative z.
    const std::pair<int32_t, Vec3> slots[] = {
        {0, {0, 0, 0}},      {1, {x, 0, 0}}, {2, {2 * x, 0, 0}}, {3, {0, 0, -z}},
        {5, {2 * x, 0, -z}}, {6, {0, y, 0}}, {7, {x, y, 0}},     {13, {x, 2 * y, 0}},
    };
    for (const auto& [index, expected] : slots)
        EXPECT_EQ(player->GetBombPosOnTruck(truck, index, record), expected) << "slot " << index;

    // A layer of 65536 x 65536 slots overflows 32 bits (to 0, a division by zero).
    truck.xMax = 65536;
    truck.zMax = 65536;
    // 65537 = 1 * 65536 + 1, so column 1 of row 1 in the bottom layer.
    EXPECT_EQ(player->GetBombPosOnTruck(truck, 65537, record), Vec3(x, 0, -z));
}

// Adds a truck 12 units down the road. The base constructor runs first, so the world, the player
// and the bomb template already exist here.
class TruckPickup : public PlayerTest {
  protected:
    TruckPickup() {
        truckObject = world().createObject("Truck");
        truckObject->setTag("Powerup");
        truckObject->transform().setPosition({0, 0, 12});
        truck = truckObject->addComponent<PowerupTruck>();
        truck->xMax = 3;
        truck->zMax = 2;
        firstBombPos = world().createObject("FirstBombPos", &truckObject->transform());
        // Loaded bombs become children of this object, so slot positions are relative to it and
        // this offset never appears in the expected values.
        firstBombPos->transform().setLocalPosition({-1, 1, 0});
        truck->FirstBombPos = firstBombPos;
        truckCollider = truckObject->addComponent<engine::BoxCollider>();
        truckCollider->setTrigger(true);
    }
    // Takes the expected place from the player's own calculation, so it checks which slot a bomb
    // gets; the slot geometry itself is covered by the test above.
    Vec3 slot(int32_t index) const {
        return player->GetBombPosOnTruck(*truck, index, *bombTemplate->getComponent<Bomb>());
    }
    // A loaded bomb is kinematic with its magnet off, so neither physics nor the pull can move it
    // out of its slot.
    void expectOnTruck(engine::GameObject* b, int32_t index) {
        EXPECT_EQ(b->transform().parent(), &firstBombPos->transform());
        expectNear(b->transform().localPosition(), slot(index), "slot");
        EXPECT_TRUE(isKinematic(b));
        EXPECT_FALSE(b->getComponent<Magnet>()->enabled());
    }

    engine::GameObject* truckObject = nullptr;
    // One test destroys this component while keeping its object and collider, after which this
    // pointer must not be used.
    PowerupTruck* truck = nullptr;
    engine::GameObject* firstBombPos = nullptr;
    engine::BoxCollider* truckCollider = nullptr;
};

TEST_F(TruckPickup, DrivingIntoTheTruckLoadsTheBombsNewestFirstAndLaterOnesSkipASlot) {
    startPlayer();
    player->UpdateBomb(1);
    player->UpdateBomb(3);
    const std::vector<engine::Ref<engine::GameObject>> carried = player->bombs();
    player->StartFollow();
    // At the driving speed of about 5 units per 60 steps, 240 steps cover about 20 units, well
    // past the truck at 12. The limit ends the loop if no pickup happens.
    for (int i = 0; i < 240 && truckObject->transform().parent() != &vehicle->transform(); ++i)
        step();

    ASSERT_EQ(truckObject->transform().parent(), &vehicle->transform());
    EXPECT_EQ(truckObject->transform().localPosition(), Vec3(0));
    EXPECT_FALSE(truckCollider->enabled());
    expectOnTruck(carried[2].get(), 0);
    expectOnTruck(carried[1].get(), 1);
    expectOnTruck(carried[0].get(), 2);

    // The next bomb's slot counts the list after it joined: slot 3 stays empty.
    player->UpdateBomb(4);
    expectOnTruck(bomb(3), 4);
    EXPECT_EQ(bomb(3)->transform().localScale(), Vec3(1));

    // The picked-up truck rides on the vehicle and gives no second pickup.
    player->onTriggerEnter(*truckCollider);
    // The trigger is called by hand because the truck's collider is now disabled. A second
    // loading, newest first, would move bomb 3 to slot 0 and carried[2] to slot 1.
    expectOnTruck(carried[2].get(), 0);
    expectOnTruck(bomb(3), 4);
}

TEST_F(TruckPickup, PowerupWithoutATruckIsIgnored) {
    startPlayer();
    player->UpdateBomb(2);
    // Only the component goes; the "Powerup" tag and the trigger collider remain, so the player
    // meets a tagged object with no truck on it.
    world().destroy(*truck);
    step();
    player->onTriggerEnter(*truckCollider);
    EXPECT_EQ(truckObject->transform().parent(), nullptr);
    EXPECT_TRUE(truckCollider->enabled());
    EXPECT_EQ(bomb(0)->transform().parent(), &vehicle->transform());
}

TEST_F(PlayerTest, MagnetPullsUntilStrictlyWithinOneUnitHorizontally) {
    startPlayer();
    player->UpdateBomb(1);
    step();  // the bomb's first frame finds its body and the vehicle
    engine::GameObject* b = bomb(0);
    auto* magnet = b->getComponent<Magnet>();
    struct Case {
        Vec3 position;
        bool settles;
    };
    // The vehicle is at the origin. The first two cases lie exactly 1 unit away horizontally and
    // must not settle. The third is sqrt(0.36 + 0.6241), about 0.992, horizontally, although its
    // full distance is about 2.23.
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f}, false},
        {{0.0f, 3.0f, -1.0f}, false},  // height does not count
        {{0.6f, 2.0f, 0.79f}, true},
        {{0.9999f, 0.5f, 0.0f}, true},
    };
    for (const Case& c : cases) {
        // Settling makes the body kinematic, so without this reset a case could pass on the result
        // of the one before it.
        b->getComponent<engine::Rigidbody>()->setKinematic(false);
        b->transform().setPosition(c.position);
        magnet->update();
        EXPECT_EQ(isKinematic(b), c.settles) << c.position.x << ", " << c.position.z;
    }

    // Pulled towards the vehicle, along the full direction including the height.
    b->getComponent<engine::Rigidbody>()->setKinematic(false);
    // Without gravity the velocity after one physics step comes from the pull alone. From (3, 4,
    // 0) to the origin the direction is (-3, -4, 0), hence the expected ratio of 4/3.
    b->getComponent<engine::Rigidbody>()->setUseGravity(false);
    b->transform().setPosition({3, 4, 0});
    magnet->update();
    physics->fixedStep(engine::Time::kFixedDeltaTime);
    const Vec3 v = b->getComponent<engine::Rigidbody>()->velocity();
    EXPECT_LT(v.x, 0.0f);
    EXPECT_LT(v.y, 0.0f);
    EXPECT_NEAR(v.y / v.x, 4.0f / 3.0f, 1e-3f);

    // Switched off by a throw, the magnet leaves the body alone.
    magnet->isEnabled = false;
    // Well inside one unit, where an enabled magnet would settle the bomb.
    b->transform().setPosition({0.2f, 0.5f, 0.0f});
    magnet->update();
    EXPECT_FALSE(isKinematic(b));
}

TEST_F(PlayerTest, PileBombsAreDrawnInWhileDrivingSettleAndRideAlong) {
    startPlayer();
    constexpr size_t kCount = 60;
    player->UpdateBomb(1);
    player->StartFollow();
    // The other 59 bombs join after the vehicle starts, so they have to catch up with a moving
    // target.
    player->UpdateBomb(int32_t(kCount));
    steps(120);
    std::vector<Vec3> settled;
    for (size_t i = 0; i < kCount; ++i) {
        const Vec3 p = bomb(i)->transform().localPosition();
        EXPECT_LT(std::hypot(p.x, p.z), 1.0f) << "bomb " << i;
        EXPECT_TRUE(isKinematic(bomb(i))) << "bomb " << i;
        settled.push_back(p);
    }

    const float z = vehicle->transform().position().z;
    steps(60);
    // One step covers about 5/60 = 0.083 units, so the tolerance allows for a single step more or
    // less.
    EXPECT_NEAR(vehicle->transform().position().z - z, 5.0f, 0.1f);
    for (size_t i = 0; i < kCount; ++i)
        expectNear(bomb(i)->transform().localPosition(), settled[i], "rides along");
}

TEST_F(PlayerTest, BombCountShowsInPlayOnlyAndAlwaysFollowsTheVehicleOnScreen) {
    pointerInput->setScreenSize(540, 960);  // half the canvas reference: 2 units per pixel
    auto* ui = engine.addSystem(std::make_unique<engine::UiSystem>());
    engine::GameObject* cameraObject = world().createObject("Camera");
    cameraObject->transform().setPosition({2, 8, -10});
    cameraObject->transform().lookAt({0, 0, 5});
    const auto* camera = cameraObject->addComponent<engine::Camera>();

    engine::GameObject* canvas = world().createObject("Canvas");
    canvas->addComponent<engine::UiCanvas>();
    engine::GameObject* panel = world().createObject("Panel", &canvas->transform());
    auto* panelRect = panel->addComponent<engine::UiRect>();
    // The inset panel, off-centre anchors and uneven pivot make sure that the label's position
    // accounts for its parent's rectangle, its anchors and its own pivot; with centred defaults an
    // error in one of these could go unnoticed.
    panelRect->anchorMin = {0, 0};
    panelRect->anchorMax = {1, 1};
    panelRect->sizeDelta = {-100, -100};
    engine::GameObject* label = world().createObject("BombCount", &panel->transform());
    auto* rect = label->addComponent<engine::UiRect>();
    rect->anchorMin = rect->anchorMax = {0.25f, 0.75f};
    rect->pivot = {0.3f, 0.6f};
    auto* count = label->addComponent<BombCount>();
    count->player = player;
    count->bombCountBackground = label->addComponent<engine::UiImage>();
    count->bombCountText = label->addComponent<engine::UiText>();

    startPlayer();
    player->UpdateBomb(3);
    player->StartFollow();
    using State = GameManager::State;
    // The vehicle keeps its place on screen only by chance between states, so the position is
    // checked in each one, including those where the label is hidden.
    for (State state : {State::STARTWAIT, State::PLAY, State::BOSS_FIGHT, State::FINISH}) {
        manager->state = state;
        steps(30);
        const bool shown = state == State::PLAY;
        EXPECT_EQ(count->bombCountText->enabled(), shown) << int(state);
        EXPECT_EQ(count->bombCountBackground->enabled(), shown) << int(state);
        if (shown) {
            EXPECT_EQ(count->bombCountText->text, "3");
        }

        const engine::Vec3 vehicleOnScreen =
            camera->worldToScreenPoint(vehicle->transform().position());
        const engine::Rect2* placed = ui->screenRect(*label);
        ASSERT_NE(placed, nullptr);
        // The point of the label that should sit above the vehicle is its pivot, at 0.3 of the
        // width and 0.6 of the height from the rectangle's minimum corner.
        const engine::Vec2 pivot = placed->min + placed->size() * rect->pivot;
        EXPECT_NEAR(pivot.x, vehicleOnScreen.x, 1e-2f) << int(state);
        // The gap of 70 is in screen pixels, which is 140 canvas units at this screen size.
        EXPECT_NEAR(pivot.y, vehicleOnScreen.y + 70.0f, 1e-2f) << int(state);
    }
}

}  // namespace
