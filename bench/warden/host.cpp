// warden_host: a host application's first calls of libwarden.so, each run in a freshly started
// program, as a host makes them. warden_bench starts it for every measurement that must not
// find anything of the table set already open or known in the process (host_runs.h); it works
// in the table set of the current directory ($WINDIR names it too) and prints, on one line, the
// nanoseconds of the work it was asked to time and nothing else, or "failed: ..." on standard
// error with exit status 1.
//
//   warden_host allowed LOGIN PASSWORD PROCEDURE CALLS [activity]
//       logs in to SALES with the given credentials (untimed), calls WD_ALLOWED once for
//       PROCEDURE and a thousand times more (untimed: the calls are warm), then times CALLS
//       calls, each of which must give the first call's answer; with `activity` the activity
//       audit is switched on first.
//   warden_host raw-allowed CONTAINER OPERATOR PROCEDURE-NUMBER CALLS [audit]
//       the raw SQLite work a warm call stands for: one prepared point look-up of the access
//       record (its own read transaction); with `audit`, each followed by the audit entry's
//       INSERT in a write transaction of its own (WAL, synchronous=FULL).
//   warden_host raw-pg-allowed URI OPERATOR PROCEDURE-NUMBER CALLS
//       the same on PostgreSQL: the driver's point look-up of the access record as one raw
//       prepared libpq statement (binary parameters and results, the value copied out) on a
//       connection of its own over the server's Unix socket: one round trip per call.
//   warden_host write-audit LOCATION
//       another program at work beside the measured ones: commits one audit entry after another,
//       each in its own transaction, to the container file or PostgreSQL database LOCATION
//       (raw SQLite in WAL mode with synchronous=FULL, or libpq), until it gets SIGTERM; prints
//       0 once the first is committed and, at the end, how many it committed.
//   warden_host open
//       opens every table of the set for shared use and closes them again, timed.
//   warden_host raw-open CONTAINER
//       the least SQLite must do for the same: open the container in WAL mode, read its schema
//       and one row of every member, close it.
//   warden_host login LOGIN PASSWORD
//       one WD_LOGINTEXT to SALES with the given credentials and no window, timed.
//   warden_host raw-login CONTAINER STORED-NAME-HEX STORED-LOGIN-HEX PASSWORD
//       the reads a login must make, raw, and its one password verification: the container
//       opened, the area's names record (NAM:NAME as stored), the operator table
//       read whole in physical order (the first record of the stored login is the user's), the
//       level records of the area read in one statement, and the typed password checked against
//       the user's verifier.
#include <libpq-fe.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "warden.h"

#include "bench/support/raw_sqlite.h"
#include "security/password_verifier.h"
#include "store/security_tables.h"
#include "tables/table.h"

namespace {

using Clock = std::chrono::steady_clock;
using warden::bench::RawConnection;
namespace store = warden::store;

constexpr int kWarmCalls = 1000;
constexpr std::int32_t kApplication = 1;

[[noreturn]] void failWith(const std::string& why) {
    throw std::runtime_error(why);
}

long nanosecondsSince(Clock::time_point started) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started).count());
}

long number(const char* text) {
    return std::strtol(text, nullptr, 10);
}

// Times `calls` calls of `call` (answering the access an access check gives), after kWarmCalls
// that are not timed: the nanoseconds they took. The first answer must grant, and every timed
// one must be the same; `what` names the call in the failure.
template <typename Call>
long timeAccessCalls(const std::string& what, long calls, Call&& call) {
    const std::int32_t answer = call();
    if (answer == 0) {
        failWith(what + " answered no access");
    }
    for (int warm = 0; warm < kWarmCalls; ++warm) {
        call();
    }
    bool same = true;
    const auto started = Clock::now();
    for (long i = 0; i < calls; ++i) {
        same = call() == answer && same;
    }
    const long took = nanosecondsSince(started);
    if (!same) {
        failWith(what + " changed its answer");
    }
    return took;
}

std::int32_t logIn(const char* login, const char* password) {
    const std::int32_t app =
        WD_LOGINTEXT("SALES", login, password, WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW);
    if (app != kApplication) {
        failWith("the login answered " + std::to_string(app));
    }
    return app;
}

long timeAllowed(const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 4) {
        failWith("allowed LOGIN PASSWORD PROCEDURE CALLS [activity]");
    }
    const std::int32_t app = logIn(arguments[0].data(), arguments[1].data());
    if (arguments.size() > 4 && arguments[4] == "activity") {
        WD_SECURITY(app, WD_ACTIVITY_ON);
    }
    const char* procedure = arguments[2].data();
    const long calls = number(arguments[3].data());
    return timeAccessCalls("WD_ALLOWED", calls, [&] { return WD_ALLOWED(procedure, app, 0); });
}

