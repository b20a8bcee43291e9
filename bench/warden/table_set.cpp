// A benchmark's table set; see table_set.h.
#include "bench/warden/table_set.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "bench/support/raw_sqlite.h"
#include "runtime/text/text.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"

namespace warden::bench {
namespace {

using store::SecurityTable;

// Builds SQLite table sets on disk for the benchmarks. The constructor writes a configuration,
// creates the tables through the library, loads that configuration, and then has fill insert the
// records over a raw connection to the container file. That order is fixed, since the stored names
// need the key from the loaded configuration. The inserts go through step, which throws unless the
// statement finishes and then resets it for the next row; bindings survive the reset. The shared
// sets are built on first use and handed out by reference.
void step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        throw std::runtime_error("a bulk insert failed");
    }
    sqlite3_reset(statement);
}

}  // namespace

// WINDIR and the current directory belong to the whole process, so the set built last decides
// both.
BenchTableSet::BenchTableSet(std::string_view name, const TableSetShape& shape)
    : directory_(name), state_(defaultTextOnly) {
    tables_ = directory_.path().string() + "/";
    container_ = tables_ + std::string(store::kContainerName);
    setenv("WINDIR", directory_.path().c_str(), 1);
    std::filesystem::current_path(directory_.path());
    directory_.write("Warden.Ini", "[Warden]\npath=" + tables_ + "\n");
    for (const SecurityTable table : store::kSetupOrder) {
        if (tables::Table(store::definitionOf(table), tableName(table)).create() != 0) {
            throw std::runtime_error("cannot create " + tableName(table));
        }
    }
    state_.loadConfiguration();
    fill(shape);
}

std::string BenchTableSet::tableName(SecurityTable table) const {
    return store::tableName(tables_, table);
}

std::string BenchTableSet::storedName(std::string_view name) const {
    return runtime::padRight(security::storedName(name, state_.configuration().fieldKey),
                             store::kRegisteredNameWidth);
}

// Any number but 1 stops the login, because the access and log records are inserted with
// APPLICATION 1 and would not belong to the session. operatorNumber_ is assigned last, so a throw
// on the way leaves the earlier value.
void BenchTableSet::logIn(std::int16_t operatorNumber, std::int32_t level) {
    if (core_.names().registerName("SALES") != kApplication) {
        throw std::runtime_error("SALES is not application 1");
    }
    state_.acquireAccessTable();
    core_.sessions().completeLogin(kApplication, operatorNumber, level, "ANNA");
    operatorNumber_ = operatorNumber;
}

void BenchTableSet::closeTables() {
    state_.tables().closeAll();
}

std::string BenchTableSet::storedLogin(std::string_view login) {
    return runtime::padRight(core_.scrambleField(login).substr(0, store::kLoginWidth),
                             store::kLoginWidth);
}

// Opens no explicit transaction, so each insert is committed by itself. Without a level no access
// records are written: that suits an operator whose records fill has made already, who would
// otherwise get a second default access and level.
void BenchTableSet::addLoginUser(std::string_view login, std::int16_t number,
                                 std::optional<std::int32_t> level) {
    RawConnection raw(container_);
    sqlite3_stmt* user = raw.prepare(
        "INSERT INTO ope(LOGIN,FIRSTNAME,SURNAME,PASSWORD,NUMBER) VALUES(?1,?2,?3,?4,?5)");
    sqlite3_stmt* access = raw.prepare(
        "INSERT INTO access(APPLICATION,OPERATOR,HASHNUMBER,ACCESS) VALUES(1,?1,?2,?3)");
    const std::string stored = storedLogin(login);
    const std::string firstName = runtime::padRight("Al", store::kPersonNameWidth);
    const std::string surname = runtime::padRight(login, store::kPersonNameWidth);
    const std::string verifier = security::createVerifier(kUserPassword);
    // SQLITE_STATIC makes SQLite keep the pointers instead of copying, so the four strings must
    // stay alive and unchanged until the step below has run.
    sqlite3_bind_blob(user, 1, stored.data(), static_cast<int>(stored.size()), SQLITE_STATIC);
    sqlite3_bind_blob(user, 2, firstName.data(), static_cast<int>(firstName.size()), SQLITE_STATIC);
    sqlite3_bind_blob(user, 3, surname.data(), static_cast<int>(surname.size()), SQLITE_STATIC);
    sqlite3_bind_blob(user, 4, verifier.data(), static_cast<int>(verifier.size()), SQLITE_STATIC);
    sqlite3_bind_int(user, 5, number);
    step(user);
    if (level) {
        for (const auto& [slot, value] : {std::pair{store::kDefaultAccessSlot, store::kSupervisor},
                                          std::pair{store::kLevelSlot, *level}}) {
            sqlite3_bind_int(access, 1, number);
            sqlite3_bind_int(access, 2, slot);
            sqlite3_bind_int(access, 3, value);
            step(access);
        }
    }
}

