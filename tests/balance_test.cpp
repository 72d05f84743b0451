// The shipped catalogue's balance, as the autoplay bot finds it: the balance report is run on
// every level at a weak, a middling and a strong skill (a few seeds each, so it stays quick), and
// its runs.csv is held to the targets the levels are tuned for, the shop's prices among them.

#include "devtools/child_process.h"
#include "engine/content/json_file.h"
#include "engine/store/store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kSeeds = 5;

// The report's games take this test's share of the cores: CTEST_PARALLEL_LEVEL tests run side by
// side (test.sh always sets it), so each may use the cores over that many. Run alone, without it,
// the test takes them all.
int workerShare() {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    int parallel = 1;
    if (const char* level = std::getenv("CTEST_PARALLEL_LEVEL")) {
        const std::string_view text(level);
        int value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec == std::errc() && end == text.data() + text.size() && value > 0) parallel = value;
    }
    return std::max(1, cores / parallel);
}
constexpr const char* kWeak = "0.2";
constexpr const char* kMiddling = "0.5";
constexpr const char* kStrong = "0.8";
constexpr const char* kSkills[] = {kWeak, kMiddling, kStrong};

struct Game {
    std::string level;
    int theme = 0, levelId = 0;
    bool bonus = false;
    std::string skill;
    int seed = 0;
    bool finished = false, won = false;
    double coins = 0, seconds = 0;
    std::string error;
    int bossHealth = 0;
};

// runs.csv as the report writes it (the note column, last, may be quoted).
std::vector<Game> readGames(const fs::path& csv) {
    std::ifstream in(csv);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("level,theme,levelId,bonus,skill,seed,finished,won,coins,", 0), 0u)
        << line;
    std::vector<Game> games;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; cells.size() < 12 && std::getline(row, cell, ',');)
            cells.push_back(cell);
        std::string rest;
        std::getline(row, rest);
        EXPECT_EQ(cells.size(), 12u) << line;
        if (cells.size() < 12) continue;
        games.push_back(Game{cells[0], std::stoi(cells[1]), std::stoi(cells[2]), cells[3] == "1",
                             cells[4], std::stoi(cells[5]), cells[6] == "1", cells[7] == "1",
                             std::stod(cells[8]), std::stod(cells[11]), rest,
                             std::stoi(cells[10])});
    }
    return games;
}

struct LevelGames {
    std::string name;
    int theme = 0, levelId = 0;
    bool bonus = false;
    std::map<std::string, std::vector<Game>> bySkill;

    double winShare(const std::string& skill) const {
        const auto& games = bySkill.at(skill);
        return double(
                   std::count_if(games.begin(), games.end(), [](const Game& g) { return g.won; })) /
               double(games.size());
    }
    double meanCoins(const std::string& skill) const {
        double sum = 0;
        for (const Game& game : bySkill.at(skill))
            sum += game.coins;
        return sum / double(bySkill.at(skill).size());
    }
};

// What the shop sells for coins: each priced bomb skin and theme of the shipped content, with
// the theme's id (0 for a skin).
struct Price {
    std::string name;
    int themeId = 0;
    double coins = 0;
};
std::vector<Price> shopPrices() {
    std::vector<Price> prices;
    for (const char* folder : {"skins", "themes"}) {
        for (const auto& entry :
             fs::directory_iterator(fs::path(BLASTLINE_DEFAULT_CONTENT) / "prefabs" / folder)) {
            nlohmann::json item;
            std::string error;
            EXPECT_TRUE(engine::readJsonFile(entry.path(), item, error)) << error;
            for (const nlohmann::json& component :
                 item.value("components", nlohmann::json::array())) {
                const std::string type = component.value("type", "");
                if ((type != "BombSkin" && type != "Theme") || component.value("coins", 0) <= 0)
                    continue;
                prices.push_back(Price{entry.path().filename().string(),
                                       type == "Theme" ? component.value("ThemeId", 0) : 0,
                                       component.value("coins", 0.0)});
            }
        }
    }
    return prices;
}

