// Level t2_l4 (the copy under bench/data) played headless by its winning input, as the game
// binary plays it: the whole engine frame at a fixed 1/60 s (input script, physics, updates,
// routines, animation, UI, the renderer), from the scene's first frame until the level is won.
//
//   level_frame [--frames N]   (at most N frames, default 2400)

#include "game_scene.h"
#include "level_scene.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    int frameCap = 2400;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--frames") == 0) frameCap = std::max(1, std::atoi(argv[i + 1]));

    std::string error;
    bench::LevelDirectories dirs("level-frame-bench");
    bench::LevelRun run;
    if (!dirs.prepare(error) || !run.start(dirs, true, error)) {
        fmt::print(stderr, "level_frame: {}\n", error);
        return 1;
    }
    bench::FrameTimes times;
    while (int(times.ms().size()) < frameCap && !bench::LevelRun::finished())
        times.step(run.engine());
    if (!bench::LevelRun::won()) {
        fmt::print(stderr, "level_frame: the level was not won within {} frames\n", frameCap);
        return 1;
    }
    fmt::print("frames={} won=true\n", times.ms().size());
    bench::printFigures("level_frame", times.ms());
    return 0;
}
