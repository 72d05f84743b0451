/*
 * Drives coroutines that pause until a frame, a time, a condition, another routine or an operation
 * lets them go on. A co_await stores its wait in the routine's record and suspends; the
 * scheduler's pass tests that wait and resumes the routine when it is due. Records are shared
 * between the scheduler and the owning component, while the coroutine frame is freed as soon as
 * the routine has ended and is not executing.
 */
#include "engine/core/routine.h"

#include "engine/core/log.h"
#include "engine/core/time.h"

#include <algorithm>

namespace engine {

RoutineRecord::~RoutineRecord() {
    if (handle) handle.destroy();
}

void RoutineRecord::cancel() {
    if (ended()) return;
    // Waiters are not resumed from here. If this routine was suspended, isDue finds them ready in
    // a scheduler pass.
    cancelled = true;
    if (!running && handle) {
        handle.destroy();
        handle = {};
    }
}

// The exception goes no further: the coroutine reaches its final suspend point, so resume() counts
// it as finished and its waiters go on.
void Routine::promise_type::unhandled_exception() {
    Log::error("a timed routine ended with an exception");
}

namespace {
Routine::promise_type::Awaiter suspendUntil(RoutineRecord& record, RoutineRecord::Wait wait) {
    record.wait = wait;
    // isDue asks for a later frame than this one, so even a wait of zero seconds lasts until the
    // next frame.
    record.suspendedFrame = record.clock->frameCount;
    return {false};
}
}  // namespace

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitNextFrame) {
    return suspendUntil(*record, RoutineRecord::Wait::NextFrame);
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitSeconds wait) {
    record->resumeAt = record->clock->time + double(wait.seconds);
    return suspendUntil(*record, RoutineRecord::Wait::Seconds);
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitUntil wait) {
    record->condition = std::move(wait.condition);
    return suspendUntil(*record, RoutineRecord::Wait::Until);
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(
    const RoutineHandle& routine) {
    auto other = routine.record().lock();
    // Ready means no suspension: awaiting a routine that has ended carries straight on.
    if (!other || other->ended()) return {true};
    record->awaited = other;
    other->waiters.push_back(record->self);
    return suspendUntil(*record, RoutineRecord::Wait::Routine);
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(
    std::shared_ptr<AsyncOperation> operation) {
    if (!operation || operation->isDone()) return {true};
    record->async = std::move(operation);
    return suspendUntil(*record, RoutineRecord::Wait::Async);
}

RoutineHandle RoutineScheduler::start(Component& owner, Routine routine) {
    // The frame now has no owner until the record takes it, so the early return has to destroy it
    // by hand.
    auto handle = routine.release();
    if (!owner.gameObject().activeInHierarchy() || owner.isDestroying()) {
        Log::error(
            fmt::format("routine not started: object '{}' is hidden", owner.gameObject().name()));
        handle.destroy();
        return {};
    }
    auto record = std::make_shared<RoutineRecord>();
    record->handle = handle;
    record->self = record;
    record->clock = clock_;
    // Must be set before the first resume, because each await_transform writes through this
    // pointer.
    handle.promise().record = record.get();
    auto& owned = owner.routines_;
    owned.erase(std::remove_if(owned.begin(), owned.end(), [](auto& r) { return r->ended(); }),
                owned.end());
    owned.push_back(record);
    records_.push_back(record);
    // The routine may already finish in here; its record then stays listed until the next pass
    // drops it.
    resume(*record);
    return RoutineHandle(record);
}

void RoutineScheduler::resume(RoutineRecord& record) {
    record.wait = RoutineRecord::Wait::None;
    record.running = true;
    record.handle.resume();
    record.running = false;
    // Read before the frame is destroyed, as the handle cannot be asked afterwards. A routine that
    // cancelled itself while running is freed here too.
    const bool done = record.handle.done();
    if (record.cancelled || done) {
        record.handle.destroy();
        record.handle = {};
        if (done) record.finished = true;
    }
    if (!record.ended()) return;
    // Whoever waits on this routine goes on in the same frame.
    auto waiters = std::move(record.waiters);
    for (auto& weak : waiters)
        if (auto waiter = weak.lock();
            waiter && !waiter->ended() && waiter->wait == RoutineRecord::Wait::Routine)
            resume(*waiter);
}

bool RoutineScheduler::isDue(const RoutineRecord& r, int64_t frame, double gameTime) const {
    using Wait = RoutineRecord::Wait;
    switch (r.wait) {
        case Wait::None:
            return false;
        case Wait::NextFrame:
            return frame > r.suspendedFrame;
        case Wait::Seconds:
            return frame > r.suspendedFrame && gameTime >= r.resumeAt;
        case Wait::Until:
            return frame > r.suspendedFrame && r.condition();
        case Wait::Routine: {
            auto other = r.awaited.lock();
            return !other || other->ended();
        }
        case Wait::Async:
            // Unlike the frame and time waits, this one has no frame check and can end in the
            // frame it began.
            return r.async->isDone();
    }
    return false;
}

void RoutineScheduler::resumeDue(int64_t frame, double gameTime) {
    // Routines started during the pass are appended and wait for the next one. Records that
    // stay are moved down over the ended ones as the pass goes.
    const size_t count = records_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        // Resuming may append to records_, so hold the record itself, not the slot.
        RoutineRecord& record = *records_[i];
        if (!record.ended() && isDue(record, frame, gameTime)) resume(record);
        if (record.ended()) continue;
        if (kept != i) records_[kept] = std::move(records_[i]);
        ++kept;
    }
    // With A, B, C and B ended, C moves to index 1 and kept is 2, so index 2 is erased; routines
    // appended during the pass slide down behind C.
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(kept),
                   records_.begin() + static_cast<std::ptrdiff_t>(count));
}

void RoutineScheduler::clear() {
    // Owners hold these records too, so clearing the list without cancelling would leave suspended
    // frames alive.
    for (auto& r : records_)
        r->cancel();
    records_.clear();
}

}  // namespace engine
