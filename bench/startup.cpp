// Start-up to the first frame of the level scene, with the shipped settings: the remote
// configuration "fetched" from the embedded file:// reply, analytics without an endpoint.
//
// Each run does what the game binary does headless: builds the app (log, engine, content
// library), checks the content, opens the store, starts the headless presentation and the game
// systems and loads the Splash scene; the splash then waits for the configuration and opens
// MyLevel. The clock stops at the end of the first frame that MyLevel runs. A first launch
// starts from nothing on a fresh data directory (the content is checked in full); a repeated
// launch then starts on the data directory the first one left (the content check is skipped, as
// nothing changed). The frames are paced at 60 a second of wall time as on a device (what a
// player waits); the same starts are also run flat out, which leaves only the cost of the work.
// The first run of the process is given apart from the median, and the time from the process's
// own start (which adds loading the program) for the first run.
//
//   build/bench/startup [--runs N]

#include "engine/app/app.h"
#include "engine/app/content_check.h"
#include "engine/app/window.h"
#include "engine/core/engine.h"
#include "engine/store/store_system.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Start {
    double firstLevelFrameMs = -1;  // from building the app to the end of MyLevel's first frame
    double setUpMs = 0;             // building the app up to the Splash scene loaded
    double contentCheckMs = 0;      // of that, the content check
    bool checkSkipped = false;
    int frames = 0;
    double gameSeconds = 0;
};

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds from this process's start to now, to the kernel's 1/CLK_TCK resolution; -1 when
// /proc does not say.
double msSinceProcessStart() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 22 (starttime); fields 1 and 2 end at the closing parenthesis.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double startedMs = std::stod(field) * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - startedMs;
}

// One launch on `data`, as the game binary makes it.
Start launch(const fs::path& data, bool paced, std::string& error) {
    Start result;
    const auto begin = Clock::now();
    engine::AppOptions options;
    options.dataDir = data;
    options.consoleLog = false;
    auto app = engine::AppSetup::create(options, error);
    if (!app) return result;
    const auto checking = Clock::now();
    const engine::ContentCheck check = engine::checkContentOnce(app->content(), data);
    result.contentCheckMs = msSince(checking);
    result.checkSkipped = check.skipped;
    if (!check.passed) {
        error = fmt::format("the shipped content does not pass its check: {}",
                            check.problems.empty() ? "" : check.problems.front());
        return result;
    }
    engine::PresentationOptions presentationOptions;
    presentationOptions.headless = true;
    std::unique_ptr<engine::Presentation> presentation;
    if (app->engine().get<engine::StoreSystem>().open(error))
        presentation = engine::Presentation::start(app->engine(), presentationOptions, error);
    if (presentation && engine::installGameSystems(app->engine(), true, error) &&
        app->engine().scenes().loadNow("Splash", error)) {
        result.setUpMs = msSince(begin);
        engine::Engine& e = app->engine();
        for (int frame = 0; frame < 60 * 10; ++frame) {
            const auto start = Clock::now();
            const bool levelFrame = e.scenes().activeSceneName() == "MyLevel";
            e.step(engine::kFixedFrameSeconds);
            if (levelFrame) {
                result.firstLevelFrameMs = msSince(begin);
                result.frames = frame + 1;
                result.gameSeconds = e.time().time;
                break;
            }
            if (paced) std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        if (result.firstLevelFrameMs < 0) error = "MyLevel did not open within 10 s";
    }
    return result;
}

// A first launch on a fresh data directory, then a repeated one on what it left.
std::pair<Start, Start> firstAndRepeated(bool paced, std::string& error) {
    std::string pattern = (fs::temp_directory_path() / "blastline-bench-startup-XXXXXX").string();
    const fs::path data = mkdtemp(pattern.data());
    std::pair<Start, Start> starts;
    starts.first = launch(data, paced, error);
    if (error.empty()) starts.second = launch(data, paced, error);
    if (error.empty() && (starts.first.checkSkipped || !starts.second.checkSkipped))
        error = "the first launch did not check the content in full, or the repeated one did";
    fs::remove_all(data);
    return starts;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double processMs = msSinceProcessStart();
    int runs = 5;
    if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, atoi(argv[2]));

    std::string error;
    // Paced and flat out, first and repeated launches.
    std::vector<Start> paced, pacedAgain, flatOut, flatOutAgain;
    for (int i = 0; i < runs && error.empty(); ++i) {
        auto [first, again] = firstAndRepeated(true, error);
        paced.push_back(first);
        pacedAgain.push_back(again);
        if (!error.empty()) break;
        std::tie(first, again) = firstAndRepeated(false, error);
        flatOut.push_back(first);
        flatOutAgain.push_back(again);
    }
    if (!error.empty()) {
        fmt::print(stderr, "startup: {}\n", error);
        return 1;
    }
    auto column = [](const std::vector<Start>& starts, double Start::*member) {
        std::vector<double> values;
        for (const Start& start : starts)
            values.push_back(start.*member);
        return values;
    };
    fmt::print("start-up to the first MyLevel frame, headless, embedded default ({} runs)\n", runs);
    for (int i = 0; i < runs; ++i)
        for (const auto& [what, p, f] : {std::tuple{"first   ", paced[i], flatOut[i]},
                                         std::tuple{"repeated", pacedAgain[i], flatOutAgain[i]}})
            fmt::print(
                "run {} {}: paced {:7.1f} ms (set-up {:5.1f} ms, content check {:5.1f} ms, {} "
                "frames, game {:.3f} s)   flat out {:6.1f} ms (set-up {:5.1f} ms, content check "
                "{:5.1f} ms)\n",
                i + 1, what, p.firstLevelFrameMs, p.setUpMs, p.contentCheckMs, p.frames,
                p.gameSeconds, f.firstLevelFrameMs, f.setUpMs, f.contentCheckMs);
    const double checkFull = median(column(flatOut, &Start::contentCheckMs));
    const double checkSkipped = median(column(flatOutAgain, &Start::contentCheckMs));
    fmt::print(
        "content check, flat out: full {:.1f} ms, skipped (digest and record) {:.1f} ms, "
        "ratio {:.1f}\n",
        checkFull, checkSkipped, checkFull / std::max(checkSkipped, 1e-3));
    fmt::print(
        "startup first_level_frame_ms={:.1f} repeated_level_frame_ms={:.1f} first_run_ms={:.1f} "
        "from_process_start_ms={:.1f} flat_out_ms={:.1f} repeated_flat_out_ms={:.1f} "
        "set_up_ms={:.1f} repeated_set_up_ms={:.1f} frames={} game_s={:.3f}\n",
        median(column(paced, &Start::firstLevelFrameMs)),
        median(column(pacedAgain, &Start::firstLevelFrameMs)), paced[0].firstLevelFrameMs,
        processMs + paced[0].firstLevelFrameMs, median(column(flatOut, &Start::firstLevelFrameMs)),
        median(column(flatOutAgain, &Start::firstLevelFrameMs)),
        median(column(flatOut, &Start::setUpMs)), median(column(flatOutAgain, &Start::setUpMs)),
        paced[0].frames, paced[0].gameSeconds);
    return 0;
}
