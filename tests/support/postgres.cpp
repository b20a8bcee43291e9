// PostgreSQL for the tests; see postgres.h.
#include "tests/support/postgres.h"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace warden::test {
namespace {

// Gives tests PostgreSQL in two forms: a database of their own on the shared server, found through
// the environment, or a private server built with initdb and run with pg_ctl. SQL goes through
// postgresQuery, which opens and closes a connection per call, so no session state carries over
// between statements. A private server's directory must belong to the server's user before initdb
// runs, and initdb must finish before the first start. TableSetPlace puts SQLite files and
// PostgreSQL schemas behind one directory prefix.
constexpr const char* kHostVariable = "WARDEN_TEST_POSTGRES_HOST";
constexpr const char* kServerUser = "warden-pgtest";
constexpr uid_t kNobody = 65534;

std::string sharedHostOrThrow() {
    const char* host = std::getenv(kHostVariable);
    if (host == nullptr || *host == '\0')
        throw std::runtime_error(std::string(kHostVariable) +
                                 " is not set: run the tests through scripts/with-postgres");
    return host;
}

// The newest installed PostgreSQL's programs.
std::string serverBinaries() {
    std::string newest;
    // Versions are compared as numbers, because as text "9" would sort after "16". Starting at -1
    // lets a name that atoi reads as 0 still win when it holds initdb.
    int newestVersion = -1;
    // With an error code, a missing directory makes the loop empty instead of throwing, and the
    // clearer exception below is reached.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
        const int version = std::atoi(entry.path().filename().c_str());
        if (version > newestVersion && std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            newestVersion = version;
            newest = (entry.path() / "bin").string();
        }
    }
    if (newest.empty())
        throw std::runtime_error("no PostgreSQL server is installed under /usr/lib/postgresql");
    return newest;
}

// The unprivileged user a server runs as when the tests run as root.
std::pair<uid_t, gid_t> serverUser() {
    if (const passwd* entry = getpwnam(kServerUser))
        return {entry->pw_uid, entry->pw_gid};
    return {kNobody, kNobody};
}

