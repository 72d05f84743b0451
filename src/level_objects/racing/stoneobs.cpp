/*
 * Passes strt back and forth between update and a routine. While strt is set and children remain,
 * update starts the routine, which clears it, waits, enables one child's component and sets it
 * again for the next child. With a waitTime of 0.2, child 0 is enabled after about 0.2 s and child
 * 1 after about 0.4 s.
 */
#include "level_objects/racing/stoneobs.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "level_objects/racing/drop_stones.h"

using Racing::stoneobs;

ENGINE_REGISTER_COMPONENT(stoneobs) {
    type.field("childNo", &stoneobs::childNo)
        .field("waitTime", &stoneobs::waitTime)
        .operation("TurnOnBool", &stoneobs::TurnOnBool);
}

namespace Racing {

void stoneobs::TurnOnBool() {
    strt = true;
}

void stoneobs::update() {
    if (childNo < transform().childCount() && strt) startRoutine(DropStones());
}

engine::Routine stoneobs::DropStones() {
    strt = false;
    co_await engine::waitSeconds(waitTime);
    // Checked again because children may have gone during the wait.
    if (childNo < transform().childCount()) {
        engine::GameObject& stone = transform().child(childNo)->gameObject();
        // Qualified because inside this class the bare name means the routine.
        if (auto* drop = stone.getComponent<Racing::DropStones>()) drop->setEnabled(true);
    }
    strt = true;
    ++childNo;
    engine::Log::info("Hello");
}

}  // namespace Racing
