// Looks and sounds around the game flow that change nothing of it: gate feedback, the play
// camera over a tall stack, the pause menu and the coin labels.
#include "engine/cameras/cameras.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "game/boss_fight_show.h"
#include "game/road_placement.h"
#include "level_objects/enemy.h"
#include "player/car_look.h"
#include "player/gate.h"
#include "player/gate_feedback.h"
#include "player/powerup_truck.h"
#include "player/stack_camera.h"
#include "player/stack_fade.h"
#include "player_fixture.h"
#include "ui/award_text.h"
#include "ui/change_text.h"
#include "ui/loss_cue.h"
#include "ui/pause_menu.h"
#include "ui/run_coin_text.h"
#include "ui/sound_manager.h"

#include <filesystem>

namespace {

// The pair stands side by side at z 20, x -4.5 and 4.5, and the third gate alone at z 40, so one
// gate has a partner and one has none. The tests hand the vehicle's collider to onTriggerEnter
// themselves, so nothing has to drive through a gate.
class GateFeedbackTest : public GameTest {
  protected:
    GateFeedbackTest() {
        left = makeGate("Left", Gate::Operand::Add, -4.5f);
        right = makeGate("Right", Gate::Operand::Sub, 4.5f);
        farAway = makeGate("Far", Gate::Operand::Mul, 0.0f, 40.0f);
        vehicle = world().createObject("Vehicle");
        vehicle->setTag("Player");
        vehicleCollider = vehicle->addComponent<engine::BoxCollider>();
        // Runs the first frame only once all three gates stand, so a gate that looks for its
        // partner then finds every candidate.
        step();
    }
    // The renderer, the label and the Gate's fields are set before GateFeedback is added, so it
    // finds a complete gate. The label must be a child named "Label", because a test looks it up
    // by that name.
    GateFeedback* makeGate(const char* name, Gate::Operand operand, float x, float z = 20.0f) {
        engine::GameObject* gate = world().createObject(name);
        gate->transform().setPosition({x, 1.5f, z});
        gate->addComponent<engine::MeshRenderer>();
        engine::GameObject* label = world().createObject("Label", &gate->transform());
        auto* text = label->addComponent<engine::TextMesh>();
        auto* record = gate->addComponent<Gate>();
        // Both sides share one material, so a gate starts at alpha 0.6 whichever operand it has.
        record->BlueMaterial = record->RedMaterial = glass;
        record->operand = operand;
        record->value = 3;
        record->textMeshPro = text;
        return gate->addComponent<GateFeedback>();
    }
    static float alphaOf(const GateFeedback* gate) {
        return gate->gameObject().getComponent<engine::MeshRenderer>()->color().a;
    }
    // Asks for the enabled flag and not the alpha, as a panel faded to nothing could still be
    // enabled.
    static bool panelDrawn(const GateFeedback* gate) {
        return gate->gameObject().getComponent<engine::MeshRenderer>()->enabled();
    }

