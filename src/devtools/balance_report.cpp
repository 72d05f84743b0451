/*
 * Plays a grid of levels, skills and seeds in child processes and writes the outcomes as CSV and
 * HTML. writeBalanceReport() checks the options and proves that the directory takes files, then
 * lists every run before the first worker starts. Its main loop fills free worker slots, polls the
 * running processes and lets collect() turn each ended worker's output files into a result or an
 * error. Runs are filled in by index, so the report keeps the order of the grid whatever order the
 * workers end in. Each worker has its own scratch directory, which must last until its output has
 * been read.
 */
#include "devtools/balance_report.h"

#include "devtools/child_process.h"
#include "engine/app/app.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// collect() looks for this text in a worker's output and takes the JSON right behind it, so a
// worker has to print it exactly, trailing space included.
constexpr const char* kResultPrefix = "autoplay result: ";

// A file that cannot be opened reads as an empty string, which collect() then treats as output
// without a result line.
std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last lines of a worker's error output, to say why it failed.
std::string tail(const std::string& text) {
    // Counted in bytes; the three leading dots come on top, so a cut text is 403 long.
    constexpr size_t kMost = 400;
    std::string trimmed = text;
    // Trailing blanks go first, so that the bytes kept below are message and not empty lines.
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' '))
        trimmed.pop_back();
    if (trimmed.size() > kMost) trimmed = "..." + trimmed.substr(trimmed.size() - kMost);
    return trimmed;
}

// Writes `text` to `file` through a temporary beside it, so a reader never sees half a file.
bool writeWhole(const fs::path& file, const std::string& text, std::string& error) {
    // In the same directory as the target, so the rename stays within one file system: runs.csv is
    // first written as runs.csv.tmp.
    const fs::path temporary = file.string() + ".tmp";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Text may still sit in the stream's buffer, and a full disk shows only when it is written
        // out, so the flush comes before the test.
        out.flush();
        if (!out) {
            error = fmt::format("cannot write {}", file.string());
            return false;
        }
    }
    std::error_code failed;
    // The rename replaces a file of that name in one step.
    fs::rename(temporary, file, failed);
    if (failed) {
        error = fmt::format("cannot write {}: {}", file.string(), failed.message());
        return false;
    }
    return true;
}

// Ties a worker to the run it plays. The index finds the run again when the worker ends, as
// workers end in any order.
struct Job {
    size_t index = 0;  // into the runs
    fs::path dir;
    // Empty until the start succeeds. A job joins the running list only with a process in it, so
    // the loops over that list use it without a check.
    std::optional<ChildProcess> process;
};

// "[#####-----]  12/600 games, 1 failed, 14 s", redrawn in place on a terminal.
class ProgressBar {
  public:
    explicit ProgressBar(size_t total)
        : total_(total),
          terminal_(isatty(STDERR_FILENO) != 0),
          started_(std::chrono::steady_clock::now()) {}
    void show(size_t done, size_t failed, bool last) {
        // Off a terminal the line cannot be redrawn, so a log gets the final state alone.
        if (!terminal_ && !last) return;
        constexpr size_t kWidth = 40;
        // Rounds down: of 600 games, 12 done fill 12 * 40 / 600 = 0 cells and 300 fill 20. A total
        // of zero shows a full bar instead of dividing by zero.
        const size_t filled = total_ ? done * kWidth / total_ : kWidth;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
        // The carriage return goes back to the start of the line to draw over the last state. The
        // count is padded to the width of the total, 12 of 600 as " 12", so the text behind it
        // does not shift.
        fmt::print(stderr, "{}[{}{}] {:>{}}/{} games, {} failed, {:.0f} s{}", terminal_ ? "\r" : "",
                   std::string(filled, '#'), std::string(kWidth - filled, '-'), done,
                   std::to_string(total_).size(), total_, failed, seconds, last ? "\n" : "");
        std::fflush(stderr);
    }

  private:
    size_t total_;
    bool terminal_;
    std::chrono::steady_clock::time_point started_;
};

// Reads the result line a worker printed, or says why there is none.
void collect(BalanceRun& run, const Job& job, int status) {
    const std::string output = readFile(job.dir / "out.txt");
    // The last match counts, so the same words earlier in the output do no harm.
    const size_t at = output.rfind(kResultPrefix);
    // A bad exit status discards even a printed result, and a clean exit without the line is an
    // error too. The run's result then keeps its default values.
    if (status != 0 || at == std::string::npos) {
        run.error =
            fmt::format("worker exited with {}: {}", status, tail(readFile(job.dir / "err.txt")));
        return;
    }
    const size_t from = at + std::string(kResultPrefix).size();
    // Without a newline behind it, end is npos; the length passed to substr is then larger than
    // the text, and substr stops at the end of the output.
    const size_t end = output.find('\n', from);
    std::string problem;
    const std::optional<AutoplayResult> result =
        AutoplayResult::fromJson(output.substr(from, end - from), problem);
    if (!result) {
        run.error = "unreadable result: " + problem;
        return;
    }
    run.result = *result;
    // The result is kept for the tables, but with an error and no finish the run counts as a
    // failure in writeBalanceReport().
    if (!result->finished) run.error = "the level was not decided within the frame limit";
}

}  // namespace

