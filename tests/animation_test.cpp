/*
 * Plays clips parsed from inline JSON on a small object hierarchy and reads the results back from
 * transforms, event counters and the captured log. Time moves only when a test steps the engine,
 * so an expected pose follows from the summed step times multiplied by the animator's speed. A
 * state has to be added before play can find it by name. The last two tests do without the fixture
 * and cover parse errors and states loaded from prefab files.
 */
#include "engine/anim/animation.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A parse failure is recorded but does not stop the test, because ASSERT cannot be used in a
// function that returns a value; the caller then gets a null clip.
std::shared_ptr<AnimationClip> clipFrom(const char* json) {
    std::string error;
    auto clip = AnimationClip::parse(Json::parse(json), error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// Counts the animation events it receives.
class ThrowReceiver : public Component {
    ENGINE_COMPONENT(ThrowReceiver)
  public:
    int finished = 0;
    int started = 0;
};

ENGINE_REGISTER_COMPONENT(ThrowReceiver) {
    type.operation("OnThrowFinished", [](ThrowReceiver& receiver) { ++receiver.finished; })
        .operation("OnThrowStarted", [](ThrowReceiver& receiver) { ++receiver.started; });
}

// Its "Next" operation switches the animator to "Idle".
class PlaysIdleNext : public Component {
    ENGINE_COMPONENT(PlaysIdleNext)
};

ENGINE_REGISTER_COMPONENT(PlaysIdleNext) {
    // Runs while the animator is still going through the events of a step. The Animator is not
    // checked for null, so this component belongs on an object that has one.
    type.operation("Next", [](PlaysIdleNext& next) {
        next.gameObject().getComponent<Animator>()->play("Idle");
    });
}

// The figure's own name is not part of a track path: the hand is "Arm/Hand" and the figure itself
// is "". The log is declared before the engine and so outlives it.
class AnimatorTest : public ::testing::Test {
  protected:
    AnimatorTest() {
        Log::addSink(log);
        e.addSystem(std::make_unique<AnimationSystem>());
        figure = e.world().createObject("Figure");
        GameObject* arm = e.world().createObject("Arm", &figure->transform());
        hand = e.world().createObject("Hand", &arm->transform());
        receiver = figure->addComponent<ThrowReceiver>();
        animator = figure->addComponent<Animator>();
    }
    ~AnimatorTest() override { Log::removeSink(log); }

    void addState(std::string name, const char* json) {
        animator->states.push_back({std::move(name), clipFrom(json)});
    }
    int errorCount() const {
        int n = 0;
        for (auto& entry : log->entries())
            n += entry.level == LogLevel::Error;
        return n;
    }

    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    Engine e;
    GameObject* figure;
    GameObject* hand;
    ThrowReceiver* receiver;
    Animator* animator;
};

// Position and rotation are interpolated linearly: at 0.25 s x is 2.5 and the angle about y is
// 22.5 degrees. Scale uses "step" and jumps from 1 to 2 at 0.5 s with nothing between.
constexpr const char* kReach = R"({
    "length": 1.0,
    "tracks": [
        {"path": "Arm/Hand", "property": "position", "keys": [[0, 0, 0, 0], [1, 10, 0, 0]]},
        {"path": "Arm/Hand", "property": "scale", "interpolation": "step",
         "keys": [[0, 1, 1, 1], [0.5, 2, 2, 2]]},
        {"path": "", "property": "rotation", "keys": [[0, 0, 0, 0], [1, 0, 90, 0]]}
    ]})";

// y rises to 4 at 0.5 s and is back at 0 at the end, so the loop has no jump. x stays 0
// throughout.
constexpr const char* kSwing = R"({
    "length": 1.0, "loop": true,
    "tracks": [{"path": "Arm/Hand", "property": "position",
                "keys": [[0, 0, 0, 0], [0.5, 0, 4, 0], [1, 0, 0, 0]]}]})";

TEST_F(AnimatorTest, PlaysKeysOnChildPathsAtItsSpeedAndHoldsTheLastPose) {
    addState("Reach", kReach);
    ASSERT_TRUE(animator->play("Reach"));
    e.step(0.25f);
    EXPECT_NEAR(hand->transform().localPosition().x, 2.5f, 1e-4f);
    EXPECT_FLOAT_EQ(hand->transform().localScale().x, 1.0f);  // step: still the first key
    EXPECT_NEAR(figure->transform().eulerAngles().y, 22.5f, 1e-3f);

    animator->speed = 2.0f;
    // Clip time goes from 0.25 to 0.25 + 2 * 0.25 = 0.75 s: x is 7.5 and the scale is past its key
    // at 0.5 s.
    e.step(0.25f);
    EXPECT_NEAR(hand->transform().localPosition().x, 7.5f, 1e-4f);
    EXPECT_FLOAT_EQ(hand->transform().localScale().x, 2.0f);
    EXPECT_TRUE(animator->isPlaying());

    // Clip time would reach 1.25 s, beyond the length of 1, so the last keys are held and playback
    // ends.
    e.step(0.25f);
    EXPECT_FALSE(animator->isPlaying());
    EXPECT_NEAR(hand->transform().localPosition().x, 10.0f, 1e-4f);
    EXPECT_EQ(animator->currentState(), "Reach");

    // Once finished the clip no longer writes, so other code may move the hand.
    hand->transform().setLocalPosition({0, 0, 3});
    e.step(0.25f);
    EXPECT_FLOAT_EQ(hand->transform().localPosition().z, 3.0f);

    animator->speed = 1.0f;
    ASSERT_TRUE(animator->play("Reach"));  // playing again restarts
    e.step(0.25f);
    EXPECT_NEAR(hand->transform().localPosition().x, 2.5f, 1e-4f);
}

