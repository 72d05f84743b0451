// The balance report's page: plain HTML with inline CSS and SVG drawn here, so it opens from a
// file anywhere, with no script and nothing fetched.

#include "devtools/balance_report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Works byte by byte, which leaves UTF-8 text intact because the four replaced characters are
// plain ASCII. The result fits both element text and attributes in double quotes; an apostrophe
// passes through unchanged, so don't put it in a single-quoted attribute.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The smallest round number (ticks × 1, 1.5, 2, 2.5 or 5 × a power of ten) at or above `value`, so
// that `ticks` ticks fall on round numbers.
double roundTop(double value, int ticks) {
    // The floor of 1e-9 keeps log10 away from zero and negative input. With value 70 and 5 ticks,
    // rough is 14 and power is 10, so the step 1.5 is the first to reach it and the top becomes
    // 75.
    const double rough = std::max(value, 1e-9) / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    // The steps must stay in rising order, since the first one that reaches `rough` is taken as
    // the smallest.
    for (const double step : {1.0, 1.5, 2.0, 2.5, 5.0, 10.0})
        if (step * power >= rough) return step * power * ticks;
    // By its construction `rough` is below ten times `power`, so the loop normally returns; this
    // covers rounding in log10 and pow.
    return 10 * power * ticks;
}

// Low skills red, high skills blue.
std::string skillColour(float skill) {
    // Expects a skill from 0 to 1, which keeps the channels within 0 to 255: 0 gives
    // rgb(220,60,40), 0.5 gives rgb(130,100,130) and 1 gives rgb(40,60,220).
    const int red = int(std::lround(220 - 180 * skill));
    const int green = int(std::lround(60 + 40 * std::sin(skill * 3.14159f)));
    const int blue = int(std::lround(40 + 180 * skill));
    return fmt::format("rgb({},{},{})", red, green, blue);
}

// Running totals for one level at one skill. Only finished games enter the sums, ranges and win
// rate; the others are merely counted in `failed`, so a bot run that stopped early can't pull an
// average down.
struct Summary {
    int games = 0;
    int wins = 0;
    int failed = 0;
    double coinsSum = 0, secondsSum = 0, bombsSum = 0;
    int coinsLow = 0, coinsHigh = 0;
    double secondsLow = 0, secondsHigh = 0;
    int bossHealth = 0;

    void add(const BalanceRun& run) {
        if (!run.result.finished) {
            ++failed;
            return;
        }
        const AutoplayResult& r = run.result;
        // The first finished game sets both ends of the ranges. Starting from the zero defaults
        // instead would hold the low end at 0 for good.
        if (games == 0) {
            coinsLow = coinsHigh = r.coins;
            secondsLow = secondsHigh = r.seconds;
        }
        ++games;
        wins += r.won ? 1 : 0;
        coinsSum += r.coins;
        secondsSum += r.seconds;
        bombsSum += r.bombsAtBoss;
        coinsLow = std::min(coinsLow, r.coins);
        coinsHigh = std::max(coinsHigh, r.coins);
        secondsLow = std::min(secondsLow, r.seconds);
        secondsHigh = std::max(secondsHigh, r.seconds);
        // Keeps the largest health seen, so the table has one figure even if games of the same
        // level report different ones.
        bossHealth = std::max(bossHealth, r.bossHealth);
    }
    // The means return 0 when no game finished, which looks the same as a real zero. Code that
    // must tell them apart checks `games` first, as coinsChart and lengthChart do.
    double winRate() const { return games ? double(wins) / games : 0.0; }
    double coins() const { return games ? coinsSum / games : 0.0; }
    double seconds() const { return games ? secondsSum / games : 0.0; }
    double bombs() const { return games ? bombsSum / games : 0.0; }
};

