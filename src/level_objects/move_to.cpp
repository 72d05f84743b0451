#include "level_objects/move_to.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <cmath>
#include <limits>

ENGINE_REGISTER_COMPONENT(MoveTo) {
    type.field("from", &MoveTo::from)
        .field("to", &MoveTo::to)
        .field("time", &MoveTo::time)
        .operation("StartMove", &MoveTo::StartMove);
}

namespace {

constexpr float kArrivalDistance = 1.0f;

}  // namespace

void MoveTo::onStart() {
    // A trip of no time has no finite speed: it arrives in its first frame.
    if (from && to)
        speed = time > 0.0f
                    ? glm::distance(from->transform().position(), to->transform().position()) / time
                    : std::numeric_limits<float>::infinity();
}

void MoveTo::StartMove() {
    startRoutine(Move());
}

engine::Routine MoveTo::Move() {
    // Without a target there is nowhere to go and nothing to start.
    while (engine::GameObject* target = to.get()) {
        if (glm::distance(transform().position(), target->transform().position()) <=
            kArrivalDistance) {
            if (LevelSession* session = LevelSession::current())
                session->ChangeState(LevelSession::State::PLAY);
            co_return;
        }
        co_await engine::nextFrame;
        if (!to) co_return;
        const engine::Vec3 goal = to->transform().position();
        // Checked apart: an endless speed times a frame of no time would make no number.
        transform().setPosition(std::isinf(speed)
                                    ? goal
                                    : engine::moveTowards(transform().position(), goal,
                                                          speed * world().time().deltaTime));
    }
}
