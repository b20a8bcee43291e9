// The login with given credentials (WD_LOGINTEXT through libwarden.so, options 0x0100 and
// 0x0400: no window) as a host's first call makes it, in a freshly started program (host_runs.h),
// against a table set of 10,000 operators with their level records in SALES, the operator who
// logs in last in physical order. The anchor, in the same kind of program, is the work a login
// cannot do without, raw: the container opened, the area's names record, the operator table read
// whole, the area's level records read in one statement, and one password verification at the
// production cost. Both open the same tables of the same container; the login's own costs beside
// them (the tables' checks at open, the driver, the census, the session) must stay small.
// And the same login with the policy's lock-out on against it with the lock-out off, both in
// fresh programs: the count written before the verification and cleared after it must cost
// little beside the verification.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/support/figures.h"
#include "bench/warden/host_runs.h"
#include "bench/warden/table_set.h"
#include "security/policy.h"
#include "store/security_tables.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
using warden::bench::hostRunName;
using warden::bench::kHostRunsPerRepetition;
using warden::bench::timeHostRuns;
namespace store = warden::store;
using store::SecurityTable;

constexpr int kOperators = 10000;

std::string hex(std::string_view bytes) {
    std::string text;
    char digits[3];
    for (const char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(byte));
        text += digits;
    }
    return text;
}

// 10,000 operators "u1" ... "u10000", numbered by their record numbers, each with a level
// record (the first a Supervisor, the others Operators). Every operator carries the same
// verifier of the production cost, of the password kUserPassword.
struct LoginSet {
    LoginSet() : set("warden-login", {}) {
        set.addLoginUser("u1", 1, store::kSupervisor);
        warden::security::LibraryState& state = set.state();
        state.acquireOperatorTable();
        state.acquireAccessTable();
        warden::tables::Table& operators = state.tables()[SecurityTable::Operators].table();
        warden::tables::Table& access = state.tables()[SecurityTable::Access].table();
        operators.getRecord(1);
        const std::string verifier = operators.record().text("PASSWORD");
        warden::security::inWriteTransaction(operators, [&] {
            for (int i = 2; i <= kOperators; ++i) {
                char surname[16];
                std::snprintf(surname, sizeof surname, "S%06d", i);
                warden::tables::Record& record = operators.record();
                record.setText("LOGIN", set.storedLogin("u" + std::to_string(i)));
                record.setText("FIRSTNAME", "Al");
                record.setText("SURNAME", surname);
                record.setText("PASSWORD", verifier);
                record.setInt16("NUMBER", static_cast<std::int16_t>(i));
                operators.add();
                access.record().setInt16("APPLICATION", BenchTableSet::kApplication);
                access.record().setInt16("OPERATOR", static_cast<std::int16_t>(i));
                access.record().setInt16("HASHNUMBER", store::kLevelSlot);
                access.record().setInt32("ACCESS", store::kOperator);
                access.add();
            }
            return true;
        });
        if (set.core().names().registerName("SALES") != BenchTableSet::kApplication) {
            throw std::runtime_error("SALES is not application 1");
        }
        set.closeTables();
        last = "u" + std::to_string(kOperators);
    }

    BenchTableSet set;
    std::string last;
};

LoginSet& loginSet() {
    static LoginSet shared;
    return shared;
}

void LoginWithGivenCredentials(benchmark::State& state) {
    LoginSet& login = loginSet();
    timeHostRuns(state, login.set.directory(),
                 {"login", login.last, std::string(warden::bench::kUserPassword)});
}
BENCHMARK(LoginWithGivenCredentials)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMillisecond);

// Sets the whole table set's rules of the policy, and closes the set's tables again.
void useRules(LoginSet& login, const warden::security::PasswordRules& rules) {
    warden::store::TableError failure;
    const bool saved = login.set.core().policy().save(
        BenchTableSet::kApplication, warden::security::PolicyChange{rules, std::nullopt}, failure);
    login.set.closeTables();
    if (!saved) {
        throw std::runtime_error("the policy cannot be written");
    }
}

// The same login with the lock-out on: 5 failed logins within 15 minutes lock for 30. Each login
// counts its attempt in a committed write transaction before the verification and clears the
// count after it. The rules are off again for every other benchmark.
void LoginWithTheLockOutOn(benchmark::State& state) {
    LoginSet& login = loginSet();
    warden::security::PasswordRules rules;
    rules.lockFailures = 5;
    rules.lockWindowMinutes = 15;
    rules.lockMinutes = 30;
    useRules(login, rules);
    timeHostRuns(state, login.set.directory(),
                 {"login", login.last, std::string(warden::bench::kUserPassword)});
    useRules(login, warden::security::PasswordRules{});
}
BENCHMARK(LoginWithTheLockOutOn)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMillisecond);

// Anchor: the reads the login must make, raw, and its one verification.
void RawLoginReadsAndOneVerification(benchmark::State& state) {
    LoginSet& login = loginSet();
    timeHostRuns(
        state, login.set.directory(),
        {"raw-login", login.set.container(), hex(login.set.storedName("SALES")),
         hex(login.set.storedLogin(login.last)), std::string(warden::bench::kUserPassword)});
}
BENCHMARK(RawLoginReadsAndOneVerification)
    ->UseManualTime()
    ->Iterations(kHostRunsPerRepetition)
    ->Unit(benchmark::kMillisecond);

WARDEN_FIGURE(Figure("WD_LOGINTEXT, given credentials, 10,000 operators, the user last, in a "
                     "fresh program",
                     hostRunName("LoginWithGivenCredentials"))
                  .against(hostRunName("RawLoginReadsAndOneVerification"),
                           "raw: the operator scan and the area's level records read, and one "
                           "password verification, in a fresh program")
                  .atMost(1.1));

WARDEN_FIGURE(Figure("WD_LOGINTEXT, given credentials, 10,000 operators, the lock-out on, in a "
                     "fresh program",
                     hostRunName("LoginWithTheLockOutOn"))
                  .against(hostRunName("LoginWithGivenCredentials"),
                           "the same login with every rule of the policy off")
                  .atMost(1.1));

}  // namespace
