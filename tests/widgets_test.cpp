/*
 * Drives small UI components frame by frame and compares the text, scale or objects they leave
 * behind. Most tests put the widget on a label next to its text component, step, act on it and
 * step again. Where a result depends on an exact tie or sum, the engine is stepped by 0.25 s,
 * which binary floating point holds exactly. The last two tests need more around them: a scene
 * source for the reload, and an audio system for the click.
 */
#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "game/game_manager.h"
#include "game_test_fixture.h"
#include "ui/change_text.h"
#include "ui/fps_text.h"
#include "ui/play_timer.h"
#include "ui/reset_button.h"
#include "ui/running_number.h"
#include "ui/sound_manager.h"
#include "ui/tavrin_button_scale.h"
#include "ui/version_text.h"

namespace {

class Widgets : public GameTest {
  protected:
    // The text component is added first, so it is already on the object when W arrives. Both
    // pointers belong to the world and are not to be deleted.
    template <typename W>
    std::pair<engine::UiText*, W*> labelWith(const char* name = "Label") {
        auto* object = world().createObject(name);
        auto* text = object->addComponent<engine::UiText>();
        return {text, object->addComponent<W>()};
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }
};

TEST_F(Widgets, RunningNumberStepsByTheRoundedShareAndEndsOnTheEndValue) {
    auto [text, counter] = labelWith<RunningNumber>();
    text->text = "7";
    step();
    counter->startRun(100, 200, 5.0f);
    EXPECT_EQ(text->text, "100");
    // 5 x 1/60 x 100 = 8.33 per frame: 8.
    step();
    EXPECT_EQ(text->text, "108");
    // Eleven more steps of 8 lead from 108 to 196. The step after that would reach 204, so the
    // value is held at the end value of 200.
    frames(11);
    EXPECT_EQ(text->text, "196");
    step();
    EXPECT_EQ(text->text, "200");
    // The value arrived after 13 steps, but five seconds are 300 frames; stepping past them shows
    // that the end of the run's time changes nothing.
    frames(300);
    EXPECT_EQ(text->text, "200");
}

// Steps round to the nearest integer, halves to the even one: 2 s x 0.25 s x 3 = 1.5 steps 2,
// x 5 = 2.5 steps 2 and x 7 = 3.5 steps 4.
TEST_F(Widgets, RunningNumberStepsRoundHalvesToEven) {
    for (const auto& [to, first] : {std::pair{3, "2"}, std::pair{5, "2"}, std::pair{7, "4"}}) {
        auto [text, counter] = labelWith<RunningNumber>();
        step();
        counter->startRun(0, to, 2.0f);
        // A quarter second makes the products true ties such as 1.5; with 1/60 s they would fall
        // slightly to one side and not test the rounding rule.
        engine.step(0.25f);
        EXPECT_EQ(text->text, first) << "to " << to;
    }
}

TEST_F(Widgets, RunningNumberEdgeRuns) {
    struct Case {
        const char* name;
        int32_t from, to;
        float seconds;
        const char* atOnce;
        const char* halfway;  // after 150 frames
        const char* atEnd;    // after 320 frames
    };
    const Case cases[] = {
        {"no difference", 0, 0, 5.0f, "0", "0", "0"},
        // 5 x 1/60 x 1 rounds to 0 every frame; the run still ends on its end value.
        {"step rounds to zero", 10, 11, 5.0f, "10", "10", "11"},
        // A run of no length shows its start value and ends at once.
        {"zero length", 3, 9, 0.0f, "3", "3", "3"},
        {"negative length", 3, 9, -1.0f, "3", "3", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [text, counter] = labelWith<RunningNumber>();
        step();
        counter->startRun(c.from, c.to, c.seconds);
        EXPECT_EQ(text->text, c.atOnce);
        // 150 frames are 2.5 s, half of the five-second runs. The next 170 bring the total to 320,
        // which leaves 20 frames beyond the nominal end for rounding in the summed time.
        frames(150);
        EXPECT_EQ(text->text, c.halfway);
        frames(170);
        EXPECT_EQ(text->text, c.atEnd);
    }
}

TEST_F(Widgets, ANewRunReplacesTheOneUnderWay) {
    auto [text, counter] = labelWith<RunningNumber>();
    step();
    counter->startRun(0, 100, 5.0f);
    frames(3);
    // The first run stands at 24 after three frames. Restarting goes back to 0, and a single step
    // of 8 then shows that only one run is moving the label.
    counter->startRun(0, 100, 5.0f);
    step();
    EXPECT_EQ(text->text, "8");
}

TEST_F(Widgets, RunningNumberOnAHiddenOrMissingLabelDoesNothing) {
    auto [text, counter] = labelWith<RunningNumber>();
    text->text = "42";
    step();
    // The label is hidden only while the run is requested. It is shown again before the frames
    // pass, so this proves that the request is dropped and not saved for later.
    text->gameObject().setActive(false);
    counter->startRun(0, 10, 1.0f);
    text->gameObject().setActive(true);
    frames(120);
    EXPECT_EQ(text->text, "42");

    // This object has no text component at all; starting a run must neither fail nor log an error.
    auto* bare = world().createObject("Bare")->addComponent<RunningNumber>();
    step();
    bare->startRun(0, 10, 1.0f);
    frames(120);
    EXPECT_TRUE(errorLines().empty());
}

TEST_F(Widgets, ChangeTextShowsItsTextAndGoesAfterTwoSeconds) {
    auto* popup = world().createObject("Popup");
    auto* change = popup->addComponent<ChangeText>();
    change->text =
        world().createObject("Text", &popup->transform())->addComponent<engine::UiText>();
    change->animator = popup->addComponent<engine::Animator>();
    // An empty clip is enough: the animator only needs a state of this name for Play to enter.
    change->animator->states.push_back({"ChangeText", std::make_shared<engine::AnimationClip>()});
    // The reference turns false once the object is destroyed, so it can be tested afterwards where
    // a plain pointer could not.
    engine::Ref<engine::GameObject> alive = popup;
    step();
    change->Play("+12");
    EXPECT_EQ(change->text->text, "+12");
    EXPECT_EQ(change->animator->currentState(), "ChangeText");
    // 110 frames are 1.83 s and 125 are 2.08 s, which brackets the two seconds from both sides.
    frames(110);
    EXPECT_TRUE(alive);
    frames(15);
    EXPECT_FALSE(alive);
}

TEST_F(Widgets, PlayTimerCountsOnlyPlayAndBossFightRoundedHalvesToEven) {
    auto* game = world().createObject("GameManager")->addComponent<GameManager>();
    auto [text, timer] = labelWith<PlayTimer>();
    step();
    EXPECT_EQ(text->text, "0s");
    // Sets the state field directly, so only the timer's reading of it is tested. Time is given in
    // quarter seconds: 10 means 2.5 s.
    auto run = [&](GameManager::State state, int quarterSeconds) {
        game->state = state;
        for (int i = 0; i < quarterSeconds; ++i)
            engine.step(0.25f);
    };
    run(GameManager::State::STARTWAIT, 8);
    EXPECT_EQ(text->text, "0s");
    run(GameManager::State::PLAY, 10);
    EXPECT_EQ(text->text, "2s");  // 2.5
    run(GameManager::State::FINISH, 8);
    EXPECT_EQ(text->text, "2s");
    // The two seconds of FINISH neither add to the count nor clear it: 2.5 s from PLAY and 1.0 s
    // here make 3.5, and the tie goes to the even 4.
    run(GameManager::State::BOSS_FIGHT, 4);
    EXPECT_EQ(text->text, "4s");  // 3.5
}

TEST_F(Widgets, PlayTimerWithoutAGameStaysAtZero) {
    auto [text, timer] = labelWith<PlayTimer>();
    frames(120);
    EXPECT_EQ(text->text, "0s");
}

TEST_F(Widgets, FpsTextShowsTheFramesOfEachInterval) {
    auto [text, fps] = labelWith<FpsText>();
    // Twelve frames of 0.25 s span three seconds, with four frames in each.
    for (int i = 0; i < 12; ++i)
        engine.step(0.25f);
    EXPECT_EQ(text->text, "4");
}

TEST_F(Widgets, VersionTextShowsTheAppVersion) {
    auto [text, version] = labelWith<VersionText>();
    step();
    EXPECT_EQ(text->text, std::string("Ver ") + BLASTLINE_VERSION);
}

// One scene, "Menu", holding an object "Fresh".
class MenuScene : public engine::SceneSource {
  public:
    // Both templates live in the given world and only the root is remembered, so the world must
    // outlive this source.
    explicit MenuScene(engine::World& world) {
        root_ = world.createTemplateObject("Menu");
        world.createTemplateObject("Fresh", &root_->transform());
    }
    bool hasScene(const std::string& name) const override { return name == "Menu"; }
    engine::GameObject* sceneTemplate(const std::string&, std::string&) override { return root_; }

  private:
    engine::GameObject* root_;
};

TEST_F(Widgets, ResetButtonErasesTheStoreAndReloadsTheScene) {
    MenuScene scenes(world());
    engine.scenes().setSource(&scenes);
    std::string error;
    ASSERT_TRUE(engine.scenes().loadNow("Menu", error)) << error;
    // Refers to the copy from the first load. Once it is empty, a "Fresh" found later must come
    // from the second load.
    engine::Ref<engine::GameObject> before = world().findObject("Fresh");
    auto* reset = world().createObject("Reset")->addComponent<ResetButton>();
    store().setInt("PlayerCoins", 500);
    store().setString("UnlockedBombs", "1 2");
    store().flush();
    step();

    EXPECT_TRUE(reset->invokeOperation("OnReset"));
    // Each default differs from the stored value, so getting it back means that the key is gone.
    EXPECT_EQ(store().getInt("PlayerCoins", -1), -1);
    EXPECT_EQ(store().getString("UnlockedBombs", "none"), "none");
    // The reload happens within this step. "Reset" was added by hand and is not in the template,
    // so it disappears with the old scene.
    step();
    EXPECT_FALSE(before);
    EXPECT_NE(world().findObject("Fresh"), nullptr);
    EXPECT_EQ(world().findObject("Reset"), nullptr);
    // The source is a local object, so the scene system must let go of it before the test returns.
    engine.scenes().setSource(nullptr);
}

TEST_F(Widgets, APressShrinksTheButtonAndTheReleaseRestoresItsRecordedScale) {
    engine.addSystem(std::make_unique<engine::AudioSystem>(true));
    // The pass without sound has to come first, because the sound manager made by the second pass
    // stays in the world.
    for (bool withSound : {false, true}) {
        SCOPED_TRACE(withSound);
        engine::AudioSource* source = nullptr;
        if (withSound) {
            auto* sound = world().createObject("SoundManager");
            source = sound->addComponent<engine::AudioSource>();
            std::string error;
            auto* manager = sound->addComponent<SoundManager>();
            manager->clickSound = engine::AudioClip::load(
                std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds/click.wav", error);
        }
        auto* object = world().createObject("Button");
        object->transform().setLocalScale({2.0f, 1.0f, 4.0f});
        auto* press = object->addComponent<TavrinButtonScale>();
        // The component has already recorded (2, 1, 4) when it was added. This change and the one
        // between press and release must not affect the scales it sets, here (1.9, 0.95, 3.8) and
        // then the recorded one.
        object->transform().setLocalScale({3.0f, 3.0f, 3.0f});
        log->clear();

        press->onPointerDown();
        EXPECT_EQ(object->transform().localScale(), 0.95f * engine::Vec3(2.0f, 1.0f, 4.0f));
        object->transform().setLocalScale({5.0f, 5.0f, 5.0f});
        press->onPointerUp();
        EXPECT_EQ(object->transform().localScale(), engine::Vec3(2.0f, 1.0f, 4.0f));
        EXPECT_EQ(log->lines(),
                  (std::vector<std::string>{"OnPointerDown called.", "OnPointerUp called."}));
        if (source) {
            EXPECT_EQ(source->playsRequested(), 1u);
        }
    }
}

}  // namespace
