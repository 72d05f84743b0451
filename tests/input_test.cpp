#include "engine/input/input.h"
#include "engine/core/engine.h"
#include "engine/input/input_script.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

InputScript parse(const char* text) {
    std::string error;
    auto script = InputScript::parse(Json::parse(text), error);
    EXPECT_TRUE(script) << error;
    return script ? *script : InputScript{};
}

// What Input said in each frame, as "D" (went down), "H" (held), "U" (went up) or "-".
std::string replay(InputScript script, int frames, std::vector<Vec2>* positions = nullptr) {
    Engine e;
    const Input* input = e.addSystem(std::make_unique<Input>());
    e.addSystem(std::make_unique<PointerInputSystem>(
        nullptr, std::make_shared<InputScript>(std::move(script))));
    std::string seen;
    for (int i = 0; i < frames; ++i) {
        e.step(kFrame);
        const PointerState& p = input->pointer();
        std::string mark =
            std::string(p.down ? "D" : "") + (p.up ? "U" : "") + (p.held && !p.down ? "H" : "");
        seen += (mark.empty() ? "-" : mark) + " ";
        if (positions) positions->push_back(p.position);
    }
    return seen;
}

TEST(InputScriptReplay, DownHeldUpLandInTheFramesTheirTimesFallIn) {
    // Frame n ends at n/60 s; an event counts in the first frame whose clock reached it.
    std::vector<Vec2> positions;
    const std::string seen = replay(parse(R"([
        {"t": 0.02, "type": "down", "x": 0.25, "y": 0.25},
        {"t": 0.04, "type": "move", "x": 0.5,  "y": 0.5},
        {"t": 0.0667, "type": "up", "x": 0.75, "y": 1.0},
        {"t": 0.1, "type": "move", "x": 1.0, "y": 0.0}])"),
                                    7, &positions);
    EXPECT_EQ(seen, "- D H H U - - ");
    // Fractions from the top-left become pixels from the bottom-left of 540×960.
    EXPECT_EQ(positions[1], Vec2(135, 720));
    EXPECT_EQ(positions[2], Vec2(270, 480));
    EXPECT_EQ(positions[3], Vec2(270, 480));
    EXPECT_EQ(positions[4], Vec2(405, 0));
    // A move while up changes the position without pressing.
    EXPECT_EQ(positions[5], Vec2(540, 960));
}

// Two empty scenes: "Splash", then "Level".
class TwoScenes : public SceneSource {
  public:
    explicit TwoScenes(World& world) : root_(*world.createTemplateObject("Scene")) {}
    bool hasScene(const std::string& name) const override {
        return name == "Splash" || name == "Level";
    }
    GameObject* sceneTemplate(const std::string&, std::string&) override { return &root_; }

  private:
    GameObject& root_;
};

TEST(InputScriptReplay, AClockSceneStartsTheScriptAtItsFirstFrame) {
    Engine e;
    const Input* pointer = e.addSystem(std::make_unique<Input>());
    TwoScenes scenes(e.world());
    e.scenes().setSource(&scenes);
    std::string error;
    ASSERT_TRUE(e.scenes().loadNow("Splash", error)) << error;
    auto* input = e.addSystem(std::make_unique<PointerInputSystem>(
        nullptr,
        std::make_shared<InputScript>(
            parse(R"([{"t": 0.02, "type": "down", "x": 0.5, "y": 0.5}])")),
        "Level"));
    std::string seen;
    auto frame = [&] {
        e.step(kFrame);
        seen += pointer->pointer().down ? "D" : "-";
    };
    for (int i = 0; i < 5; ++i)  // a splash of any length: nothing is due yet
        frame();
    EXPECT_FALSE(input->clockStarted());
    e.scenes().load("Level");  // switches at the end of the next frame
    frame();
    frame();  // the level's first frame: 1/60 s on its clock
    EXPECT_TRUE(input->clockStarted());
    frame();  // 2/60 s: the press at 0.02 s is due
    EXPECT_EQ(seen, "-------D");
}

TEST(InputScriptReplay, SameFrameTapAndUnsortedTimes) {
    // A tap inside one frame shows both edges in that frame; a later press then a release are
    // applied in time order even when the file lists them the other way round.
    EXPECT_EQ(replay(parse(R"([
        {"t": 0.001, "type": "down", "x": 0.5, "y": 0.5},
        {"t": 0.002, "type": "up",   "x": 0.5, "y": 0.5},
        {"t": 0.06,  "type": "up",   "x": 0.5, "y": 0.5},
        {"t": 0.03,  "type": "down", "x": 0.5, "y": 0.5}])"),
                     5),
              "DU D H U - ");
    // At exactly t = 1 the event is due in frame 60, although 60 × (1/60) sums to a hair under 1.
    const std::string atOneSecond =
        replay(parse(R"([{"t": 1.0, "type": "down", "x": 0, "y": 0}])"), 61);
    EXPECT_EQ(atOneSecond.substr(59 * 2), "D H ");
}

TEST(InputScriptReplay, BrokenScriptsNameTheEventAndTheProblem) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"t": 0})", "expected an array of pointer events, got object"},
        {R"([{"t": 0, "type": "down", "x": 0, "y": 0}, 5])", "/1: expected object, got integer"},
        {R"([{"type": "down", "x": 0, "y": 0}])", "/0/t: missing"},
        {R"([{"t": "0", "type": "down", "x": 0, "y": 0}])", "/0/t: expected number, got string"},
        {R"([{"t": -1, "type": "down", "x": 0, "y": 0}])", "/0/t: -1 is outside"},
        {R"([{"t": 0, "type": "tap", "x": 0, "y": 0}])",
         "/0/type: expected \"down\", \"move\" or \"up\", got \"tap\""},
        {R"([{"t": 0, "type": "down", "x": 1.5, "y": 0}])", "/0/x: 1.5 is outside [0, 1]"},
        {R"([{"t": 0, "type": "down", "x": 0}])", "/0/y: missing"},
        {R"([{"t": 0, "type": "down", "x": 0, "y": 0, "finger": 2}])", "/0/finger: unknown key"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(InputScript::parse(Json::parse(text), error));
        EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    }
}

TEST(InputScriptReplay, TheGameRefusesABrokenScriptFileAndNamesIt) {
    const TempDir dir;
    const fs::path file = dir.path() / "broken_script.json";
    std::ofstream(file) << R"([{"t": 0, "type": "down", "x": 0.5, "y": 0.5}, {"t": 1}])";
    std::string error;
    EXPECT_FALSE(InputScript::load(file, error));
    EXPECT_EQ(error, file.string() + ": /1/type: missing");

    // A data directory of its own: the player's, or another copy's, is none of this test's.
    const std::string command =
        std::string(BLASTLINE_BINARY) + " --headless --frames 2 --data-dir " +
        (dir.path() / "data").string() + " --input-script " + file.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
    EXPECT_NE(output.find(file.string() + ": /1/type: missing"), std::string::npos) << output;
}

}  // namespace
}  // namespace engine
