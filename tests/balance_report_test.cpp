// The balance report: its page as a browser renders it, and the arguments the command refuses.

#include "devtools/balance_report.h"
#include "devtools/child_process.h"
#include "engine/image/image_io.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Debian's chromium on the PATH, or nothing.
fs::path findChromium() {
    const char* path = std::getenv("PATH");
    // An unset PATH becomes an empty string here, so the loop finds no entry and the empty path is
    // returned, which the caller takes as "not installed".
    std::stringstream dirs(path ? path : "");
    // Entries are tried in PATH order and the first executable chromium wins; empty entries are
    // skipped.
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((fs::path(dir) / "chromium").c_str(), X_OK) == 0)
            return fs::path(dir) / "chromium";
    return {};
}

// Runs a command to its end and returns its exit status, or -1 with a failed expectation if it
// could not be started. The child's two streams go to out.txt and err.txt in dir and are read back
// only where the caller passes a string; after a failed start those strings are left as they were.
int run(const std::vector<std::string>& argv, const fs::path& dir, std::string* output = nullptr,
        std::string* errors = nullptr) {
    std::string error;
    auto child = ChildProcess::start(argv, dir / "out.txt", dir / "err.txt", error);
    EXPECT_TRUE(child) << error;
    if (!child) return -1;
    const int status = child->wait();
    if (output) *output = readFile(dir / "out.txt");
    if (errors) *errors = readFile(dir / "err.txt");
    return status;
}

// The search resumes one character after each hit, so overlapping occurrences count too. Callers
// pass tags without their closing bracket, which lets a tag match whatever attributes follow.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Games of three levels at two skills, one of them unfinished, as the workers would report.
std::vector<BalanceRun> sampleRuns() {
    // The third level is a bonus level whose name holds markup, to show whether the page escapes
    // it.
    const CatalogueLevel levels[] = {
        {1, 1, "t1_l1", false}, {1, 2, "t1_l2", false}, {2, 5, "t2_<b>5", true}};
    std::vector<BalanceRun> runs;
    // Raised by 37 before each game is stored, so all 18 games earn different sums: 137 for the
    // first, 766 for the last.
    int32_t coins = 100;
    for (const CatalogueLevel& level : levels)
        for (const float skill : {0.2f, 0.8f})
            for (uint64_t seed = 1; seed <= 3; ++seed) {
                // At skill 0.8 every seed wins, while at 0.2 only seed 1 does, so the two skills
                // have win shares of 3/3 and 1/3.
                BalanceRun game{level, skill, seed, {}, {}};
                game.result = AutoplayResult{level.name,
                                             level.theme,
                                             level.level,
                                             true,
                                             skill > 0.5f || seed == 1,
                                             coins += 37,
                                             int32_t(10 * seed),
                                             20,
                                             28.0 + double(seed)};
                runs.push_back(game);
            }
    // The last game is the bonus level at skill 0.8, seed 3. Its won flag stays true, so a report
    // has to look at finished to keep it out of the results.
    runs.back().result.finished = false;
    runs.back().error = "the level was not decided, \"cut\"";
    return runs;
}

