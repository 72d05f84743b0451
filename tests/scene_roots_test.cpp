/*
 * Loads a scene built in code and checks what the live copies keep. The scene list asks the source
 * for the scene by name, the source hands out the template, and the template's children then stand
 * in the world as roots of their own. The template is fully wired before loading, since the copies
 * are made from it.
 */
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/scenes.h"

#include <gtest/gtest.h>

namespace {

class Pointer : public engine::Component {
    ENGINE_COMPONENT(Pointer)
  public:
    engine::Ref<engine::GameObject> target;
};

ENGINE_REGISTER_COMPONENT(Pointer) {
    type.field("target", &Pointer::target);
}

// A scene source holding one scene built in code.
class OneScene : public engine::SceneSource {
  public:
    // Only a reference is kept, so the root must outlive the source.
    explicit OneScene(engine::GameObject& root) : root_(root) {}
    bool hasScene(const std::string& name) const override { return name == "Only"; }
    engine::GameObject* sceneTemplate(const std::string&, std::string&) override { return &root_; }

  private:
    engine::GameObject& root_;
};

TEST(SceneRoots, ReferencesBetweenRootsFollowTheCopiesAndSurvivalFlagsStay) {
    engine::Engine e;
    engine::World& world = e.world();
    engine::GameObject* root = world.createTemplateObject("Scene");
    engine::GameObject* a = world.createTemplateObject("A", &root->transform());
    engine::GameObject* b = world.createTemplateObject("B", &root->transform());
    b->setSurvivesSceneChange(true);
    a->addComponent<Pointer>()->target = b;

    OneScene source(*root);
    e.scenes().setSource(&source);
    std::string error;
    ASSERT_TRUE(e.scenes().loadNow("Only", error)) << error;

    engine::GameObject* liveA = world.findObject("A");
    engine::GameObject* liveB = world.findObject("B");
    ASSERT_NE(liveA, nullptr);
    ASSERT_NE(liveB, nullptr);
    EXPECT_NE(liveB, b);
    // A reference copied as it stood would still point at the template b, which the check above
    // tells apart from liveB.
    EXPECT_EQ(liveA->getComponent<Pointer>()->target.get(), liveB);
    EXPECT_TRUE(liveB->survivesSceneChange());
    EXPECT_EQ(liveA->transform().parent(), nullptr);
}

}  // namespace
