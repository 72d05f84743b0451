/*
 * Steps an engine frame by frame and checks when its coroutine routines start, wait, resume and
 * end. Each test builds a Fixture, starts routines on its Host component and advances time with
 * step calls. Routines report back through pointers: they append labelled frame numbers to a
 * Trace, count ticks, or carry a guard that sets a flag when the coroutine frame goes away. The
 * frame count is 0 until the first step, so whatever runs inside startRoutine before that is
 * recorded at frame 0.
 */
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Owns routines; an optional hook runs in update.
class Host : public Component {
    ENGINE_COMPONENT(Host)
  public:
    std::function<void(Host&)> onUpdateDo;
    void update() override {
        // The test matters because calling an empty std::function throws.
        if (onUpdateDo) onUpdateDo(*this);
    }
};

using Lines = std::vector<std::string>;

// "label@frame" entries, so a test sees in which frame each step of a routine ran.
struct Trace {
    // Borrowed from the engine; read at the moment of marking, so an entry carries the frame in
    // which the step ran.
    const Time* clock;
    Lines lines;

    void clear() { lines.clear(); }
    bool empty() const { return lines.empty(); }
    // Lets EXPECT_EQ compare a Trace directly with a list of expected entries.
    bool operator==(const Lines& expected) const { return lines == expected; }
    // GoogleTest finds this by argument-dependent lookup and prints the entries when a comparison
    // fails.
    friend void PrintTo(const Trace& trace, std::ostream* out) {
        *out << ::testing::PrintToString(trace.lines);
    }
};

void mark(Trace* trace, const std::string& label) {
    trace->lines.push_back(label + "@" + std::to_string(trace->clock->frameCount));
}

// Sets a flag when the coroutine frame holding it is freed.
struct FrameFreed {
    bool* freed;
    ~FrameFreed() { *freed = true; }
};

// Makes count + 1 marks over count waits: with "a" and 2 it gives a0, a1, then "a end" two frames
// after the start. A count of 0 never suspends, so the routine is over before startRoutine
// returns. The name is taken by value because the coroutine outlives the caller's temporary
// string.
Routine steps(Trace* trace, std::string name, int count) {
    for (int i = 0; i < count; ++i) {
        mark(trace, name + std::to_string(i));
        co_await nextFrame;
    }
    mark(trace, name + " end");
}

Routine tickForever(int* ticks, bool* freed) {
    // Lives in the coroutine frame. The loop has no exit, so the flag can only be set by something
    // outside ending the routine.
    FrameFreed guard{freed};
    for (;;) {
        // Counted before the wait, so the start itself gives 1 and each later resume adds one.
        ++*ticks;
        co_await nextFrame;
    }
}

struct Fixture {
    // Must stay the first member: the initializers below it use the engine, and it is destroyed
    // after them.
    Engine engine;
    GameObject* object = engine.world().createObject("host");
    Host* host = object->addComponent<Host>();
    Trace trace{&engine.time(), {}};
};

TEST(CoreRoutine, StartRunsToTheFirstWaitAndNextFrameResumesOnTheFollowingFrame) {
    Fixture f;
    RoutineHandle handle = f.host->startRoutine(steps(&f.trace, "a", 2));
    EXPECT_EQ(f.trace, (Lines{"a0@0"}));
    EXPECT_TRUE(handle.isRunning());
    f.engine.step(kFrame);
    f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"a0@0", "a1@1", "a end@2"}));
    EXPECT_FALSE(handle.isRunning());

    // Started during an update, the first wait still lasts until the next frame.
    f.trace.clear();
    // Runs in frame 3 and clears itself, otherwise frame 4 would start a second "b". The routine
    // pass later in frame 3 must not resume the new routine, hence "b end" at 4.
    f.host->onUpdateDo = [&](Host& self) {
        self.startRoutine(steps(&f.trace, "b", 1));
        self.onUpdateDo = nullptr;
    };
    f.engine.step(kFrame);
    f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"b0@3", "b end@4"}));
}

Routine waitThenMark(Trace* trace, float seconds) {
    co_await waitSeconds(seconds);
    mark(trace, "waited");
}

