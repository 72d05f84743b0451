#include "devtools/autoplay_bot.h"
#include "devtools/balance_report.h"
#include "devtools/content_schemas.h"
#include "engine/app/app.h"
#include "engine/app/content_check.h"
#include "engine/app/window.h"
#include "engine/core/log.h"
#include "engine/core/parse.h"
#include "engine/store/store_system.h"
#include "game/level_choice.h"
#include "game/splash_scene.h"
#include "ui/sound_manager.h"

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

// A bot skill is a number from 0 (a beginner) to 1 (an expert).
std::string checkSkill(const std::string& text) {
    float value = 0.0f;
    if (!engine::parseFloat(text, value) || !(value >= 0.0f && value <= 1.0f))
        return fmt::format("expected a skill from 0 to 1, got \"{}\"", text);
    return {};
}

// A frame count is a plain decimal from 1 to 2^32 - 1 (over two years at 60 frames per second);
// anything else ("-1", "0", "1e23") would otherwise be read as some huge unsigned number.
std::string checkFrameCount(const std::string& text) {
    constexpr uint64_t kMostFrames = std::numeric_limits<uint32_t>::max();
    uint64_t value = 0;
    const char* end = text.data() + text.size();
    // Parsing stops at the first character that is not a digit, so "1e23" yields value 1 with stop
    // at the "e", and only the comparison with end rejects it. A number too large for 64 bits sets
    // status instead.
    const auto [stop, status] = std::from_chars(text.data(), end, value);
    // The empty check must come first because front() needs a character. The cast keeps isdigit
    // defined for bytes above 127.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())) ||
        status != std::errc() || stop != end || value < 1 || value > kMostFrames)
        return fmt::format("expected a whole number of frames from 1 to {}, got \"{}\"",
                           kMostFrames, text);
    // For a CLI11 validator an empty string means the value is accepted; any other text is the
    // error shown to the user.
    return {};
}

// A window size: WIDTHxHEIGHT in screen points, each from 100 to 10000.
std::string parseWindowSize(const std::string& text, int& width, int& height) {
    const size_t cross = text.find('x');
    auto number = [](std::string_view digits, int& value) {
        const auto [stop, status] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && status == std::errc() && stop == digits.data() + digits.size() &&
               value >= 100 && value <= 10000;
    };
    if (cross == std::string::npos || !number(std::string_view(text).substr(0, cross), width) ||
        !number(std::string_view(text).substr(cross + 1), height))
        return fmt::format("expected WIDTHxHEIGHT, each from 100 to 10000, got \"{}\"", text);
    return {};
}

// Everything the command line says; which mode runs follows from it.
struct CommandLine {
    engine::AppOptions app;
    engine::PresentationOptions presentation;
    bool headless = false;
    bool validate = false;
    std::optional<uint64_t> frames;
    std::string scene = "Splash";
    bool sceneGiven = false;
    std::string levelText;
    std::filesystem::path schemaDir;
    bool autoplay = false;
    float botSkill = 0.8f;
    BalanceReportOptions report;
    std::string skillsText;
};

