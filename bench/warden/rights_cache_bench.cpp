// WD_ALLOWED answered from this process's memory (security/rights_cache.h), called through
// libwarden.so as a host calls it, warm (a known procedure, its right read once), every audit
// off, on a table set that keeps a change count as wardmk2 makes it. Each measurement runs in a
// program of its own (host_runs.h). The anchors, each in the same kind of program on the same
// table set, are what the call would cost without the cache:
// - on SQLite, one raw prepared point look-up of the access record in its own read transaction;
// - on PostgreSQL, one raw prepared libpq round trip of the driver's look-up over the server's
//   Unix socket, on a server this program starts for itself (throwaway_postgres.h);
// and each pair again while another program commits audit entries all the while, one per
// transaction, to the same table set: every commit changes the SQLite set's change token, so the
// cache must then prove itself by its change count (one small read per commit seen), and on
// PostgreSQL the audit's commits send no notification. The anchor runs beside the same writer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/support/figures.h"
#include "bench/support/scratch_directory.h"
#include "bench/support/throwaway_postgres.h"
#include "bench/warden/host_runs.h"
#include "bench/warden/table_set.h"
#include "runtime/text/text.h"
#include "security/password_verifier.h"

namespace {

using warden::bench::BackgroundHost;
using warden::bench::BenchTableSet;
using warden::bench::Figure;
using warden::bench::hostRunName;
using warden::bench::kHostRunsPerRepetition;
using warden::bench::timeHostRuns;
namespace store = warden::store;
namespace tables = warden::tables;
using store::SecurityTable;

constexpr const char* kProcedure = "PROC50";
constexpr long kCachedCalls = 1000000;
constexpr long kRawSqliteCalls = 200000;
constexpr long kRawPostgresCalls = 10000;
const std::string kPassword(warden::bench::kUserPassword);

// Makes the access table's change count, as wardmk2 does.
void keepChangeCount(const std::string& accessTable) {
    tables::Table access(store::definitionOf(SecurityTable::Access), accessTable);
    if (access.open() != tables::kNoError ||
        access.keepChangeCount(store::changeWatchedMembers()) != tables::kNoError) {
        throw std::runtime_error("no change count: " + access.errorText());
    }
}

// The small table set (about 100 records; the user "u1", operator 1, with All Rights on
// PROC50, procedure number 51) with a change count.
BenchTableSet& sqliteSet() {
    static BenchTableSet& set = []() -> BenchTableSet& {
        static BenchTableSet made("warden-bench-cached",
                                  {.procedures = 98, .operators = 1, .slotsPerOperator = 100});
        made.addLoginUser("u1", 1, std::nullopt);
        keepChangeCount(made.tableName(SecurityTable::Access));
        return made;
    }();
    return set;
}

// The same on PostgreSQL: SALES, the user "u1" (operator 1, level Operator, default access All
// Access) and his right on PROC50, written through the library's core; the change count's
// triggers; the database of a server of this program's own.
struct PostgresSet {
    PostgresSet() : directory("warden-bench-cached-pg") {
        if (!server.problem().empty()) {
            problem = server.problem();
            return;
        }
        const std::string location = server.uri() + "/";
        directory.write("Warden.Ini", "[Warden]\npath=" + location + "\n");
        for (const SecurityTable table : store::kSetupOrder) {
            if (tables::Table(store::definitionOf(table), store::tableName(location, table))
                    .create() != tables::kNoError) {
                problem = "cannot create " + store::tableName(location, table);
                return;
            }
        }
        keepChangeCount(store::tableName(location, SecurityTable::Access));
        const std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(directory.path());
        setenv("WINDIR", directory.path().c_str(), 1);
        fill();
        std::filesystem::current_path(before);
    }

    void fill() {
        warden::security::LibraryState state(warden::bench::defaultTextOnly);
        warden::security::SecurityCore core(state);
        state.loadConfiguration();
        state.acquireOperatorTable();
        state.acquireAccessTable();
        tables::Table& operators = state.tables()[SecurityTable::Operators].table();
        tables::Record& user = operators.record();
        user.setText("LOGIN", warden::runtime::padRight(
                                  core.scrambleField("u1").substr(0, store::kLoginWidth),
                                  store::kLoginWidth));
        user.setText("FIRSTNAME", "Al");
        user.setText("SURNAME", "u1");
        user.setText("PASSWORD", warden::security::createVerifier(kPassword));
        user.setInt16("NUMBER", 1);
        if (operators.add() != tables::kNoError) {
            throw std::runtime_error("cannot add the user: " + operators.errorText());
        }
        const std::int32_t app = core.names().registerName("SALES");
        core.access().set(app, 1, store::kDefaultAccessSlot, store::kSupervisor);
        core.access().set(app, 1, store::kLevelSlot, store::kOperator);
        core.sessions().completeLogin(app, 1, store::kOperator, "ANNA");
        if (core.access().allowed(kProcedure, app, 0) != store::kAllRights) {
            throw std::runtime_error("u1 has no rights on " + std::string(kProcedure));
        }
        procedureNumber = *core.names().procedureNumber(app, kProcedure);
        core.logout(app);
        state.tables().closeAll();
    }

