#include "engine/anim/animation.h"
#include "engine/app/app.h"
#include "engine/app/window.h"
#include "engine/audio/audio.h"
#include "engine/image/image_io.h"
#include "engine/paths/road_path.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/particles.h"
#include "offscreen_video.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace engine {
namespace {

namespace fs = std::filesystem;

// The game's content, a log capture and a data directory of its own.
class DemoScene : public ::testing::Test {
  protected:
    DemoScene() { Log::addSink(log_); }
    ~DemoScene() override { Log::removeSink(log_); }

    // Starts the app with the Demo scene loaded; false (with a failure) when anything is missing.
    bool start(PresentationOptions options) {
        AppOptions appOptions;
        appOptions.consoleLog = false;
        appOptions.dataDir = dir_.path() / "data";
        std::string error;
        app_ = AppSetup::create(appOptions, error);
        if (app_) presentation_ = Presentation::start(app_->engine(), options, error);
        const bool ready = presentation_ &&
                           installGameSystems(app_->engine(), options.headless, error) &&
                           app_->engine().scenes().loadNow("Demo", error);
        EXPECT_TRUE(ready) << error;
        return ready;
    }

    std::vector<std::string> errorLines() const {
        std::vector<std::string> errors;
        for (const auto& entry : log_->entries())
            if (entry.level == LogLevel::Error) errors.push_back(entry.text);
        return errors;
    }

    World& world() { return app_->engine().world(); }

    TempDir dir_;
    std::shared_ptr<CaptureSink> log_ = std::make_shared<CaptureSink>();
    std::unique_ptr<AppSetup> app_;
    std::unique_ptr<Presentation> presentation_;
};

TEST_F(DemoScene, RunsHeadlessWithItsPileFiguresAndAButtonThatBlasts) {
    // A tap on the button, near the bottom middle of the screen.
    const fs::path script = dir_.path() / "tap.json";
    std::ofstream(script) << R"([{"t": 0.5, "type": "down", "x": 0.5, "y": 0.875},
                                 {"t": 0.6, "type": "up", "x": 0.5, "y": 0.875}])";
    PresentationOptions options;
    options.headless = true;
    options.inputScript = script;
    ASSERT_TRUE(start(options));

    GameObject* vehicle = world().findObject("Vehicle");
    ASSERT_TRUE(vehicle);
    const Vec3 startPosition = vehicle->transform().position();
    presentation_->run(60);
    EXPECT_EQ(errorLines(), std::vector<std::string>{});

    // The pile: 400 spheres sharing one material, so they draw as one instanced batch.
    Transform* stack = vehicle->transform().find("Stack");
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->childCount(), 400);
    std::set<const Material*> materials;
    for (Transform* ball : stack->children())
        materials.insert(ball->gameObject().getComponent<MeshRenderer>()->material().get());
    EXPECT_EQ(materials.size(), 1u);

    // It drove along the road, carrying the pile.
    auto* follower = vehicle->getComponent<PathFollower>();
    EXPECT_NEAR(follower->distance, 30.0f + 3.5f, 0.1f);
    EXPECT_GT(glm::length(vehicle->transform().position() - startPosition), 3.4f);

    const auto animators = world().findAll<Animator>();
    EXPECT_EQ(animators.size(), 12u);
    for (const Animator* animator : animators) {
        EXPECT_EQ(animator->currentState(), "Cheer");
        EXPECT_GT(animator->stateTime(), 0.9);
    }

    // The tap played the click and the blast sound and threw sparks off the pile.
    auto* burst = vehicle->transform().find("Burst");
    ASSERT_TRUE(burst);
    EXPECT_FALSE(burst->gameObject().getComponent<ParticleSystem>()->particles().empty());
    EXPECT_EQ(burst->gameObject().getComponent<AudioSource>()->playsRequested(), 1u);
    GameObject* button = world().findObject("BlastButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->getComponent<AudioSource>()->playsRequested(), 1u);
}

struct Pixel {
    int r, g, b;
};

// The Demo drawn through an off-screen context: sky at the top, the red button near the bottom,
// and a picture with plenty of colours in between.
class DemoScreenshot : public DemoScene, public ::testing::WithParamInterface<bool> {};

TEST_P(DemoScreenshot, ShowsSkyButtonAndAFullScene) {
    useOffscreenVideo();
    PresentationOptions options;
    options.window.gles = GetParam();
    options.window.vsync = false;
    options.screenshot = dir_.path() / "demo.png";
    ASSERT_TRUE(start(options));
    presentation_->run(30);
    std::string error;
    ASSERT_TRUE(presentation_->finish(error)) << error;
    EXPECT_EQ(errorLines(), std::vector<std::string>{});

    const auto image = loadImage(options.screenshot, error);
    ASSERT_TRUE(image) << error;
    ASSERT_EQ(image->width, 540);
    ASSERT_EQ(image->height, 960);
    auto at = [&](float x, float yFromTop) {
        const size_t column = size_t(x * float(image->width - 1));
        const size_t row = size_t(yFromTop * float(image->height - 1));
        const uint8_t* p = &image->rgba[(row * size_t(image->width) + column) * 4];
        return Pixel{p[0], p[1], p[2]};
    };
    const Pixel sky = at(0.5f, 0.01f);
    EXPECT_GT(sky.b, sky.r);
    EXPECT_GT(sky.b, 150);
    const Pixel button = at(0.3f, 0.875f);
    EXPECT_GT(button.r, 180);
    EXPECT_LT(button.g, 110);
    std::set<int> colours;
    for (size_t i = 0; i < image->rgba.size(); i += 4)
        colours.insert(image->rgba[i] << 16 | image->rgba[i + 1] << 8 | image->rgba[i + 2]);
    EXPECT_GT(colours.size(), 1000u);
}

// Screenshot runs step a fixed 1/60 s per frame, so two of them show the same moment. The
// software GL driver is bit-exact from run to run, so the files must match byte for byte.
TEST_F(DemoScene, WindowedScreenshotRunsMatchByteForByte) {
#ifdef BLASTLINE_SANITIZED
    // Two full windowed runs on the software rasteriser the sanitizer build must use take
    // minutes; the plain build runs this check.
    GTEST_SKIP() << "too slow under the sanitizer";
#endif
    std::vector<std::string> pictures;
    for (const char* name : {"first", "second"}) {
        const fs::path shot = dir_.path() / (std::string(name) + ".png");
        const std::string command = std::string("SDL_VIDEODRIVER=offscreen ") + BLASTLINE_BINARY +
                                    " --scene Demo --frames 30 --screenshot " + shot.string() +
                                    " --data-dir " + (dir_.path() / name).string() +
                                    " > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::ifstream in(shot, std::ios::binary);
        pictures.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(pictures.back().empty()) << shot;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
}

// A screenshot that cannot be written (a full disk) fails the run with the reason.
TEST_F(DemoScene, AScreenshotOntoAFullDiskFailsTheRun) {
    const std::string command = std::string("SDL_VIDEODRIVER=offscreen ") + BLASTLINE_BINARY +
                                " --scene Demo --frames 2 --screenshot /dev/full --data-dir " +
                                (dir_.path() / "data").string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find("blastline: /dev/full: cannot write PNG: No space left on device"),
              std::string::npos)
        << output;
}

INSTANTIATE_TEST_SUITE_P(GlAndGles, DemoScreenshot, ::testing::Values(false, true),
                         [](const auto& instance) { return instance.param ? "Gles" : "GlCore"; });

}  // namespace
}  // namespace engine