// The lambda runs once, so the users are added a single time. boss is operator 2, beyond the
// shape's one operator, and so needs a level of his own.
BenchTableSet& smallTableSet() {
    static BenchTableSet& set = []() -> BenchTableSet& {
        static BenchTableSet made("warden-bench-small",
                                  {.procedures = 98, .operators = 1, .slotsPerOperator = 100});
        made.addLoginUser("u1", 1, std::nullopt);
        made.addLoginUser("boss", 2, store::kSupervisor);
        return made;
    }();
    return set;
}

BenchTableSet& largeTableSet() {
    static BenchTableSet& set = []() -> BenchTableSet& {
        static BenchTableSet made("warden-bench-large", {.procedures = 10000,
                                                         .operators = 30000,
                                                         .slotsPerOperator = 100,
                                                         .auditEntries = 1000000});
        // Operators 1 to 14,999 take 1,499,900 access records, so this user's hundred are the
        // 1,499,901st to 1,500,000th inserted, and they exist before he is added.
        made.addLoginUser("u15000", 15000, std::nullopt);
        return made;
    }();
    return set;
}

// The default shape makes the loops of fill run zero times, but SALES is still inserted, so the
// names table has one record.
BenchTableSet& emptyTableSet() {
    static BenchTableSet set("warden-bench-empty", {});
    return set;
}

