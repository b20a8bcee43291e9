// How the audit trail's writes scale with the programs that share a table set: 1, 2, 4 and 8
// processes, each with a library of its own logged in to SALES, call WD_ALLOWED with the
// activity audit on for half a second. Reported: audit entries written per second (each in a
// commit of its own, so also commits per second), the syncs per second SQLite asked of the files
// (each an fsync: one per commit for the write-ahead log, more at checkpoints), and the errors
// seen, which must stay 0: a wrong answer, a message box (an audit write that failed shows one),
// a process that did not report, or an entry missing from the audit table.
#include <sqlite3.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "bench/support/figures.h"
#include "bench/support/processes.h"
#include "bench/support/raw_sqlite.h"
#include "bench/support/sync_count.h"
#include "bench/warden/table_set.h"
#include "runtime/windows/ui_script.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
namespace store = warden::store;

constexpr auto kRunTime = std::chrono::milliseconds(500);

// The counting VFS must be the default before the driver first opens a file in this program:
// the driver's own VFS takes the default of that moment as the one it hands calls to. So every
// connection of warden_bench counts its syncs, on both sides of every figure (one call more per
// file operation).
[[maybe_unused]] const bool countingFromTheStart = [] {
    warden::bench::countSyncs();
    return true;
}();
constexpr const char* kProcedure = "PROC50";

// The shared table set: the small one's shape, a set of its own so that its audit table holds
// only this benchmark's entries.
BenchTableSet& auditedSet() {
    static BenchTableSet set("warden-bench-audit",
                             {.procedures = 98, .operators = 8, .slotsPerOperator = 100});
    return set;
}

std::int64_t auditEntries(const BenchTableSet& set) {
    warden::bench::RawConnection raw(set.container());
    sqlite3_stmt* count = raw.prepare("SELECT count(*) FROM log");
    const std::int64_t entries =
        sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_reset(count);
    return entries;
}

// One of the processes, operator `op`: logs in, waits at the gate, then calls WD_ALLOWED until
// the time is up. Its numbers: calls, errors, syncs.
std::vector<long> auditedCalls(const BenchTableSet& set, std::int16_t op,
                               const std::function<bool()>& waitAtGate) {
    long calls = 0;
    long errors = 0;
    const std::int64_t syncsBefore = warden::bench::syncsCounted();
    const warden::runtime::ScopedUiScript noMessages{std::string_view{}};
    std::filesystem::current_path(set.directory());
    setenv("WINDIR", set.directory().c_str(), 1);
    warden::security::LibraryState state(warden::bench::defaultTextOnly);
    warden::security::SecurityCore core(state);
    state.loadConfiguration();
    state.acquireAccessTable();
    const std::int32_t app = core.names().registerName("SALES");
    core.sessions().completeLogin(app, op, store::kOperator, "ANNA");
    core.audit().setOption(warden::security::kActivityOn);
    if (!waitAtGate()) {
        return {};
    }
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    while (std::chrono::steady_clock::now() < end) {
        try {
            if (core.access().allowed(kProcedure, app, 0) != store::kAllRights) {
                ++errors;
            }
            ++calls;
        } catch (const std::exception&) {
            ++errors;  // a message box the run did not expect
        }
    }
    core.audit().setOption(warden::security::kActivityOff);
    return {calls, errors, static_cast<long>(warden::bench::syncsCounted() - syncsBefore)};
}

void AuditedAllowedProcesses(benchmark::State& state) {
    const BenchTableSet& set = auditedSet();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::int64_t entriesBefore = auditEntries(set);
        const warden::bench::ProcessRun run = warden::bench::runProcesses(
            count, [&set](int worker, const std::function<bool()>& waitAtGate) {
                return auditedCalls(set, static_cast<std::int16_t>(worker + 1), waitAtGate);
            });
        if (run.failed) {
            return state.SkipWithError("the processes could not be started");
        }
        long calls = 0;
        long errors = 0;
        long syncs = 0;
        for (const std::vector<long>& numbers : run.reports) {
            calls += numbers.at(0);
            errors += numbers.at(1);
            syncs += numbers.at(2);
        }
        const std::int64_t written = auditEntries(set) - entriesBefore;
        const auto silent = static_cast<long>(count) - static_cast<long>(run.reports.size());
        state.SetIterationTime(run.seconds);
        state.counters["entries_per_second"] = static_cast<double>(written) / run.seconds;
        state.counters["syncs_per_second"] = static_cast<double>(syncs) / run.seconds;
        state.counters["errors"] =
            static_cast<double>(errors + silent + (written != calls ? 1 : 0));
    }
}
BENCHMARK(AuditedAllowedProcesses)
    ->ArgName("processes")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

WARDEN_FIGURE(Figure("WD_ALLOWED with the activity audit on, 1 process",
                     "AuditedAllowedProcesses/processes:1/iterations:1/manual_time")
                  .showing({"entries_per_second", "syncs_per_second", "errors"}));
WARDEN_FIGURE(Figure("… 2 processes",
                     "AuditedAllowedProcesses/processes:2/iterations:1/manual_time")
                  .showing({"entries_per_second", "syncs_per_second", "errors"}));
WARDEN_FIGURE(Figure("… 4 processes",
                     "AuditedAllowedProcesses/processes:4/iterations:1/manual_time")
                  .showing({"entries_per_second", "syncs_per_second", "errors"}));
WARDEN_FIGURE(Figure("… 8 processes",
                     "AuditedAllowedProcesses/processes:8/iterations:1/manual_time")
                  .showing({"entries_per_second", "syncs_per_second", "errors"}));

}  // namespace
