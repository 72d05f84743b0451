/*
 * Runs the player's side of a boss fight frame by frame: which bombs leave the vehicle, in what
 * order and at what speed, and what the remaining-count widget shows meanwhile. The fixture sets
 * up a boss inside its zone and starts the player; a test fills the vehicle with bombs, starts the
 * fight and compares a string of thrown and waiting bombs after each step. Dropping bombs in
 * mid-fight stands in for hits, and shrinks the list that the throwing walks through.
 */
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "level_objects/enemy.h"
#include "player/remain_bomb_count.h"
#include "player_fixture.h"

#include <string>

namespace {

constexpr int kBombTargetLayer = 6;

// A boss far down the road with one body part on the bomb-target layer, its boss zone around it.
class BossThrow : public PlayerTest {
  protected:
    BossThrow() {
        bossZone = world().createObject("BossZone");
        bossZone->transform().setPosition({0, 0, 60});
        boss = makeEnemy("Boss", {0, 1, 60}, /*isBoss=*/true, 50.0f);
        startPlayer();
    }

    // Each enemy made here also joins the shared list, in order of creation. Its hip is the part
    // with the collider, so it serves both as a target in the zone and as the fallback.
    Enemy* makeEnemy(const std::string& name, engine::Vec3 position, bool isBoss, float health) {
        engine::GameObject* object = world().createObject(name);
        object->transform().setPosition(position);
        auto* enemy = object->addComponent<Enemy>();
        enemy->isBoss = isBoss;
        enemy->health = health;
        engine::GameObject* part = world().createObject(name + "Hip", &object->transform());
        part->setLayer(kBombTargetLayer);
        part->addComponent<engine::SphereCollider>();
        part->addComponent<engine::Rigidbody>()->setKinematic(true);
        enemy->hip = part;
        enemies.emplace_back(enemy);
        return enemy;
    }

    // A bomb counts as thrown once its pull is switched off.
    static bool thrown(const engine::Ref<engine::GameObject>& bomb) {
        return !bomb->getComponent<Magnet>()->isEnabled;
    }
    // One character per bomb, in list order: "..T" means that only the third has been thrown.
    std::string thrownPattern(const std::vector<engine::Ref<engine::GameObject>>& bombs) const {
        std::string out;
        for (const auto& b : bombs)
            out += thrown(b) ? 'T' : '.';
        return out;
    }
    // UpdateBomb takes a total, not an amount to add: withBombs(3) ends with 3 bombs, not 4.
    void withBombs(int32_t count) {
        player->UpdateBomb(1);
        player->UpdateBomb(count);
        steps(60);  // settled on the vehicle
    }