// The runs grouped by level (in catalogue order), then by skill (rising).
struct Grouped {
    // Filled in the order in which levels first turn up in the runs, so the runs have to arrive in
    // catalogue order for the charts to show it. A position in this vector is the level index used
    // everywhere below.
    std::vector<CatalogueLevel> levels;
    std::vector<float> skills;
    // The skill is compared as an exact float. That works because lookups use values copied from
    // the runs themselves, never recomputed ones.
    std::map<std::pair<size_t, float>, Summary> summaries;  // (level index, skill)

    explicit Grouped(const std::vector<BalanceRun>& runs) {
        for (const BalanceRun& run : runs) {
            // A level is recognised by theme and level number, not by name; the first run that has
            // the pair supplies the name and bonus flag shown on the page.
            auto found = std::find_if(levels.begin(), levels.end(), [&](const CatalogueLevel& l) {
                return l.theme == run.level.theme && l.level == run.level.level;
            });
            // Inserting may move the vector's storage, so `found` is taken anew from insert()
            // before the index is worked out from it.
            if (found == levels.end()) found = levels.insert(levels.end(), run.level);
            if (std::find(skills.begin(), skills.end(), run.skill) == skills.end())
                skills.push_back(run.skill);
            summaries[{size_t(found - levels.begin()), run.skill}].add(run);
        }
        // Sorting last is harmless because the summaries are keyed by the skill's value, not its
        // position.
        std::sort(skills.begin(), skills.end());
    }
    // A pair that was never played gets an empty Summary inserted here, which is why this isn't
    // const and the chart functions take Grouped by non-const reference. References returned
    // earlier stay valid, as std::map doesn't move its elements.
    const Summary& at(size_t level, float skill) { return summaries[{level, skill}]; }
};

// A chart in an SVG element: data coordinates mapped into a plot area with axes and ticks.
class Chart {
  public:
    // A flat or inverted y range is widened to 1 so that y() never divides by zero. The x range
    // has no such guard: callers must pass xHigh above xLow. Each drawing call appends to `body_`,
    // and SVG paints in that order, so later calls cover earlier ones.
    Chart(int width, int height, double xLow, double xHigh, double yLow, double yHigh)
        : width_(width),
          height_(height),
          xLow_(xLow),
          xHigh_(xHigh),
          yLow_(yLow),
          yHigh_(yHigh > yLow ? yHigh : yLow + 1) {}

    // With width 440 and a range of 0 to 1, the plot spans pixels 56 to 424 and 0.5 lands on 240.
    double x(double value) const {
        return kLeft + (value - xLow_) / (xHigh_ - xLow_) * (width_ - kLeft - kRight);
    }
    // Subtracts from the bottom because SVG's y grows downwards: with height 360 and a range of 0
    // to 100, 0 maps to 320 and 100 to 26.
    double y(double value) const {
        return height_ - kBottom - (value - yLow_) / (yHigh_ - yLow_) * (height_ - kTop - kBottom);
    }

