#pragma once

#include "devtools/autoplay_bot.h"
#include "engine/app/content_check.h"
#include "engine/content/content.h"
#include "game/level_choice.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What the balance report plays: every level of the catalogue `runs` times per skill, with the
// seeds 1 to `runs`, `workers` games at a time.
struct BalanceReportOptions {
    std::filesystem::path dir;
    int32_t runs = 20;
    std::vector<float> skills{0.2f, 0.5f, 0.8f};
    int32_t workers = 0;  // 0: one per core
    std::filesystem::path contentDir;
    uint64_t framesPerRun = 7200;  // two minutes of game time: a level that runs longer is cut
    // The content version that passed the check before the report: recorded in every worker's
    // data directory, so the workers skip the check. Nothing: each worker checks in full.
    std::optional<engine::ContentVersion> checkedContent;

    // "0.2,0.5,0.8": numbers from 0 to 1, at least one. Nothing with `error` otherwise.
    static std::optional<std::vector<float>> parseSkills(const std::string& text,
                                                         std::string& error);
};

// One game the bot played for the report.
struct BalanceRun {
    CatalogueLevel level;
    float skill = 0.0f;
    uint64_t seed = 0;
    AutoplayResult result;  // unfinished when the game was cut or failed
    std::string error;      // why the worker gave no result; empty when it did
};

// Plays the games in worker processes (this program again, headless, with its own data
// directory each) and writes DIR/runs.csv and DIR/index.html, with a progress bar on stderr.
// False with `error` when the arguments are bad, DIR cannot be written or a worker failed
// (the files are written all the same, the failures marked).
bool writeBalanceReport(const BalanceReportOptions& options, engine::ContentLibrary& content,
                        std::string& error);

// The runs as CSV, one line per game, with a header line.
std::string balanceCsv(const std::vector<BalanceRun>& runs);
// The runs as one self-contained HTML page: a table per level and SVG plots, nothing fetched.
std::string balancePage(const std::vector<BalanceRun>& runs, const std::string& title);