// The access record (application, operator, procedure) by ACC:KEY: the first one in key order,
// since the key admits equal values. One prepared statement, so its own read transaction.
class RawAccessLookup {
  public:
    RawAccessLookup(RawConnection& raw, int op, int procedure)
        : op_(op),
          procedure_(procedure),
          statement_(
              raw.prepare("SELECT \"ACCESS\" FROM access WHERE \"APPLICATION\"=?1 AND "
                          "\"OPERATOR\"=?2 AND \"HASHNUMBER\"=?3 ORDER BY "
                          "\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1")) {}
    std::int32_t read() {
        sqlite3_bind_int(statement_, 1, kApplication);
        sqlite3_bind_int(statement_, 2, op_);
        sqlite3_bind_int(statement_, 3, procedure_);
        const std::int32_t value =
            sqlite3_step(statement_) == SQLITE_ROW ? sqlite3_column_int(statement_, 0) : 0;
        sqlite3_reset(statement_);
        return value;
    }

  private:
    int op_;
    int procedure_;
    sqlite3_stmt* statement_;
};

std::string padded(std::string_view text, std::size_t width) {
    std::string field(text);
    field.resize(width, ' ');
    return field;
}

long timeRawAllowed(const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 4) {
        failWith("raw-allowed CONTAINER OPERATOR PROCEDURE-NUMBER CALLS [audit]");
    }
    RawConnection raw{std::string(arguments[0])};
    const int procedure = static_cast<int>(number(arguments[2].data()));
    RawAccessLookup lookup(raw, static_cast<int>(number(arguments[1].data())), procedure);
    const long calls = number(arguments[3].data());
    const bool audit = arguments.size() > 4 && arguments[4] == "audit";
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* insert = raw.prepare(
        "INSERT INTO log(\"OPERATORCODE\",\"APPLICATION\",\"WINDOWNUMBER\",\"ACTION\",\"DATE\","
        "\"TIME\",\"MACHINENAME\",\"DESCRIPTION\") VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    const std::string login = padded("ANNA", store::kOperatorCodeWidth);
    const std::string machine = padded("machine", store::kMachineNameWidth);
    const std::string description = padded("PROC50", store::kDescriptionWidth);
    const auto call = [&] {
        const std::int32_t value = lookup.read();
        if (audit) {
            RawConnection::run(begin);
            sqlite3_bind_blob(insert, 1, login.data(), 8, SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, kApplication);
            sqlite3_bind_int(insert, 3, procedure);
            sqlite3_bind_int(insert, 4, store::kWindowOpened);
            sqlite3_bind_int(insert, 5, 80000);
            sqlite3_bind_int(insert, 6, 100);
            sqlite3_bind_blob(insert, 7, machine.data(), 8, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 8, description.data(), 40, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) {
                failWith("the audit insert failed");
            }
            sqlite3_reset(insert);
            RawConnection::run(commit);
        }
        return value;
    };
    return timeAccessCalls("the raw look-up", calls, call);
}

// Big-endian 16-bit parameters and a 32-bit result, as the PostgreSQL driver binds and reads them.
void bigEndian16(std::int32_t value, char* into) {
    into[0] = static_cast<char>((value >> 8) & 0xFF);
    into[1] = static_cast<char>(value & 0xFF);
}

std::int32_t bigEndian32(const char* from) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(from);
    return static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) |
                                     (std::uint32_t{bytes[1]} << 16) |
                                     (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
}

class RawPostgres {
  public:
    explicit RawPostgres(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            const std::string why = PQerrorMessage(connection_);
            PQfinish(connection_);
            failWith("cannot connect: " + why);
        }
    }
    ~RawPostgres() { PQfinish(connection_); }
    RawPostgres(const RawPostgres&) = delete;
    RawPostgres& operator=(const RawPostgres&) = delete;

    void prepare(const char* name, const char* sql, int parameters, const Oid* types) {
        PGresult* result = PQprepare(connection_, name, sql, parameters, types);
        const bool prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!prepared) {
            failWith(std::string("cannot prepare: ") + PQerrorMessage(connection_));
        }
    }
    PGconn* get() { return connection_; }

  private:
    PGconn* connection_;
};