TEST(CoreRoutine, WaitSecondsCountsScaledGameTime) {
    Fixture f;
    f.engine.time().timeScale = 0.5f;
    f.host->startRoutine(waitThenMark(&f.trace, 1.0f));
    // 0.25 s frames at half speed: game time reaches 1 s at the eighth frame.
    for (int i = 0; i < 7; ++i)
        f.engine.step(0.25f);
    // Seven frames give 7 * 0.25 * 0.5 = 0.875 s. Steps of 0.125 are exact in binary, so the
    // eighth lands on 1 s without rounding error.
    EXPECT_TRUE(f.trace.empty());
    f.engine.step(0.25f);
    EXPECT_EQ(f.trace, (Lines{"waited@8"}));

    // Stopped time holds the wait indefinitely.
    f.trace.clear();
    f.engine.time().timeScale = 0.0f;
    f.host->startRoutine(waitThenMark(&f.trace, 0.1f));
    for (int i = 0; i < 30; ++i)
        f.engine.step(kFrame);
    EXPECT_TRUE(f.trace.empty());
    f.engine.time().timeScale = 1.0f;
    // The stopped stretch covered frames 9 to 38 and added nothing to the wait. Six frames of 1/60
    // s make up the 0.1 s, ending at frame 44.
    for (int i = 0; i < 6; ++i)
        f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"waited@44"}));
}

Routine untilFlag(Trace* trace, const bool* flag) {
    // Captures the pointer, not the value, so each check sees the test's current flag.
    co_await waitUntil([flag] { return *flag; });
    mark(trace, "flag seen");
}

TEST(CoreRoutine, WaitUntilResumesInTheFrameTheConditionHolds) {
    Fixture f;
    bool flag = false;
    f.host->startRoutine(untilFlag(&f.trace, &flag));
    f.engine.step(kFrame);
    f.engine.step(kFrame);
    EXPECT_TRUE(f.trace.empty());
    // Set during frame 3's update, seen in the same frame's routine pass.
    f.host->onUpdateDo = [&](Host& self) {
        // Relies on the frame count being advanced before updates run, and on updates running
        // before the routine pass.
        if (f.engine.time().frameCount == 3) flag = true;
        (void)self;
    };
    f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"flag seen@3"}));
}

Routine awaitOther(Trace* trace, std::shared_ptr<RoutineHandle> other) {
    // Gives the test time to fill the slot when this routine is started first. The handle is read
    // only after this wait, which is why it is shared rather than passed by value.
    co_await nextFrame;
    co_await *other;
    mark(trace, "other over");
}

// Awaits at once, so the handle must already refer to the routine when this one starts.
Routine awaitHandle(Trace* trace, RoutineHandle other) {
    co_await other;
    mark(trace, "other over");
}

TEST(CoreRoutine, AwaitingARoutineContinuesInTheFrameItEnds) {
    // The waiter may come before or after the awaited routine in the scheduler's order.
    for (bool waiterFirst : {false, true}) {
        SCOPED_TRACE(waiterFirst ? "waiter started first" : "awaited started first");
        Fixture f;
        auto slot = std::make_shared<RoutineHandle>();
        if (waiterFirst) f.host->startRoutine(awaitOther(&f.trace, slot));
        *slot = f.host->startRoutine(steps(&f.trace, "a", 3));
        if (!waiterFirst) f.host->startRoutine(awaitOther(&f.trace, slot));
        for (int i = 0; i < 4; ++i)
            f.engine.step(kFrame);
        // Both orders must give the same trace: the waiter continues in frame 3 itself, not one
        // frame later, even if the scheduler reaches it before the routine it waits on.
        EXPECT_EQ(f.trace, (Lines{"a0@0", "a1@1", "a2@2", "a end@3", "other over@3"}));
    }
}

