// The access decision against the raw SQLite work it stands for:
// - WD_ALLOWED for an Operator on a known procedure (warm: its number is cached, so the call makes
//   one access look-up) against one raw prepared point lookup of the access record;
// - the same on a table set of 3,000,000 access records and 10,000 procedures against the same
//   on a table set of about 100 records: the cost must not grow with the tables (shown beside it:
//   the raw look-up on both sets, whose index differs in depth);
// - WD_ALLOWED with the activity audit on against that look-up plus one raw INSERT and COMMIT of
//   the audit record with the table set's durability (WAL, synchronous=FULL);
// - WD_ALLOWED for a Supervisor (no table access) and one password verification at the real
//   cost, for scale.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/figures.h"
#include "bench/support/raw_sqlite.h"
#include "bench/warden/table_set.h"
#include "runtime/text/calendar.h"
#include "runtime/text/text.h"
#include "security/password_verifier.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
using warden::bench::RawConnection;
namespace store = warden::store;

constexpr const char* kProcedure = "PROC50";
constexpr std::int32_t kProcedureNumber = 51;

void allowedWarm(benchmark::State& state, BenchTableSet& set) {
    auto& access = set.core().access();
    access.allowed(kProcedure, BenchTableSet::kApplication, 0);  // caches the number
    for (auto _ : state) {
        if (access.allowed(kProcedure, BenchTableSet::kApplication, 0) != store::kAllRights) {
            state.SkipWithError("wrong answer");
        }
    }
}

void AllowedOperatorWarm(benchmark::State& state) {
    allowedWarm(state, warden::bench::smallTableSet());
}
BENCHMARK(AllowedOperatorWarm);

void AllowedOperatorWarmLargeTables(benchmark::State& state) {
    allowedWarm(state, warden::bench::largeTableSet());
}
BENCHMARK(AllowedOperatorWarmLargeTables);

// The access record (application, operator, procedure) by ACC:KEY: the first one in key order,
// since the key admits equal values. One prepared statement, so its own read transaction.
class RawAccessLookup {
  public:
    explicit RawAccessLookup(RawConnection& raw)
        : statement_(
              raw.prepare("SELECT \"ACCESS\" FROM access WHERE \"APPLICATION\"=?1 AND "
                          "\"OPERATOR\"=?2 AND \"HASHNUMBER\"=?3 ORDER BY "
                          "\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1")) {}
    bool read(std::int16_t op, std::int32_t& value) {
        sqlite3_bind_int(statement_, 1, BenchTableSet::kApplication);
        sqlite3_bind_int(statement_, 2, op);
        sqlite3_bind_int(statement_, 3, kProcedureNumber);
        const bool found = sqlite3_step(statement_) == SQLITE_ROW;
        value = found ? sqlite3_column_int(statement_, 0) : 0;
        sqlite3_reset(statement_);
        return found;
    }

  private:
    sqlite3_stmt* statement_;
};

void rawAccessLookup(benchmark::State& state, BenchTableSet& set) {
    RawConnection raw(set.container());
    RawAccessLookup lookup(raw);
    for (auto _ : state) {
        std::int32_t value = 0;
        if (!lookup.read(set.operatorNumber(), value)) {
            state.SkipWithError("no access record");
        }
        benchmark::DoNotOptimize(value);
    }
}

// Anchor of AllowedOperatorWarm: the one access look-up a warm call must make.
void RawAccessLookupAlone(benchmark::State& state) {
    rawAccessLookup(state, warden::bench::smallTableSet());
}
BENCHMARK(RawAccessLookupAlone);

// For scale: the same raw look-up on the large table set, whose access index is two levels
// deeper.
void RawAccessLookupLargeTables(benchmark::State& state) {
    rawAccessLookup(state, warden::bench::largeTableSet());
}
BENCHMARK(RawAccessLookupLargeTables);

void AllowedWithActivityAudit(benchmark::State& state) {
    BenchTableSet& set = warden::bench::smallTableSet();
    set.core().audit().setOption(warden::security::kActivityOn);
    allowedWarm(state, set);
    set.core().audit().setOption(warden::security::kActivityOff);
}
BENCHMARK(AllowedWithActivityAudit);