    // Axes with `yTicks` evenly spaced labels and the x labels given (value, text).
    void axes(const std::string& xTitle, const std::string& yTitle,
              const std::vector<std::pair<double, std::string>>& xLabels, int yTicks,
              const std::string& yUnit = "") {
        // The loop includes both ends, so it draws one more grid line than `yTicks`, which must be
        // above zero.
        for (int i = 0; i <= yTicks; ++i) {
            const double value = yLow_ + (yHigh_ - yLow_) * i / yTicks;
            // The inner format shows one decimal only when neighbouring ticks are less than 1
            // apart: 0 to 1 in five steps reads 0.2, 0.4 and so on, while 0 to 100 in four reads
            // 25, 50.
            body_ += fmt::format(
                "<line class=\"grid\" x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\"/>"
                "<text class=\"tick\" x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"end\">{}{}</text>",
                x(xLow_), y(value), x(xHigh_), y(value), x(xLow_) - 4, y(value) + 4,
                fmt::format("{:.{}f}", value, (yHigh_ - yLow_) / yTicks < 1 ? 1 : 0), yUnit);
        }
        for (const auto& [value, text] : xLabels)
            body_ += fmt::format(
                "<text class=\"tick\" x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"middle\">{}</text>",
                x(value), double(height_ - kBottom + 16), escaped(text));
        // Arguments 0 to 3 are the plot's corners, shared by both axis lines, so changing their
        // order moves both.
        body_ += fmt::format(
            "<line class=\"axis\" x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{2:.1f}\" y2=\"{1:.1f}\"/>"
            "<line class=\"axis\" x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{3:.1f}\"/>"
            "<text class=\"title\" x=\"{4:.1f}\" y=\"{5}\" text-anchor=\"middle\">{6}</text>"
            "<text class=\"title\" transform=\"translate(14,{7:.1f}) rotate(-90)\" "
            "text-anchor=\"middle\">{8}</text>",
            x(xLow_), y(yLow_), x(xHigh_), y(yHigh_), (x(xLow_) + x(xHigh_)) / 2, height_ - 6,
            escaped(xTitle), (y(yLow_) + y(yHigh_)) / 2, escaped(yTitle));
    }
    // Points are joined in the order given, without sorting. `tip` becomes a title element, which
    // browsers show on hover.
    void line(const std::vector<std::pair<double, double>>& points, const std::string& colour,
              const std::string& tip) {
        std::string path;
        for (const auto& [px, py] : points)
            path += fmt::format("{:.1f},{:.1f} ", x(px), y(py));
        body_ += fmt::format(
            "<polyline class=\"series\" points=\"{}\" stroke=\"{}\"><title>{}</title></polyline>",
            path, colour, escaped(tip));
    }
    // The position is in data units but the radius is in pixels. `colour` is written unescaped
    // here, as in the other drawing calls, so pass only a CSS colour and never text from the data.
    void dot(double px, double py, const std::string& colour, const std::string& tip,
             double radius = 3.5) {
        body_ += fmt::format(
            "<circle cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"{}\" fill=\"{}\"><title>{}</title></circle>",
            x(px), y(py), radius, colour, escaped(tip));
    }
    // When low equals high, as after a single game, the line has no length and only the dot drawn
    // over it shows.
    void whisker(double px, double low, double high, const std::string& colour) {
        body_ += fmt::format(
            "<line x1=\"{0:.1f}\" y1=\"{1:.1f}\" x2=\"{0:.1f}\" y2=\"{2:.1f}\" "
            "stroke=\"{3}\" stroke-width=\"1.5\"/>",
            x(px), y(low), y(high), colour);
    }
    // `high` gives the rectangle's top edge because y() is flipped; `low` must not exceed it, or
    // the height turns negative.
    void band(double low, double high, const std::string& label) {
        body_ += fmt::format(
            "<rect class=\"band\" x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" "
            "height=\"{:.1f}\"><title>{}</title></rect>",
            x(xLow_), y(high), x(xHigh_) - x(xLow_), y(low) - y(high), escaped(label));
    }
    void legend(const std::vector<std::pair<std::string, std::string>>& entries) {
        double left = kLeft + 8;
        for (const auto& [text, colour] : entries) {
            body_ += fmt::format(
                "<rect x=\"{:.1f}\" y=\"6\" width=\"12\" height=\"12\" "
                "fill=\"{}\"/><text class=\"tick\" x=\"{:.1f}\" y=\"16\">{}</text>",
                left, colour, left + 16, escaped(text));
            // Estimates 7 pixels per byte of text plus 24 for the swatch and gaps: "skill 0.5" has
            // 9 characters, so the next entry starts 87 pixels further right. Entries stay on one
            // row, inside the top margin.
            left += 24 + 7.0 * double(text.size());
        }
    }
    // `body_` goes in as it is, being markup already; text was escaped when it was added, and
    // escaping it again here would break the drawing.
    std::string svg(const std::string& label) const {
        return fmt::format(
            "<svg class=\"chart\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} "
            "{1}\" role=\"img\" aria-label=\"{2}\">{3}</svg>\n",
            width_, height_, escaped(label), body_);
    }