long timeRawPostgresAllowed(const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 4) {
        failWith("raw-pg-allowed URI OPERATOR PROCEDURE-NUMBER CALLS");
    }
    RawPostgres raw{std::string(arguments[0])};
    const Oid smallints[] = {21, 21, 21};  // as the driver declares them
    raw.prepare("lookup",
                "SELECT \"_recno\",\"_revision\",\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\","
                "\"ACCESS\" FROM \"Wrdn\".\"access\" WHERE \"APPLICATION\"=$1 AND "
                "\"OPERATOR\"=$2 AND \"HASHNUMBER\"=$3 ORDER BY \"APPLICATION\",\"OPERATOR\","
                "\"HASHNUMBER\",\"_recno\" LIMIT 1",
                3, smallints);
    char values[3][2];
    bigEndian16(kApplication, values[0]);
    bigEndian16(static_cast<std::int32_t>(number(arguments[1].data())), values[1]);
    bigEndian16(static_cast<std::int32_t>(number(arguments[2].data())), values[2]);
    const char* parameters[] = {values[0], values[1], values[2]};
    const int lengths[] = {2, 2, 2};
    const int formats[] = {1, 1, 1};
    const auto call = [&] {
        PGresult* result = PQexecPrepared(raw.get(), "lookup", 3, parameters, lengths, formats, 1);
        std::int32_t access = 0;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
            access = bigEndian32(PQgetvalue(result, 0, 5));
        }
        PQclear(result);
        return access;
    };
    const long calls = number(arguments[3].data());
    return timeAccessCalls("the raw look-up", calls, call);
}

volatile sig_atomic_t stopWriting = 0;

void stopOnSignal(int) {
    stopWriting = 1;
}

// Writes audit entries until SIGTERM; see the top of the file. The count of entries committed.
long writeAudit(const std::vector<std::string_view>& arguments) {
    if (arguments.empty()) {
        failWith("write-audit LOCATION");
    }
    struct sigaction stopping {};
    stopping.sa_handler = stopOnSignal;
    sigaction(SIGTERM, &stopping, nullptr);
    const std::string location(arguments[0]);
    const std::string login = padded("ANNA", store::kOperatorCodeWidth);
    const std::string machine = padded("writer", store::kMachineNameWidth);
    const std::string description = padded("PROC1", store::kDescriptionWidth);
    long committed = 0;
    const auto began = [&committed] {
        if (++committed == 1) {
            std::printf("0\n");
            std::fflush(stdout);
        }
    };
    if (location.rfind("postgresql:", 0) == 0) {
        RawPostgres raw(location);
        const Oid types[] = {17, 21, 21, 21, 23, 23, 17, 17};
        raw.prepare("audit",
                    "INSERT INTO \"Wrdn\".\"log\"(\"OPERATORCODE\",\"APPLICATION\","
                    "\"WINDOWNUMBER\",\"ACTION\",\"DATE\",\"TIME\",\"MACHINENAME\","
                    "\"DESCRIPTION\") VALUES($1,$2,$3,$4,$5,$6,$7,$8)",
                    8, types);
        char application[2], window[2], action[2], date[4], time[4];
        bigEndian16(kApplication, application);
        bigEndian16(50, window);
        bigEndian16(store::kWindowOpened, action);
        const std::int32_t dateValue = 80000;
        for (int i = 0; i < 4; ++i) {
            date[i] = static_cast<char>((dateValue >> (24 - 8 * i)) & 0xFF);
            time[i] = 0;
        }
        const char* values[] = {login.data(), application, window,         action,
                                date,         time,        machine.data(), description.data()};
        const int lengths[] = {8, 2, 2, 2, 4, 4, 8, 40};
        const int formats[] = {1, 1, 1, 1, 1, 1, 1, 1};
        while (stopWriting == 0) {
            PGresult* result = PQexecPrepared(raw.get(), "audit", 8, values, lengths, formats, 1);
            const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
            PQclear(result);
            if (!done) {
                failWith(std::string("the audit insert failed: ") + PQerrorMessage(raw.get()));
            }
            began();
        }
        return committed;
    }
    RawConnection raw{location};
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* insert = raw.prepare(
        "INSERT INTO log(\"OPERATORCODE\",\"APPLICATION\",\"WINDOWNUMBER\",\"ACTION\",\"DATE\","
        "\"TIME\",\"MACHINENAME\",\"DESCRIPTION\") VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    while (stopWriting == 0) {
        RawConnection::run(begin);
        sqlite3_bind_blob(insert, 1, login.data(), 8, SQLITE_STATIC);
        sqlite3_bind_int(insert, 2, kApplication);
        sqlite3_bind_int(insert, 3, 50);
        sqlite3_bind_int(insert, 4, store::kWindowOpened);
        sqlite3_bind_int(insert, 5, 80000);
        sqlite3_bind_int(insert, 6, static_cast<int>(committed % 8640000));
        sqlite3_bind_blob(insert, 7, machine.data(), 8, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 8, description.data(), 40, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            failWith("the audit insert failed");
        }
        sqlite3_reset(insert);
        RawConnection::run(commit);
        began();
    }
    return committed;
}

