/*
 * Drives the player's sideways steering with synthetic pointer input and checks the offsets that
 * result. The Steering fixture adds a UI system and an InputHandler to the player scene; its
 * frame() helper feeds one pointer sample and steps the world, so a drag is a series of frame()
 * calls. StartWait extends it with an animated arm and a button, for the press that starts the
 * throw. The last test works on the base fixture and checks a second path follower that takes its
 * speed and a limited offset from the player.
 */
#include "engine/anim/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_system.h"
#include "player/input_handler.h"
#include "player/player_follower.h"
#include "player_fixture.h"

namespace {

using State = GameManager::State;

// The screen is 1080 pixels wide: corrected x 1000 is the right edge.
class Steering : public PlayerTest {
  protected:
    Steering() {
        engine.addSystem(std::make_unique<engine::UiSystem>());
        input = world().createObject("Input")->addComponent<InputHandler>();
        startPlayer();
    }

    // One frame with the pointer at corrected x (y fixed), pressed or not.
    void frame(bool pressed, float correctedX, float correctedY = 800.0f) {
        pointerInput->clearEdges();
        // Turns corrected units back into pixels: 1080 / 1000 = 1.08, so corrected 500 is pixel
        // 540. Both axes use the width's factor.
        pointerInput->applyPointer(pressed, {correctedX * 1.08f, correctedY * 1.08f});
        step();
    }

    InputHandler* input = nullptr;
};

TEST_F(Steering, CorrectedPositionIsPixelsPerThousandthOfTheWidth) {
    pointerInput->applyPointer(false, {540, 216});
    const engine::Vec3 p = input->GetCorrectedMousePosition();
    EXPECT_FLOAT_EQ(p.x, 500.0f);
    EXPECT_FLOAT_EQ(p.y, 200.0f);
}

TEST_F(Steering, DragsMoveTheOffsetFromThePressPointWithinFiveUnits) {
    struct Drag {
        float startOffset;
        float pressX;
        std::vector<std::pair<float, float>> moves;  // corrected x, offset expected there
    };
    // The expected offset is start + (x - press) / 20, held within ±5. From 400, x = 460 gives 3
    // and 520 gives 6, cut to 5; back at 400 it is 0 again, so hitting the limit does not shift
    // the press point.
    const Drag drags[] = {
        {0.0f, 400, {{460, 3.0f}, {520, 5.0f}, {300, -5.0f}, {400, 0.0f}}},
        {4.0f, 500, {{540, 5.0f}, {460, 2.0f}}},
    };
    manager->state = State::PLAY;
    for (const Drag& drag : drags) {
        player->setOffsetX(drag.startOffset);
        frame(true, drag.pressX);
        EXPECT_FLOAT_EQ(player->offsetX(), drag.startOffset) << "the press itself moves nothing";
        for (auto [x, expected] : drag.moves) {
            frame(true, x, 800.0f + x);  // the vertical part of a drag is ignored
            EXPECT_NEAR(player->offsetX(), expected, 1e-4f)
                << "press " << drag.pressX << " at " << x;
        }
        // The release comes far from the last drag position, so an offset that followed it would
        // show.
        frame(false, 900);
        EXPECT_NEAR(player->offsetX(), drag.moves.back().second, 1e-4f) << "release";
    }
}

TEST_F(Steering, SteersInTheBossFightButNotOnceFinished) {
    follower->motionOffset = {0.0f, 0.7f};
    for (auto [state, expected] : {std::pair{State::BOSS_FIGHT, 2.5f}, {State::FINISH, 0.0f}}) {
        manager->state = state;
        player->setOffsetX(0.0f);
        // A drag of 50 units gives 50 / 20 = 2.5 where steering is on; y must keep its 0.7 in both
        // states.
        frame(true, 500);
        frame(true, 550);
        EXPECT_FLOAT_EQ(player->offsetX(), expected) << int(state);
        EXPECT_FLOAT_EQ(follower->motionOffset.y, 0.7f);
        frame(false, 550);
    }
}

class StartWait : public Steering {
  protected:
    StartWait() {
        engine::GameObject* arm = world().createObject("Arm");
        animator = arm->addComponent<engine::Animator>();
        animator->states.push_back({"Throw", std::make_shared<engine::AnimationClip>()});
        manager->Arm = arm;

        // A button over the left half of the screen.
        engine::GameObject* canvas = world().createObject("Canvas");
        canvas->addComponent<engine::UiCanvas>();
        engine::GameObject* button = world().createObject("Button", &canvas->transform());
        auto* rect = button->addComponent<engine::UiRect>();
        // Anchors from 0 to 0.5 with no extra size cover corrected x below 500, so 250 is over the
        // button and 600 is not.
        rect->anchorMin = {0.0f, 0.0f};
        rect->anchorMax = {0.5f, 1.0f};
        rect->sizeDelta = {0.0f, 0.0f};
        button->addComponent<engine::UiEventTrigger>();
        step();
    }
    engine::Animator* animator = nullptr;
};

TEST_F(StartWait, HoldingOnTheSceneStartsTheThrowAndRecordsThePress) {
    frame(true, 250);
    frame(true, 250);
    EXPECT_EQ(animator->currentState(), "") << "held over a button";
    frame(false, 250);

    frame(true, 600);
    EXPECT_EQ(animator->currentState(), "Throw");
    // The throw's end moves the game on; the press made in the start state still counts.
    manager->state = State::PLAY;
    // (640 - 600) / 20 = 2, which comes out only if the press point 600 was kept across the state
    // change.
    frame(true, 640);
    EXPECT_NEAR(player->offsetX(), 2.0f, 1e-4f);
}

TEST_F(PlayerTest, FollowerTrailsTheVehicleWithinItsOwnRange) {
    startPlayer();
    engine::GameObject* trail = world().createObject("Follower");
    trail->setActive(false);
    auto* own = trail->addComponent<engine::PathFollower>();
    own->path = road;
    // A speed other than zero, so that the zero expected after the first step must have been
    // written by the trailer.
    own->followSpeed = 9.0f;
    auto* trailer = trail->addComponent<PlayerFollower>();
    trailer->playerSplineFollower = follower;
    trail->setActive(true);
    follower->motionOffset = {0.0f, 0.25f};
    step();
    EXPECT_EQ(own->followSpeed, 0.0f);

    player->StartFollow();
    // The trailer's range is ±1, narrower than the player's ±5: -3.5 becomes -1, while 0.4 passes
    // unchanged.
    for (auto [offset, expected] : {std::pair{-3.5f, -1.0f}, {0.4f, 0.4f}, {2.0f, 1.0f}}) {
        player->setOffsetX(offset);
        step();
        EXPECT_FLOAT_EQ(own->motionOffset.x, expected) << offset;
        EXPECT_FLOAT_EQ(own->motionOffset.y, 0.25f);
        EXPECT_FLOAT_EQ(own->followSpeed, player->speed);
    }
    player->StopFollow();
    step();
    EXPECT_EQ(own->followSpeed, 0.0f);
    EXPECT_EQ(follower->followSpeed, 0.0f);
}

}  // namespace