// Holding the pointer on the scene for half a second, then nothing.
bool tutorialWonByHolding(const fs::path& dir) {
    const fs::path script = dir / "hold.json";
    std::ofstream(script) << R"([{"t": 0.1, "type": "down", "x": 0.5, "y": 0.5},
                                 {"t": 0.6, "type": "up", "x": 0.5, "y": 0.5}])";
    std::string error;
    auto game = ChildProcess::start(
        {BLASTLINE_BINARY, "--headless", "--level", "1:1", "--frames", "5400", "--input-script",
         script.string(), "--data-dir", (dir / "hold").string()},
        dir / "hold_out.txt", dir / "hold_err.txt", error);
    EXPECT_TRUE(game) << error;
    if (!game || game->wait() != 0) return false;
    engine::KeyValueStore::OpenResult opened = engine::KeyValueStore::open(dir / "hold");
    EXPECT_TRUE(opened.store) << opened.error;
    return opened.store && opened.store->getInt("Theme1_CurrentLevel", 1) == 2;
}

TEST(BalanceTest, TheCatalogueMeetsItsTargets) {
    TempDir dir;
    EXPECT_TRUE(tutorialWonByHolding(dir.path())) << "the tutorial is not won by holding alone";

    const fs::path report = dir.path() / "report";
    std::string error;
    auto reporter = ChildProcess::start(
        {BLASTLINE_BINARY, "--balance-report", report.string(), "--runs", std::to_string(kSeeds),
         "--skills", std::string(kWeak) + "," + kMiddling + "," + kStrong, "--workers",
         std::to_string(workerShare()), "--data-dir", (dir.path() / "data").string()},
        dir.path() / "out.txt", dir.path() / "err.txt", error);
    ASSERT_TRUE(reporter) << error;
    const int status = reporter->wait();
    std::ifstream errors(dir.path() / "err.txt");
    std::stringstream errorText;
    errorText << errors.rdbuf();
    ASSERT_EQ(status, 0) << errorText.str();
    ASSERT_TRUE(fs::exists(report / "index.html"));

    std::vector<LevelGames> levels;
    for (const Game& game : readGames(report / "runs.csv")) {
        auto level = std::find_if(levels.begin(), levels.end(),
                                  [&](const LevelGames& l) { return l.name == game.level; });
        if (level == levels.end())
            level = levels.insert(levels.end(),
                                  LevelGames{game.level, game.theme, game.levelId, game.bonus, {}});
        level->bySkill[game.skill].push_back(game);
    }
    ASSERT_FALSE(levels.empty());
    // Regular levels (not the tutorial, not a bonus level) in catalogue order, with what the
    // strong bot earned on them.
    std::vector<std::pair<std::string, double>> regularCoins;
    for (const LevelGames& level : levels) {
        SCOPED_TRACE(level.name);
        const bool tutorial = level.theme == 1 && level.levelId == 1;
        ASSERT_EQ(level.bySkill.size(), std::size(kSkills));
        for (const auto& [skill, games] : level.bySkill) {
            ASSERT_EQ(games.size(), size_t(kSeeds)) << skill;
            for (const Game& game : games) {
                SCOPED_TRACE("skill " + skill + ", seed " + std::to_string(game.seed));
                EXPECT_TRUE(game.finished) << game.error;
                EXPECT_GE(game.seconds, 25.0) << "too short";
                EXPECT_LE(game.seconds, 60.0) << "too long";
            }
        }
        if (!tutorial) {
            EXPECT_GE(level.winShare(kStrong), 0.8) << "not won often enough by a strong player";
        }
        if (!tutorial && !level.bonus) {
            EXPECT_LE(level.winShare(kWeak), 0.7) << "won too often by a weak player";
            regularCoins.emplace_back(level.name, level.meanCoins(kStrong));
        }
    }

    // Coins rise gently through the catalogue: the trend of what the regular levels pay is not
    // falling, and no level pays more than three times the most any level before it paid.
    ASSERT_GE(regularCoins.size(), 2u);
    const double n = double(regularCoins.size());
    double meanX = 0, meanY = 0;
    for (size_t i = 0; i < regularCoins.size(); ++i) {
        meanX += double(i) / n;
        meanY += regularCoins[i].second / n;
    }
    double covariance = 0;
    for (size_t i = 0; i < regularCoins.size(); ++i)
        covariance += (double(i) - meanX) * (regularCoins[i].second - meanY);
    std::string paid;
    for (const auto& [name, coins] : regularCoins)
        paid += name + "=" + std::to_string(int(coins)) + " ";
    EXPECT_GE(covariance, 0.0) << "coins fall through the catalogue: " << paid;
    double most = regularCoins.front().second;
    for (size_t i = 1; i < regularCoins.size(); ++i) {
        EXPECT_LE(regularCoins[i].second, 3.0 * most)
            << regularCoins[i].first << " jumps in pay: " << paid;
        most = std::max(most, regularCoins[i].second);
    }

    // The curve starts gently and climbs: at every skill no regular level of a theme is won much
    // more often than the regular level before it, and the meadow's first levels after the
    // tutorial are won most of the time by a middling player.
    for (const char* skill : kSkills) {
        const LevelGames* before = nullptr;
        for (const LevelGames& level : levels) {
            if ((level.theme == 1 && level.levelId == 1) || level.bonus) continue;
            if (before && before->theme == level.theme) {
                EXPECT_LE(level.winShare(skill), before->winShare(skill) + 0.2 + 1e-9)
                    << level.name << " is won much more often than " << before->name << " at skill "
                    << skill << ": " << level.winShare(skill) * 100 << "% after "
                    << before->winShare(skill) * 100 << "%";
            }
            before = &level;
        }
    }
    for (const LevelGames& level : levels) {
        if (level.theme == 1 && level.levelId >= 2 && level.levelId <= 4) {
            EXPECT_GE(level.winShare(kMiddling), 0.65)
                << level.name << " is won only " << level.winShare(kMiddling) * 100
                << "% of the time at skill " << kMiddling << " (at least 65% wanted)";
        }
    }

    // Difficulty rises: within a theme every regular level's boss is stronger than the one
    // before, and each theme's regular levels pay more and have stronger bosses on average than
    // the theme before.
    struct ThemeTotals {
        double bossHealth = 0, coins = 0;
        int levels = 0;
    };
    std::map<int, ThemeTotals> themes;
    const LevelGames* previous = nullptr;
    for (const LevelGames& level : levels) {
        if ((level.theme == 1 && level.levelId == 1) || level.bonus) continue;
        const int health = level.bySkill.at(kStrong).front().bossHealth;
        if (previous && previous->theme == level.theme) {
            EXPECT_GT(health, previous->bySkill.at(kStrong).front().bossHealth)
                << level.name << "'s boss is not stronger than " << previous->name << "'s";
        }
        ThemeTotals& totals = themes[level.theme];
        totals.bossHealth += health;
        totals.coins += level.meanCoins(kStrong);
        ++totals.levels;
        previous = &level;
    }
    for (auto theme = std::next(themes.begin()); theme != themes.end(); ++theme) {
        const ThemeTotals& now = theme->second;
        const ThemeTotals& before = std::prev(theme)->second;
        EXPECT_GT(now.bossHealth / now.levels, before.bossHealth / before.levels)
            << "theme " << theme->first << "'s bosses are no stronger than the theme before";
        EXPECT_GT(now.coins / now.levels, before.coins / before.levels)
            << "theme " << theme->first << " pays no more than the theme before";
    }

    // The shop's prices are in step with the pay, for a strong player going through the
    // catalogue in order: the cheapest item takes more than the first two levels, each theme
    // can be bought before it opens for free (before the last regular level of the theme ahead
    // of it), and everything together costs more than the first theme pays but no more than the
    // whole catalogue does.
    const std::vector<Price> prices = shopPrices();
    ASSERT_FALSE(prices.empty());
    // What a strong player has earned after each level, in catalogue order.
    std::vector<std::pair<const LevelGames*, double>> earned;
    for (const LevelGames& level : levels)
        earned.emplace_back(
            &level, (earned.empty() ? 0.0 : earned.back().second) + level.meanCoins(kStrong));
    ASSERT_GE(earned.size(), 2u);
    double firstTheme = 0;
    for (const auto& [level, sum] : earned)
        if (level->theme == 1) firstTheme = sum;
    double cheapest = prices.front().coins, total = 0;
    for (const Price& price : prices) {
        cheapest = std::min(cheapest, price.coins);
        total += price.coins;
        if (price.themeId <= 1) continue;
        // Earned before the last regular level of the theme ahead of it.
        double beforeItOpens = -1;
        for (size_t i = 1; i < earned.size(); ++i)
            if (earned[i].first->theme == price.themeId - 1 && !earned[i].first->bonus)
                beforeItOpens = earned[i - 1].second;
        EXPECT_LE(price.coins, beforeItOpens)
            << price.name << " cannot be bought before it opens for free: " << paid;
    }
    EXPECT_GT(cheapest, earned[1].second) << "the first two levels buy something: " << paid;
    EXPECT_GT(total, firstTheme) << "the first theme buys the whole shop: " << paid;
    EXPECT_LE(total, earned.back().second) << "the catalogue does not pay for the shop: " << paid;
}

}  // namespace