    warden::bench::ThrowawayPostgres server;
    warden::bench::ScratchDirectory directory;
    std::string problem;
    std::int32_t procedureNumber = 0;
};

PostgresSet& postgresSet() {
    static PostgresSet set;
    return set;
}

// Runs `measure` beside a program that writes audit entries to `location` all the while; shows
// how many it committed per second.
template <typename Measure>
void besideAnAuditWriter(benchmark::State& state, const std::filesystem::path& directory,
                         const std::string& location, Measure&& measure) {
    BackgroundHost writer(directory, {"write-audit", location});
    if (!writer.running()) {
        state.SkipWithError("the audit writer did not start");
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    measure();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::optional<double> entries = writer.stop();
    if (!entries) {
        state.SkipWithError("the audit writer failed");
        return;
    }
    state.counters["audit_entries_per_second"] = *entries / seconds;
}

void cachedAllowed(benchmark::State& state, const std::filesystem::path& directory) {
    timeHostRuns(state, directory,
                 {"allowed", "u1", kPassword, kProcedure, std::to_string(kCachedCalls)},
                 kCachedCalls);
}

void rawSqliteLookup(benchmark::State& state) {
    timeHostRuns(
        state, sqliteSet().directory(),
        {"raw-allowed", sqliteSet().container(), "1", "51", std::to_string(kRawSqliteCalls)},
        kRawSqliteCalls);
}

void rawPostgresRoundTrip(benchmark::State& state) {
    timeHostRuns(state, postgresSet().directory.path(),
                 {"raw-pg-allowed", postgresSet().server.uri(), "1",
                  std::to_string(postgresSet().procedureNumber), std::to_string(kRawPostgresCalls)},
                 kRawPostgresCalls);
}

bool postgresMissing(benchmark::State& state) {
    if (!postgresSet().problem.empty()) {
        state.SkipWithError(postgresSet().problem.c_str());
        return true;
    }
    return false;
}

void AllowedFromMemorySqlite(benchmark::State& state) {
    cachedAllowed(state, sqliteSet().directory());
}
BENCHMARK(AllowedFromMemorySqlite)->UseManualTime()->Iterations(kHostRunsPerRepetition);

// Anchor: the one look-up a call without the cache makes.
void RawSqliteLookupCachedSet(benchmark::State& state) {
    rawSqliteLookup(state);
}
BENCHMARK(RawSqliteLookupCachedSet)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void AllowedFromMemorySqliteBesideAuditWriter(benchmark::State& state) {
    besideAnAuditWriter(state, sqliteSet().directory(), sqliteSet().container(),
                        [&] { cachedAllowed(state, sqliteSet().directory()); });
}
BENCHMARK(AllowedFromMemorySqliteBesideAuditWriter)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition);

// Anchor: the same look-up beside the same writer.
void RawSqliteLookupBesideAuditWriter(benchmark::State& state) {
    besideAnAuditWriter(state, sqliteSet().directory(), sqliteSet().container(),
                        [&] { rawSqliteLookup(state); });
}
BENCHMARK(RawSqliteLookupBesideAuditWriter)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void AllowedFromMemoryPostgres(benchmark::State& state) {
    if (!postgresMissing(state)) {
        cachedAllowed(state, postgresSet().directory.path());
    }
}
BENCHMARK(AllowedFromMemoryPostgres)->UseManualTime()->Iterations(kHostRunsPerRepetition);

// Anchor: the one round trip a call without the cache makes.
void RawPostgresRoundTrip(benchmark::State& state) {
    if (!postgresMissing(state)) {
        rawPostgresRoundTrip(state);
    }
}
BENCHMARK(RawPostgresRoundTrip)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void AllowedFromMemoryPostgresBesideAuditWriter(benchmark::State& state) {
    if (!postgresMissing(state)) {
        besideAnAuditWriter(state, postgresSet().directory.path(), postgresSet().server.uri(),
                            [&] { cachedAllowed(state, postgresSet().directory.path()); });
    }
}
BENCHMARK(AllowedFromMemoryPostgresBesideAuditWriter)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition);

// Anchor: the same round trip beside the same writer.
void RawPostgresRoundTripBesideAuditWriter(benchmark::State& state) {
    if (!postgresMissing(state)) {
        besideAnAuditWriter(state, postgresSet().directory.path(), postgresSet().server.uri(),
                            [&] { rawPostgresRoundTrip(state); });
    }
}
BENCHMARK(RawPostgresRoundTripBesideAuditWriter)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition);

WARDEN_FIGURE(Figure("WD_ALLOWED, warm, audits off, rights from memory, SQLite",
                     hostRunName("AllowedFromMemorySqlite"))
                  .against(hostRunName("RawSqliteLookupCachedSet"),
                           "one raw prepared point look-up in its own read transaction")
                  .atMost(0.1));
WARDEN_FIGURE(Figure("the same, SQLite, while another program commits audit entries",
                     hostRunName("AllowedFromMemorySqliteBesideAuditWriter"))
                  .against(hostRunName("RawSqliteLookupBesideAuditWriter"),
                           "the same look-up beside the same writer")
                  .atMost(0.1));
WARDEN_FIGURE(Figure("WD_ALLOWED, warm, audits off, rights from memory, PostgreSQL",
                     hostRunName("AllowedFromMemoryPostgres"))
                  .against(hostRunName("RawPostgresRoundTrip"),
                           "one raw prepared libpq round trip over a Unix socket")
                  .atMost(0.05));
WARDEN_FIGURE(Figure("the same, PostgreSQL, while another program commits audit entries",
                     hostRunName("AllowedFromMemoryPostgresBesideAuditWriter"))
                  .against(hostRunName("RawPostgresRoundTripBesideAuditWriter"),
                           "the same round trip beside the same writer")
                  .atMost(0.05));

}  // namespace