    // The initialiser runs before the constructor body, so the material exists by the time
    // makeGate uses it.
    std::shared_ptr<engine::Material> glass = [] {
        auto material = std::make_shared<engine::Material>();
        material->baseColor = {0.2f, 0.4f, 1.0f, 0.6f};
        material->transparent = true;
        return material;
    }();
    GateFeedback* left;
    GateFeedback* right;
    GateFeedback* farAway;
    engine::GameObject* vehicle;
    engine::BoxCollider* vehicleCollider;
};

TEST_F(GateFeedbackTest, TheGateTakenFlashesAndFadesItsPartnerDimsOthersStay) {
    EXPECT_EQ(left->partner(), right);
    EXPECT_EQ(right->partner(), left);
    EXPECT_EQ(farAway->partner(), nullptr);  // the next pair is beyond reach

    // Only the vehicle counts.
    engine::GameObject* bomb = world().createObject("Bomb");
    left->onTriggerEnter(*bomb->addComponent<engine::SphereCollider>());
    EXPECT_FALSE(left->isPassed());

    // No frame runs between this call and the checks below, so the passed mark, the partner's
    // dimming and the flash all have to happen inside the handler.
    left->onTriggerEnter(*vehicleCollider);
    EXPECT_TRUE(left->isPassed());
    EXPECT_TRUE(right->isDimmed());
    EXPECT_NEAR(alphaOf(right), 0.6f * right->dimming, 1e-4f);
    EXPECT_GT(alphaOf(left), 0.6f);  // the flash
    EXPECT_FALSE(farAway->isDimmed());

    // Lands in the middle of the fade: the flash is over and the alpha has sunk below its normal
    // 0.6, but the panel is still drawn. The next wait brings the total to the flash plus one and
    // a half fades, safely past the end.
    wait(left->flashSeconds + left->fadeSeconds / 2);
    EXPECT_LT(alphaOf(left), 0.6f);
    EXPECT_TRUE(panelDrawn(left));
    wait(left->fadeSeconds);
    EXPECT_FALSE(panelDrawn(left));  // gone, so it cannot hide the stack from the camera
    // The label is an object of its own, so switching off the panel's renderer would leave the
    // text hanging in the air.
    EXPECT_FALSE(left->gameObject().transform().find("Label")->gameObject().activeSelf());
    EXPECT_TRUE(panelDrawn(right));
    EXPECT_TRUE(panelDrawn(farAway));
}

TEST_F(GateFeedbackTest, ABadGateReactsEvenWhenTheCountDoesNotChange) {
    // A subtract gate at one bomb leaves the count at one and shows no pop-up; it still flashes.
    right->onTriggerEnter(*vehicleCollider);
    // The vehicle here has no Player component and so no bomb count at all; the reaction can come
    // from the trigger alone.
    EXPECT_TRUE(right->isPassed());
    EXPECT_TRUE(left->isDimmed());
}

// Four pairs along the road, 20 units apart: only the labels of the next two pairs ahead of the
// vehicle show; the third fades in once the vehicle is through the first.
class GateLabelsTest : public GameTest {};

// Gates are stored pair by pair, so pair n sits at indices 2n and 2n + 1, and gates[4] is the left
// gate of the third pair. The test moves the vehicle by writing the follower's distance, which is
// on the same scale as each gate's RoadPlacement distance: 20, 40, 60 and 80.
TEST_F(GateLabelsTest, OnlyTheNextTwoPairsAheadOfTheVehicleAreLabelled) {
    GameManager* manager = hiddenGameManager();
    engine::GameObject* vehicle = world().createObject("Vehicle");
    vehicle->setActive(false);  // stands still where the test puts it
    auto* follower = vehicle->addComponent<engine::PathFollower>();
    manager->player = vehicle->addComponent<Player>();
    std::vector<GateFeedback*> gates;
    for (int pair = 0; pair < 4; ++pair)
        for (float side : {-4.5f, 4.5f}) {
            engine::GameObject* gate = world().createObject("Gate");
            gate->transform().setPosition({side, 1.5f, 20.0f * float(pair + 1)});
            gate->addComponent<RoadPlacement>()->distance = 20.0f * float(pair + 1);
            auto* record = gate->addComponent<Gate>();
            record->textMeshPro =
                world().createObject("Label", &gate->transform())->addComponent<engine::TextMesh>();
            gates.push_back(gate->addComponent<GateFeedback>());
        }
    // A pair counts as labelled only when both gates are fully revealed, so one still fading in
    // reads as false.
    auto labelled = [&] {
        std::vector<bool> shown;
        for (size_t i = 0; i < gates.size(); i += 2)
            shown.push_back(gates[i]->labelReveal() == 1.0f && gates[i + 1]->labelReveal() == 1.0f);
        return shown;
    };
    step();
    // From distance 0 the pairs at 20 and 40 are complete after a single frame: labels due at the
    // start do not fade in.
    EXPECT_EQ(labelled(), (std::vector<bool>{true, true, false, false}));
    EXPECT_FALSE(
        gates[4]->gameObject().getComponent<Gate>()->textMeshPro->gameObject().activeSelf());

    // At 22 the pairs ahead are those at 40, 60 and 80, so the one at 60 becomes due. The passed
    // pair at 20 keeps its label, as the last check expects.
    follower->distance = 22.0f;  // through the first pair
    step();
    EXPECT_GT(gates[4]->labelReveal(), 0.0f);  // fading in, not popping
    EXPECT_LT(gates[4]->labelReveal(), 1.0f);
    // One frame of the fade has already run, so a full labelFadeSeconds more is sure to finish it.
    wait(gates[4]->labelFadeSeconds);
    EXPECT_EQ(labelled(), (std::vector<bool>{true, true, true, false}));
}

class StackCameraTest : public PlayerTest {
  protected:
    StackCameraTest() {
        engine::GameObject* holder = world().createObject("VcamPlay");
        vcam = holder->addComponent<engine::VirtualCamera>();
        // The offset is set before StackCamera is added, as this is the resting place the camera
        // has to come back to.
        vcam->followOffset = flat;
        camera = holder->addComponent<StackCamera>();
        camera->player = player;
    }
    const engine::Vec3 flat{0.0f, 9.0f, -11.0f};
    engine::VirtualCamera* vcam = nullptr;
    StackCamera* camera = nullptr;
};

// The low pile is given two seconds of frames to show that it moves nothing, then one bomb is
// raised by hand to stand in for a tall tower.
TEST_F(StackCameraTest, PullsBackAndUpSmoothlyWithTheStackAndEasesBack) {
    startPlayer();
    manager->state = GameManager::State::PLAY;
    player->UpdateBomb(5);
    steps(120);
    EXPECT_EQ(vcam->followOffset, flat);  // a low pile leaves the camera alone

    // A tower, as a truck's grid stacks it: the top bomb 9 units up.
    engine::GameObject* top = bomb(4);
    // With its magnet off and its body kinematic, the bomb stays where it is put while the camera
    // settles; otherwise it could be pulled or fall back.
    top->getComponent<Magnet>()->setEnabled(false);
    top->getComponent<engine::Rigidbody>()->setKinematic(true);
    top->transform().setPosition(vehicle->transform().position() + engine::Vec3(0, 9, 0));
    // Height is measured from the vehicle, and is right before any frame has run.
    EXPECT_NEAR(camera->stackHeight(), 9.0f, 1e-4f);
    step();
    const float firstFrame = vcam->followOffset.y - flat.y;
    steps(180);
    const float rise = vcam->followOffset.y - flat.y;
    // Only the height above flatHeight counts. With a flatHeight of 3 and 0.5 per unit, for
    // example, a 9 unit tower would lift the camera by (9 - 3) x 0.5 = 3 units.
    EXPECT_NEAR(rise, (9.0f - camera->flatHeight) * camera->offsetPerUnit.y, 0.05f);
    EXPECT_LT(vcam->followOffset.z, flat.z);  // and back
    EXPECT_LT(firstFrame, rise / 4);          // no jump

    // Cutting the count to one takes the raised bomb, the last of five, out of the stack, so the
    // camera has nothing high left to frame.
    player->UpdateBomb(1);
    steps(240);
    EXPECT_NEAR(vcam->followOffset.y, flat.y, 0.05f);
}

class StackFadeTest : public PlayerTest {
  protected:
    StackFadeTest() {
        // The renderer goes on the template before any test starts the player, so the bombs made
        // from it have an opacity to read.
        world()
            .createTemplateObject("Body", &bombTemplate->transform())
            ->addComponent<engine::MeshRenderer>();
        fade = vehicle->addComponent<StackFade>();
    }
    // Puts displayed bomb `index` at `height` above the vehicle, as a truck's grid would.
    void place(size_t index, float height) {
        engine::GameObject* b = bomb(index);
        // Magnet and physics are switched off so that the height under test is still the same when
        // the fade is worked out.
        b->getComponent<Magnet>()->setEnabled(false);
        b->getComponent<engine::Rigidbody>()->setKinematic(true);
        b->transform().setPosition(vehicle->transform().position() + engine::Vec3(0, height, 0));
    }
    float opacity(size_t index) const {
        return bomb(index)->getComponentInChildren<engine::MeshRenderer>()->opacity;
    }
    StackFade* fade = nullptr;
};

TEST_F(StackFadeTest, ATowerFadesWithHeightAndBombsLeaveItSolid) {
    startPlayer();
    manager->state = GameManager::State::PLAY;
    player->UpdateBomb(3);
    // Halfway between the two limits the opacity must lie strictly between faint and solid; beyond
    // clearHeight it stops at faintOpacity exactly and does not go on towards zero.
    const float between = (fade->solidHeight + fade->clearHeight) / 2;
    place(0, 0.5f);
    place(1, between);
    place(2, fade->clearHeight + 10);
    step();
    EXPECT_EQ(opacity(0), 1.0f);
    EXPECT_GT(opacity(1), fade->faintOpacity);
    EXPECT_LT(opacity(1), 1.0f);
    EXPECT_EQ(opacity(2), fade->faintOpacity);

    // A bomb that leaves the stack goes back to the pool solid, to come back solid elsewhere.
    engine::GameObject* top = bomb(2);
    // The pointer was taken before the count fell, because index 2 is no longer in the stack
    // afterwards.
    player->UpdateBomb(2);
    step();
    // The argument makes the search include inactive objects, which a pooled bomb may be.
    EXPECT_EQ(top->getComponentInChildren<engine::MeshRenderer>(true)->opacity, 1.0f);

    // In the boss fight the stack stays faded and every bomb thrown from it is drawn solid.
    manager->state = GameManager::State::BOSS_FIGHT;
    // This field is separate from the component switch that place() turns off: bomb 2 faded above
    // with its component disabled. It is the field that marks a bomb as thrown, so bomb 0 is drawn
    // solid although it is far above clearHeight.
    bomb(0)->getComponent<Magnet>()->isEnabled = false;  // as a throw leaves it
    place(0, fade->clearHeight + 10);
    step();
    EXPECT_EQ(opacity(0), 1.0f);
    EXPECT_LT(opacity(1), 1.0f);
    // Bomb 1 has not moved, so only the change of state can make it solid again.
    manager->state = GameManager::State::FINISH;
    step();
    EXPECT_EQ(opacity(1), 1.0f);
}

// Puts the audio source, SoundManager and LossCue on one object and counts the plays requested
// from the source, so no sound has to be heard.
class LossCueTest : public PlayerTest {
  protected:
    LossCueTest() {
        engine::GameObject* holder = world().createObject("Cues");
        holder->addComponent<engine::AudioSource>();
        sound = holder->addComponent<SoundManager>();
        cue = holder->addComponent<LossCue>();
        cue->player = player;
        cue->flash = world().createObject("Flash")->addComponent<engine::UiImage>();
        cue->countText = world().createObject("Count")->addComponent<engine::UiText>();
        cue->lossText = world().createObject("Loss")->addComponent<engine::UiText>();
        std::string error;
        cue->sound = engine::AudioClip::load(
            std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds" / "bomb_lost.wav", error);
        // A clip that failed to load would spoil the sound counts below, so the reason is reported
        // here. ASSERT cannot be used in a constructor, as it returns from the function with a
        // value-less return.
        EXPECT_TRUE(cue->sound) << error;
    }
    size_t soundsPlayed() const {
        return sound->gameObject().getComponent<engine::AudioSource>()->playsRequested();
    }
    SoundManager* sound = nullptr;
    LossCue* cue = nullptr;
};

// The count goes 40, 30, 28, 27 and 5. The first loss shows as -10, two drops within the gathering
// time make it -12, and a drop after that time starts again at -1.
TEST_F(LossCueTest, LossesFlashRedCountUpUnderTheCountAndSoundGainsDoNot) {
    startPlayer();
    manager->state = GameManager::State::PLAY;
    player->UpdateBomb(40);
    step();
    EXPECT_FALSE(cue->flash->enabled());
    EXPECT_FALSE(cue->lossText->enabled());
    EXPECT_EQ(soundsPlayed(), 0u);

    player->UpdateBomb(30);  // a bad gate
    step();
    EXPECT_TRUE(cue->flash->enabled());
    EXPECT_GT(cue->flash->color.a, 0.0f);
    EXPECT_EQ(cue->lossText->text, "-10");
    // Compares channels rather than an exact colour, so the shade of red can be tuned without
    // breaking the test.
    EXPECT_GT(cue->countText->color.r, 2 * cue->countText->color.g);  // red
    EXPECT_EQ(soundsPlayed(), 1u);

    // An obstacle right after: the losses add up, the sound is not repeated at once.
    player->DropBomb(nullptr);
    player->DropBomb(nullptr);
    step();
    EXPECT_EQ(cue->lossText->text, "-12");
    EXPECT_EQ(soundsPlayed(), 1u);

    // Waiting a little past gatherSeconds closes the running total; without it the next drop would
    // be added to the 12.
    wait(cue->gatherSeconds + 0.1f);
    EXPECT_FALSE(cue->flash->enabled());
    EXPECT_FALSE(cue->lossText->enabled());
    EXPECT_EQ(cue->countText->color, engine::Color(1.0f));
    player->DropBomb(nullptr);  // a loss of its own again
    step();
    EXPECT_EQ(cue->lossText->text, "-1");
    EXPECT_EQ(soundsPlayed(), 2u);

    // The boss fight's throws are no losses to flash.
    wait(cue->gatherSeconds + 0.1f);
    // The state changes before the count does, so the 22 bombs lost here belong to the fight and
    // must show nothing.
    manager->state = GameManager::State::BOSS_FIGHT;
    player->UpdateBomb(5);
    step();
    EXPECT_FALSE(cue->flash->enabled());
    EXPECT_FALSE(cue->lossText->enabled());
}

// Text and colour are checked straight after Play, with no frame in between, so both must be set
// by the call itself. Each value gets a new popup, so no colour carries over.
TEST(ChangeTextLook, ALossShowsInTheLossColoursAGainAsDesigned) {
    engine::Engine e;
    for (const char* value : {"+12", "-12"}) {
        engine::GameObject* popup = e.world().createObject("Popup");
        auto* label = popup->addComponent<engine::UiText>();
        auto* change = popup->addComponent<ChangeText>();
        change->text = label;
        change->Play(value);
        EXPECT_EQ(label->text, value);
        // Compares two truths: "-12" must have the loss colour and "+12" must not.
        EXPECT_EQ(label->color == change->lossColor, value[0] == '-') << value;
    }
}

class CarLookTest : public GameTest {};

TEST_F(CarLookTest, TheCarHidesUnderACarriedTruck) {
    engine::GameObject* vehicle = world().createObject("Vehicle");
    engine::GameObject* car = world().createObject("Car", &vehicle->transform());
    vehicle->addComponent<CarLook>()->look = car;
    step();
    EXPECT_TRUE(car->activeSelf());
    engine::GameObject* truck = world().createObject("Truck");
    truck->addComponent<PowerupTruck>();
    // Being under the vehicle is what makes the truck a carried one; CarLook is told nothing and
    // has to notice it by the next frame.
    truck->transform().setParent(&vehicle->transform());  // as the pickup does
    step();
    EXPECT_FALSE(car->activeSelf());
}

// The boss reaches the show only through the manager's enemyList, and the tests just lower its
// health. The show has to read hits from the change between frames, so a frame must run before and
// after each one.
class BossFightShowTest : public GameTest {
  protected:
    BossFightShowTest() {
        manager = hiddenGameManager();
        engine::GameObject* figure = world().createObject("Boss");
        boss = figure->addComponent<Enemy>();
        boss->isBoss = true;
        boss->health = 3.0f;
        part = world()
                   .createObject("Mesh", &figure->transform())
                   ->addComponent<engine::MeshRenderer>();
        part->transform().setLocalScale(partScale);
        manager->enemyList = {boss};
        show = world().createObject("Show")->addComponent<BossFightShow>();
        banner = world().createObject("Banner");
        banner->setActive(false);
        show->finalBlowBanner = banner;
    }
    // The last check leaves the time scale at 0, so it is put back before the base fixture is torn
    // down.
    ~BossFightShowTest() override { engine.time().timeScale = 1.0f; }

