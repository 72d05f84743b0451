#include "engine/ui/active_toggle.h"
#include "engine/core/engine.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ActiveToggleTest, ToggleFlipsTheTargetsOwnFlagAndIgnoresAMissingTarget) {
    Engine engine;
    GameObject* parent = engine.world().createObject("Corner");
    GameObject* content = engine.world().createObject("Content", &parent->transform());
    GameObject* button = engine.world().createObject("Button");
    auto* toggle = button->addComponent<ActiveToggle>();
    engine.step(1.0f / 60);

    EXPECT_TRUE(toggle->invokeOperation("Toggle"));  // no target yet: nothing to flip
    toggle->target = content;
    parent->setActive(false);
    toggle->Toggle();  // flips the own flag even while a parent hides it
    EXPECT_FALSE(content->activeSelf());
    parent->setActive(true);
    EXPECT_FALSE(content->activeInHierarchy());
    EXPECT_TRUE(toggle->invokeOperation("Toggle"));
    EXPECT_TRUE(content->activeInHierarchy());

    engine.world().destroy(*content);
    engine.step(1.0f / 60);
    EXPECT_EQ(toggle->target.get(), nullptr);
    toggle->Toggle();  // a destroyed target reads null
}

}  // namespace
}  // namespace engine