void BenchTableSet::fill(const TableSetShape& shape) {
    RawConnection raw(container_);
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* name = raw.prepare("INSERT INTO sna(APPNUMBER,NAME,HASHNUMBER) VALUES(?1,?2,?3)");
    sqlite3_stmt* access = raw.prepare(
        "INSERT INTO access(APPLICATION,OPERATOR,HASHNUMBER,ACCESS) VALUES(1,?1,?2,?3)");
    sqlite3_stmt* user = raw.prepare(
        "INSERT INTO ope(LOGIN,FIRSTNAME,SURNAME,PASSWORD,NUMBER) VALUES(?1,?2,?3,?4,?5)");
    sqlite3_stmt* audit = raw.prepare(
        "INSERT INTO log(OPERATORCODE,APPLICATION,WINDOWNUMBER,ACTION,DATE,TIME,MACHINENAME,"
        "DESCRIPTION) VALUES(?1,1,?2,?3,?4,?5,?6,?7)");
    RawConnection::run(begin);
    const auto addName = [&](std::string_view plain, int number) {
        const std::string stored = storedName(plain);
        sqlite3_bind_int(name, 1, kApplication);
        // SQLITE_TRANSIENT has SQLite copy the bytes: stored dies when the lambda returns, while
        // the binding remains on the statement after its reset.
        sqlite3_bind_blob(name, 2, stored.data(), static_cast<int>(stored.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(name, 3, number);
        step(name);
    };
    addName("SALES", 0);
    for (int procedure = 1; procedure <= shape.procedures; ++procedure) {
        // A procedure's number is its index plus one: PROC1 gets 2 and PROC98 gets 99. The access
        // loop below uses the same numbers as slots.
        addName("PROC" + std::to_string(procedure), procedure + 1);
    }
    const auto addAccess = [&](int op, int slot, std::int32_t value) {
        sqlite3_bind_int(access, 1, op);
        sqlite3_bind_int(access, 2, slot);
        sqlite3_bind_int(access, 3, value);
        step(access);
    };
    for (int op = 1; op <= shape.operators; ++op) {
        addAccess(op, store::kDefaultAccessSlot, store::kSupervisor);
        addAccess(op, store::kLevelSlot, store::kOperator);
        // The two records above count towards slotsPerOperator. With 100 the loop makes 98 more,
        // slots 2 to 99, which are PROC1 to PROC98; with 2 or fewer it makes none.
        for (int slot = 0; slot < shape.slotsPerOperator - 2; ++slot) {
            addAccess(op, slot + 2, store::kAllRights);
        }
    }
    const std::string verifier =
        shape.users > 0 ? security::createVerifier(kUserPassword) : std::string();
    const std::string firstName = runtime::padRight("Al", store::kPersonNameWidth);
    for (int i = 1; i <= shape.users; ++i) {
        const std::string login = runtime::padRight(
            core_.scrambleField("u" + std::to_string(i)).substr(0, store::kLoginWidth),
            store::kLoginWidth);
        char surname[16];
        std::snprintf(surname, sizeof surname, "S%06d", i);
        const std::string surnameField = runtime::padRight(surname, store::kPersonNameWidth);
        // Keeps the number within a positive 16-bit integer: user 32,767 gets 32,767 and user
        // 32,768 starts again at 1.
        const int number = (i - 1) % 32767 + 1;
        sqlite3_bind_blob(user, 1, login.data(), static_cast<int>(login.size()), SQLITE_STATIC);
        sqlite3_bind_blob(user, 2, firstName.data(), static_cast<int>(firstName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_blob(user, 3, surnameField.data(), static_cast<int>(surnameField.size()),
                          SQLITE_STATIC);
        sqlite3_bind_blob(user, 4, verifier.data(), static_cast<int>(verifier.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int(user, 5, number);
        step(user);
        // Later users reuse numbers whose access records exist already, so inserting again would
        // double them.
        if (i <= 32767) {
            addAccess(number, store::kDefaultAccessSlot, store::kSupervisor);
            addAccess(number, store::kLevelSlot, i == 1 ? store::kSupervisor : store::kOperator);
            addAccess(number, store::kWorkgroupSlot, 0);
        }
    }
    const std::string login = runtime::padRight("ANNA", store::kOperatorCodeWidth);
    const std::string machine = runtime::padRight("bench", store::kMachineNameWidth);
    const std::string description = runtime::padRight("PROC1", store::kDescriptionWidth);
    for (int entry = 0; entry < shape.auditEntries; ++entry) {
        sqlite3_bind_blob(audit, 1, login.data(), static_cast<int>(login.size()), SQLITE_STATIC);
        sqlite3_bind_int(audit, 2, 2);
        sqlite3_bind_int(audit, 3, store::kWindowOpened);
        // Entries are one second apart, with the time counted in hundredths. Entry 86,399 falls on
        // day 80000 at 8,639,900, entry 86,400 on day 80001 at 0; the last of a million gets day
        // 80011 and time 4,959,900.
        sqlite3_bind_int(audit, 4, 80000 + entry / 86400);
        sqlite3_bind_int(audit, 5, (entry % 86400) * 100);
        sqlite3_bind_blob(audit, 6, machine.data(), static_cast<int>(machine.size()),
                          SQLITE_STATIC);
        sqlite3_bind_blob(audit, 7, description.data(), static_cast<int>(description.size()),
                          SQLITE_STATIC);
        step(audit);
    }
    RawConnection::run(commit);
    // Into the database file, as the programs' own checkpoints keep it: a write-ahead log of
    // millions of records would make every page read of the benchmarks search it.
    sqlite3_stmt* checkpoint = raw.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_step(checkpoint);
    sqlite3_reset(checkpoint);
}

}  // namespace warden::bench
