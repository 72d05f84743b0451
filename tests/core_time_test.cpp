/*
 * Drives the engine's clock with hand-picked frame lengths and checks the physics steps, deltas,
 * deadlines and averages that come out, then tests the random source and the log sinks. A system
 * and a component serve as probes: they record what the engine's callbacks see during
 * Engine::step, and the tests read the records once the step returns. Engines are built afresh
 * inside the tests, so no remainder of game time passes from one to another. The log's sinks are
 * shared by the whole process, so each log test takes its sink out again.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <vector>

namespace engine {
namespace {

// Counts physics steps per frame.
class StepCounter : public EngineSystem {
  public:
    // beginFrame opens an entry and fixedStep counts it up, so a step must come after its frame's
    // beginFrame; back() on an empty vector would be undefined.
    std::vector<int> perFrame;
    float stepDelta = 0.0f;
    // Starts at a value no frame can give, so a callback that never ran shows up.
    float beginFrameDelta = -1.0f;
    void beginFrame() override {
        perFrame.push_back(0);
        beginFrameDelta = engine().time().deltaTime;
    }
    void fixedStep(float dt) override {
        ++perFrame.back();
        stepDelta = dt;
    }
};

// Keeps the delta each kind of update saw last.
class DeltaProbe : public Component {
    ENGINE_COMPONENT(DeltaProbe)
  public:
    float fixedDelta = -1.0f;
    bool fixedSawStepFlag = false;
    float updateDelta = -1.0f;
    void fixedUpdate() override {
        // Read from the shared clock, not from a parameter, because the clock's value changes
        // between physics and the ordinary update.
        fixedDelta = time().deltaTime;
        fixedSawStepFlag = time().inFixedStep;
    }
    void update() override { updateDelta = time().deltaTime; }
};

TEST(CoreTime, FixedStepRunsAsOftenAsGameTimeRequires) {
    struct Case {
        float frameSeconds;
        std::vector<int> stepsPerFrame;
    };
    // Time short of a 0.02 s step is kept for the next frame. Frames of 0.05 s run 2 steps and
    // leave 0.01, then 0.06 gives 3. A stall of 1 s counts as 0.3333: 16 steps use 0.32 and leave
    // 0.0133, and the next 0.3467 gives 17.
    const Case cases[] = {
        {0.01f, {0, 1, 0, 1}},
        {0.02f, {1, 1, 1}},
        {0.05f, {2, 3, 2, 3}},
        {0.3f, {15, 15}},
        // A stall counts as a third of a second; the remainder carries over.
        {1.0f, {16, 17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frameSeconds);
        Engine e;
        auto* counter = e.addSystem(std::make_unique<StepCounter>());
        for (size_t i = 0; i < c.stepsPerFrame.size(); ++i)
            e.step(c.frameSeconds);
        EXPECT_EQ(counter->perFrame, c.stepsPerFrame);
        EXPECT_FLOAT_EQ(counter->stepDelta, 0.02f);
    }

    Engine e;
    auto* counter = e.addSystem(std::make_unique<StepCounter>());
    for (int i = 0; i < 60; ++i)
        e.step(1.0f / 60.0f);
    // Sixty frames make one second, and 1 / 0.02 is 50 steps.
    EXPECT_EQ(std::accumulate(counter->perFrame.begin(), counter->perFrame.end(), 0), 50);
    // A remainder below 0.02 plus a frame of 0.0167 stays below 0.04, so two steps never fit into
    // one frame.
    for (int steps : counter->perFrame)
        EXPECT_LE(steps, 1);
    EXPECT_NEAR(e.time().fixedTime, 1.0, 1e-6);
}

TEST(CoreTime, DeltaTimeIsTheStepDuringPhysicsAndTheScaledFrameOtherwise) {
    Engine e;
    auto* counter = e.addSystem(std::make_unique<StepCounter>());
    auto* probe = e.world().createObject("probe")->addComponent<DeltaProbe>();
    e.step(0.01f);
    e.time().timeScale = 2.0f;
    // The scaled frame is 0.025 * 2 = 0.05 s. With the 0.01 s of the first frame, game time
    // reaches 0.06, while the unscaled delta stays at 0.025.
    e.step(0.025f);
    EXPECT_FLOAT_EQ(counter->beginFrameDelta, 0.05f);  // this frame's, not the last one's
    EXPECT_FLOAT_EQ(probe->fixedDelta, 0.02f);
    EXPECT_TRUE(probe->fixedSawStepFlag);
    EXPECT_FLOAT_EQ(probe->updateDelta, 0.05f);
    EXPECT_FALSE(e.time().inFixedStep);
    EXPECT_FLOAT_EQ(e.time().unscaledDeltaTime, 0.025f);
    EXPECT_NEAR(e.time().time, 0.06, 1e-7);
}

TEST(CoreTime, TimeScaleZeroStopsGameTimeAndSteps) {
    Engine e;
    auto* counter = e.addSystem(std::make_unique<StepCounter>());
    e.step(0.02f);
    e.time().timeScale = 0.0f;
    // Real time goes on to 0.02 + 10 * 0.02 = 0.22 s and frames are still counted, while game time
    // stays at 0.02.
    for (int i = 0; i < 10; ++i)
        e.step(0.02f);
    EXPECT_NEAR(e.time().time, 0.02, 1e-7);
    EXPECT_EQ(e.time().deltaTime, 0.0f);
    EXPECT_NEAR(e.time().unscaledTime, 0.22, 1e-6);
    EXPECT_EQ(e.time().frameCount, 11);
    EXPECT_EQ(std::accumulate(counter->perFrame.begin(), counter->perFrame.end(), 0), 1);

    e.time().timeScale = 1.0f;
    e.step(0.02f);
    // Just one step: the ten stopped frames left no game time to catch up on.
    EXPECT_EQ(counter->perFrame.back(), 1);
    EXPECT_EQ(e.time().frameCount, 12);
}

// Deadlines wait on the world outside: game time in a window, wall time headless, where game
// time runs far ahead; frames go on meanwhile.
TEST(CoreTime, DeadlinesCountGameTimeUnlessTheHeadlessLoopSwitchesThemToWallTime) {
    Engine windowed;
    const Deadline inGameTime = windowed.deadlineIn(0.5);
    // 29 frames make 0.4833 s, one frame short of the deadline.
    for (int frame = 0; frame < 29; ++frame)
        windowed.step(1.0f / 60.0f);
    EXPECT_FALSE(inGameTime.passed());
    EXPECT_NEAR(inGameTime.remainingSeconds(), 1.0 / 60.0, 1e-6);
    windowed.step(1.0f / 60.0f);
    EXPECT_TRUE(inGameTime.passed());  // no wall time had to pass

    Engine headless;
    // A frame before the switch puts game time above zero; the last check adds this 1/60 s to its
    // bound.
    headless.step(1.0f / 60.0f);
    headless.measureDeadlinesInWallTime();
    const Deadline inWallTime = headless.deadlineIn(0.2);
    const auto started = std::chrono::steady_clock::now();
    int frames = 0;
    while (!inWallTime.passed()) {
        headless.step(1.0f / 60.0f);
        ++frames;
    }
    // The start is read after the deadline is set, so the measured span can fall slightly short of
    // 0.2 s; 10 ms are allowed for that.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(190));
    // Far more than 0.2 s of game time went by in the meantime.
    EXPECT_GT(frames, 12);
    EXPECT_GT(headless.time().time, 0.2 + 1.0 / 60.0);
}

TEST(CoreTime, SmoothedFrameTimeIsTheAverageOfTheLastTenFrames) {
    Engine e;
    auto stepAndSmooth = [&](float seconds) {
        e.step(seconds);
        return e.time().smoothDeltaTime;
    };
    // Until ten frames exist, the average covers those there are: (0.02 + 0.04) / 2 = 0.03.
    EXPECT_FLOAT_EQ(stepAndSmooth(0.02f), 0.02f);
    EXPECT_FLOAT_EQ(stepAndSmooth(0.04f), 0.03f);
    float smoothed = 0.0f;
    // Fills the window to ten: (0.02 + 0.04 + 8 * 0.01) / 10 = 0.014. The 0.05 s frame after that
    // replaces 0.02, giving 0.17 / 10 = 0.017.
    for (int i = 0; i < 8; ++i)
        smoothed = stepAndSmooth(0.01f);
    EXPECT_FLOAT_EQ(smoothed, 0.014f);
    // The oldest frame (0.02) drops out.
    EXPECT_FLOAT_EQ(stepAndSmooth(0.05f), 0.017f);

    // After a long uneven run, ten steady frames give exactly that frame time.
    const float uneven[] = {1.0f / 60, 1.0f / 30, 0.1f, 0.0071f, 0.25f, 1.0f / 144};
    // A running sum that adds and subtracts frames would gather rounding error over this many, and
    // the 1e-7 tolerance below would show it.
    for (int i = 0; i < 200000; ++i)
        e.step(uneven[i % 6]);
    for (int i = 0; i < 10; ++i)
        smoothed = stepAndSmooth(1.0f / 60);
    EXPECT_NEAR(smoothed, 1.0f / 60, 1e-7f);
}

TEST(CoreRandom, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const int32_t x = a.range(0, 1000000);
        EXPECT_EQ(x, b.range(0, 1000000));
        differs |= x != c.range(0, 1000000);
        EXPECT_EQ(a.range(-3.0f, 3.0f), b.range(-3.0f, 3.0f));
        // The result is dropped; the draw keeps c at the same place in its sequence as a and b.
        c.range(-3.0f, 3.0f);
    }
    EXPECT_TRUE(differs);

    // The engine's source is seeded from its options, and reseeding restarts the sequence.
    EngineOptions options;
    options.seed = 42;
    Engine e(options);
    Random reference(42);
    // Holds only if building the engine draws nothing from its random source.
    EXPECT_EQ(e.random().range(0, 1000000), reference.range(0, 1000000));
    e.random().seed(7);
    reference.seed(7);
    EXPECT_EQ(e.random().value(), reference.value());
}

TEST(CoreRandom, IntegerRangeExcludesTheUpperBound) {
    struct Case {
        int32_t low, high;
    };
    for (const Case c : {Case{3, 7}, Case{-2, 1}, Case{0, 2}, Case{INT_MAX - 2, INT_MAX}}) {
        Random r(1);
        // One counter per possible value: [-2, 1) has 3, and a draw of -2 lands at index 0.
        std::vector<int> seen(static_cast<size_t>(int64_t(c.high) - c.low), 0);
        for (int i = 0; i < 2000; ++i) {
            const int32_t x = r.range(c.low, c.high);
            // Asserted, because a value outside the range would index past the counters.
            ASSERT_GE(x, c.low);
            ASSERT_LT(x, c.high);
            ++seen[static_cast<size_t>(int64_t(x) - c.low)];
        }
        for (int count : seen)
            EXPECT_GT(count, 0) << "range [" << c.low << ", " << c.high << ")";
    }
    Random wide(2);
    // The span of this range does not fit in 32 signed bits, so a plain int subtraction would
    // overflow.
    for (int i = 0; i < 2000; ++i)
        EXPECT_NE(wide.range(INT_MIN, INT_MAX), INT_MAX);
    // An empty or reversed range gives its lower end.
    Random r(3);
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.range(5, 2), 5);
}

TEST(CoreRandom, FloatRangeStaysInsideBothEnds) {
    struct Case {
        float a, b;
    };
    // The pairs include a reversed one, one with equal ends, and one whose width of 6e38 is beyond
    // the largest float.
    for (const Case c : {Case{-1.5f, 2.5f}, Case{2.5f, -1.5f}, Case{0.0f, 1e-30f},
                         Case{-3e38f, 3e38f}, Case{1e-7f, 1e30f}, Case{4.0f, 4.0f}}) {
        const float low = std::min(c.a, c.b), high = std::max(c.a, c.b);
        Random r(9);
        for (int i = 0; i < 20000; ++i) {
            const float x = r.range(c.a, c.b);
            ASSERT_GE(x, low) << "range [" << c.a << ", " << c.b << "]";
            ASSERT_LE(x, high) << "range [" << c.a << ", " << c.b << "]";
        }
    }
    Random r(10);
    float lowest = 1.0f, highest = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float x = r.value();
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
    }
    // With 20000 even draws, the chance that none falls below 0.001 is about e^-20.
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

TEST(CoreLog, FileSinkWritesEachLineAsItStandsAndPrefixesErrors) {
    const TempDir dir;
    const auto path = dir.path() / "log.txt";
    auto sink = std::make_shared<FileSink>(path.string());
    ASSERT_TRUE(sink->isOpen());
    Log::addSink(sink);
    Log::info("Level 3 started");
    // Log::error takes its text as it is, braces included; only logf fills in placeholders.
    Log::error("bad thing: {not a format}");
    logf("{} coins", 12);
    Log::info("  kept  spacing  ");
    // Each line is on disk as soon as it is written.
    EXPECT_EQ(readFile(path),
              "Level 3 started\n[error] bad thing: {not a format}\n12 coins\n  kept  spacing  \n");
    Log::removeSink(sink);
    Log::info("after removal");
    sink.reset();
    EXPECT_EQ(readFile(path).find("after removal"), std::string::npos);

    EXPECT_FALSE(FileSink("/nonexistent-dir/log.txt").isOpen());
}

TEST(CoreLog, CaptureSinkKeepsLinesWithTheirLevel) {
    auto capture = std::make_shared<CaptureSink>();
    Log::addSink(capture);
    Log::info("one");
    logErrorf("two {}", 2);
    Log::info("one");
    Log::removeSink(capture);
    Log::info("not captured");

    EXPECT_EQ(capture->lines(), (std::vector<std::string>{"one", "two 2", "one"}));
    ASSERT_EQ(capture->entries().size(), 3u);
    EXPECT_EQ(capture->entries()[1].level, LogLevel::Error);
    EXPECT_EQ(capture->entries()[0].level, LogLevel::Info);
    EXPECT_TRUE(capture->contains("two 2"));
    // contains compares whole lines, so a part of "two 2" is not a match.
    EXPECT_FALSE(capture->contains("two"));
    EXPECT_EQ(capture->find("one"), 0);
    // The second argument is the index the search starts at: from 1 it skips the first "one", and
    // from 3, past the last entry, it finds nothing.
    EXPECT_EQ(capture->find("one", 1), 2);
    EXPECT_EQ(capture->find("one", 3), -1);
    capture->clear();
    EXPECT_TRUE(capture->lines().empty());
}

}  // namespace
}  // namespace engine
