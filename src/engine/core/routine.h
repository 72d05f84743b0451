#pragma once

#include "engine/core/component.h"
#include "engine/core/time.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

struct Time;

// Work that finishes over several frames (a scene load, an HTTP request).
class AsyncOperation {
  public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    // 0 to 1.
    virtual float progress() const { return isDone() ? 1.0f : 0.0f; }
};

// What a suspended routine waits for. The owning component ends it (cancel) when its object
// is hidden or it is destroyed, so the scheduler never needs to look at the owner.
struct RoutineRecord {
    enum class Wait : uint8_t { None, NextFrame, Seconds, Until, Routine, Async };

    // What the scheduler reads for every routine every frame comes first, in one cache line.
    std::coroutine_handle<> handle;
    int64_t suspendedFrame = 0;
    double resumeAt = 0.0;
    Wait wait = Wait::None;
    bool finished = false;
    bool cancelled = false;
    bool running = false;
    std::function<bool()> condition;
    std::weak_ptr<RoutineRecord> awaited;
    std::shared_ptr<AsyncOperation> async;
    std::vector<std::weak_ptr<RoutineRecord>> waiters;
    std::weak_ptr<RoutineRecord> self;
    // The clock of the scheduler running it, which its waits are measured on.
    const Time* clock = nullptr;

    bool ended() const { return finished || cancelled; }
    // Frees the coroutine frame unless it is executing right now (then the scheduler frees it
    // when it next suspends).
    void cancel();
    ~RoutineRecord();
};

// Awaitables of a routine.
struct WaitNextFrame {};
inline constexpr WaitNextFrame nextFrame{};
struct WaitSeconds {
    float seconds;
};
inline WaitSeconds waitSeconds(float seconds) {
    return {seconds};
}
struct WaitUntil {
    std::function<bool()> condition;
};
inline WaitUntil waitUntil(std::function<bool()> condition) {
    return {std::move(condition)};
}
// Until `deadline` has passed: a wait on the world outside (see Deadline).
inline WaitUntil waitFor(Deadline deadline) {
    return waitUntil([deadline] { return deadline.passed(); });
}

// A started routine. Awaiting it waits until it ends (finished or stopped).
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineRecord> record) : record_(std::move(record)) {}
    bool isRunning() const {
        auto r = record_.lock();
        return r && !r->ended();
    }
    void stop() {
        if (auto r = record_.lock()) r->cancel();
    }
    const std::weak_ptr<RoutineRecord>& record() const { return record_; }

  private:
    std::weak_ptr<RoutineRecord> record_;
};

// Return type of a timed routine: `Routine Foo() { ...; co_await waitSeconds(1); ... }`.
// Start it with Component::startRoutine.
class Routine {
  public:
    struct promise_type {
        RoutineRecord* record = nullptr;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct Awaiter {
            bool ready;
            bool await_ready() const noexcept { return ready; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Awaiter await_transform(WaitNextFrame);
        Awaiter await_transform(WaitSeconds wait);
        Awaiter await_transform(WaitUntil wait);
        Awaiter await_transform(const RoutineHandle& routine);
        Awaiter await_transform(std::shared_ptr<AsyncOperation> operation);
        template <typename Op, typename = std::enable_if_t<std::is_base_of_v<AsyncOperation, Op>>>
        Awaiter await_transform(std::shared_ptr<Op> operation) {
            return await_transform(std::static_pointer_cast<AsyncOperation>(std::move(operation)));
        }
    };

    explicit Routine(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    std::coroutine_handle<promise_type> release() { return std::exchange(handle_, {}); }

  private:
    std::coroutine_handle<promise_type> handle_;
};

// Resumes routines once per frame, after the per-frame updates.
class RoutineScheduler {
  public:
    explicit RoutineScheduler(const Time& clock) : clock_(&clock) {}

    // Runs the routine at once up to its first wait. A component whose object is hidden cannot
    // start routines (an error is logged and the routine is dropped).
    RoutineHandle start(Component& owner, Routine routine);
    // Resumes every routine whose wait is over and forgets the ended ones.
    void resumeDue(int64_t frame, double gameTime);
    size_t activeCount() const { return records_.size(); }
    void clear();

  private:
    void resume(RoutineRecord& record);
    bool isDue(const RoutineRecord& record, int64_t frame, double gameTime) const;

    const Time* clock_;
    std::vector<std::shared_ptr<RoutineRecord>> records_;
};

}  // namespace engine
