#include "level_objects/move_to.h"

#include "common/level_session.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"

ENGINE_REGISTER_COMPONENT(MoveTo) {
    type.field("from", &MoveTo::from).field("to", &MoveTo::to).field("time", &MoveTo::time);
}

namespace {

constexpr float kArrivalDistance = 1.0f;

}  // namespace

void MoveTo::onCreate() {
    registerOperation("StartMove", [this] { StartMove(); });
}

void MoveTo::onStart() {
    if (from && to)
        speed = glm::distance(from->transform().position(), to->transform().position()) / time;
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
        transform().setPosition(engine::moveTowards(
            transform().position(), to->transform().position(), speed * world().time().deltaTime));
    }
}
