// The security core on both engines side by side, on one table set each with 1,000 procedures
// and an Operator's rights on each: WD_ALLOWED warm (a known procedure, its number cached), one
// SetAccess (a write transaction: look up, update, commit), and 1, 2, 4 and 8 processes calling
// both at once on one table set (throughput, and errors seen: message boxes, wrong rights, lost
// writes; none may surface). On PostgreSQL also the baseline of WD_ALLOWED warm: the one point
// look-up it makes, as a raw prepared libpq statement with the driver's SQL text, binary
// parameters and results, copying out the value, on a connection of its own to the same server
// and database over the same Unix socket: the same single round trip, no less work and no more.
//
// Run beside a server: scripts/with-postgres build/default/bench/engines_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bench/support/processes.h"
#include "runtime/windows/ui_script.h"
#include "security/security_core.h"
#include "store/security_tables.h"

namespace {

using warden::security::LibraryState;
using warden::security::SecurityCore;
using warden::store::SecurityTable;

constexpr int kProcedures = 1000;
constexpr const char* kProcedure = "PROC500";
constexpr std::int16_t kOperatorNumber = 1;
constexpr auto kRunTime = std::chrono::milliseconds(500);

std::string plainText(std::string_view, std::string_view, std::string_view defaultText) {
    return std::string(defaultText);
}

std::string procedureName(int i) {
    return "PROC" + std::to_string(i % kProcedures);
}

// Runs SQL on the shared test server's maintenance database.
bool maintenance(const std::string& host, const std::string& sql) {
    const std::string uri = "postgresql:///postgres?host=" + host + "&user=warden";
    PGconn* connection = PQconnectdb(uri.c_str());
    bool done = PQstatus(connection) == CONNECTION_OK;
    if (done) {
        PGresult* result = PQexec(connection, sql.c_str());
        done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
    }
    PQfinish(connection);
    return done;
}

// A library state and security core logged into SALES as the Operator, in the current directory.
struct Session {
    Session() {
        state.loadConfiguration();
        state.acquireAccessTable();
        app = core.names().registerName("SALES");
        core.sessions().completeLogin(app, kOperatorNumber, warden::store::kOperator, "ANNA");
    }

