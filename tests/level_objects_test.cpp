/*
 * Exercises coins, bridge segments and the boss trigger by calling their touch handlers directly,
 * so no test depends on simulated bodies meeting. A test builds objects in the fixture's world,
 * usually takes a step so the components can set themselves up, then calls a handler. Results are
 * read from the game manager, the sound source, and the objects' own materials, drag and active
 * flags. The fixture is built anew for each test, but loops inside a test share one manager and
 * reset what an earlier case changed.
 */
#include "engine/audio/audio.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "level_objects/boss_pos_trigger.h"
#include "level_objects/bridge_landing.h"
#include "level_objects/coin.h"
#include "level_objects/enemy.h"
#include "level_objects/finish_bridge.h"
#include "ui/sound_manager.h"

#include <filesystem>

namespace {

// A game controller on a hidden object (none of its own lifecycle runs, but it is the instance
// the game finds) and a sound manager with a coin sound.
class LevelObjectsTest : public GameTest {
  protected:
    LevelObjectsTest() {
        manager = hiddenGameManager();

        engine::GameObject* soundHolder = world().createObject("SoundManager");
        // The source shares an object with the sound manager; its request count is how the coin
        // test observes sounds.
        soundSource = soundHolder->addComponent<engine::AudioSource>();
        auto* sound = soundHolder->addComponent<SoundManager>();
        std::string error;
        sound->coinSound = engine::AudioClip::load(
            std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds" / "coin.wav", error);
        // A fatal assertion cannot be used in a constructor, so a failed load is recorded with its
        // message and the test body still runs.
        EXPECT_TRUE(sound->coinSound) << error;
    }
    engine::GameObject* tagged(const std::string& name, const std::string& tag) {
        engine::GameObject* object = world().createObject(name);
        object->setTag(tag);
        return object;
    }
    // Stands in for a physics contact. Only the other object is filled in; the remaining contact
    // fields keep their defaults.
    static void land(FinishBridge& segment, engine::GameObject& body) {
        engine::Contact contact;
        contact.otherObject = &body;
        segment.onContactBegin(contact);
    }
    // Passing false for withRenderer gives a segment with nothing to flash, which must still count
    // its multiplier.
    FinishBridge* segment(float multiply, bool withRenderer = true) {
        engine::GameObject* object = world().createObject("Segment");
        if (withRenderer) object->addComponent<engine::MeshRenderer>()->setMaterial(ownMaterial);
        auto* bridge = object->addComponent<FinishBridge>();
        bridge->multiply = multiply;
        bridge->HitMaterial = hitMaterial;
        return bridge;
    }

    GameManager* manager = nullptr;
    engine::AudioSource* soundSource = nullptr;
    // Two separate instances, compared by pointer, so the checks can tell them apart although
    // their contents are alike.
    std::shared_ptr<engine::Material> ownMaterial = std::make_shared<engine::Material>();
    std::shared_ptr<engine::Material> hitMaterial = std::make_shared<engine::Material>();
};

TEST_F(LevelObjectsTest, CoinPaysOnceButAsksForItsSoundAtEveryTouch) {
    engine::GameObject* coinObject = world().createObject("Coin");
    auto* coin = coinObject->addComponent<Coin>();
    auto part = [&](const char* name) {
        return world().createObject(name, &coinObject->transform());
    };
    engine::GameObject* idle = part("Idle");
    engine::GameObject* collected = part("Collected");
    engine::GameObject* jump = part("Jump");
    coin->Idle = idle;
    coin->Collected = collected;
    coin->coinJump = jump;
    step();
    EXPECT_TRUE(idle->activeSelf());
    EXPECT_FALSE(collected->activeSelf());
    EXPECT_FALSE(jump->activeSelf());

    coin->OnCollectCoin();
    EXPECT_EQ(manager->coin, 10);
    EXPECT_FALSE(idle->activeSelf());
    EXPECT_TRUE(collected->activeSelf());
    EXPECT_TRUE(jump->activeSelf());
    EXPECT_EQ(soundSource->playsRequested(), 1u);

    wait(0.2f);  // past the sound throttle
    // The second touch adds a play request but no coins: the total stays at 10 while requests go
    // from 1 to 2.
    coin->OnCollectCoin();
    EXPECT_EQ(manager->coin, 10);
    EXPECT_EQ(soundSource->playsRequested(), 2u);

    // Gone 2 seconds after it was first taken.
    const engine::Ref<engine::GameObject> coinRef(coinObject);
    // With the 0.2 seconds above this makes 1.9, so the coin is still there; 0.15 more makes 2.05
    // and it is gone. Had the second touch restarted the delay, it would last until 2.2. The
    // reference turns false on destruction, where the raw pointer would dangle.
    wait(1.7f);
    EXPECT_TRUE(coinRef);
    wait(0.15f);
    EXPECT_FALSE(coinRef);
}

TEST_F(LevelObjectsTest, BridgeLabelShowsTheMultiplier) {
    struct Case {
        float multiply;
        const char* text;
    };
    // Whole values carry no decimals, fractions no trailing zeros, and the seven-digit case rules
    // out formatting that rounds to six digits or switches to an exponent.
    for (const Case c : {Case{2.0f, "2x"}, Case{1.5f, "1.5x"}, Case{1.25f, "1.25x"},
                         Case{0.1f, "0.1x"}, Case{1234567.0f, "1234567x"}}) {
        FinishBridge* bridge = segment(c.multiply);
        bridge->textMeshPro = world().createObject("Label")->addComponent<engine::TextMesh>();
        step();
        EXPECT_EQ(bridge->textMeshPro->text, c.text);
    }
}

TEST_F(LevelObjectsTest, BridgeMultiplierOnlyRises) {
    FinishBridge* three = segment(3.0f);
    FinishBridge* two = segment(2.0f);
    FinishBridge* one = segment(1.0f);
    FinishBridge* bare = segment(2.5f, /*withRenderer=*/false);
    engine::GameObject* enemy = tagged("Limb", "Enemy");
    step();
    struct Case {
        std::vector<FinishBridge*> landings;
        float multiplier;
    };
    // Both orders of 2 and 3 must end at 3: one climbs 1, 2, 3, the other reaches 3 and stays
    // there.
    for (const Case& c : {Case{{three, two}, 3.0f}, Case{{two, three}, 3.0f}, Case{{one}, 1.0f},
                          Case{{two, one}, 2.0f}, Case{{bare}, 2.5f}}) {
        // The manager keeps the highest value reached, so a 3 left from the first case would spoil
        // the later ones.
        manager->finishBridgeMultiply = 1.0f;
        for (FinishBridge* landing : c.landings) {
            auto* renderer = landing->gameObject().getComponent<engine::MeshRenderer>();
            // No time passes between landings, so an earlier flash would still be showing and the
            // check below would pass without a new one.
            if (renderer) renderer->setMaterial(ownMaterial);
            land(*landing, *enemy);
            // Every landing flashes, whether it raises the multiplier or not.
            if (renderer) {
                EXPECT_EQ(renderer->material(), hitMaterial);
            }
        }
        EXPECT_EQ(manager->finishBridgeMultiply, c.multiplier);
    }
}

TEST_F(LevelObjectsTest, ADeadBossLandingOnTheBridgeTakesOnItsDragAndNothingElseDoes) {
    auto* landing = world().createObject("Segment")->addComponent<BridgeLanding>();
    // The tag and rigidbody sit on a child limb while Enemy sits on the root, so the landing has
    // to find the boss through the limb's parent.
    auto makeFigure = [&](bool boss, float health) {
        engine::GameObject* root = world().createObject("Figure");
        auto* enemy = root->addComponent<Enemy>();
        enemy->isBoss = boss;
        enemy->health = health;
        engine::GameObject* limb = tagged("Limb", "Enemy");
        limb->transform().setParent(&root->transform());
        limb->addComponent<engine::Rigidbody>();
        return limb;
    };
    // Each of the other three figures differs from this one in a single condition: health, boss
    // flag or tag.
    engine::GameObject* deadBoss = makeFigure(true, 0.0f);
    engine::GameObject* livingBoss = makeFigure(true, 5.0f);
    engine::GameObject* deadEnemy = makeFigure(false, 0.0f);
    engine::GameObject* untagged = makeFigure(true, 0.0f);
    untagged->setTag("Untagged");
    step();
    for (engine::GameObject* body : {deadBoss, livingBoss, deadEnemy, untagged}) {
        engine::Contact contact;
        contact.otherObject = body;
        landing->onContactBegin(contact);
    }
    auto drag = [](engine::GameObject* body) {
        return body->getComponent<engine::Rigidbody>()->drag();
    };
    EXPECT_EQ(drag(deadBoss), landing->drag);
    EXPECT_EQ(deadBoss->getComponent<engine::Rigidbody>()->angularDrag(), landing->angularDrag);
    // The helper sets no drag, so zero means the body was left alone.
    EXPECT_EQ(drag(livingBoss), 0.0f);
    EXPECT_EQ(drag(deadEnemy), 0.0f);
    EXPECT_EQ(drag(untagged), 0.0f);
}

TEST_F(LevelObjectsTest, EnemyBodyFlashesTheSegmentForAFifthOfASecond) {
    FinishBridge* bridge = segment(2.0f);
    auto* renderer = bridge->gameObject().getComponent<engine::MeshRenderer>();
    step();

    land(*bridge, *tagged("Limb", "Enemy"));
    EXPECT_EQ(renderer->material(), hitMaterial);
    // The two waits bracket the fifth of a second: still flashing at 0.15, restored by 0.25.
    wait(0.15f);
    EXPECT_EQ(renderer->material(), hitMaterial);
    wait(0.1f);
    EXPECT_EQ(renderer->material(), ownMaterial);
}

TEST_F(LevelObjectsTest, BodiesNotTaggedEnemyChangeNothingOnTheBridge) {
    FinishBridge* bridge = segment(3.0f);
    auto* renderer = bridge->gameObject().getComponent<engine::MeshRenderer>();
    step();

    land(*bridge, *tagged("Bomb", "Untagged"));
    land(*bridge, *tagged("Vehicle", "Player"));

    EXPECT_EQ(renderer->material(), ownMaterial);
    // A counted landing would have raised this to 3.
    EXPECT_EQ(manager->finishBridgeMultiply, 1.0f);
}

TEST_F(LevelObjectsTest, BossTriggerStartsTheFightOnlyForThePlayer) {
    engine::GameObject* tutorialMenu = world().createObject("Tutorial");
    manager->BossFightTutorialMenu = tutorialMenu;
    struct Case {
        const char* tag;
        bool isTutorial;
        GameManager::State state;
        bool tutorialShown;
    };
    // The player's tag alone starts the fight; the menu also needs the tutorial flag. The last two
    // rows set that flag, so only the tag can be what holds them back.
    for (const Case c : {Case{"Player", true, GameManager::State::BOSS_FIGHT, true},
                         Case{"Player", false, GameManager::State::BOSS_FIGHT, false},
                         Case{"Enemy", true, GameManager::State::STARTWAIT, false},
                         Case{"Untagged", true, GameManager::State::STARTWAIT, false}}) {
        SCOPED_TRACE(std::string(c.tag) + (c.isTutorial ? " tutorial" : ""));
        // The first case leaves the fight started and the menu open, so both are put back before
        // each trigger is tried.
        manager->state = GameManager::State::STARTWAIT;
        tutorialMenu->setActive(false);
        auto* trigger = world().createObject("BossZoneEntry")->addComponent<BossPosTrigger>();
        trigger->isTutorial = c.isTutorial;
        auto* entering = tagged("Entering", c.tag)->addComponent<engine::BoxCollider>();

        trigger->onTriggerEnter(*entering);

        EXPECT_EQ(manager->state, c.state);
        EXPECT_EQ(tutorialMenu->activeSelf(), c.tutorialShown);
    }
}

}  // namespace