TEST(CoreRoutine, AwaitingAFinishedOrStoppedRoutine) {
    Fixture f;
    RoutineHandle finished = f.host->startRoutine(steps(&f.trace, "x", 0));
    f.host->startRoutine(awaitHandle(&f.trace, finished));
    // "x" ended during its own start, so awaiting it does not suspend and both marks fall in frame
    // 0.
    EXPECT_EQ(f.trace, (Lines{"x end@0", "other over@0"}));

    f.trace.clear();
    int ticks = 0;
    bool freed = false;
    RoutineHandle endless = f.host->startRoutine(tickForever(&ticks, &freed));
    f.host->startRoutine(awaitHandle(&f.trace, endless));
    f.engine.step(kFrame);
    endless.stop();
    // Stopping from outside frees the coroutine immediately, without waiting for a step. The
    // waiter, however, continues only in the next frame's pass, frame 2.
    EXPECT_TRUE(freed);
    f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"other over@2"}));

    // An awaited routine ended because its own object was destroyed.
    f.trace.clear();
    GameObject* other = f.engine.world().createObject("other");
    RoutineHandle doomed = other->addComponent<Host>()->startRoutine(tickForever(&ticks, &freed));
    f.host->startRoutine(awaitHandle(&f.trace, doomed));
    f.engine.world().destroy(*other);
    f.engine.step(kFrame);
    f.engine.step(kFrame);
    // The destroy is asked for after frame 2 and takes effect at the end of frame 3, past that
    // frame's routine pass, so the waiter wakes in frame 4.
    EXPECT_EQ(f.trace, (Lines{"other over@4"}));
}

// An operation that finishes when the test says so, by setting the flag that isDone reports.
class ManualOperation : public AsyncOperation {
  public:
    bool done = false;
    bool isDone() const override { return done; }
};

Routine awaitOperation(Trace* trace, std::shared_ptr<ManualOperation> operation) {
    co_await operation;
    mark(trace, "operation done");
}

TEST(CoreRoutine, AwaitingAnAsyncOperation) {
    Fixture f;
    auto operation = std::make_shared<ManualOperation>();
    f.host->startRoutine(awaitOperation(&f.trace, operation));
    f.engine.step(kFrame);
    EXPECT_TRUE(f.trace.empty());
    operation->done = true;
    f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"operation done@2"}));

    // One already done does not suspend.
    f.trace.clear();
    f.host->startRoutine(awaitOperation(&f.trace, operation));
    // No step was made since the last check, so the frame is still 2.
    EXPECT_EQ(f.trace, (Lines{"operation done@2"}));
}

TEST(CoreRoutine, HidingTheObjectEndsRoutinesForGoodButDisablingTheComponentDoesNot) {
    Fixture f;
    int ticks = 0;
    bool freed = false;
    RoutineHandle handle = f.host->startRoutine(tickForever(&ticks, &freed));
    f.engine.step(kFrame);
    EXPECT_EQ(ticks, 2);

    f.host->setEnabled(false);
    f.engine.step(kFrame);
    // The disabled component's routine was resumed again: 1 at the start, then one per step.
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(handle.isRunning());

    GameObject* child = f.engine.world().createObject("child", &f.object->transform());
    int childTicks = 0;
    bool childFreed = false;
    child->addComponent<Host>()->startRoutine(tickForever(&childTicks, &childFreed));

    f.object->setActive(false);
    EXPECT_FALSE(handle.isRunning());
    EXPECT_TRUE(freed);
    EXPECT_TRUE(childFreed);  // hiding a parent ends routines below it too
    f.object->setActive(true);
    f.host->setEnabled(true);
    for (int i = 0; i < 3; ++i)
        f.engine.step(kFrame);
    // Showing the object and enabling the component again revives nothing: the counts stay where
    // they were when the object was hidden.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(childTicks, 1);

    // A hidden object cannot start one.
    auto capture = std::make_shared<CaptureSink>();
    // Attached just around the refused start, so the captured text comes from that call and the
    // sink does not stay registered for later tests.
    Log::addSink(capture);
    f.object->setActive(false);
    RoutineHandle refused = f.host->startRoutine(tickForever(&ticks, &freed));
    Log::removeSink(capture);
    EXPECT_FALSE(refused.isRunning());
    EXPECT_TRUE(capture->contains("routine not started: object 'host' is hidden"));
}