TEST_F(AnimatorTest, DisabledAnimatorLeavesTransformsAlone) {
    addState("Swing", kSwing);
    animator->play("Swing");
    e.step(0.25f);
    EXPECT_NEAR(hand->transform().localPosition().y, 2.0f, 1e-4f);

    animator->setEnabled(false);
    hand->transform().setLocalPosition({1, 1, 1});
    // If clip time ran on while disabled, these 0.5 s would show in the pose after enabling: 0.25
    // + 0.5 + 0.25 = 1 s gives y = 0, not the 4 expected below.
    for (int i = 0; i < 5; ++i)
        e.step(0.1f);
    EXPECT_EQ(hand->transform().localPosition(), Vec3(1, 1, 1));

    animator->setEnabled(true);
    e.step(0.25f);  // picks up where it stopped: 0.5 s into the loop
    EXPECT_NEAR(hand->transform().localPosition().y, 4.0f, 1e-4f);
    EXPECT_NEAR(hand->transform().localPosition().x, 0.0f, 1e-4f);
}

TEST_F(AnimatorTest, EventsFireOncePerPassEvenAcrossLargeSteps) {
    struct Case {
        const char* name;
        bool loop;
        float speed;
        float frame;
        int frames;
        int expectedFinished;  // event at the clip's end
        int expectedStarted;   // event at its first instant
    };
    // Clip time covered is speed * frame * frames. 150 small frames make 2.5 s: the loop starts at
    // 0, 1 and 2 and ends at 1 and 2. One big frame is 12 * 0.25 = 3 s, yet a clip that does not
    // loop fires each event once. Two make 6 s, with ends at 1 to 6.
    const Case cases[] = {
        {"once, small frames", false, 1.0f, 1.0f / 60.0f, 120, 1, 1},
        {"once, one big frame", false, 12.0f, 0.25f, 1, 1, 1},
        {"looping, small frames", true, 1.0f, 1.0f / 60.0f, 150, 2, 3},
        {"looping, big frames", true, 12.0f, 0.25f, 2, 6, 7},  // passes 0..6 start by t=6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one animator and one receiver, so the previous "Throw" has to go before
        // play looks up the name, and the counters must return to zero.
        animator->states.clear();
        addState("Throw", c.loop ? R"({"length": 1, "loop": true, "events": [
                                         {"time": 1, "operation": "OnThrowFinished"},
                                         {"time": 0, "operation": "OnThrowStarted"}]})"
                                 : R"({"length": 1, "events": [
                                         {"time": 1, "operation": "OnThrowFinished"},
                                         {"time": 0, "operation": "OnThrowStarted"}]})");
        receiver->finished = receiver->started = 0;
        animator->speed = c.speed;
        animator->play("Throw");
        for (int i = 0; i < c.frames; ++i)
            e.step(c.frame);
        EXPECT_EQ(receiver->finished, c.expectedFinished);
        EXPECT_EQ(receiver->started, c.expectedStarted);
    }
}

TEST_F(AnimatorTest, EventCanPlayTheNextStateAndUnknownEventsAreReportedOnce) {
    addState("Throw", R"({"length": 0.5, "events": [{"time": 0.5, "operation": "Next"},
                                                   {"time": 0.5, "operation": "Nobody"}]})");
    addState("Idle", kSwing);
    figure->addComponent<PlaysIdleNext>();
    animator->play("Throw");
    for (int i = 0; i < 40; ++i)
        e.step(1.0f / 60.0f);
    EXPECT_EQ(animator->currentState(), "Idle");
    // "Nobody" came after the switch in the same pass, so it never ran, and nothing was logged.
    EXPECT_EQ(errorCount(), 0);

    // Removes "Next" from the clip in place, leaving "Nobody" as its only event. Playing "Throw"
    // twice then reaches it twice, and the single error below shows that the report is not
    // repeated.
    animator->states[0].clip->events.erase(animator->states[0].clip->events.begin());
    animator->play("Throw");
    for (int i = 0; i < 40; ++i)
        e.step(1.0f / 60.0f);
    animator->play("Throw");
    for (int i = 0; i < 40; ++i)
        e.step(1.0f / 60.0f);
    EXPECT_EQ(errorCount(), 1);
    EXPECT_TRUE(
        log->contains("Animator on 'Figure': no component here handles the event 'Nobody'"));
}