long timeOpen() {
    const std::string directory = std::filesystem::current_path().string() + "/";
    const auto started = Clock::now();
    std::vector<warden::tables::Table> tables;
    tables.reserve(store::kSetupOrder.size());
    for (const store::SecurityTable table : store::kSetupOrder) {
        tables.emplace_back(store::definitionOf(table), store::tableName(directory, table));
        if (tables.back().open() != warden::tables::kNoError) {
            failWith("a table did not open: " + store::tableName(directory, table));
        }
    }
    tables.clear();
    return nanosecondsSince(started);
}

long timeRawOpen(const std::vector<std::string_view>& arguments) {
    if (arguments.empty()) {
        failWith("raw-open CONTAINER");
    }
    const auto started = Clock::now();
    {
        RawConnection raw{std::string(arguments[0])};
        for (const store::SecurityTable table : store::kSetupOrder) {
            sqlite3_stmt* first = raw.prepare("SELECT * FROM \"" +
                                              std::string(store::memberName(table)) + "\" LIMIT 1");
            if (first == nullptr) {
                failWith("no member " + std::string(store::memberName(table)));
            }
            sqlite3_step(first);
            sqlite3_reset(first);
        }
    }
    return nanosecondsSince(started);
}

long timeLogin(const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 2) {
        failWith("login LOGIN PASSWORD");
    }
    const auto started = Clock::now();
    logIn(arguments[0].data(), arguments[1].data());
    return nanosecondsSince(started);
}

std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

long timeRawLogin(const std::vector<std::string_view>& arguments) {
    if (arguments.size() < 4) {
        failWith("raw-login CONTAINER STORED-NAME-HEX STORED-LOGIN-HEX PASSWORD");
    }
    const std::string application = fromHex(arguments[1]);
    const std::string storedLogin = fromHex(arguments[2]);
    const auto started = Clock::now();
    std::string verifier;
    int users = 0;
    {
        RawConnection raw{std::string(arguments[0])};
        sqlite3_stmt* name = raw.prepare(
            "SELECT \"APPNUMBER\" FROM sna WHERE \"HASHNUMBER\"=0 AND \"NAME\"=?1 LIMIT 1");
        sqlite3_bind_blob(name, 1, application.data(), static_cast<int>(application.size()),
                          SQLITE_STATIC);
        if (sqlite3_step(name) != SQLITE_ROW) {
            failWith("no names record of the area");
        }
        sqlite3_reset(name);
        sqlite3_stmt* operators =
            raw.prepare("SELECT \"LOGIN\",\"PASSWORD\",\"NUMBER\" FROM ope ORDER BY \"_recno\"");
        while (sqlite3_step(operators) == SQLITE_ROW) {
            if (verifier.empty() &&
                static_cast<std::size_t>(sqlite3_column_bytes(operators, 0)) ==
                    storedLogin.size() &&
                std::memcmp(sqlite3_column_blob(operators, 0), storedLogin.data(),
                            storedLogin.size()) == 0) {
                verifier.assign(static_cast<const char*>(sqlite3_column_blob(operators, 1)),
                                static_cast<std::size_t>(sqlite3_column_bytes(operators, 1)));
            }
        }
        sqlite3_reset(operators);
        sqlite3_stmt* levels = raw.prepare(
            "SELECT \"OPERATOR\",\"ACCESS\" FROM access WHERE \"APPLICATION\"=?1 AND "
            "\"HASHNUMBER\"=0");
        sqlite3_bind_int(levels, 1, kApplication);
        while (sqlite3_step(levels) == SQLITE_ROW) {
            users += sqlite3_column_int(levels, 1) != store::kNoAccess ? 1 : 0;
        }
        sqlite3_reset(levels);
    }
    if (users == 0 || !warden::security::verifyPassword(verifier, arguments[3])) {
        failWith("the raw login found no user or the password does not verify");
    }
    return nanosecondsSince(started);
}

long run(std::string_view command, const std::vector<std::string_view>& arguments) {
    if (command == "allowed") {
        return timeAllowed(arguments);
    }
    if (command == "raw-allowed") {
        return timeRawAllowed(arguments);
    }
    if (command == "raw-pg-allowed") {
        return timeRawPostgresAllowed(arguments);
    }
    if (command == "write-audit") {
        return writeAudit(arguments);
    }
    if (command == "open") {
        return timeOpen();
    }
    if (command == "raw-open") {
        return timeRawOpen(arguments);
    }
    if (command == "login") {
        return timeLogin(arguments);
    }
    if (command == "raw-login") {
        return timeRawLogin(arguments);
    }
    failWith("unknown command " + std::string(command));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: warden_host COMMAND ARGUMENT...\n");
        return 2;
    }
    try {
        const std::vector<std::string_view> arguments(argv + 2, argv + argc);
        std::printf("%ld\n", run(argv[1], arguments));
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "failed: %s\n", failure.what());
        return 1;
    }
}