// Declares every flag on `cli`, bound to `command`. The option of --scene is returned so its
// use can be told from its default.
CLI::Option* declareFlags(CLI::App& cli, CommandLine& command) {
    engine::AppOptions& options = command.app;
    cli.add_flag("--headless", command.headless, "Run without a window or sound device");
    cli.add_option("--frames", command.frames, "Quit after N frames")
        ->type_name("N")
        ->check(CLI::Validator(checkFrameCount, "N"));
    cli.add_option("--seed", options.seed, "Seed of the random source")->type_name("N");
    cli.add_option("--data-dir", options.dataDir, "Saved progress and caches")
        ->type_name("DIR")
        ->default_str(options.dataDir.string());
    cli.add_option("--content", options.contentDir, "Content directory")
        ->type_name("DIR")
        ->default_str(options.contentDir.string());
    auto* sceneOption = cli.add_option("--scene", command.scene, "Start scene")
                            ->type_name("NAME")
                            ->capture_default_str();
    cli.add_option("--level", command.levelText,
                   "Start level N of theme THEME in the level scene, saved as the selection")
        ->type_name("THEME:N");
    cli.add_option("--config-url", options.configUrl,
                   "Base URL of the Firebase Installations and Remote Config servers")
        ->type_name("URL");
    cli.add_option("--analytics-url", options.analyticsUrl,
                   "Base URL of the Measurement Protocol collector")
        ->type_name("URL");
    cli.add_option("--log", options.logFile, "Also write the log to FILE")->type_name("FILE");
    engine::PresentationOptions& presentation = command.presentation;
    cli.add_flag("--gles", presentation.window.gles, "Draw through OpenGL ES 3.0");
    cli.add_option_function<std::string>(
           "--size",
           [&presentation](const std::string& text) {
               parseWindowSize(text, presentation.window.width, presentation.window.height);
           },
           "Window size in screen points (default 540x960)")
        ->type_name("WxH")
        ->check(CLI::Validator(
            [](const std::string& text) {
                int width = 0, height = 0;
                return parseWindowSize(text, width, height);
            },
            "WxH"));
    cli.add_option("--screenshot", presentation.screenshot, "Write the last frame as a PNG")
        ->type_name("FILE");
    cli.add_flag("--fixed-step", presentation.fixedSteps,
                 "Step every frame a fixed 1/60 s, so a scripted run plays the same anywhere");
    cli.add_option("--input-script", presentation.inputScript,
                   "Replay timed pointer events from a JSON file")
        ->type_name("FILE");
    cli.add_option("--from-scene", presentation.clockScene,
                   "Count --frames and the input script's time from the first frame of scene NAME")
        ->type_name("NAME");
    cli.add_flag("--validate-content", command.validate,
                 "Check every content file and the rules between them, then exit");
    cli.add_option("--write-schema", command.schemaDir,
                   "Write the JSON Schema of every content file kind into DIR, then exit")
        ->type_name("DIR");
    cli.add_flag("--autoplay", command.autoplay,
                 "Let the bot play the level through the pointer, then print its result");
    cli.add_option("--bot-skill", command.botSkill, "Skill of the autoplay bot, 0 to 1")
        ->type_name("S")
        ->capture_default_str()
        ->check(CLI::Validator(checkSkill, "S"));
#ifndef __EMSCRIPTEN__  // the balance report runs worker processes, which a page cannot
    BalanceReportOptions& report = command.report;
    cli.add_option("--balance-report", report.dir,
                   "Let the bot play every level many times and write a report into DIR")
        ->type_name("DIR");
    cli.add_option("--runs", report.runs, "Games per level and skill in the balance report")
        ->type_name("N")
        ->capture_default_str();
    cli.add_option("--skills", command.skillsText,
                   "Bot skills of the balance report (default 0.2,0.5,0.8)")
        ->type_name("LIST");
    cli.add_option("--workers", report.workers,
                   "Games played at once by the balance report (default: one per core)")
        ->type_name("N");
#endif
    return sceneOption;
}

int fail(const std::string& error) {
    fmt::print(stderr, "blastline: {}\n", error);
    return 1;
}

// Prints every content problem, one per line (to `out`), and their count; false when there is
// one.
bool reportProblems(const std::vector<std::string>& problems, const engine::ContentLibrary& content,
                    std::FILE* out) {
    for (const std::string& problem : problems)
        fmt::print(out, "{}\n", problem);
    if (problems.empty()) return true;
    fmt::print(stderr, "{} content problem(s) in {}\n", problems.size(),
               content.contentDir().string());
    return false;
}

// --write-schema DIR
int writeSchemas(const std::filesystem::path& dir) {
    std::string error;
    if (!writeContentSchemas(dir, error)) return fail(error);
    fmt::print("content schemas written to {}\n", dir.string());
    return 0;
}

// --validate-content
// Always the full check: it is what a designer asks for after an edit.
int validateContent(engine::ContentLibrary& content) {
    const auto report = content.validateAll();
    if (!reportProblems(report.problems, content, stdout)) return 1;
    fmt::print("content OK: {} files in {}\n", report.filesChecked, content.contentDir().string());
    return 0;
}

#ifndef __EMSCRIPTEN__
// --balance-report DIR
int balanceReport(CommandLine& command, engine::ContentLibrary& content) {
    std::string error;
    BalanceReportOptions& report = command.report;
    if (!command.skillsText.empty()) {
        auto skills = BalanceReportOptions::parseSkills(command.skillsText, error);
        if (!skills) return fail(error);
        report.skills = *skills;
    }
    if (!writeBalanceReport(report, content, error)) return fail(error);
    fmt::print("balance report written to {}\n", (report.dir / "index.html").string());
    return 0;
}
#endif

