/*
 * Steps a small engine with input, UI, a camera and a canvas frame by frame, and checks where a UI
 * element anchored to a world object lands on the screen. The fixture builds the scene afresh for
 * each test; a test then changes the screen size, the target, the anchor or the camera, calls
 * engine.step and reads the outcome back from the UI system. Rectangles and batches describe the
 * last step, so a change has to be followed by another step before it is checked.
 */
#include "engine/cameras/camera.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/world_anchor.h"

#include <gtest/gtest.h>

namespace engine {

// Moves a target in update and the camera in lateUpdate, as game code and camera rigs do.
class AnchorTestMover : public Component {
    ENGINE_COMPONENT(AnchorTestMover)
  public:
    // Both references must be set before the first frame, because update and lateUpdate use them
    // without a check.
    Ref<GameObject> target;
    Ref<GameObject> camera;
    void update() override {
        target->transform().setPosition(target->transform().position() + Vec3(1, 0, 0));
    }
    void lateUpdate() override {
        camera->transform().setPosition(camera->transform().position() + Vec3(0, 0, 1));
    }
};

ENGINE_REGISTER_COMPONENT(AnchorTestMover) {}

namespace {

// A camera at the origin looking along +Z, a target 10 units ahead, and a canvas holding a
// panel (offset from the centre and scaled 2x, so placement must undo the parent's mapping) with
// the anchored bar and its fill inside.
class UiWorldAnchorTest : public ::testing::Test {
  protected:
    UiWorldAnchorTest() {
        // The engine takes ownership of both systems, so the raw pointers kept here must not
        // outlive it.
        input = engine.addSystem(std::make_unique<Input>());
        ui = engine.addSystem(std::make_unique<UiSystem>());
        cameraObject = engine.world().createObject("Camera");
        camera = cameraObject->addComponent<Camera>();
        target = engine.world().createObject("Enemy");
        // The height of -2 cancels the worldOffset of 2 set below, so the anchored point is (0, 0,
        // 10), on the camera's axis.
        target->transform().setPosition({0, -2, 10});

        GameObject* canvas = engine.world().createObject("Canvas");
        canvas->addComponent<UiCanvas>();
        panel = engine.world().createObject("Panel", &canvas->transform());
        auto* panelRect = panel->addComponent<UiRect>();
        // Equal minimum and maximum anchors pin the rect to a point, so its size comes from
        // sizeDelta alone.
        panelRect->anchorMin = panelRect->anchorMax = Vec2(0.25f, 0.75f);
        panelRect->sizeDelta = Vec2(300.0f);
        panel->transform().setLocalScale({2, 2, 1});

        bar = engine.world().createObject("HealthBar", &panel->transform());
        auto* rect = bar->addComponent<UiRect>();
        rect->anchorMin = rect->anchorMax = Vec2(0.0f);
        rect->sizeDelta = {100, 20};
        bar->addComponent<UiImage>();
        anchor = bar->addComponent<UiWorldAnchor>();
        anchor->target = target;
        anchor->worldOffset = {0, 2, 0};
        anchor->screenOffset = {0, 30};
        fill = engine.world().createObject("Fill", &bar->transform());
        fill->addComponent<UiRect>();
        fill->addComponent<UiImage>();
    }

    // Centre of the object's screen rectangle after the last frame; null when it was not laid out.
    std::optional<Vec2> centreOf(const GameObject* object) const {
        const Rect2* r = ui->screenRect(*object);
        return r ? std::optional<Vec2>(r->center()) : std::nullopt;
    }
    size_t verticesDrawn() const {
        size_t n = 0;
        // The panel has no image, so the count comes from the bar and its fill and is zero when
        // both are hidden.
        for (const UiBatch& b : ui->drawList().batches)
            n += b.vertices.size();
        return n;
    }