    LibraryState state{plainText};
    SecurityCore core{state};
    std::int32_t app = 0;
};

// A table set on one engine in a directory of its own (whose Warden.Ini names it), made once.
struct TableSet {
    explicit TableSet(bool postgres) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "engines-bench-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        std::string location = directory + "/tables/";
        if (postgres) {
            const char* server = std::getenv("WARDEN_TEST_POSTGRES_HOST");
            if (server == nullptr) {
                problem = "no PostgreSQL server: run through scripts/with-postgres";
                return;
            }
            host = server;
            database = "bench_" + std::to_string(getpid());
            if (!maintenance(host, "CREATE DATABASE " + database)) {
                problem = "cannot create the benchmark's database";
                return;
            }
            databaseUri = "postgresql:///" + database + "?host=" + host + "&user=warden";
            location = databaseUri + "/";
        } else {
            std::filesystem::create_directory(location);
        }
        setenv("WINDIR", directory.c_str(), 1);
        std::filesystem::current_path(directory);
        std::FILE* ini = std::fopen("Warden.Ini", "w");
        std::fprintf(ini, "[Warden]\npath=%s\n", location.c_str());
        std::fclose(ini);
        for (const SecurityTable table : warden::store::kSetupOrder) {
            warden::tables::Table(warden::store::definitionOf(table),
                                  warden::store::tableName(location, table))
                .create();
        }
        session = std::make_unique<Session>();
        session->core.access().set(session->app, kOperatorNumber, warden::store::kDefaultAccessSlot,
                                   3);
        for (int i = 0; i < kProcedures; ++i)
            session->core.access().allowed(procedureName(i), session->app, 0);
        procedureNumber = *session->core.names().procedureNumber(session->app, kProcedure);
    }
    ~TableSet() {
        session.reset();
        if (!database.empty())
            maintenance(host, "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
        std::filesystem::remove_all(directory);
    }

    std::string directory;
    std::string problem;
    std::string host;
    std::string database;
    std::string databaseUri;
    std::unique_ptr<Session> session;
    std::int32_t procedureNumber = 0;
};

TableSet& tableSet(bool postgres) {
    static TableSet embedded(false);
    if (!postgres)
        return embedded;
    static TableSet server(true);
    return server;
}

void AllowedWarm(benchmark::State& state) {
    TableSet& set = tableSet(state.range(0) != 0);
    if (!set.problem.empty())
        return state.SkipWithError(set.problem.c_str());
    SecurityCore& core = set.session->core;
    for (auto _ : state) {
        if (core.access().allowed(kProcedure, set.session->app, 0) != warden::store::kAllRights)
            state.SkipWithError("wrong answer");
    }
}
BENCHMARK(AllowedWarm)->ArgName("postgresql")->Arg(0)->Arg(1);

// The baseline of AllowedWarm on PostgreSQL; see the top of the file.
void RawLibpqPointLookup(benchmark::State& state) {
    TableSet& set = tableSet(true);
    if (!set.problem.empty())
        return state.SkipWithError(set.problem.c_str());
    PGconn* connection = PQconnectdb(set.databaseUri.c_str());
    const Oid smallints[] = {21, 21, 21};  // as the driver declares them
    PGresult* prepared = PQprepare(
        connection, "lookup",
        "SELECT \"_recno\",\"_revision\",\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"ACCESS\" "
        "FROM \"Wrdn\".\"access\" WHERE \"APPLICATION\"=$1 AND \"OPERATOR\"=$2 AND "
        "\"HASHNUMBER\"=$3 ORDER BY \"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1",
        3, smallints);
    PQclear(prepared);
    const auto bigEndian16 = [](std::int32_t value, char* into) {
        into[0] = static_cast<char>((value >> 8) & 0xFF);
        into[1] = static_cast<char>(value & 0xFF);
    };
    char values[3][2];
    bigEndian16(set.session->app, values[0]);
    bigEndian16(kOperatorNumber, values[1]);
    bigEndian16(set.procedureNumber, values[2]);
    const char* parameters[] = {values[0], values[1], values[2]};
    const int lengths[] = {2, 2, 2};
    const int formats[] = {1, 1, 1};
    for (auto _ : state) {
        PGresult* result = PQexecPrepared(connection, "lookup", 3, parameters, lengths, formats, 1);
        if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
            state.SkipWithError("no access record");
        } else {
            const auto* bytes = reinterpret_cast<const unsigned char*>(PQgetvalue(result, 0, 5));
            const std::int32_t access = static_cast<std::int32_t>(
                (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
            benchmark::DoNotOptimize(access);
        }
        PQclear(result);
    }
    PQfinish(connection);
}
BENCHMARK(RawLibpqPointLookup);

void SetAccess(benchmark::State& state) {
    TableSet& set = tableSet(state.range(0) != 0);
    if (!set.problem.empty())
        return state.SkipWithError(set.problem.c_str());
    SecurityCore& core = set.session->core;
    const warden::runtime::ScopedUiScript noMessages{std::string_view{}};
    std::int32_t value = 0;
    for (auto _ : state) {
        try {
            core.access().set(set.session->app, kOperatorNumber, set.procedureNumber, ++value);
        } catch (const std::exception&) {
            state.SkipWithError("the write showed a message");
        }
    }
    core.access().set(set.session->app, kOperatorNumber, set.procedureNumber,
                      warden::store::kAllRights);
}
BENCHMARK(SetAccess)->ArgName("postgresql")->Arg(0)->Arg(1);

// One of the processes: WD_ALLOWED and SetAccess (on a slot of its own) in turn until the time
// is up. Its numbers: operations, errors.
std::vector<long> allowedAndSet(int worker, const std::function<bool()>& waitAtGate) {
    long errors = 0;
    long operations = 0;
    const warden::runtime::ScopedUiScript noMessages{std::string_view{}};
    Session session;
    const std::int32_t slot = 5000 + worker;
    if (!waitAtGate())
        return {};
    const auto end = std::chrono::steady_clock::now() + kRunTime;
    std::int32_t written = 0;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        try {
            if (session.core.access().allowed(procedureName(i), session.app, 0) !=
                warden::store::kAllRights)
                ++errors;
            session.core.access().set(session.app, kOperatorNumber, slot, ++written);
            operations += 2;
        } catch (const std::exception&) {
            ++errors;  // a message box the run did not expect
        }
    }
    if (session.core.access().get(session.app, kOperatorNumber, slot) != written)
        ++errors;  // a lost write
    return {operations, errors};
}

void Processes(benchmark::State& state) {
    TableSet& set = tableSet(state.range(0) != 0);
    if (!set.problem.empty())
        return state.SkipWithError(set.problem.c_str());
    const int count = static_cast<int>(state.range(1));
    for (auto _ : state) {
        const warden::bench::ProcessRun run = warden::bench::runProcesses(count, allowedAndSet);
        if (run.failed)
            return state.SkipWithError("the processes could not be started");
        long operations = 0;
        long errors = 0;
        for (const std::vector<long>& numbers : run.reports) {
            operations += numbers.at(0);
            errors += numbers.at(1);
        }
        state.SetIterationTime(run.seconds);
        state.counters["operations_per_second"] = static_cast<double>(operations) / run.seconds;
        state.counters["errors"] =
            static_cast<double>(errors + (count - static_cast<long>(run.reports.size())));
    }
}
BENCHMARK(Processes)
    ->ArgNames({"postgresql", "processes"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
