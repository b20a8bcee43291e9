// The access decision against the raw SQLite work it stands for, on one table set with 1,000
// procedures: WD_ALLOWED for an Operator on a known procedure (warm) against the two point
// look-ups it needs (names record, access record) in one read transaction; WD_ALLOWED with the
// activity audit on against one raw INSERT and COMMIT of the audit record with the table set's
// durability (WAL, synchronous=FULL); WD_ALLOWED for a Supervisor (no table access); and one
// password verification at the real costs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/raw_sqlite.h"
#include "runtime/calendar.h"
#include "runtime/text.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "security/security_core.h"
#include "store/security_tables.h"

namespace {

using warden::bench::RawConnection;

using warden::security::LibraryState;
using warden::security::SecurityCore;
using warden::store::SecurityTable;

constexpr int kProcedures = 1000;
constexpr const char* kProcedure = "PROC500";

// Stands in for a text look-up: it ignores the first two arguments and gives back the default, so
// the LibraryState built with it needs no language file.
std::string plainText(std::string_view, std::string_view, std::string_view defaultText) {
    return std::string(defaultText);
}

// A table set in a temporary directory with SALES, 1,000 procedures and an Operator's rights
// on each, and a core logged in as that Operator.
struct Fixture {
    // The order matters: directory and Warden.Ini first, then the tables, then the configuration
    // that names their path, and last the login and the procedures, which need all of these.
    Fixture() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "security-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in pattern itself and returns that same buffer, which
        // is then copied into directory.
        directory = mkdtemp(pattern.data());
        setenv("WINDIR", directory.c_str(), 1);
        // Warden.Ini is opened below by its bare name, so the working directory decides where it
        // lands. The change holds for the whole process.
        std::filesystem::current_path(directory);
        // The closing slash is needed because names are appended directly, as in tables + "Wrdn"
        // further down.
        const std::string tables = directory + "/tables/";
        std::filesystem::create_directory(tables);
        {
            std::FILE* ini = std::fopen("Warden.Ini", "w");
            std::fprintf(ini, "[Warden]\npath=%s\n", tables.c_str());
            // Closing flushes the text to the file, which has to happen before loadConfiguration
            // runs.
            std::fclose(ini);
        }
        for (const SecurityTable table : warden::store::kSetupOrder) {
            warden::tables::Table(warden::store::definitionOf(table),
                                  warden::store::tableName(tables, table))
                .create();
        }
        // The path the raw connections open, so that they work on the same database file as the
        // library.
        container = tables + "Wrdn";
        state.loadConfiguration();
        state.acquireAccessTable();
        app = core.names().registerName("SALES");
        core.access().set(app, kOperatorNumber, warden::store::kDefaultAccessSlot, 3);
        core.sessions().completeLogin(app, kOperatorNumber, warden::store::kOperator, "ANNA");
        // Asking once for each name is the only step here that introduces PROC0 to PROC999. It
        // also means the timed calls for PROC500 are not the first.
        for (int i = 0; i < kProcedures; ++i) {
            core.access().allowed("PROC" + std::to_string(i), app, 0);
        }
        // Dereferenced without a test, so it relies on the loop above having reached PROC500; with
        // kProcedures at 500 or less that name would never have been asked for.
        procedureNumber = *core.names().procedureNumber(app, kProcedure);
        // The stored form depends on the field key, so it can be made only after the configuration
        // is loaded. The raw look-up binds it in place of the plain name.
        storedName = warden::security::storedName(kProcedure, state.configuration().fieldKey);
    }
    ~Fixture() { std::filesystem::remove_all(directory); }

    static constexpr std::int16_t kOperatorNumber = 1;
    std::string directory;
    std::string container;
    // Must stay declared before core: members are built in order of declaration, and core is
    // constructed from state.
    LibraryState state{plainText};
    SecurityCore core{state};
    std::int32_t app = 0;
    std::int32_t procedureNumber = 0;
    std::string storedName;
};

// One instance serves all benchmarks, so a login or audit option changed by one is seen by those
// that run after it.
Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void AllowedOperatorWarm(benchmark::State& state) {
    Fixture& shared = fixture();
    for (auto _ : state) {
        // Comparing the answer in each iteration uses the result, so the call cannot be optimised
        // away, and it proves that the granting path is the one measured.
        if (shared.core.access().allowed(kProcedure, shared.app, 0) != warden::store::kAllRights) {
            state.SkipWithError("wrong answer");
        }
    }
}
BENCHMARK(AllowedOperatorWarm);