  private:
    // Margins in pixels around the plot: the left holds y labels and the rotated title, the bottom
    // x labels and their title, the top the legend.
    static constexpr double kLeft = 56, kRight = 16, kTop = 26, kBottom = 40;
    int width_, height_;
    double xLow_, xHigh_, yLow_, yHigh_;
    std::string body_;
};

// Takes its colours from skillColour(), as the charts do for their marks, so the two can't drift
// apart.
std::vector<std::pair<std::string, std::string>> skillLegend(const std::vector<float>& skills) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const float skill : skills)
        entries.emplace_back(fmt::format("skill {}", skill), skillColour(skill));
    return entries;
}

// Level names along an x axis, thinned out so they do not overlap.
std::vector<std::pair<double, std::string>> levelLabels(const std::vector<CatalogueLevel>& levels) {
    std::vector<std::pair<double, std::string>> labels;
    // Division rounded up, which gives at most 14 labels: 30 levels make 43 / 14 = 3, so every
    // third level is named.
    const size_t every = std::max<size_t>(1, (levels.size() + 13) / 14);
    for (size_t i = 0; i < levels.size(); i += every)
        labels.emplace_back(double(i), levels[i].name);
    return labels;
}

// `levels` holds indices into data.levels. The page calls this once with all of them and once per
// level with a single one, which gets a fixed blue and larger dots.
std::string winRateChart(Grouped& data, const std::vector<size_t>& levels, int width, int height) {
    Chart chart(width, height, 0.0, 1.0, 0.0, 100.0);
    std::vector<std::pair<double, std::string>> skillTicks;
    for (const float skill : data.skills)
        skillTicks.emplace_back(skill, fmt::format("{}", skill));
    chart.axes("bot skill", "won (%)", skillTicks, 4);
    for (const size_t level : levels) {
        std::vector<std::pair<double, double>> points;
        for (const float skill : data.skills)
            points.emplace_back(skill, 100.0 * data.at(level, skill).winRate());
        // Stepping the hue by 47 degrees sets neighbouring levels apart, and since 47 and 360
        // share no factor, no hue repeats within 360 levels.
        const std::string colour =
            levels.size() == 1 ? "#2b6cb0" : fmt::format("hsl({},60%,45%)", (level * 47) % 360);
        // The line goes in before its dots so that they lie on top and receive the hover for their
        // own tips.
        chart.line(points, colour, data.levels[level].name);
        for (const auto& [skill, rate] : points)
            chart.dot(
                skill, rate, colour,
                fmt::format("{}: skill {}, {:.0f}% won", data.levels[level].name, skill, rate),
                levels.size() == 1 ? 3.5 : 2.5);
    }
    return chart.svg("win rate against skill");
}

std::string coinsChart(Grouped& data) {
    double most = 1;
    for (auto& [key, summary] : data.summaries)
        most = std::max(most, double(summary.coinsHigh));
    // Counting at least two levels keeps the unsigned subtraction from wrapping on an empty list.
    // The axis then runs half a slot past each end, leaving room for the shifted marks.
    const double last = double(std::max<size_t>(data.levels.size(), 2) - 1);
    Chart chart(900, 300, -0.5, last + 0.5, 0.0, roundTop(most, 5));
    chart.axes("level, in catalogue order", "coins paid", levelLabels(data.levels), 5);
    chart.legend(skillLegend(data.skills));
    for (size_t s = 0; s < data.skills.size(); ++s) {
        const float skill = data.skills[s];
        const std::string colour = skillColour(skill);
        // Spreads the skills around the level's position so their whiskers don't overlap: three
        // skills get shifts of -0.12, 0 and 0.12.
        const double shift = (double(s) - double(data.skills.size() - 1) / 2) * 0.12;
        std::vector<std::pair<double, double>> means;
        for (size_t level = 0; level < data.levels.size(); ++level) {
            const Summary& summary = data.at(level, skill);
            // With no finished game there is no mean to plot, so the point is left out and the
            // line joins its neighbours directly.
            if (summary.games == 0) continue;
            means.emplace_back(double(level) + shift, summary.coins());
            chart.whisker(double(level) + shift, summary.coinsLow, summary.coinsHigh, colour);
            chart.dot(double(level) + shift, summary.coins(), colour,
                      fmt::format("{}, skill {}: {:.0f} coins on average ({} to {})",
                                  data.levels[level].name, skill, summary.coins(), summary.coinsLow,
                                  summary.coinsHigh));
        }
        chart.line(means, colour, fmt::format("skill {}", skill));
    }
    return chart.svg("coins paid per level");
}

