// PostgreSQL for the tests. The test command (scripts/with-postgres) starts one throw-away
// server listening on a Unix socket in a temporary directory and names that directory in
// WARDEN_TEST_POSTGRES_HOST; each test that runs on PostgreSQL makes a database of its own there
// (TestDatabase), so tests running at the same time never share tables. A test that must stop
// and start a server starts a private one (PostgresServer).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace warden::test {

enum class Engine { SQLite, PostgreSQL };

// "SQLite" or "PostgreSQL", for test names.
std::string engineName(Engine engine);

// Instantiates a suite parametrised by Engine on both engines, its cases named after them.
#define WARDEN_INSTANTIATE_ON_BOTH_ENGINES(suite)                                              \
    INSTANTIATE_TEST_SUITE_P(                                                                  \
        Engines, suite,                                                                        \
        ::testing::Values(::warden::test::Engine::SQLite, ::warden::test::Engine::PostgreSQL), \
        ::warden::test::engineCaseName)

inline std::string engineCaseName(const ::testing::TestParamInfo<Engine>& param) {
    return engineName(param.param);
}

// Whether the tests may use the shared server: it was started, or the run is CI's (where a
// missing server must fail the tests instead of skipping them).
bool postgresAvailable();

// The directory of the shared server's socket (throws when the test command started none).
std::string postgresHost();

// The connection URI of database `database` on the server whose socket is in `host`.
std::string postgresUri(const std::string& host, const std::string& database);

// Runs SQL on a connection URI; the first value of the first row (empty when there is none).
// Throws std::runtime_error when it fails.
std::string postgresQuery(const std::string& uri, const std::string& sql);

// A fresh database on the shared server, dropped when the object goes.
class TestDatabase {
  public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& uri() const { return uri_; }

  private:
    std::string name_;
    std::string uri_;
};

// A private server in a temporary directory (initdb, pg_ctl on a Unix socket there, no TCP
// port), run as an unprivileged user when the tests run as root; stopped and removed with the
// object.
class PostgresServer {
  public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    std::string uri(const std::string& database = "postgres") const;
    void stop();
    void start();

  private:
    void pgCtl(const std::string& arguments) const;

    TempDir directory_;
    std::string binaries_;
};

// Where a test's table set lives on an engine: a temporary directory, or a fresh database.
class TableSetPlace {
  public:
    explicit TableSetPlace(Engine engine);

    Engine engine() const { return engine_; }
    // The security directory: ends with '/', as the configuration gives it.
    std::string directory() const;
    // `name` inside it ("Wrdn" → ".../Wrdn").
    std::string container(const std::string& name = "Wrdn") const { return directory() + name; }
    // The database of the PostgreSQL engine's table set.
    const TestDatabase& database() const { return *database_; }
    // The directory of the SQLite engine's files.
    const TempDir& files() const { return directory_; }
    // Whether the container exists (the file, or the schema).
    bool exists(const std::string& name = "Wrdn") const;

  private:
    Engine engine_;
    TempDir directory_;
    std::optional<TestDatabase> database_;
};

}  // namespace warden::test
