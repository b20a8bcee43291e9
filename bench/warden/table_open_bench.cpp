// Opening the tables of a table set, as the first open of each program does it: every table of
// the set opened for shared use and closed again, with no other table of the container open in
// the process. Measured on the table set of 3,000,000 access records and 1,000,000 audit
// entries against the same on the empty tables: the open must not grow with the tables.
//
// Each run opens in a child process of its own, which starts with no connection to the container
// (the parent's belong to the parent), and times only the opens and closes.
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/support/figures.h"
#include "bench/warden/table_set.h"
#include "tables/table.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
namespace store = warden::store;

// The seconds one child takes to open every table of `set` and close them; negative when an
// open failed.
double openInChild(const BenchTableSet& set) {
    int report[2];
    if (pipe(report) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        const auto started = std::chrono::steady_clock::now();
        std::vector<warden::tables::Table> tables;
        bool opened = true;
        for (const store::SecurityTable table : store::kSetupOrder) {
            tables.emplace_back(store::definitionOf(table), set.tableName(table));
            opened = opened && tables.back().open() == warden::tables::kNoError;
        }
        tables.clear();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        const double seconds = opened ? took.count() : -1;
        _exit(write(report[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
    }
    close(report[1]);
    double seconds = -1;
    if (read(report[0], &seconds, sizeof seconds) != sizeof seconds) {
        seconds = -1;
    }
    close(report[0]);
    waitpid(child, nullptr, 0);
    return seconds;
}

void openEachTable(benchmark::State& state, const BenchTableSet& set) {
    for (auto _ : state) {
        const double seconds = openInChild(set);
        if (seconds < 0) {
            state.SkipWithError("a table did not open");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void OpenEachTableLarge(benchmark::State& state) {
    openEachTable(state, warden::bench::largeTableSet());
}
BENCHMARK(OpenEachTableLarge)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Anchor: the same opens and closes on the same tables, empty.
void OpenEachTableEmpty(benchmark::State& state) {
    openEachTable(state, warden::bench::emptyTableSet());
}
BENCHMARK(OpenEachTableEmpty)->UseManualTime()->Unit(benchmark::kMicrosecond);

WARDEN_FIGURE(Figure("opening each table, log of 1,000,000 entries and access of 3,000,000 "
                     "records",
                     "OpenEachTableLarge/manual_time")
                  .against("OpenEachTableEmpty/manual_time", "the same tables empty")
                  .atMost(1.2));

}  // namespace