// Cuts the text at its commas and accepts it as a whole or not at all: one bad item gives nothing,
// with that item quoted in the error.
std::optional<std::vector<float>> BalanceReportOptions::parseSkills(const std::string& text,
                                                                    std::string& error) {
    std::vector<float> skills;
    size_t from = 0;
    // The bound includes the end of the text so that an empty last item is seen: "0.2," has size
    // 4, and after the first item from is 4, so one more pass finds "" and refuses it. Empty text
    // fails the same way. After a good last item from is size + 1, which ends the loop.
    while (from <= text.size()) {
        const size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        float value = 0.0f;
        const auto [end, status] = std::from_chars(item.data(), item.data() + item.size(), value);
        // The number must use up the whole item, so "0.5x" fails although 0.5 was read. The range
        // test is negated as a whole because NaN fails both comparisons and is refused that way.
        if (item.empty() || status != std::errc() || end != item.data() + item.size() ||
            !(value >= 0.0f && value <= 1.0f)) {
            error = fmt::format(
                "--skills {}: \"{}\" is not a skill from 0 to 1 (as in "
                "0.2,0.5,0.8)",
                text, item);
            return std::nullopt;
        }
        skills.push_back(value);
        from = comma + 1;
    }
    return skills;
}

bool writeBalanceReport(const BalanceReportOptions& options, engine::ContentLibrary& content,
                        std::string& error) {
    if (options.runs < 1) {
        error =
            fmt::format("--runs {}: expected at least 1 game per level and skill", options.runs);
        return false;
    }
    if (options.skills.empty()) {
        error = "--skills: expected at least one skill";
        return false;
    }
    // The options can be filled without parseSkills(), so the range is checked here as well.
    for (const float skill : options.skills)
        if (!(skill >= 0.0f && skill <= 1.0f)) {
            error = fmt::format("--skills: {} is not a skill from 0 to 1", skill);
            return false;
        }
    if (options.workers < 0) {
        error =
            fmt::format("--workers {}: expected 1 or more (0 for one per core)", options.workers);
        return false;
    }
    // The directory must take the files before hours of games are played for it.
    std::error_code failed;
    fs::create_directories(options.dir, failed);
    if (failed || !fs::is_directory(options.dir)) {
        error = fmt::format("--balance-report {}: cannot make the directory: {}",
                            options.dir.string(), failed ? failed.message() : "not a directory");
        return false;
    }
    // With no runs balanceCsv() gives the header line alone. This replaces a runs.csv that is
    // already there.
    if (!writeWhole(options.dir / "runs.csv", balanceCsv({}), error)) {
        error = fmt::format("--balance-report {}: {}", options.dir.string(), error);
        return false;
    }

    const std::optional<std::vector<CatalogueLevel>> levels = levelCatalogue(content, error);
    if (!levels) return false;
    if (levels->empty()) {
        error = "the level catalogue is empty: nothing to play";
        return false;
    }
    // Looked up before the scratch directory is made, so that giving up here leaves nothing to
    // remove.
    const fs::path program = currentExecutable();
    if (program.empty()) {
        error = "cannot find this program's own path to start the workers";
        return false;
    }
    // mkdtemp overwrites the six X in place with a unique ending, so it needs a string it may
    // change.
    std::string scratchTemplate = (fs::temp_directory_path() / "blastline-balance-XXXXXX").string();
    if (!mkdtemp(scratchTemplate.data())) {
        error = "cannot make a scratch directory for the workers";
        return false;
    }
    const fs::path scratch = scratchTemplate;

    // Ordered by level, then skill, then seed: 10 levels, 3 skills and 20 seeds give 600 entries.
    // The list does not grow once play begins, so references into it stay valid.
    std::vector<BalanceRun> runs;
    for (const CatalogueLevel& level : *levels)
        for (const float skill : options.skills)
            for (int32_t seed = 1; seed <= options.runs; ++seed)
                runs.push_back(BalanceRun{level, skill, uint64_t(seed), {}, {}});

    // hardware_concurrency() may answer 0 when the number is unknown; at least one worker is
    // needed for the loop to get anywhere.
    const size_t workers = options.workers > 0
                               ? size_t(options.workers)
                               : std::max<size_t>(std::thread::hardware_concurrency(), 1);
    ProgressBar progress(runs.size());
    std::deque<Job> running;
    size_t next = 0, done = 0, failures = 0;
    progress.show(0, 0, false);
    // A stop signal ends both the starting and the polling; what still runs is dealt with after
    // the loop.
    while ((next < runs.size() || !running.empty()) && !engine::stopSignalReceived()) {
        while (next < runs.size() && running.size() < workers) {
            const BalanceRun& run = runs[next];
            // The run's index names the directory, so no two workers share output files, logs or
            // data.
            Job job{next, scratch / std::to_string(next), std::nullopt};
            fs::create_directories(job.dir, failed);
            // Not recorded: the worker checks in full, which costs only time.
            if (std::string unrecorded; options.checkedContent)
                engine::ContentCheckRecord::write(job.dir / "data", *options.checkedContent,
                                                  unrecorded);
            // Skill is printed in the shortest form that reads back as the same float, so the
            // worker plays the exact value the report lists.
            const std::vector<std::string> argv{
                program.string(),
                "--headless",
                "--autoplay",
                "--bot-skill",
                fmt::format("{}", run.skill),
                "--seed",
                std::to_string(run.seed),
                "--level",
                fmt::format("{}:{}", run.level.theme, run.level.level),
                "--frames",
                std::to_string(options.framesPerRun),
                "--content",
                content.contentDir().string(),
                "--data-dir",
                (job.dir / "data").string(),
                "--log",
                (job.dir / "game.log").string()};
            std::string problem;
            job.process =
                ChildProcess::start(argv, job.dir / "out.txt", job.dir / "err.txt", problem);
            // A worker that did not start takes no slot: the run counts as done and failed at
            // once, and the inner loop moves on to the next one.
            if (!job.process) {
                runs[next].error = problem;
                ++done;
                ++failures;
            } else {
                running.push_back(std::move(job));
            }
            ++next;
        }
        bool ended = false;
        for (auto it = running.begin(); it != running.end();) {
            const std::optional<int> status = it->process->poll();
            if (!status) {
                ++it;
                continue;
            }
            BalanceRun& run = runs[it->index];
            collect(run, *it, *status);
            // The same test as in the last loop of this function, so the count and the failure
            // named there agree. A game cut at the frame limit is included.
            failures += !run.error.empty() && !run.result.finished ? 1 : 0;
            // Only after collect() has read the output. Removing it now keeps the disk use to the
            // workers still running.
            fs::remove_all(it->dir, failed);
            it = running.erase(it);
            ++done;
            ended = true;
        }
        if (ended)
            progress.show(done, failures, false);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stopped by a signal: the workers already running are waited for, not left behind.
    for (Job& job : running)
        job.process->wait();
    // The workers write in here, so this has to come after the waiting.
    fs::remove_all(scratch, failed);
    progress.show(done, failures, true);
    // The waiting above does not empty the list, so leftover jobs still show that the loop was
    // broken off. A signal that comes after the last game has ended does not stop the report.
    if (next < runs.size() || !running.empty()) {
        error = "stopped before every game was played; nothing written";
        return false;
    }

    const std::string title = fmt::format(
        "Blastline balance: {} levels, {} games per level and skill", levels->size(), options.runs);
    if (!writeWhole(options.dir / "runs.csv", balanceCsv(runs), error) ||
        !writeWhole(options.dir / "index.html", balancePage(runs, title), error))
        return false;
    // Walks the runs in grid order, so the failure named is the first in the report, not the first
    // in time. Both files have been written by now.
    for (const BalanceRun& run : runs)
        if (!run.error.empty() && !run.result.finished) {
            error = fmt::format(
                "{} of {} games gave no result; the first, {} at skill {} seed {}: "
                "{}",
                failures, runs.size(), run.level.name, run.skill, run.seed, run.error);
            return false;
        }
    return true;
}

// The header is written even for an empty list, which the directory test in writeBalanceReport()
// relies on.
std::string balanceCsv(const std::vector<BalanceRun>& runs) {
    std::string csv =
        "level,theme,levelId,bonus,skill,seed,finished,won,coins,bombsAtBoss,bossHealth,seconds,"
        "error\n";
    for (const BalanceRun& run : runs) {
        std::string note = run.error;
        // A note never breaks the line or the columns.
        std::replace_if(
            note.begin(), note.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        // Quotes inside the note are doubled, as CSV readers expect: say "no" becomes "say
        // ""no""". Commas can then stay as they are.
        std::string quoted = "\"";
        for (const char c : note)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += "\"";
        csv += fmt::format("{},{},{},{},{},{},{},{},{},{},{},{:.3f},{}\n", run.level.name,
                           run.level.theme, run.level.level, run.level.isBonusLevel ? 1 : 0,
                           run.skill, run.seed, run.result.finished ? 1 : 0, run.result.won ? 1 : 0,
                           run.result.coins, run.result.bombsAtBoss, run.result.bossHealth,
                           run.result.seconds, note.empty() ? "" : quoted);
    }
    return csv;
}