// Plots every finished run by itself rather than the summaries, so the spread between seeds stays
// visible.
std::string bombsChart(Grouped& data, const std::vector<BalanceRun>& runs) {
    double most = 10;
    for (const BalanceRun& run : runs)
        if (run.result.finished)
            most = std::max({most, double(run.result.bombsAtBoss), double(run.result.bossHealth)});
    // Both axes share this top, which makes the diagonal the line of equal bombs and health. A
    // largest value of 130 gives steps of 50 and a top of 200.
    most = roundTop(most, 4);
    Chart chart(440, 360, 0.0, most, 0.0, most);
    std::vector<std::pair<double, std::string>> ticks;
    for (int i = 0; i <= 4; ++i)
        ticks.emplace_back(most * i / 4, fmt::format("{:.0f}", most * i / 4));
    chart.axes("boss health", "bombs at the boss", ticks, 4);
    chart.legend(skillLegend(data.skills));
    chart.line({{0, 0}, {most, most}}, "#999", "as many bombs as boss health");
    for (const BalanceRun& run : runs)
        if (run.result.finished)
            chart.dot(run.result.bossHealth, run.result.bombsAtBoss, skillColour(run.skill),
                      fmt::format("{}, skill {}, seed {}: {} bombs against health {}, {}",
                                  run.level.name, run.skill, run.seed, run.result.bombsAtBoss,
                                  run.result.bossHealth, run.result.won ? "won" : "lost"),
                      2.5);
    return chart.svg("bombs at the boss against boss health");
}

std::string lengthChart(Grouped& data) {
    // Starting at 70 keeps the whole 25 to 60 band inside the plot however short the games were.
    double most = 70;
    for (auto& [key, summary] : data.summaries)
        most = std::max(most, summary.secondsHigh);
    most = roundTop(most, 5);
    const double last = double(std::max<size_t>(data.levels.size(), 2) - 1);
    Chart chart(900, 300, -0.5, last + 0.5, 0.0, most);
    // Drawn before the axes and data, since the filled rectangle would otherwise hide them.
    chart.band(25, 60, "the aim: 25 to 60 seconds");
    chart.axes("level, in catalogue order", "level length (s)", levelLabels(data.levels), 5);
    chart.legend(skillLegend(data.skills));
    for (size_t s = 0; s < data.skills.size(); ++s) {
        const float skill = data.skills[s];
        const double shift = (double(s) - double(data.skills.size() - 1) / 2) * 0.12;
        for (size_t level = 0; level < data.levels.size(); ++level) {
            const Summary& summary = data.at(level, skill);
            if (summary.games == 0) continue;
            chart.whisker(double(level) + shift, summary.secondsLow, summary.secondsHigh,
                          skillColour(skill));
            chart.dot(double(level) + shift, summary.seconds(), skillColour(skill),
                      fmt::format("{}, skill {}: {:.1f} s on average ({:.1f} to {:.1f})",
                                  data.levels[level].name, skill, summary.seconds(),
                                  summary.secondsLow, summary.secondsHigh));
        }
    }
    return chart.svg("level length in seconds");
}