void RawTwoLookupsInOneReadTransaction(benchmark::State& state) {
    Fixture& shared = fixture();
    RawConnection raw(fixture().container);
    // A plain BEGIN takes no lock by itself. The first SELECT starts the read transaction, and the
    // second then reads from the same snapshot.
    sqlite3_stmt* begin = raw.prepare("BEGIN");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* name = raw.prepare(
        "SELECT \"_recno\",\"_revision\",\"APPNUMBER\",\"NAME\",\"HASHNUMBER\" FROM sna "
        "WHERE \"APPNUMBER\"=?1 AND \"NAME\"=?2 ORDER BY \"APPNUMBER\",\"NAME\",\"_recno\" "
        "LIMIT 1");
    sqlite3_stmt* access = raw.prepare(
        "SELECT \"_recno\",\"_revision\",\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"ACCESS\" "
        "FROM access WHERE \"APPLICATION\"=?1 AND \"OPERATOR\"=?2 AND \"HASHNUMBER\"=?3 "
        "ORDER BY \"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1");
    for (auto _ : state) {
        RawConnection::run(begin);
        sqlite3_bind_int(name, 1, shared.app);
        // SQLite will read exactly 43 bytes from this pointer, so storedName must be at least that
        // long and stay unchanged while bound.
        sqlite3_bind_blob(name, 2, shared.storedName.data(), 43, SQLITE_STATIC);
        if (sqlite3_step(name) != SQLITE_ROW) {
            state.SkipWithError("no names record");
        }
        // Column 4, counted from 0, is HASHNUMBER. It is the third key of the access look-up, so
        // the two queries cannot be swapped or joined without changing what is measured. It is
        // read before the reset, which ends the row.
        const int number = sqlite3_column_int(name, 4);
        sqlite3_reset(name);
        sqlite3_bind_int(access, 1, shared.app);
        sqlite3_bind_int(access, 2, Fixture::kOperatorNumber);
        sqlite3_bind_int(access, 3, number);
        if (sqlite3_step(access) != SQLITE_ROW) {
            state.SkipWithError("no access record");
        }
        benchmark::DoNotOptimize(sqlite3_column_int(access, 5));
        // Both statements are reset before COMMIT, since a SELECT still in progress would keep the
        // read transaction open after it.
        sqlite3_reset(access);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawTwoLookupsInOneReadTransaction);

void AllowedWithActivityAudit(benchmark::State& state) {
    Fixture& shared = fixture();
    shared.core.audit().setOption(warden::security::kActivityOn);
    for (auto _ : state) {
        benchmark::DoNotOptimize(shared.core.access().allowed(kProcedure, shared.app, 0));
    }
    // Switched off again because the core is shared: otherwise later benchmarks would run with the
    // option still on. The library calls this function several times to settle the iteration
    // count, and each call sets and clears it.
    shared.core.audit().setOption(warden::security::kActivityOff);
}
BENCHMARK(AllowedWithActivityAudit);

void RawAuditInsertAndCommit(benchmark::State& state) {
    Fixture& shared = fixture();
    RawConnection raw(fixture().container);
    // IMMEDIATE takes the write lock at the start, not when the INSERT first needs it.
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* insert = raw.prepare(
        "INSERT INTO log(\"OPERATORCODE\",\"APPLICATION\",\"WINDOWNUMBER\",\"ACTION\",\"DATE\","
        "\"TIME\",\"MACHINENAME\",\"DESCRIPTION\") VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    // Padded by hand to the 8 bytes bound below: four letters and four spaces. All three strings
    // live outside the loop because SQLITE_STATIC leaves SQLite with only their addresses.
    const std::string login = "ANNA    ";
    const std::string machine = warden::runtime::padRight("machine", 8);
    const std::string description = warden::runtime::padRight(kProcedure, 40);
    for (auto _ : state) {
        RawConnection::run(begin);
        sqlite3_bind_blob(insert, 1, login.data(), 8, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, shared.app);
        sqlite3_bind_int(insert, 3, shared.procedureNumber);
        sqlite3_bind_int(insert, 4, warden::store::kWindowOpened);
        // Date and time are fetched anew for each row, so their cost is part of this figure.
        sqlite3_bind_int(insert, 5, warden::runtime::today());
        sqlite3_bind_int(insert, 6, warden::runtime::clockTime());
        sqlite3_bind_blob(insert, 7, machine.data(), 8, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 8, description.data(), 40, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            state.SkipWithError("insert failed");
        }
        // A statement that has been stepped must be reset before it accepts new bindings in the
        // next round.
        sqlite3_reset(insert);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawAuditInsertAndCommit);

void AllowedSupervisor(benchmark::State& state) {
    Fixture& shared = fixture();
    // Logs in under a different application number, shared.app + 1000, and the loop asks about
    // that same number. The Operator's login for shared.app is therefore not the one measured
    // here.
    shared.core.sessions().completeLogin(shared.app + 1000, Fixture::kOperatorNumber,
                                         warden::store::kSupervisor, "ANNA");
    for (auto _ : state) {
        benchmark::DoNotOptimize(shared.core.access().allowed(kProcedure, shared.app + 1000, 0));
    }
}
BENCHMARK(AllowedSupervisor);

void VerifyPasswordRealCost(benchmark::State& state) {
    // Created outside the loop, so only the verification is timed. The password matches, so this
    // is the cost of a successful check.
    const std::string verifier = warden::security::createVerifier("Secret");
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::security::verifyPassword(verifier, "Secret"));
    }
}
BENCHMARK(VerifyPasswordRealCost)->Unit(benchmark::kMillisecond);

}  // namespace
