// The heaviest level of the catalogue (bench::kHeaviestLevel, the copy under bench/data) played
// headless by its winning input, as the game binary plays it: the whole engine frame at a fixed
// 1/60 s (input script, physics, updates, routines, animation, UI, the renderer), from the
// scene's first frame until the level is won. Gives the frames of the road and of the boss fight
// apart, then the whole level as the last line.
//
//   level_frame [--frames N]          (at most N frames per level, default 3600)
//   level_frame --catalogue SCRIPTS   (every level of the source tree's content that SCRIPTS
//                                      holds a winning input for, NAME_win.json, costliest
//                                      first: how the heaviest level is picked)

#include "game_scene.h"
#include "level_scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Frame times of one level played to its end, by the state each frame started in.
struct LevelTimes {
    bool won = false;
    std::vector<double> all, road, bossFight;
};

std::optional<LevelTimes> play(const bench::PinnedLevel& level, const bench::LevelSource& source,
                               int frameCap) {
    std::string error;
    bench::LevelDirectories dirs("level-frame-bench", level, source);
    bench::LevelRun run;
    if (!dirs.prepare(error) || !run.start(dirs, true, error)) {
        fmt::print(stderr, "level_frame: {}: {}\n", level.name, error);
        return std::nullopt;
    }
    bench::FrameTimes times;
    LevelTimes result;
    while (int(times.ms().size()) < frameCap && !bench::LevelRun::finished()) {
        const GameManager* game = GameManager::instance.get();
        const GameManager::State state = game ? game->state : GameManager::State::STARTWAIT;
        times.step(run.engine());
        if (state == GameManager::State::PLAY) result.road.push_back(times.ms().back());
        if (state == GameManager::State::BOSS_FIGHT) result.bossFight.push_back(times.ms().back());
    }
    result.won = bench::LevelRun::won();
    result.all = times.ms();
    return result;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

// Plays every level SCRIPTS has a winning input for, prints them costliest first.
int measureCatalogue(const bench::fs::path& scripts, int frameCap) {
    const std::regex scriptName(R"(t(\d+)_l(\d+)_win\.json)");
    std::vector<bench::PinnedLevel> levels;
    std::error_code ec;
    for (const auto& entry : bench::fs::directory_iterator(scripts, ec)) {
        std::smatch match;
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, match, scriptName))
            levels.push_back({std::stoi(match[1]), std::stoi(match[2]),
                              fmt::format("t{}_l{}", match[1].str(), match[2].str())});
    }
    if (ec || levels.empty()) {
        fmt::print(stderr, "level_frame: no winning inputs in {}\n", scripts.string());
        return 1;
    }
    std::vector<std::pair<double, std::string>> lines;
    for (const bench::PinnedLevel& level : levels) {
        const std::optional<LevelTimes> times = play(level, {{}, scripts}, frameCap);
        if (!times) return 1;
        const double median = bench::percentile(times->all, 0.5);
        lines.emplace_back(
            median, fmt::format("level_frame catalogue level={} frames={} "
                                "median_ms={:.3f} p99_ms={:.3f} mean_ms={:.3f} won={}",
                                level.name, times->all.size(), median,
                                bench::percentile(times->all, 0.99), mean(times->all), times->won));
    }
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a > b; });
    for (const auto& line : lines)
        fmt::print("{}\n", line.second);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frameCap = 3600;
    const char* catalogue = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) frameCap = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--catalogue") == 0) catalogue = argv[i + 1];
    }
    if (catalogue) return measureCatalogue(catalogue, frameCap);

    const bench::PinnedLevel& level = bench::kHeaviestLevel;
    const std::optional<LevelTimes> times = play(level, bench::kBenchCopies, frameCap);
    if (!times) return 1;
    if (!times->won) {
        fmt::print(stderr, "level_frame: {} was not won within {} frames\n", level.name, frameCap);
        return 1;
    }
    fmt::print("level={} frames={} won=true\n", level.name, times->all.size());
    for (const auto& [phase, ms] :
         {std::pair{"road", &times->road}, std::pair{"boss_fight", &times->bossFight}})
        if (!ms->empty())
            fmt::print("level_frame phase={} frames={} median_ms={:.3f} p99_ms={:.3f}\n", phase,
                       ms->size(), bench::percentile(*ms, 0.5), bench::percentile(*ms, 0.99));
    fmt::print("level_frame median_ms={:.3f} p99_ms={:.3f} level={}\n",
               bench::percentile(times->all, 0.5), bench::percentile(times->all, 0.99), level.name);
    return 0;
}
