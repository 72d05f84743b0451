/*
 * Checks the camera switcher and its virtual cameras: blending between named states, cuts, shake,
 * following a target and loading a rig from content. The fixture places two fixed cameras looking
 * at one target and gives the switcher three states. Tests pick a state by name and then step the
 * engine by chosen amounts of time, since the main camera takes on the result only during a step.
 * A last test, outside the fixture, writes its own content files and checks the references in a
 * copied rig.
 */
#include "engine/cameras/cameras.h"
#include "engine/cameras/camera.h"
#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace engine {
namespace {

void expectNear(const Vec3& actual, const Vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The dot product of two unit quaternions is the cosine of half the angle between them. The
// absolute value is needed because q and -q are the same rotation, and the minimum keeps rounding
// just above 1 from making acos return NaN.
float angleBetween(const Quat& a, const Quat& b) {
    return glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(a, b)))));
}

class CameraSwitcherTest : public ::testing::Test {
  protected:
    CameraSwitcherTest() {
        Log::addSink(log);
        e.addSystem(std::make_unique<CameraSystem>());
        target = e.world().createObject("Vehicle");
        play = makeCamera("VcamPlay", {0, 10, -10}, 60.0f);
        boss = makeCamera("VcamBoss", {20, 4, 0}, 40.0f);
        GameObject* main = e.world().createObject("Main Camera");
        main->setTag("MainCamera");
        camera = main->addComponent<Camera>();
        switcher = main->addComponent<CameraSwitcher>();
        // The third value is the blend time: negative means the switcher's default of 2 s, and 0
        // means a cut.
        switcher->states = {{"Play", play, -1.0f}, {"Boss", boss, 1.0f}, {"Win", boss, 0.0f}};
        switcher->defaultState = "Play";
        switcher->defaultBlendTime = 2.0f;
    }
    // The log's sinks are shared by the whole program, so this one has to be taken out again or
    // later tests would keep writing to it.
    ~CameraSwitcherTest() override { Log::removeSink(log); }

    VirtualCamera* makeCamera(const char* name, Vec3 position, float fov) {
        GameObject* go = e.world().createObject(name);
        go->transform().setPosition(position);
        auto* vcam = go->addComponent<VirtualCamera>();
        vcam->lookAt = target;
        vcam->fieldOfView = fov;
        return vcam;
    }
    const Transform& view() const { return camera->transform(); }

    // Declared before the engine and so destroyed after it.
    std::shared_ptr<CaptureSink> log = std::make_shared<CaptureSink>();
    Engine e;
    GameObject* target;
    VirtualCamera* play;
    VirtualCamera* boss;
    Camera* camera;
    CameraSwitcher* switcher;
};

TEST_F(CameraSwitcherTest, BlendStartsAtOneCameraEasesThroughTheMiddleAndEndsOnTheOther) {
    e.step(0.25f);  // the default state is a cut
    expectNear(view().position(), {0, 10, -10}, 1e-5f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 60.0f);
    const Quat playRotation = play->transform().rotation();
    EXPECT_LT(angleBetween(view().rotation(), playRotation), 0.01f);

    ASSERT_TRUE(switcher->play("Boss"));  // blend time 1 s
    // A step of no time starts the blend without advancing it, so the view must still be exactly
    // on the first camera.
    e.step(0.0f);
    expectNear(view().position(), {0, 10, -10}, 1e-5f);
    EXPECT_TRUE(switcher->isBlending());

    e.step(0.25f);  // eased: a quarter of the time covers less than a quarter of the way
    const float early = view().position().x / 20.0f;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.25f);

    e.step(0.25f);
    // Half the time is half the way even with easing: x = 20 / 2, y = (10 + 4) / 2, z = -10 / 2,
    // and a field of view of (60 + 40) / 2.
    expectNear(view().position(), {10, 7, -5}, 1e-4f);
    EXPECT_NEAR(camera->fieldOfView, 50.0f, 1e-4f);
    const Quat bossRotation = boss->transform().rotation();
    const float halfway = angleBetween(playRotation, bossRotation) / 2.0f;
    EXPECT_NEAR(angleBetween(view().rotation(), playRotation), halfway, 0.01f);

    e.step(0.25f);
    e.step(0.25f);
    EXPECT_FALSE(switcher->isBlending());
    expectNear(view().position(), {20, 4, 0}, 1e-5f);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 40.0f);
    EXPECT_LT(angleBetween(view().rotation(), bossRotation), 0.01f);

    // Afterwards the view stays on the live camera as it moves.
    boss->transform().setPosition({25, 4, 0});
    e.step(0.25f);
    expectNear(view().position(), {25, 4, 0}, 1e-5f);
}

TEST_F(CameraSwitcherTest, StateBlendTimesDefaultsCutsRepeatsAndUnknownNames) {
    e.step(0.25f);
    switcher->play("Win");  // blend time 0: a cut
    e.step(0.0f);
    expectNear(view().position(), {20, 4, 0}, 1e-5f);

    switcher->play("Play");  // the default blend time, 2 s
    e.step(0.25f);
    e.step(0.25f);
    e.step(0.25f);
    e.step(0.25f);
    // Four quarter steps are 1 s of the 2 s default, so the view is at the midpoint again, this
    // time coming from the other side.
    expectNear(view().position(), {10, 7, -5}, 1e-4f);

    switcher->play("Play");  // the same state again leaves the blend running
    e.step(0.25f);
    e.step(0.25f);
    e.step(0.25f);
    e.step(0.25f);
    // Had the repeated call restarted the blend, the view would not have arrived yet after this
    // second.
    expectNear(view().position(), {0, 10, -10}, 1e-5f);

    EXPECT_FALSE(switcher->play("Lose"));
    EXPECT_FALSE(switcher->play("Lose"));
    // Two failed calls give one log entry: an unknown name is reported once.
    EXPECT_EQ(log->entries().size(), 1u);
    EXPECT_TRUE(
        log->contains("CameraSwitcher on 'Main Camera': no state named 'Lose' with a camera"));
    EXPECT_EQ(switcher->currentState(), "Play");
}