// Passed to fmt as an argument, not as part of the format string, so its braces stay single. The
// class names must match those written by Chart and balancePage().
constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", Verdana, sans-serif; margin: 24px; color: #222; background: #fafafa; }
h1 { font-size: 22px; } h2 { font-size: 18px; margin-top: 28px; } h3 { font-size: 15px; margin: 18px 0 6px; }
.charts { display: flex; flex-wrap: wrap; gap: 18px; }
.chart { background: #fff; border: 1px solid #ddd; }
.chart .grid { stroke: #eee; } .chart .axis { stroke: #444; }
.chart .tick { font-size: 11px; fill: #444; } .chart .title { font-size: 12px; fill: #222; }
.chart .series { fill: none; stroke-width: 2; } .chart .band { fill: #e6f4ea; }
.level { display: flex; gap: 18px; align-items: flex-start; flex-wrap: wrap; }
table { border-collapse: collapse; background: #fff; font-size: 13px; }
th, td { border: 1px solid #ccc; padding: 4px 8px; text-align: right; }
th { background: #f0f0f0; } td.failed { color: #b00020; }
)";

}  // namespace

// Groups the runs once, then builds the page top to bottom as one string, with the catalogue
// charts first and a section per level after them.
std::string balancePage(const std::vector<BalanceRun>& runs, const std::string& title) {
    Grouped data(runs);
    std::vector<size_t> all;
    for (size_t i = 0; i < data.levels.size(); ++i)
        all.push_back(i);
    // The game count is of all runs, including those without a result.
    std::string page = fmt::format(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>{0}</title>"
        "\n<style>{1}</style>\n</head>\n<body>\n<h1>{0}</h1>\n<p>{2} games played by the autoplay "
        "bot at skills {3}; the table of each level follows the charts.</p>\n",
        escaped(title), kStyle, runs.size(), fmt::join(data.skills, ", "));
    page += "<h2>Catalogue</h2>\n<div class=\"charts\">\n";
    page += winRateChart(data, all, 440, 360);
    page += bombsChart(data, runs);
    page += coinsChart(data);
    page += lengthChart(data);
    page += "</div>\n<h2>Levels</h2>\n";
    for (size_t level = 0; level < data.levels.size(); ++level) {
        const CatalogueLevel& entry = data.levels[level];
        // The level's name also serves as the section's id, so a link can jump to it with a
        // fragment.
        page += fmt::format(
            "<section class=\"level-section\" id=\"{0}\">\n<h3>{0} (theme {1}, "
            "level {2}{3})</h3>\n<div class=\"level\">\n",
            escaped(entry.name), entry.theme, entry.level, entry.isBonusLevel ? ", bonus" : "");
        page +=
            "<table>\n<tr><th>skill</th><th>games</th><th>won</th><th>coins paid (range)</th>"
            "<th>bombs at the boss</th><th>boss health</th><th>seconds (range)</th>"
            "<th>no result</th></tr>\n";
        for (const float skill : data.skills) {
            const Summary& s = data.at(level, skill);
            // A skill with no finished game still gets its row, with zeros; the last column then
            // shows how many runs ended undecided, and is coloured only when that isn't zero.
            page += fmt::format(
                "<tr class=\"skill-row\"><td>{}</td><td>{}</td><td>{:.0f}%</td><td>{:.0f} ({}–{})"
                "</td><td>{:.1f}</td><td>{}</td><td>{:.1f} "
                "({:.1f}–{:.1f})</td><td{}>{}</td></tr>\n",
                skill, s.games, 100.0 * s.winRate(), s.coins(), s.coinsLow, s.coinsHigh, s.bombs(),
                s.bossHealth, s.seconds(), s.secondsLow, s.secondsHigh,
                s.failed ? " class=\"failed\"" : "", s.failed);
        }
        page += "</table>\n";
        page += winRateChart(data, {level}, 300, 200);
        page += "</div>\n</section>\n";
    }
    page += "</body>\n</html>\n";
    return page;
}