// Anchor of AllowedWithActivityAudit: the access look-up, then the audit record added in its own
// write transaction and committed with the table set's durability.
void RawAccessLookupAndAuditInsert(benchmark::State& state) {
    RawConnection raw(warden::bench::smallTableSet().container());
    RawAccessLookup lookup(raw);
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* insert = raw.prepare(
        "INSERT INTO log(\"OPERATORCODE\",\"APPLICATION\",\"WINDOWNUMBER\",\"ACTION\",\"DATE\","
        "\"TIME\",\"MACHINENAME\",\"DESCRIPTION\") VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    const std::string login = warden::runtime::padRight("ANNA", store::kOperatorCodeWidth);
    const std::string machine = warden::runtime::padRight("machine", store::kMachineNameWidth);
    const std::string description = warden::runtime::padRight(kProcedure, store::kDescriptionWidth);
    for (auto _ : state) {
        std::int32_t value = 0;
        lookup.read(warden::bench::smallTableSet().operatorNumber(), value);
        benchmark::DoNotOptimize(value);
        RawConnection::run(begin);
        sqlite3_bind_blob(insert, 1, login.data(), 8, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, BenchTableSet::kApplication);
        sqlite3_bind_int(insert, 3, kProcedureNumber);
        sqlite3_bind_int(insert, 4, store::kWindowOpened);
        sqlite3_bind_int(insert, 5, warden::runtime::today());
        sqlite3_bind_int(insert, 6, warden::runtime::clockTime());
        sqlite3_bind_blob(insert, 7, machine.data(), 8, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 8, description.data(), 40, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError("insert failed");
        }
        sqlite3_reset(insert);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawAccessLookupAndAuditInsert);

void AllowedSupervisor(benchmark::State& state) {
    BenchTableSet& set = warden::bench::smallTableSet();
    constexpr std::int32_t kOtherApplication = 2;
    set.core().sessions().completeLogin(kOtherApplication,
                                        warden::bench::smallTableSet().operatorNumber(),
                                        store::kSupervisor, "ANNA");
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.core().access().allowed(kProcedure, kOtherApplication, 0));
    }
}
BENCHMARK(AllowedSupervisor);

void VerifyPasswordRealCost(benchmark::State& state) {
    const std::string verifier = warden::security::createVerifier("Secret");
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::security::verifyPassword(verifier, "Secret"));
    }
}
BENCHMARK(VerifyPasswordRealCost)->Unit(benchmark::kMillisecond);

WARDEN_FIGURE(Figure("WD_ALLOWED, Operator, warm", "AllowedOperatorWarm")
                  .against("RawAccessLookupAlone",
                           "one raw prepared point lookup in its own read transaction")
                  .atMost(1.1));
WARDEN_FIGURE(Figure("WD_ALLOWED, Operator, warm, 3,000,000 access records and 10,000 "
                     "procedures",
                     "AllowedOperatorWarmLargeTables")
                  .against("AllowedOperatorWarm", "the same on a table set of 100 records")
                  .atMost(1.1));
WARDEN_FIGURE(Figure("(for scale) the raw access look-up on the large table set",
                     "RawAccessLookupLargeTables")
                  .against("RawAccessLookupAlone", "the same on a table set of 100 records"));
WARDEN_FIGURE(Figure("(for scale) WD_ALLOWED, Operator, warm, on the large table set",
                     "AllowedOperatorWarmLargeTables")
                  .against("RawAccessLookupLargeTables", "the raw access look-up on that set"));
WARDEN_FIGURE(Figure("WD_ALLOWED with the activity audit on", "AllowedWithActivityAudit")
                  .against("RawAccessLookupAndAuditInsert",
                           "that lookup, then raw INSERT and COMMIT (WAL, synchronous=FULL)")
                  .atMost(1.2));
WARDEN_FIGURE(Figure("WD_ALLOWED, Supervisor (no table access)", "AllowedSupervisor"));
WARDEN_FIGURE(Figure("one password verification (Argon2id, production cost)",
                     "VerifyPasswordRealCost"));

}  // namespace