TEST_F(CameraSwitcherTest, ShakeJittersAroundTheCameraAndDiesOutWithinItsTime) {
    e.step(0.1f);
    const Vec3 rest = view().position();
    switcher->shake(0.5f, 0.3f);
    float largest = 0.0f;
    for (int i = 0; i < 6; ++i) {
        e.step(0.03f);
        const float off = glm::distance(view().position(), rest);
        // Two axes at full amplitude together give 0.5 × √2, about 0.71, which stays below this
        // bound of 0.75.
        EXPECT_LE(off, 0.5f * 1.5f);  // within the amplitude on each axis
        largest = std::max(largest, off);
    }
    EXPECT_GT(largest, 0.05f);
    switcher->shake(0.01f, 1.0f);  // weaker than what is left: ignored
    e.step(0.2f);
    // 0.18 s and 0.2 s together exceed the first shake's 0.3 s. Had the weaker shake of 1 s been
    // accepted, time would still be left.
    EXPECT_EQ(switcher->shakeLeft(), 0.0f);
    expectNear(view().position(), rest, 1e-5f);
}

TEST_F(CameraSwitcherTest, VirtualCameraFollowsWithOffsetDampingAndTargetHeading) {
    play->follow = target;
    play->followOffset = {0, 3, -6};
    e.step(0.25f);
    // The target is at the origin and there is no damping yet, so the camera stands exactly at the
    // offset.
    expectNear(play->transform().position(), {0, 3, -6}, 1e-5f);
    expectNear(play->transform().forward(), glm::normalize(Vec3(0, -3, 6)), 1e-5f);

    play->damping = 0.5f;
    target->transform().setPosition({0, 0, 10});
    e.step(0.25f);
    // Damping closes the gap exponentially: 1 - exp(-0.5) is about 0.39, so of the target's 10
    // units the camera covers 3.9 and stands at z = -2.07.
    const float closed = 1.0f - std::exp(-0.25f / 0.5f);
    expectNear(play->transform().position(), {0, 3, -6 + 10 * closed}, 1e-4f);

    // A new follow target is joined at once, and a heading offset turns with the target.
    GameObject* turned = e.world().createObject("Turned");
    turned->transform().setEulerAngles({0, 90, 0});
    play->follow = turned;
    play->offsetSpace = VirtualCamera::OffsetSpace::TargetHeading;
    e.step(0.25f);
    // A quarter turn about y carries the offset's -6 on z over to -6 on x. The camera arrives in
    // one step although damping is still 0.5, because the target is new.
    expectNear(play->transform().position(), {-6, 3, 0}, 1e-4f);
}

TEST(CameraRigContent, StatesLoadFromContentAndCopiesPointAtTheirOwnCameras) {
    namespace fs = std::filesystem;
    const TempDir temp;
    const fs::path& dir = temp.path();
    fs::create_directories(dir / "prefabs");
    // A camera is named by "#" and a child's name, with or without the component's type after a
    // colon; both forms appear here.
    std::ofstream(dir / "prefabs/rig.json") << R"({
        "name": "Rig",
        "components": [{"type": "CameraSwitcher", "defaultState": "Play", "states": [
            {"name": "Play", "camera": "#VcamPlay"},
            {"name": "Boss", "camera": "#VcamBoss:VirtualCamera", "blendTime": 0.5}]}],
        "children": [
            {"name": "VcamPlay", "components": [{"type": "VirtualCamera", "fieldOfView": 55}]},
            {"name": "VcamBoss", "components": [{"type": "VirtualCamera", "offsetSpace": "TargetHeading"}]}]})";
    // Uses "blend" where the key is "blendTime", so that loading must fail instead of ignoring the
    // entry.
    std::ofstream(dir / "prefabs/bad.json") << R"({
        "components": [{"type": "CameraSwitcher", "states": [{"name": "Play", "camera": "#", "blend": 1}]}]})";
    {
        Engine e;
        ContentLibrary content(e.world(), dir);
        std::string error;
        GameObject* rig = content.loadTemplate("prefabs/rig.json", error);
        ASSERT_TRUE(rig) << error;
        GameObject* copy = e.world().instantiate(*rig);
        auto* switcher = copy->getComponent<CameraSwitcher>();
        ASSERT_EQ(switcher->states.size(), 2u);
        // The copy's state must point at the camera under the copy, not at the one in the template
        // it was made from.
        EXPECT_EQ(switcher->states[0].camera.get(),
                  copy->transform().find("VcamPlay")->gameObject().getComponent<VirtualCamera>());
        EXPECT_FLOAT_EQ(switcher->states[0].camera->fieldOfView, 55.0f);
        EXPECT_FLOAT_EQ(switcher->states[1].blendTime, 0.5f);
        EXPECT_EQ(switcher->states[1].camera->offsetSpace,
                  VirtualCamera::OffsetSpace::TargetHeading);

        // A failed load returns null and leaves the reason in the error string.
        EXPECT_FALSE(content.loadTemplate("prefabs/bad.json", error));
        EXPECT_NE(error.find("unknown key"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace engine