// The page as Chromium renders it: the four catalogue charts and one per level, a table per
// level with a row per skill, and every dot drawn in its colour on the screen.
TEST(BalanceReportPage, RendersInChromiumWithItsCharts) {
    const fs::path chromium = findChromium();
    if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (tools/setup.sh installs it)";
    TempDir dir;
    const fs::path page = dir.path() / "index.html";
    std::ofstream(page) << balancePage(sampleRuns(), "Balance & test");
    // Shared by both launches below. The window is 3000 pixels tall because a headless screenshot
    // covers only the window, and the dots looked for later must fall inside it.
    const std::vector<std::string> browser{chromium.string(),   "--headless",
                                           "--no-sandbox",      "--disable-gpu",
                                           "--hide-scrollbars", "--window-size=1000,3000"};

    std::vector<std::string> dump = browser;
    // The dump is the document after its scripts have run, so the counts below hold for charts and
    // tables however the page builds them.
    dump.insert(dump.end(), {"--dump-dom", "file://" + page.string()});
    std::string dom, errors;
    ASSERT_EQ(run(dump, dir.path(), &dom, &errors), 0) << errors;
    EXPECT_NE(dom.find("<title>Balance &amp; test</title>"), std::string::npos);
    EXPECT_EQ(count(dom, "<svg"), 4u + 3u) << dom;
    EXPECT_EQ(count(dom, "<section class=\"level-section\""), 3u);
    // Level names are text, not markup.
    EXPECT_NE(dom.find("t2_&lt;b&gt;5"), std::string::npos);
    for (const std::string level : {"t1_l1", "t1_l2", "t2_&lt;b&gt;5"}) {
        SCOPED_TRACE(level);
        const size_t from = dom.find("<section class=\"level-section\" id=\"" + level + "\"");
        ASSERT_NE(from, std::string::npos);
        // Cut at the section's closing tag, so that rows and dots of the following levels are not
        // counted for this one.
        const std::string section = dom.substr(from, dom.find("</section>", from) - from);
        EXPECT_EQ(count(section, "<tr class=\"skill-row\""), 2u);
        EXPECT_GE(count(section, "<circle"), 2u);
    }
    // The unfinished game is counted as one without a result, not as a loss.
    EXPECT_NE(dom.find("<td class=\"failed\">1</td>"), std::string::npos);

    // Being a set, it folds all dots of one skill into a single entry.
    std::set<std::tuple<int, int, int>> colours;
    const std::regex fill("<circle[^>]*fill=\"rgb\\((\\d+), ?(\\d+), ?(\\d+)\\)\"");
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), fill); it != std::sregex_iterator();
         ++it)
        colours.emplace(std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]));
    // Stops here on an empty set too, as the loop over the colours at the end would then pass
    // without checking anything.
    ASSERT_EQ(colours.size(), 2u) << "one dot colour per skill";

    std::vector<std::string> shoot = browser;
    const fs::path picture = dir.path() / "page.png";
    shoot.insert(shoot.end(), {"--screenshot=" + picture.string(), "file://" + page.string()});
    ASSERT_EQ(run(shoot, dir.path(), nullptr, &errors), 0) << errors;
    std::string error;
    const auto image = engine::loadImage(picture, error);
    ASSERT_TRUE(image) << error;
    // Four bytes a pixel, with alpha left out. The comparison is exact, so each dot colour needs
    // at least one pixel not blended with its surroundings.
    std::set<std::tuple<int, int, int>> seen;
    for (size_t i = 0; i + 3 < image->rgba.size(); i += 4)
        seen.emplace(image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]);
    for (const auto& colour : colours)
        EXPECT_TRUE(seen.count(colour)) << "a dot colour never reached the screen";
}

TEST(BalanceReportCommand, RefusesBadArgumentsBeforePlaying) {
    TempDir dir;
    const fs::path file = dir.path() / "a_file";
    std::ofstream(file) << "not a directory";
    // Each complaint is a fragment looked for in the error output. In "0.2,,0.8" the gap between
    // the commas counts as a skill of its own and is reported as "".
    const struct {
        std::vector<std::string> arguments;
        std::string complaint;
    } cases[] = {
        {{"--skills", "0.2,1.5"}, "--skills 0.2,1.5: \"1.5\" is not a skill from 0 to 1"},
        {{"--skills", "0.2,,0.8"}, "\"\" is not a skill from 0 to 1"},
        {{"--skills", "-0.1"}, "\"-0.1\" is not a skill from 0 to 1"},
        {{"--runs", "0"}, "--runs 0: expected at least 1 game per level and skill"},
        {{"--runs", "-3"}, "--runs -3: expected at least 1"},
        {{"--workers", "-1"}, "--workers -1: expected 1 or more"},
    };
    // All cases share one report directory, so the check for index.html also relies on the earlier
    // cases having written none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.complaint);
        std::vector<std::string> argv{BLASTLINE_BINARY, "--balance-report",
                                      (dir.path() / "report").string(), "--data-dir",
                                      (dir.path() / "data").string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        std::string errors;
        EXPECT_NE(run(argv, dir.path(), nullptr, &errors), 0);
        EXPECT_NE(errors.find(c.complaint), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(dir.path() / "report" / "index.html"));
    }
    // The report directory is asked for beneath a regular file, where no directory can be made;
    // the file must keep its contents.
    std::string errors;
    EXPECT_NE(run({BLASTLINE_BINARY, "--balance-report", (file / "report").string(), "--data-dir",
                   (dir.path() / "data").string()},
                  dir.path(), nullptr, &errors),
              0);
    EXPECT_NE(errors.find("cannot make the directory"), std::string::npos) << errors;
    EXPECT_EQ(readFile(file), "not a directory");
}

// A note with commas, quotes and line breaks stays inside its column.
TEST(BalanceReportCsv, OneLinePerGameWithNotesQuoted) {
    std::vector<BalanceRun> runs = sampleRuns();
    runs.back().error = "worker exited with 1: bad, \"very\"\nbad";
    const std::string csv = balanceCsv(runs);
    // 18 games and the header make 19 line breaks; one kept from the note would make it 20.
    EXPECT_EQ(count(csv, "\n"), runs.size() + 1);
    // Level, theme, level id, bonus, skill, seed, finished and won of one game; the skill is
    // written as 0.8, without the float's rounding digits.
    EXPECT_NE(csv.find("t1_l2,1,2,0,0.8,3,1,1,"), std::string::npos) << csv;
    // Inner quotes are doubled, the note's line break becomes a space, and the closing quote ends
    // the line, which makes the note the last column.
    EXPECT_NE(csv.find(",\"worker exited with 1: bad, \"\"very\"\" bad\"\n"), std::string::npos)
        << csv;
}

}  // namespace