    const engine::Vec3 partScale{1.0f, 2.0f, 1.0f};
    GameManager* manager = nullptr;
    Enemy* boss = nullptr;
    engine::MeshRenderer* part = nullptr;
    BossFightShow* show = nullptr;
    engine::GameObject* banner = nullptr;
};

TEST_F(BossFightShowTest, HitsSwellTheBossAndTheFinalBlowSlowsTheGameUnderTheBanner) {
    step();
    manager->state = GameManager::State::BOSS_FIGHT;
    // Lets the show see the boss at full health, 3, so that the 2 set next counts as a hit.
    step();
    boss->health = 2.0f;
    step();
    EXPECT_GT(part->transform().localScale().y, partScale.y);
    wait(show->punchSeconds + 0.05f);
    // Exact equality: the part gets its own uneven scale back, with no remainder that could build
    // up over many hits.
    EXPECT_EQ(part->transform().localScale(), partScale);
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    EXPECT_FALSE(banner->activeSelf());

    boss->health = 0.0f;  // the killing blow
    step();
    EXPECT_EQ(engine.time().timeScale, show->finalBlowTimeScale);
    EXPECT_TRUE(banner->activeSelf());
    wait(show->finalBlowSeconds + 0.05f);  // real time: the test's frames are unscaled 1/60 s
    EXPECT_EQ(engine.time().timeScale, 1.0f);
    // Together with the wait before it this makes bannerSeconds + 0.05, so the banner outlasts the
    // slow motion and goes at its own time.
    wait(show->bannerSeconds - show->finalBlowSeconds);
    EXPECT_FALSE(banner->activeSelf());

    // A pause during the slow motion keeps its own time scale.
    boss->health = 1.0f;
    // A frame with the boss alive again is needed for the next drop to zero to count as a new
    // final blow.
    step();
    boss->health = 0.0f;
    step();
    ASSERT_EQ(engine.time().timeScale, show->finalBlowTimeScale);
    // Stands in for the pause menu. When the slow motion runs out it must not write 1 over a scale
    // that something else has set.
    engine.time().timeScale = 0.0f;
    wait(show->finalBlowSeconds + 0.05f);
    EXPECT_EQ(engine.time().timeScale, 0.0f);
}

// PauseMenu sits on a different object from the menu it shows and hides, so hiding the menu does
// not switch off the component that has to bring it back.
class PauseMenuTest : public GameTest {
  protected:
    PauseMenuTest() {
        input = engine.addSystem(std::make_unique<engine::Input>());
        menuObject = world().createObject("PauseMenu");
        pause = world().createObject("Game")->addComponent<PauseMenu>();
        pause->menu = menuObject;
        // The first frame hides the menu: nothing in this fixture does so, yet the tests expect it
        // hidden from the start.
        step();
    }
    ~PauseMenuTest() override { engine.time().timeScale = 1.0f; }
    // The key as the window reports it: down for one frame.
    void pressBack() {
        input->applyBack();
        step();
        // The press lasts until it is cleared. Left in place, the next frame would read it as
        // another press and undo the first.
        input->clearEdges();
    }
    engine::Input* input = nullptr;
    engine::GameObject* menuObject;
    PauseMenu* pause;
};

TEST_F(PauseMenuTest, BackKeyPausesUnderTheMenuAndResumesAndQuitAsksTheGameToEnd) {
    EXPECT_FALSE(menuObject->activeSelf());
    pressBack();
    EXPECT_TRUE(pause->isPaused());
    EXPECT_TRUE(menuObject->activeSelf());
    EXPECT_EQ(engine.time().timeScale, 0.0f);
    const double before = engine.time().time;
    // Frames go on running during this wait, but at scale 0 they add nothing to game time, hence
    // the exact comparison.
    wait(0.5f);
    EXPECT_EQ(engine.time().time, before);  // game time stands still

    pressBack();
    EXPECT_FALSE(pause->isPaused());
    EXPECT_FALSE(menuObject->activeSelf());
    EXPECT_EQ(engine.time().timeScale, 1.0f);

    pause->Pause();
    pause->Quit();
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(PauseMenuTest, BeingSentToTheBackgroundPausesButNeverResumes) {
    // Hidden and shown again within one frame's events, as a browser tab reports it (no frame
    // runs while it is hidden).
    auto sendToBackground = [&] {
        // By the time the frame runs the game is in the foreground again, so the menu must react
        // to the recorded event and not to the current state.
        input->applyBackground(true);
        input->applyBackground(false);
        step();
        input->clearEdges();
    };
    sendToBackground();
    EXPECT_TRUE(pause->isPaused());
    EXPECT_TRUE(menuObject->activeSelf());
    // Hidden again while paused (the tab switched twice): still paused, the player resumes.
    sendToBackground();
    EXPECT_TRUE(pause->isPaused());
    pressBack();
    EXPECT_FALSE(pause->isPaused());
}

TEST_F(PauseMenuTest, LeavingTheSceneWhilePausedUnfreezesTime) {
    pause->Pause();
    // Nobody resumes here, so only the removal of PauseMenu can restore the time scale. The
    // pointer must not be used after this.
    world().destroy(pause->gameObject());
    step();
    EXPECT_EQ(engine.time().timeScale, 1.0f);
}

TEST_F(GameTest, RunCoinsCountUpToTheCoinsCollectedAndTheAwardLabelSaysWhatTheFinishPaid) {
    GameManager* manager = hiddenGameManager();
    engine::GameObject* labels = world().createObject("Labels");
    auto* runLabel =
        world().createObject("Run", &labels->transform())->addComponent<engine::UiText>();
    auto* awardLabel =
        world().createObject("Award", &labels->transform())->addComponent<engine::UiText>();
    // Both components sit on the parent, so they keep running while a label below them is switched
    // off.
    auto* run = labels->addComponent<RunCoinText>();
    run->label = runLabel;
    auto* award = labels->addComponent<AwardText>();
    award->label = awardLabel;
    award->format = "You keep {} coins";
    step();
    EXPECT_FALSE(runLabel->gameObject().activeSelf());  // nothing collected yet

    manager->AddCoin(100);
    step();
    EXPECT_GT(run->shownValue(), 0);
    EXPECT_LT(run->shownValue(), 100);  // counts up rather than jumping
    // Three times countSeconds leaves ample room for the count to end on exactly 100 and not just
    // near it.
    wait(run->countSeconds * 3);
    EXPECT_EQ(run->shownValue(), 100);
    EXPECT_EQ(runLabel->text, "+100");
    EXPECT_TRUE(runLabel->gameObject().activeSelf());
    // Collected coins are not yet an award: the {} in the format is filled with 0 until the finish
    // pays.
    EXPECT_EQ(awardLabel->text, "You keep 0 coins");

    manager->state = GameManager::State::FINISH;
    step();
    EXPECT_FALSE(runLabel->gameObject().activeSelf());  // the finish screen takes over
}

}  // namespace