// Runs a program (as the server's user when root), its output to `log`; throws when it fails.
void runProgram(const std::vector<std::string>& arguments, const std::string& log) {
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        if (geteuid() == 0) {
            const auto [uid, gid] = serverUser();
            // The group has to change first: once setuid has given up root, setgid would be
            // refused.
            if (setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        }
        if (!log.empty() && freopen(log.c_str(), "a", stdout) == nullptr)
            _exit(126);
        // This follows the redirection of standard output, so errors land in the same log; done
        // earlier, they would go to the old output.
        dup2(STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stream buffers that the
        // child copied from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed; see " + log);
}

struct ConnectionDeleter {
    // libpq returns a connection object even when connecting failed, so it must also be finished
    // on the path that throws.
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

}  // namespace

std::string engineName(Engine engine) {
    return engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

bool postgresAvailable() {
    const char* host = std::getenv(kHostVariable);
    // CI counts even when set to an empty value, unlike the host variable.
    return (host != nullptr && *host != '\0') || std::getenv("CI") != nullptr;
}

std::string postgresHost() {
    return sharedHostOrThrow();
}

std::string postgresUri(const std::string& host, const std::string& database) {
    return "postgresql:///" + database + "?host=" + host + "&user=warden";
}

std::string postgresQuery(const std::string& uri, const std::string& sql) {
    std::unique_ptr<PGconn, ConnectionDeleter> connection(PQconnectdb(uri.c_str()));
    if (PQstatus(connection.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(connection.get()));
    // Keeps notices, such as the one for dropping a database that does not exist, out of the test
    // output.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(connection.get(), sql.c_str());
    const auto status = PQresultStatus(result);
    std::string value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    // The message belongs to the result, so it is copied before PQclear frees it.
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error(sql + ": " + message);
    return value;
}

TestDatabase::TestDatabase() {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter the objects within one:
    // process 4711 makes test_4711_0, then test_4711_1.
    name_ = "test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    const std::string host = sharedHostOrThrow();
    postgresQuery(postgresUri(host, "postgres"), "CREATE DATABASE " + name_);
    uri_ = postgresUri(host, name_);
}

TestDatabase::~TestDatabase() {
    try {
        // The connection goes to "postgres" because a database cannot be dropped from a session
        // inside it. FORCE ends sessions a test left open, which would otherwise block the drop.
        postgresQuery(postgresUri(sharedHostOrThrow(), "postgres"),
                      "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
        // The server and everything on it goes when the test command ends.
    }
}

PostgresServer::PostgresServer() : binaries_(serverBinaries()) {
    if (geteuid() == 0) {
        const auto [uid, gid] = serverUser();
        if (chown(directory_.path().c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot hand the server's directory to its user");
    }
    // The superuser is named "warden" because postgresUri connects as that user, and "trust" lets
    // it in without a password.
    runProgram({binaries_ + "/initdb", "-D", directory_.file("data"), "-U", "warden", "-A", "trust",
                "--no-sync", "-E", "UTF8"},
               directory_.file("initdb.log"));
    start();
}

PostgresServer::~PostgresServer() {
    try {
        // The destructor body runs before directory_ is destroyed, so the server is down before
        // its files are removed. Immediate mode skips the clean shutdown, as the data is thrown
        // away.
        pgCtl("stop -m immediate");
    } catch (const std::exception&) {
        // Stopped already.
    }
}

std::string PostgresServer::uri(const std::string& database) const {
    return postgresUri(directory_.path().string(), database);
}

// Splits the arguments at blanks, so "stop -m fast" becomes three words. There is no quoting: a
// value that contains blanks cannot pass through here, which is why start() builds its own list.
void PostgresServer::pgCtl(const std::string& arguments) const {
    std::vector<std::string> argv{binaries_ + "/pg_ctl",         "-D",
                                  directory_.file("data"),       "-l",
                                  directory_.file("server.log"), "-w"};
    std::string word;
    // The added blank flushes the last word.
    for (const char c : arguments + " ") {
        if (c == ' ') {
            if (!word.empty())
                argv.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    runProgram(argv, directory_.file("pg_ctl.log"));
}

// The value after "-o" must stay one argument, since pg_ctl hands it on as the server's options.
// An empty listen_addresses turns TCP off, and -k puts the socket in the directory that uri()
// names. With "-w", pg_ctl waits for the startup to finish.
void PostgresServer::start() {
    std::vector<std::string> argv{
        binaries_ + "/pg_ctl",
        "-D",
        directory_.file("data"),
        "-l",
        directory_.file("server.log"),
        "-w",
        "-o",
        "-c listen_addresses= -k " + directory_.path().string() + " -c fsync=off",
        "start"};
    runProgram(argv, directory_.file("pg_ctl.log"));
}

void PostgresServer::stop() {
    // Fast mode disconnects clients but shuts down cleanly, so a later start() finds the data
    // intact.
    pgCtl("stop -m fast");
}

TableSetPlace::TableSetPlace(Engine engine) : engine_(engine) {
    if (engine_ == Engine::PostgreSQL)
        database_.emplace();
}

std::string TableSetPlace::directory() const {
    return engine_ == Engine::SQLite ? directory_.path().string() + "/" : database_->uri() + "/";
}

bool TableSetPlace::exists(const std::string& name) const {
    if (engine_ == Engine::SQLite)
        return std::filesystem::exists(directory_.path() / name);
    // The name is placed in the SQL as it stands, so it must not contain a quote. count(*) yields
    // a row even without a match, hence the comparison with "0".
    return postgresQuery(database_->uri(),
                         "SELECT count(*) FROM pg_namespace WHERE nspname = '" + name + "'") != "0";
}

}  // namespace warden::test