    engine::GameObject* bossZone = nullptr;
    Enemy* boss = nullptr;
    std::vector<engine::Ref<Enemy>> enemies;
};

TEST_F(BossThrow, ThrowsOneBombPerFrameNewestFirstAtTwiceItsSpeed) {
    withBombs(3);
    // A copy of the list, so indices in the pattern keep their meaning when the player's own list
    // changes.
    const auto bombs = player->bombs();
    player->StartBossFight(enemies, bossZone, 15.0f);
    EXPECT_EQ(player->remainBombInBossFight, 3);
    // Starting the fight throws nothing yet; the first bomb leaves on the next step.
    EXPECT_EQ(thrownPattern(bombs), "...");

    const char* expected[] = {"..T", ".TT", "TTT"};
    for (const char* pattern : expected) {
        step();
        EXPECT_EQ(thrownPattern(bombs), pattern);
    }

    // The last in the list was thrown first, so it is already in full flight and still far from
    // the boss when one frame's travel is measured.
    engine::GameObject* first = bombs[2].get();
    const engine::Vec3 before = first->transform().position();
    step();
    const float moved = glm::length(first->transform().position() - before);
    EXPECT_NEAR(moved, 2.0f * first->getComponent<Bomb>()->throwSpeed * engine.time().deltaTime,
                1e-3f);
}

TEST_F(BossThrow, IndicesBeyondTheShrunkenListAreSkippedWithoutAFrame) {
    withBombs(8);
    const auto bombs = player->bombs();
    player->StartBossFight(enemies, bossZone, 15.0f);
    step();
    step();
    EXPECT_EQ(thrownPattern(bombs), "......TT");

    // Two hits put indices 7 and 6 away; index 5 is still within the list of 6.
    player->DropBomb(nullptr);
    player->DropBomb(nullptr);
    step();
    EXPECT_EQ(thrownPattern(bombs), ".....TTT");

    // Three more leave indices 0 to 2: 4 and 3 are skipped and 2 goes in the same frame.
    for (int i = 0; i < 3; ++i)
        player->DropBomb(nullptr);
    step();
    EXPECT_EQ(thrownPattern(bombs), "..T..TTT");
    step();
    step();
    EXPECT_EQ(thrownPattern(bombs), "TTT..TTT");
    // Eight less five drops: throwing alone does not lower the count, only a drop does.
    EXPECT_EQ(player->bombValue, 3);
}

TEST_F(BossThrow, NothingIsThrownWithoutATargetInReach) {
    bossZone->transform().setPosition({0, 0, 30});  // the boss is 30 units from the centre
    withBombs(3);
    player->StartBossFight(enemies, bossZone, 15.0f);
    steps(5);
    EXPECT_EQ(thrownPattern(player->bombs()), "...");
    EXPECT_EQ(player->bombValue, 3);
    // Still being children of the vehicle shows that the bombs were never let go.
    for (const auto& b : player->bombs())
        EXPECT_EQ(b->transform().parent(), &vehicle->transform());
}

TEST_F(BossThrow, RemainingCountFollowsTheCountAndTheSliderTheDisplay) {
    engine::GameObject* widget = world().createObject("RemainBombCount");
    auto* remain = widget->addComponent<RemainBombCount>();
    remain->slider = widget->addComponent<engine::UiSlider>();
    remain->RemainBombText = widget->addComponent<engine::UiText>();
    player->UpdateBomb(450);
    // Fixes the slider's full length from the bombs displayed at this moment.
    remain->setRemainBomb();

    struct Case {
        int32_t drops;
        const char* text;
        float fraction;
    };
    // The drops add up: 450, then 400, then 300. The text follows the count, but the slider stays
    // full at 400 and reads 0.75 at 300, so its full length is 400 displayed bombs, not 450.
    for (const Case& c : {Case{0, "450", 1.0f}, Case{50, "400", 1.0f}, Case{100, "300", 0.75f}}) {
        for (int i = 0; i < c.drops; ++i)
            player->DropBomb(nullptr);
        step();
        EXPECT_EQ(remain->RemainBombText->text, c.text);
        EXPECT_FLOAT_EQ(remain->slider->value, c.fraction) << c.text;
    }

    while (player->bombValue > 0)
        player->DropBomb(nullptr);
    step();
    EXPECT_FALSE(widget->activeSelf());
    player->UpdateBomb(5);
    step();
    EXPECT_FALSE(widget->activeSelf()) << "a hidden widget does not show itself again";
}

// The fight's start fixes the slider's full length: the bombs displayed then fill it.
TEST_F(BossThrow, TheFightStartsTheSliderFull) {
    engine::GameObject* widget = world().createObject("RemainBombCount");
    auto* remain = widget->addComponent<RemainBombCount>();
    remain->slider = widget->addComponent<engine::UiSlider>();
    manager->remainBombCount = remain;
    manager->bossZone = bossZone;
    manager->enemyList = enemies;
    withBombs(8);
    // Goes through the manager, so the slider's length has to be set by the fight's start; nothing
    // in this test sets it directly.
    manager->OnReachBossPos(false);
    step();
    EXPECT_FLOAT_EQ(remain->slider->value, 1.0f);
}

TEST_F(BossThrow, BossLookupsSkipMissingEntries) {
    Enemy* ordinary = makeEnemy("Grunt", {5, 1, 60}, false, 1.0f);
    Enemy* secondBoss = makeEnemy("SecondBoss", {-5, 1, 60}, true, 0.0f);
    // The null entry comes first, so both lookups must step over it before reaching a real enemy.
    std::vector<engine::Ref<Enemy>> list{nullptr, ordinary, secondBoss, boss};
    // The first boss in list order is returned, even though its health is 0.
    EXPECT_EQ(player->findBoss(list), secondBoss);
    EXPECT_FALSE(player->isAllBossHealthZero(list));
    boss->health = 0.0f;
    // The ordinary enemy still has health 1, so only bosses are counted.
    EXPECT_TRUE(player->isAllBossHealthZero(list));
    EXPECT_EQ(player->findBoss({ordinary}), nullptr);
}

}  // namespace