TEST(CoreRoutine, DestroyingTheOwnerEndsItsRoutinesAtTheEndOfTheFrame) {
    struct Case {
        const char* what;
        bool destroyObject;
        float delay;
    };
    for (const Case& c : {Case{"object", true, 0.0f}, Case{"component", false, 0.0f},
                          Case{"component after a delay", false, 0.05f}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        int ticks = 0;
        bool freed = false;
        RoutineHandle handle = f.host->startRoutine(tickForever(&ticks, &freed));
        if (c.destroyObject)
            f.engine.world().destroy(*f.object, c.delay);
        else
            f.engine.world().destroy(*f.host, c.delay);
        f.engine.step(kFrame);
        // Still resumed in the frame the destroy was asked for.
        EXPECT_EQ(ticks, 2);
        // The delayed case needs several frames, about three for 0.05 s, while the others end in
        // the first. The limit of 10 keeps a routine that never ends from hanging the test.
        while (handle.isRunning() && f.engine.time().frameCount < 10)
            f.engine.step(kFrame);
        EXPECT_TRUE(freed);
        const int ticksAtEnd = ticks;
        f.engine.step(kFrame);
        EXPECT_EQ(ticks, ticksAtEnd);
        EXPECT_EQ(f.engine.routines().activeCount(), 0u);
    }
}

TEST(CoreRoutine, StopAllRoutinesEndsOnlyThatComponentsRoutines) {
    Fixture f;
    Host* other = f.object->addComponent<Host>();
    int ticks[3] = {};
    bool freed[3] = {};
    f.host->startRoutine(tickForever(&ticks[0], &freed[0]));
    f.host->startRoutine(tickForever(&ticks[1], &freed[1]));
    other->startRoutine(tickForever(&ticks[2], &freed[2]));
    // Both components sit on the same object, so this shows that routines belong to the component
    // that started them. The first two stop before the step and stay at 1 tick; the third goes on
    // to 2.
    f.host->stopAllRoutines();
    f.engine.step(kFrame);
    EXPECT_TRUE(freed[0] && freed[1]);
    EXPECT_FALSE(freed[2]);
    EXPECT_EQ(ticks[0], 1);
    EXPECT_EQ(ticks[2], 2);
}

Routine hideOwnObject(Trace* trace, GameObject* object, bool* freed) {
    FrameFreed guard{freed};
    co_await nextFrame;
    // Ends this very routine while its body is running. The body still runs on to its next wait,
    // so the mark below is recorded, but it is never resumed after that.
    object->setActive(false);
    mark(trace, "after hiding");
    co_await nextFrame;
    mark(trace, "never");
}

Routine nested(Trace* trace, Host* host, bool* freed) {
    // The inner routine hides the object while the outer one waits on it.
    co_await host->startRoutine(hideOwnObject(trace, &host->gameObject(), freed));
    mark(trace, "never either");
}

TEST(CoreRoutine, RoutineThatHidesItsOwnObjectIsSafe) {
    Fixture f;
    bool freed = false;
    bool nestedFreed = false;
    f.host->startRoutine(hideOwnObject(&f.trace, f.object, &freed));
    f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"after hiding@1"}));
    EXPECT_TRUE(freed);

    f.trace.clear();
    f.object->setActive(true);
    f.host->startRoutine(nested(&f.trace, f.host, &nestedFreed));
    for (int i = 0; i < 3; ++i)
        f.engine.step(kFrame);
    // The inner routine starts after frame 1 and hides the object in frame 2. The outer one
    // belongs to the same host, so it ends too instead of continuing when the inner one is over.
    EXPECT_EQ(f.trace, (Lines{"after hiding@2"}));
    EXPECT_TRUE(nestedFreed);
    EXPECT_EQ(f.engine.routines().activeCount(), 0u);
}

Routine destroyOwnObject(Trace* trace, GameObject* object) {
    co_await nextFrame;
    // Destruction is put off to the end of the frame, so the next mark is still made in frame 1
    // and the wait after it is never resumed.
    object->world().destroy(*object);
    mark(trace, "destroy asked");
    co_await nextFrame;
    mark(trace, "never");
}

TEST(CoreRoutine, RoutineThatDestroysItsOwnObjectEndsWithIt) {
    Fixture f;
    f.host->startRoutine(destroyOwnObject(&f.trace, f.object));
    for (int i = 0; i < 3; ++i)
        f.engine.step(kFrame);
    EXPECT_EQ(f.trace, (Lines{"destroy asked@1"}));
    EXPECT_EQ(f.engine.routines().activeCount(), 0u);
}

}  // namespace
}  // namespace engine
