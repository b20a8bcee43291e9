// Opening the tables of a table set, as the first open of each program does it: every table of
// the set opened for shared use and closed again, in a freshly started program (host_runs.h)
// that has nothing of the container open or cached. Measured on the table set of 3,000,000
// access records and 1,000,000 audit entries against the same on the empty tables: the open must
// not grow with the tables. For scale beside it: the least SQLite itself does for the same on
// both sets (the container opened, its schema and one row of every member read).
#include <benchmark/benchmark.h>

#include "bench/support/figures.h"
#include "bench/warden/host_runs.h"
#include "bench/warden/table_set.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
using warden::bench::hostRunName;
using warden::bench::kHostRunsPerRepetition;
using warden::bench::timeHostRuns;

void OpenEachTableLarge(benchmark::State& state) {
    timeHostRuns(state, warden::bench::largeTableSet().directory(), {"open"});
}
BENCHMARK(OpenEachTableLarge)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMicrosecond);

// Anchor: the same opens and closes on the same tables, empty.
void OpenEachTableEmpty(benchmark::State& state) {
    timeHostRuns(state, warden::bench::emptyTableSet().directory(), {"open"});
}
BENCHMARK(OpenEachTableEmpty)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMicrosecond);

void rawOpen(benchmark::State& state, const BenchTableSet& set) {
    timeHostRuns(state, set.directory(), {"raw-open", set.container()});
}

void RawOpenLarge(benchmark::State& state) {
    rawOpen(state, warden::bench::largeTableSet());
}
BENCHMARK(RawOpenLarge)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMicrosecond);

void RawOpenEmpty(benchmark::State& state) {
    rawOpen(state, warden::bench::emptyTableSet());
}
BENCHMARK(RawOpenEmpty)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMicrosecond);

WARDEN_FIGURE(Figure("opening each table, log of 1,000,000 entries and access of 3,000,000 "
                     "records, in a fresh program",
                     hostRunName("OpenEachTableLarge"))
                  .against(hostRunName("OpenEachTableEmpty"), "the same tables empty")
                  .atMost(1.2));
WARDEN_FIGURE(Figure("(for scale) raw SQLite: the container opened, its schema and a row of "
                     "every table read, on the large set",
                     hostRunName("RawOpenLarge"))
                  .against(hostRunName("RawOpenEmpty"), "the same on the empty set"));
WARDEN_FIGURE(Figure("(for scale) opening each table of the empty set",
                     hostRunName("OpenEachTableEmpty"))
                  .against(hostRunName("RawOpenEmpty"), "raw SQLite on the same set"));

}  // namespace