    Engine engine;
    Input* input = nullptr;
    UiSystem* ui = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    GameObject* target = nullptr;
    GameObject* panel = nullptr;
    GameObject* bar = nullptr;
    GameObject* fill = nullptr;
    UiWorldAnchor* anchor = nullptr;
};

TEST_F(UiWorldAnchorTest, TargetAheadSitsAtTheScreenCentrePlusTheScreenOffsetAtAnySize) {
    const Vec2 sizes[] = {{540, 960}, {1080, 1920}, {800, 600}};
    // One engine goes through the sizes in turn, so the later ones also check placement after a
    // resize. The bar's centre is expected at (270, 510) for 540x960 and at (400, 330) for
    // 800x600.
    for (const Vec2 size : sizes) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        input->setScreenSize(int(size.x), int(size.y));
        engine.step(1.0f / 60.0f);
        const auto centre = centreOf(bar);
        ASSERT_TRUE(centre);
        EXPECT_NEAR(centre->x, size.x / 2, 0.01f);
        EXPECT_NEAR(centre->y, size.y / 2 + 30, 0.01f);
        // Its size still follows the canvas and panel scales, and its child goes along.
        const float scale = 2 * UiCanvas().scaleFor(size);
        EXPECT_NEAR(ui->screenRect(*bar)->size().x, 100 * scale, 0.01f);
        EXPECT_EQ(centreOf(fill), centre);
    }
}

TEST_F(UiWorldAnchorTest, AnimatedLocalPositionAddsToThePlacement) {
    input->setScreenSize(540, 960);
    bar->transform().setLocalPosition({0, 10, 0});  // panel units: 20 canvas units, 10 pixels
    // The local position is set once but checked over three frames: a placement that fed its own
    // result back into it would drift further with each frame.
    for (int frame = 0; frame < 3; ++frame) {
        engine.step(1.0f / 60.0f);
        EXPECT_NEAR(centreOf(bar)->y, 480 + 30 + 10, 0.01f);
    }
}

TEST_F(UiWorldAnchorTest, NotDrawnWhileThePointIsBehindTheCameraTooFarOrThereIsNoTarget) {
    input->setScreenSize(540, 960);
    engine.step(1.0f / 60.0f);
    ASSERT_GT(verticesDrawn(), 0u);

    // The anchored point becomes (0, 0, -10), behind the camera, and the fill has to vanish
    // together with its parent.
    target->transform().setPosition({0, -2, -10});
    engine.step(1.0f / 60.0f);
    EXPECT_FALSE(centreOf(bar));
    EXPECT_FALSE(centreOf(fill));
    EXPECT_EQ(verticesDrawn(), 0u);
    // Hiding must not deactivate the object, so it can come back below without anyone switching it
    // on.
    EXPECT_TRUE(bar->activeInHierarchy());

    target->transform().setPosition({0, -2, 10});
    engine.step(1.0f / 60.0f);
    EXPECT_GT(verticesDrawn(), 0u);

    // Beyond its reach (the point is 10 units away) it is not drawn either.
    anchor->maxDistance = 9.0f;
    engine.step(1.0f / 60.0f);
    EXPECT_EQ(verticesDrawn(), 0u);
    anchor->maxDistance = 11.0f;
    engine.step(1.0f / 60.0f);
    EXPECT_GT(verticesDrawn(), 0u);

    // The anchor still holds its reference to the destroyed object, and the frames that follow
    // must cope with that.
    engine.world().destroy(*target);
    engine.step(1.0f / 60.0f);
    engine.step(1.0f / 60.0f);
    EXPECT_EQ(verticesDrawn(), 0u);
}

TEST_F(UiWorldAnchorTest, FollowsTargetAndCameraMovedInTheSameFrame) {
    input->setScreenSize(540, 960);
    auto* mover = engine.world().createObject("Mover")->addComponent<AnchorTestMover>();
    mover->target = target;
    mover->camera = cameraObject;
    for (int frame = 0; frame < 3; ++frame) {
        engine.step(1.0f / 60.0f);
        // The expected point is computed from the positions at the end of the step, after both
        // hooks. A bar placed before lateUpdate would lag one camera move behind and miss the
        // tolerance.
        const Vec3 expected =
            camera->worldToScreenPoint(target->transform().position() + anchor->worldOffset);
        const auto centre = centreOf(bar);
        ASSERT_TRUE(centre);
        EXPECT_NEAR(centre->x, expected.x, 0.01f);
        EXPECT_NEAR(centre->y, expected.y + 30, 0.01f);
    }
    // Shows that the target really moved: with an idle mover the bar would stay at x 270 and still
    // pass the loop above.
    EXPECT_GT(centreOf(bar)->x, 270 + 10);
}

TEST_F(UiWorldAnchorTest, IsRegisteredWithItsFields) {
    const ComponentType* type = ComponentRegistry::instance().find("UiWorldAnchor");
    ASSERT_TRUE(type);
    for (const char* field : {"target", "worldOffset", "screenOffset"})
        EXPECT_TRUE(type->field(field)) << field;
}

}  // namespace
}  // namespace engine
