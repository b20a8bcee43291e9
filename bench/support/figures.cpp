// The benchmark programs' main(): runs the benchmarks, then writes their figures; see figures.h.
#include "bench/support/figures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace warden::bench {
namespace {

// A function-local static exists from the first call on, so a figure registered during another
// source file's static initialization finds the list ready, whatever the order of those files.
std::vector<Figure>& figures() {
    static std::vector<Figure> all;
    return all;
}

// What one benchmark measured: its median when it ran with repetitions, else its one run, and
// then how much the repetitions moved (their coefficient of variation; negative when unknown).
struct Result {
    double nanoseconds = 0;
    benchmark::UserCounters counters;
    std::string error;
    bool median = false;
    double variation = -1;
};

// Shows the runs as the console reporter does and keeps each benchmark's result.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    // Entries are keyed by the run name without any aggregate suffix, so the repetitions of a
    // benchmark, their median and their coefficient of variation all land in one Result.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv") {
                // The coefficient of variation comes as a fraction in the time field.
                results_[run.run_name.str()].variation = run.real_accumulated_time;
                continue;
            }
            // Other aggregates, such as the mean and the standard deviation, would overwrite the
            // time with a figure of another kind.
            if (run.run_type == Run::RT_Aggregate && !median) {
                continue;
            }
            Result& result = results_[run.run_name.str()];
            // Once a median is stored, a single run cannot replace it; before that, each later run
            // overwrites the one before.
            if (result.median && !median) {
                continue;
            }
            result.median = median;
            // The adjusted time is per iteration in the run's own unit, and the multiplier is
            // units per second: 2.5 ms gives 2.5 / 1e3 * 1e9 = 2,500,000 ns.
            result.nanoseconds =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            result.counters = run.counters;
            result.error = run.error_occurred ? run.error_message : std::string();
        }
    }

    // Null when the benchmark did not run, for example because a filter left it out.
    const Result* find(const std::string& name) const {
        const auto found = results_.find(name);
        return found == results_.end() ? nullptr : &found->second;
    }

  private:
    std::map<std::string, Result> results_;
};

std::string withDigits(double value, int digits) {
    std::ostringstream text;
    text.precision(digits);
    text << std::fixed << value;
    return text.str();
}

// Each unit is kept up to 10,000 of it, with one decimal only below 100: 4200 gives "4200 ns",
// 25,000 gives "25.0 µs" and 250,000 gives "250 µs".
std::string duration(double nanoseconds) {
    if (nanoseconds < 1e4) {
        return withDigits(nanoseconds, nanoseconds < 100 ? 1 : 0) + " ns";
    }
    if (nanoseconds < 1e7) {
        return withDigits(nanoseconds / 1e3, nanoseconds < 1e5 ? 1 : 0) + " µs";
    }
    return withDigits(nanoseconds / 1e6, nanoseconds < 1e8 ? 1 : 0) + " ms";
}

std::string counterText(const Figure& figure, const Result& result) {
    std::string text;
    // Counters come out in the order the figure names them, and one the benchmark did not set is
    // left out. Small non-zero values get two decimals: 0.5 shows as "0.50", 42 as "42".
    for (const std::string& name : figure.counters) {
        const auto found = result.counters.find(name);
        if (found == result.counters.end()) {
            continue;
        }
        if (!text.empty()) {
            text += ", ";
        }
        const double value = found->second.value;
        text += name + " " + withDigits(value, std::abs(value) < 10 && value != 0 ? 2 : 0);
    }
    return text;
}

std::string variationText(const Result& result) {
    return result.variation < 0 ? "?" : withDigits(result.variation * 100, 1) + " %";
}

// One row: measure | ours | anchor | anchor's time | ratio | goal | spread (the coefficients
// of variation of the repetitions, ours and the anchor's).
std::string row(const Figure& figure, const CollectingReporter& results) {
    const Result* measured = results.find(figure.measured);
    if (measured == nullptr) {
        return {};
    }
    const Result* anchor = figure.anchor.empty() ? nullptr : results.find(figure.anchor);
    // A figure whose anchor did not run yields no row at all, rather than a time without its
    // ratio.
    if (!figure.anchor.empty() && anchor == nullptr) {
        return {};
    }
    std::string ours =
        figure.counters.empty() ? duration(measured->nanoseconds) : counterText(figure, *measured);
    std::string ratio;
    std::string anchorTime;
    // An error on either side leaves the ratio and the anchor's time empty; the measured
    // benchmark's own error is shown first.
    if (!measured->error.empty() || (anchor != nullptr && !anchor->error.empty())) {
        ours = "failed: " + (measured->error.empty() ? anchor->error : measured->error);
    } else if (anchor != nullptr) {
        anchorTime = duration(anchor->nanoseconds);
        const double value = measured->nanoseconds / anchor->nanoseconds;
        ratio = withDigits(value, 2) + "×";
        // The unrounded ratio is compared: with a goal of 1.2, 1.15 gives "**1.15×**", while 1.204
        // gives "1.20× (missed)".
        if (figure.goal > 0) {
            ratio = value <= figure.goal ? "**" + ratio + "**" : ratio + " (missed)";
        }
    }
    const std::string goal = figure.goal > 0 ? "≤ " + withDigits(figure.goal, 2) + "×" : "";
    std::string spread;
    // The variation is known only with repetitions, and it describes times, so rows that show
    // counters leave it empty.
    if (measured->median && figure.counters.empty()) {
        spread = variationText(*measured);
        if (anchor != nullptr) {
            spread += " / " + variationText(*anchor);
        }
    }
    return "| " + figure.measure + " | " + ours + " | " + figure.anchorText + " | " + anchorTime +
           " | " + ratio + " | " + goal + " | " + spread + " |";
}

// Takes --figures=PATH out of the arguments; empty when it is not given.
std::string takeFiguresArgument(int& argc, char** argv) {
    constexpr std::string_view kFlag = "--figures=";
    std::string path;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag.data(), kFlag.size()) == 0) {
            path = argv[i] + kFlag.size();
        } else {
            // The kept arguments move down in place; `kept` never passes `i`, so no unread
            // argument is overwritten. If the flag is repeated, the last one counts.
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return path;
}

}  // namespace

bool addFigure(Figure figure) {
    figures().push_back(std::move(figure));
    return true;
}

}  // namespace warden::bench

int main(int argc, char** argv) {
    using namespace warden::bench;
    // This must come before the library parses the arguments, since it would report --figures as
    // unrecognized and the program would end with 1.
    const std::string figuresPath = takeFiguresArgument(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (figuresPath.empty()) {
        return 0;
    }
    std::ofstream file;
    if (figuresPath != "-") {
        file.open(figuresPath, std::ios::trunc);
    }
    std::ostream& out = figuresPath == "-" ? std::cout : file;
    for (const Figure& figure : figures()) {
        // An empty row stands for a figure whose benchmarks did not both run, so a filtered run
        // writes just the rows it can fill.
        if (const std::string line = row(figure, reporter); !line.empty()) {
            out << line << '\n';
        }
    }
    // A file that could not be opened leaves the stream failed, which gives exit status 1. A
    // missed goal is only marked in its row and does not change the status.
    return out.good() ? 0 : 1;
}