// The game itself, in a window or headless, played by hand, by an input script or by the bot.
int play(CommandLine& command, engine::AppSetup& app) {
    std::string error;
    std::string scene = command.scene;
    if (!command.levelText.empty()) {
        const std::optional<LevelChoice> choice = LevelChoice::parse(command.levelText, error);
        if (!choice || !choice->apply(app.content(), error)) return fail(error);
        if (!command.sceneGiven) scene = "MyLevel";
    }
    engine::PresentationOptions& presentationOptions = command.presentation;
    std::shared_ptr<AutoplayBot> bot;
    if (command.autoplay) {
        // The bot plays the level scene; a window stays on the end screen a moment to be seen.
        bot = std::make_shared<AutoplayBot>(command.botSkill, command.app.seed,
                                            command.headless ? 0.0f : 3.0f);
        presentationOptions.pointerDriver = bot;
        if (!command.sceneGiven) scene = "MyLevel";
    }
    // The services test scene needs the services started as on a normal start: the splash
    // waits for the configuration and starts the ads, then opens it in place of the level.
    if (scene == "MainScene") {
        SplashScene::sceneAfterStart = scene;
        scene = "Splash";
    }

    // A clock that never starts would run the game for ever.
    if (const std::string& clock = presentationOptions.clockScene;
        !clock.empty() && !app.content().hasScene(clock))
        return fail(fmt::format("--from-scene: no scene \"{}\" (scenes: {})", clock,
                                fmt::join(app.content().sceneNames(), ", ")));

    // Before anything else starts, so a second copy on the same data directory is refused.
    if (!app.engine().get<engine::StoreSystem>().open(error)) return fail(error);
    presentationOptions.headless = command.headless;
    auto presentation = engine::Presentation::start(app.engine(), presentationOptions, error);
    if (!presentation || !engine::installGameSystems(app.engine(), command.headless, error))
        return fail(error);

    if (auto* ads = app.engine().system<engine::VastMobileAds>())
        ads->setSoundSwitch([] { return SoundManager::SoundEnabled(); });
    if (!app.engine().scenes().loadNow(scene, error)) {
        if (!app.content().hasScene(scene))
            error += fmt::format(" (scenes: {})", fmt::join(app.content().sceneNames(), ", "));
        engine::logErrorf("start scene \"{}\" not loaded: {}", scene, error);
        return 1;
    }
    presentation->run(command.frames);
    // One machine-readable line for whoever started the run (the balance report's workers).
    if (bot) fmt::print("autoplay result: {}\n", bot->result().toJson());
    if (const int signal = engine::stopSignalReceived())
        engine::logf("stopping on {}", signal == SIGTERM ? "SIGTERM" : "SIGINT");
    if (!presentation->finish(error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Blastline, a 3D runner game."};
    CommandLine command;
    const CLI::Option* sceneOption = declareFlags(cli, command);
    CLI11_PARSE(cli, argc, argv);
    command.sceneGiven = sceneOption->count() > 0;
    engine::installStopSignalHandlers();

    if (!command.schemaDir.empty()) return writeSchemas(command.schemaDir);
    std::string error;
    auto app = engine::AppSetup::create(command.app, error);
    if (!app) return fail(error);
    // A run that ends well still fails when its log could not be written in full.
    const auto logged = [&app](int status) {
        std::string logError;
        if (status != 0 || app->logWritten(logError)) return status;
        return fail(logError);
    };
    if (command.validate) return logged(validateContent(app->content()));
    // Content the check refuses (a vehicle that carries itself as its bomb, a boss out of
    // reach) would crash or stall a run instead. Unchanged content of the same build passed it
    // before and is not checked again.
    const engine::ContentCheck check =
        engine::checkContentOnce(app->content(), command.app.dataDir);
    if (!reportProblems(check.problems, app->content(), stderr))
        return fail("not starting on content with problems");
#ifndef __EMSCRIPTEN__
    if (!command.report.dir.empty()) {
        // The workers play this same content with this same program: they need not check again.
        command.report.checkedContent = check.version;
        return logged(balanceReport(command, app->content()));
    }
#endif
    return logged(play(command, *app));
}