TEST_F(AnimatorTest, UnknownStateLogsOnceAndChangesNothing) {
    addState("Swing", kSwing);
    animator->play("Swing");
    e.step(0.25f);
    EXPECT_FALSE(animator->play("attack7"));
    EXPECT_FALSE(animator->play("attack7"));
    EXPECT_EQ(errorCount(), 1);
    EXPECT_TRUE(log->contains("Animator on 'Figure': no state named 'attack7'"));
    EXPECT_EQ(animator->currentState(), "Swing");
    // The clip goes on from 0.25 to 0.5 s, where y is 4. Had the failed play restarted it, y would
    // be 2.
    e.step(0.25f);
    EXPECT_NEAR(hand->transform().localPosition().y, 4.0f, 1e-4f);
}

TEST_F(AnimatorTest, DefaultStatePlaysAtFirstActivationAndAgainFromItsStartWhenShownAgain) {
    GameObject* gate = e.world().createObject("Gate");
    auto* gateAnimator = gate->addComponent<Animator>();
    gateAnimator->states.push_back({"Move", clipFrom(R"({"length": 2, "loop": true, "tracks": [
        {"property": "position", "keys": [[0, 0, 0, 0], [1, 2, 0, 0], [2, 0, 0, 0]]}]})")});
    gateAnimator->defaultState = "Move";
    e.step(0.25f);
    e.step(0.25f);
    EXPECT_EQ(gateAnimator->currentState(), "Move");
    EXPECT_NEAR(gate->transform().position().x, 1.0f, 1e-4f);

    // A pooled effect hidden mid-play and shown again starts over.
    gate->setActive(false);
    e.step(0.25f);
    gate->setActive(true);
    // From the start, 0.25 s gives x = 0.5; going on from 0.5 s would give 1.5. Deactivating the
    // object thus differs from disabling the component, which keeps the clip time.
    e.step(0.25f);
    EXPECT_NEAR(gate->transform().position().x, 0.5f, 1e-4f);
}

TEST(AnimationClipTest, BadClipsAreRejectedWithThePlaceAndReason) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Errors are compared in full: the path of the offending value, then the reason. The track
    // cases have no "length" and must still get the error about the track.
    const Case cases[] = {
        {R"({"length": 0})", "/length: expected a positive number, got 0"},
        {R"({"length": 1, "speed": 2})", "/speed: unknown key (length, loop, tracks, events)"},
        {R"({"tracks": [{"property": "colour", "keys": [[0, 1, 1, 1]]}]})",
         "/tracks/0/property: expected position, rotation or scale, got \"colour\""},
        {R"({"tracks": [{"property": "scale", "keys": [[0, 1, 1, 1], [0, 2, 2, 2]]}]})",
         "/tracks/0/keys/1: time 0 does not come after the previous key's 0"},
        {R"({"tracks": [{"property": "scale", "keys": [[0, 1, 1]]}]})",
         "/tracks/0/keys/0: expected [time, x, y, z], got [0,1,1]"},
        {R"({"tracks": [{"path": "A"}]})", "/tracks/0: missing \"property\""},
        {R"({"tracks": [7]})", "/tracks/0: expected object, got integer"},
        {R"({"length": 1, "events": [{"time": 1.5, "operation": "X"}]})",
         "/events/0/time: 1.5 is outside the clip (0 to 1)"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AnimationClip::parse(Json::parse(c.json), error)) << c.json;
        EXPECT_EQ(error, c.error);
    }
}

TEST(AnimationClipTest, StatesLoadFromContentFiles) {
    const TempDir temp;
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "prefabs");
    fs::copy(fs::path(BLASTLINE_DEFAULT_CONTENT) / "animations", dir / "animations");
    std::ofstream(dir / "prefabs/figure.json") << R"({
        "name": "Figure",
        "components": [{"type": "Animator", "defaultState": "Idle", "speed": 1.5,
                        "states": [{"name": "Idle", "clip": "animations/bob.json"}]}]})";
    std::ofstream(dir / "prefabs/broken.json") << R"({
        "components": [{"type": "Animator",
                        "states": [{"name": "Idle", "clip": "animations/missing.json"}]}]})";
    {
        // The inner scope destroys the library and the engine before the temporary directory goes.
        // The library uses the engine's world, so it is declared second and destroyed first.
        Engine e;
        ContentLibrary content(e.world(), dir);
        std::string error;
        GameObject* figure = content.loadTemplate("prefabs/figure.json", error);
        ASSERT_TRUE(figure) << error;
        auto* animator = figure->getComponent<Animator>();
        ASSERT_EQ(animator->states.size(), 1u);
        EXPECT_GT(animator->states[0].clip->length, 0.0f);
        EXPECT_FLOAT_EQ(animator->speed, 1.5f);

        EXPECT_FALSE(content.loadTemplate("prefabs/broken.json", error));
        EXPECT_NE(error.find("animations/missing.json"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace engine
