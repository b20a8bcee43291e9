// The login on a protected table set as a station makes it through the driver: the salt asked
// of the server, one Argon2id hash of the typed password on the station at the verifiers'
// production cost, and the server's check in one more round trip (its lock-out, its comparison,
// its session). The anchor is that one hash alone, which no login can do without: what the
// server adds must cost little beside it. Runs beside a server (scripts/with-postgres), on a
// database and roles of its own, as the server's superuser "warden".
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/support/figures.h"
#include "security/password_verifier.h"
#include "setup/protection.h"
#include "store/security_tables.h"
#include "store/table_directory.h"
#include "store/table_opening.h"
#include "store/table_set.h"
#include "tables/table.h"

namespace {

using warden::bench::Figure;
using warden::tables::ServerRow;
using warden::tables::ServerValue;
namespace store = warden::store;
namespace tables = warden::tables;

constexpr const char* kPassword = "Secret12";

// The station's hash: Argon2id, 16-byte salt, 32-byte output, at the verifiers' costs.
std::string stationHash(const std::string& salt) {
    std::string hash(32, '\0');
    const auto cost = warden::security::kVerifierCost;
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(), kPassword,
                      std::char_traits<char>::length(kPassword),
                      reinterpret_cast<const unsigned char*>(salt.data()), cost.passes,
                      cost.memoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("no memory for the hash");
    return hash;
}

// Runs SQL as the server's superuser on database `database`.
void runSql(const std::string& host, const std::string& database, const std::string& sql) {
    const std::string uri = "postgresql:///" + database + "?host=" + host + "&user=warden";
    PGconn* connection = PQconnectdb(uri.c_str());
    const bool connected = PQstatus(connection) == CONNECTION_OK;
    PGresult* result = connected ? PQexec(connection, sql.c_str()) : nullptr;
    const auto status = PQresultStatus(result);
    const std::string message =
        connected ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(message);
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text = "'\\x";
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text + "'::bytea";
}

// A protected table set with one Supervisor of area 1 whose verifier is in the full form, and
// the station's connection to it (a login role granted the station role).
struct ProtectedSet {
    ProtectedSet() {
        const char* server = std::getenv("WARDEN_TEST_POSTGRES_HOST");
        if (server == nullptr) {
            problem = "no PostgreSQL server: run through scripts/with-postgres";
            return;
        }
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot be initialised");
        host = server;
        database = "bench_protect_" + std::to_string(getpid());
        runSql(host, "postgres", "CREATE DATABASE " + database);
        roles = *warden::setup::defaultRoles(database, "Wrdn");
        till = database + "_till";
        runSql(host, database,
               "CREATE ROLE " + roles.owner + " NOLOGIN; CREATE ROLE " + roles.station +
                   " NOLOGIN; CREATE ROLE " + till + " LOGIN IN ROLE " + roles.station +
                   "; GRANT CREATE ON DATABASE " + database + " TO " + roles.owner);
        const std::string location =
            "postgresql:///" + database + "?host=" + host + "&user=warden/";
        store::TableSet set;
        set.address(location);
        const store::TableOpener opener = store::TableOpener::forSetupProgram();
        for (const store::SecurityTable table : store::kSetupOrder)
            set[table].acquire([&](tables::Table& held) { opener.openTable(held, true); });
        tables::Table verifiers(store::definitionOf(store::SecurityTable::Verifiers),
                                store::tableName(location, store::SecurityTable::Verifiers));
        opener.openTable(verifiers, true);
        set[store::SecurityTable::Access].table().keepChangeCount(store::changeWatchedMembers());
        std::ostringstream said;
        if (!warden::setup::protectTableSet(set, {}, store::kBuiltInFieldKey, said, said))
            throw std::runtime_error(said.str());
        set.closeAll();
        std::string salt(16, '\0');
        randombytes_buf(salt.data(), salt.size());
        runSql(host, database,
               "INSERT INTO \"Wrdn\".ope(\"LOGIN\", \"FIRSTNAME\", \"SURNAME\", \"PASSWORD\", "
               "\"NUMBER\") VALUES ('BOSS', 'Bo', 'Boss', '', 1); INSERT INTO \"Wrdn\".access("
               "\"APPLICATION\", \"OPERATOR\", \"HASHNUMBER\", \"ACCESS\") VALUES (1, 1, 0, 3); "
               "INSERT INTO \"Wrdn\".verifier(\"OPERATOR\", \"FORM\", \"SALT\", \"PROOF\", "
               "\"UPPERPROOF\") VALUES (1, 2, " +
                   hex(salt) + ", sha256(" + hex(stationHash(salt)) + "), sha256(''::bytea))");
        const std::string stationLocation =
            "postgresql:///" + database + "?host=" + host + "&user=" + till + "/";
        station = std::make_unique<tables::Table>(
            store::definitionOf(store::SecurityTable::Access),
            store::tableName(stationLocation, store::SecurityTable::Access));
        if (station->open() != tables::kNoError)
            throw std::runtime_error(station->errorText());
    }

    ~ProtectedSet() {
        station.reset();
        if (database.empty())
            return;
        try {
            runSql(host, "postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
            runSql(host, "postgres",
                   "DROP ROLE " + till + ", " + roles.station + ", " + roles.owner);
        } catch (const std::exception&) {
            // The server and everything on it goes when the test command ends.
        }
    }

    std::string problem;
    std::string host;
    std::string database;
    warden::setup::ProtectionRoles roles;
    std::string till;
    std::unique_ptr<tables::Table> station;
};

ProtectedSet& protectedSet() {
    static ProtectedSet set;
    return set;
}

// Anchor: the one hash every login computes.
void StationHashAlone(benchmark::State& state) {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    std::string salt(16, '\0');
    randombytes_buf(salt.data(), salt.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(stationHash(salt));
}
BENCHMARK(StationHashAlone)->Unit(benchmark::kMillisecond);

void ProtectedLogin(benchmark::State& state) {
    ProtectedSet& set = protectedSet();
    if (!set.problem.empty()) {
        state.SkipWithError(set.problem.c_str());
        return;
    }
    std::vector<ServerRow> salt;
    std::vector<ServerRow> answer;
    for (auto _ : state) {
        if (set.station->call("login_salt", {ServerValue::smallInt(1), ServerValue::null()},
                              salt) != tables::kNoError) {
            state.SkipWithError(set.station->failureDetail().c_str());
            return;
        }
        const std::string proof = stationHash(salt.at(0).at(1).bytes());
        if (set.station->call(
                "log_in",
                {ServerValue::smallInt(1), ServerValue::smallInt(1), ServerValue::null(),
                 ServerValue::bytes(proof), ServerValue::boolean(false), ServerValue::null(),
                 ServerValue::null(), ServerValue::null(), ServerValue::boolean(false),
                 ServerValue::bytes("bench")},
                answer) != tables::kNoError ||
            answer.at(0).at(0).number() != 0) {
            state.SkipWithError("the login was refused");
            return;
        }
    }
}
BENCHMARK(ProtectedLogin)->Unit(benchmark::kMillisecond);

WARDEN_FIGURE(Figure("A login on a protected table set: the salt, the station's hash, the "
                     "server's check and session",
                     "ProtectedLogin")
                  .against("StationHashAlone",
                           "one Argon2id hash of the password at the verifiers' cost")
                  .atMost(1.3));

}  // namespace
