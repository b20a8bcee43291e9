// The figures of the benchmark suite. Each benchmark program (one per library) registers its
// Google Benchmark functions as usual and, beside them, the figures they make: a measured
// benchmark as a ratio to its anchor, a benchmark measured in the same run that does exactly the
// work the measured path must do (each anchor says so in a comment), with the goal the ratio
// must meet. A figure without an anchor shows its time alone; one with counters shows those.
//
// The programs share one main() (figures.cpp): it runs the benchmarks as Google Benchmark does,
// then prints the figures as rows of a Markdown table, to the file that --figures=PATH names, or
// to standard output with --figures=-. scripts/bench runs every program and joins the rows.
//
//   BENCHMARK(IniLookupFound);
//   BENCHMARK(StatOfTheFile);
//   WARDEN_FIGURE(Figure("GETTEXT, INI form, found", "IniLookupFound")
//                     .against("StatOfTheFile", "one stat() of the file")
//                     .atMost(0.5));
//
// Names are the benchmarks' run names ("TableNextInKeyOrder/quickscan:1"). Times are real
// (wall-clock) times per iteration, medians when the run has repetitions.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace warden::bench {

struct Figure {
    // What is measured, and by which benchmark.
    Figure(std::string measureText, std::string measuredBenchmark)
        : measure(std::move(measureText)), measured(std::move(measuredBenchmark)) {}
    // The benchmark it is compared with, and what that one does as the table shows it.
    Figure& against(std::string anchorBenchmark, std::string text) {
        anchor = std::move(anchorBenchmark);
        anchorText = std::move(text);
        return *this;
    }
    // The highest ratio allowed.
    Figure& atMost(double ratio) {
        goal = ratio;
        return *this;
    }
    // Counters of the measured benchmark to show instead of its time.
    Figure& showing(std::vector<std::string> names) {
        counters = std::move(names);
        return *this;
    }

    std::string measure;
    std::string measured;
    std::string anchor;  // empty: the time alone
    std::string anchorText;
    double goal = 0;  // 0: none
    std::vector<std::string> counters;
};

// Registers a figure; returns true, so that it can initialize a namespace-scope constant.
bool addFigure(Figure figure);

}  // namespace warden::bench

#define WARDEN_FIGURE_NAME2(line) figureRegisteredAtLine##line
#define WARDEN_FIGURE_NAME(line) WARDEN_FIGURE_NAME2(line)
// Registers a figure from a namespace scope.
#define WARDEN_FIGURE(...)                                     \
    [[maybe_unused]] const bool WARDEN_FIGURE_NAME(__LINE__) = \
        ::warden::bench::addFigure(__VA_ARGS__)
