// WD_ALLOWED, called through libwarden.so as a host calls it (the library's lock, the export's
// shim), against the raw SQLite work it stands for. Each measurement runs in a program of its own
// (host_runs.h), started in the table set's directory; the program logs in with given
// credentials, makes the calls warm and then times them:
// - WD_ALLOWED for an Operator on a known procedure (warm: its number is cached, so the call makes
//   one access look-up) against one raw prepared point lookup of the access record, in the same
//   kind of program;
// - the same on a table set of 3,000,000 access records and 10,000 procedures against the same
//   on a table set of about 100 records: the cost must not grow with the tables (shown beside it:
//   the raw look-up on both sets, whose index differs in depth);
// - WD_ALLOWED with the activity audit on against that look-up plus one raw INSERT and COMMIT of
//   the audit record with the table set's durability (WAL, synchronous=FULL);
// - WD_ALLOWED for a Supervisor (no table access) and one password verification at the real
//   cost, for scale.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/figures.h"
#include "bench/warden/host_runs.h"
#include "bench/warden/table_set.h"
#include "security/password_verifier.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
using warden::bench::hostRunName;
using warden::bench::kHostRunsPerRepetition;
using warden::bench::timeHostRuns;

constexpr const char* kProcedure = "PROC50";
constexpr const char* kProcedureNumber = "51";
constexpr long kCalls = 200000;
constexpr long kAuditedCalls = 1000;
const std::string kPassword(warden::bench::kUserPassword);

void allowed(benchmark::State& state, BenchTableSet& set, const std::string& login,
             long calls = kCalls, const char* switches = "") {
    timeHostRuns(state, set.directory(),
                 {"allowed", login, kPassword, kProcedure, std::to_string(calls), switches}, calls);
}

void rawLookup(benchmark::State& state, BenchTableSet& set, const std::string& op,
               long calls = kCalls, const char* switches = "") {
    timeHostRuns(
        state, set.directory(),
        {"raw-allowed", set.container(), op, kProcedureNumber, std::to_string(calls), switches},
        calls);
}

void AllowedOperatorWarm(benchmark::State& state) {
    allowed(state, warden::bench::smallTableSet(), "u1");
}
BENCHMARK(AllowedOperatorWarm)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void AllowedOperatorWarmLargeTables(benchmark::State& state) {
    allowed(state, warden::bench::largeTableSet(), "u15000");
}
BENCHMARK(AllowedOperatorWarmLargeTables)->UseManualTime()->Iterations(kHostRunsPerRepetition);

// Anchor of AllowedOperatorWarm: the one access look-up a warm call must make.
void RawAccessLookupAlone(benchmark::State& state) {
    rawLookup(state, warden::bench::smallTableSet(), "1");
}
BENCHMARK(RawAccessLookupAlone)->UseManualTime()->Iterations(kHostRunsPerRepetition);

// For scale: the same raw look-up on the large table set, whose access index is two levels
// deeper.
void RawAccessLookupLargeTables(benchmark::State& state) {
    rawLookup(state, warden::bench::largeTableSet(), "15000");
}
BENCHMARK(RawAccessLookupLargeTables)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void AllowedWithActivityAudit(benchmark::State& state) {
    allowed(state, warden::bench::smallTableSet(), "u1", kAuditedCalls, "activity");
}
BENCHMARK(AllowedWithActivityAudit)->UseManualTime()->Iterations(kHostRunsPerRepetition);

// Anchor of AllowedWithActivityAudit: the access look-up, then the audit record added in its own
// write transaction and committed with the table set's durability.
void RawAccessLookupAndAuditInsert(benchmark::State& state) {
    rawLookup(state, warden::bench::smallTableSet(), "1", kAuditedCalls, "audit");
}
BENCHMARK(RawAccessLookupAndAuditInsert)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void AllowedSupervisor(benchmark::State& state) {
    allowed(state, warden::bench::smallTableSet(), "boss");
}
BENCHMARK(AllowedSupervisor)->UseManualTime()->Iterations(kHostRunsPerRepetition);

void VerifyPasswordRealCost(benchmark::State& state) {
    const std::string verifier = warden::security::createVerifier("Secret");
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::security::verifyPassword(verifier, "Secret"));
    }
}
BENCHMARK(VerifyPasswordRealCost)->Unit(benchmark::kMillisecond);

WARDEN_FIGURE(Figure("WD_ALLOWED, Operator, warm", hostRunName("AllowedOperatorWarm"))
                  .against(hostRunName("RawAccessLookupAlone"),
                           "one raw prepared point lookup in its own read transaction")
                  .atMost(1.1));
WARDEN_FIGURE(Figure("WD_ALLOWED, Operator, warm, 3,000,000 access records and 10,000 "
                     "procedures",
                     hostRunName("AllowedOperatorWarmLargeTables"))
                  .against(hostRunName("AllowedOperatorWarm"),
                           "the same on a table set of 100 records")
                  .atMost(1.1));
WARDEN_FIGURE(Figure("(for scale) the raw access look-up on the large table set",
                     hostRunName("RawAccessLookupLargeTables"))
                  .against(hostRunName("RawAccessLookupAlone"),
                           "the same on a table set of 100 records"));
WARDEN_FIGURE(Figure("(for scale) WD_ALLOWED, Operator, warm, on the large table set",
                     hostRunName("AllowedOperatorWarmLargeTables"))
                  .against(hostRunName("RawAccessLookupLargeTables"),
                           "the raw access look-up on that set"));
WARDEN_FIGURE(Figure("WD_ALLOWED with the activity audit on",
                     hostRunName("AllowedWithActivityAudit"))
                  .against(hostRunName("RawAccessLookupAndAuditInsert"),
                           "that lookup, then raw INSERT and COMMIT (WAL, synchronous=FULL)")
                  .atMost(1.2));
WARDEN_FIGURE(Figure("WD_ALLOWED, Supervisor (no table access)", hostRunName("AllowedSupervisor")));
WARDEN_FIGURE(Figure("one password verification (Argon2id, production cost)",
                     "VerifyPasswordRealCost"));

}  // namespace
