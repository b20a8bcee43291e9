// The login with given credentials (option 0x0100) against a table set of 10,000 operators with
// their level records in SALES, the operator who logs in last in physical order, against one
// password verification at the production cost in the same run: the scan of the operators, the
// level look-ups of counting the area's users and the search for the login must cost little
// beside the verification the login cannot do without. And the same login with the policy's
// lock-out on against it with the lock-out off: the count written before the verification and
// cleared after it must cost little beside the verification.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "bench/support/figures.h"
#include "bench/warden/table_set.h"
#include "dialogs/login.h"
#include "runtime/windows/ui_script.h"
#include "security/password_verifier.h"
#include "store/security_tables.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
namespace store = warden::store;
using store::SecurityTable;

constexpr int kOperators = 10000;
constexpr const char* kPassword = "Secret12";

// 10,000 operators "u1" ... "u10000", numbered by their record numbers, each with a level
// record (the first a Supervisor, the others Operators). Only the last one's verifier is
// checked; every operator carries the same verifier (of the production cost).
struct LoginSet {
    LoginSet() : set("warden-login", {}) {
        verifier = warden::security::createVerifier(kPassword);
        warden::security::LibraryState& state = set.state();
        state.acquireAccessTable();
        if (set.core().names().registerName("SALES") != BenchTableSet::kApplication) {
            throw std::runtime_error("SALES is not application 1");
        }
        state.acquireOperatorTable();
        warden::tables::Table& operators = state.tables()[SecurityTable::Operators].table();
        warden::tables::Table& access = state.tables()[SecurityTable::Access].table();
        warden::security::inWriteTransaction(operators, [&] {
            for (int i = 1; i <= kOperators; ++i) {
                char surname[16];
                std::snprintf(surname, sizeof surname, "S%06d", i);
                warden::tables::Record& record = operators.record();
                record.setText("LOGIN",
                               set.core().scrambleField("u" + std::to_string(i)).substr(0, 8));
                record.setText("FIRSTNAME", "Al");
                record.setText("SURNAME", surname);
                record.setText("PASSWORD", verifier);
                record.setInt16("NUMBER", static_cast<std::int16_t>(i));
                operators.add();
                access.record().setInt16("APPLICATION", BenchTableSet::kApplication);
                access.record().setInt16("OPERATOR", static_cast<std::int16_t>(i));
                access.record().setInt16("HASHNUMBER", store::kLevelSlot);
                access.record().setInt32("ACCESS", i == 1 ? store::kSupervisor : store::kOperator);
                access.add();
            }
            return true;
        });
        state.release(SecurityTable::Operators);
        last = "u" + std::to_string(kOperators);
    }

    BenchTableSet set;
    std::string verifier;
    std::string last;
};

LoginSet& loginSet() {
    static LoginSet shared;
    return shared;
}

// Sets the whole table set's rules of the policy.
void useRules(LoginSet& set, const warden::security::PasswordRules& rules) {
    warden::store::TableError failure;
    if (!set.set.core().policy().save(BenchTableSet::kApplication,
                                      warden::security::PolicyChange{rules, std::nullopt},
                                      failure)) {
        throw std::runtime_error("the policy cannot be written");
    }
}

void logInRepeatedly(benchmark::State& state, LoginSet& set) {
    // The login window stays hidden; the script answers nothing, so a window that showed
    // itself would fail the run.
    const warden::runtime::ScopedUiScript script("");
    for (auto _ : state) {
        const std::int32_t answer = warden::dialogs::logIn(
            set.set.core(),
            warden::dialogs::LoginRequest{"SALES", set.last, kPassword, 0x0100 | 0x0400, {}});
        if (answer != BenchTableSet::kApplication) {
            state.SkipWithError("the login failed");
        }
        warden::runtime::installUiScript("");
    }
}

// The same login with the lock-out on: 5 failed logins within 15 minutes lock for 30. Each login
// counts its attempt in a committed write transaction before the verification and clears the
// count after it.
void LoginWithTheLockOutOn(benchmark::State& state) {
    LoginSet& set = loginSet();
    warden::security::PasswordRules rules;
    rules.lockFailures = 5;
    rules.lockWindowMinutes = 15;
    rules.lockMinutes = 30;
    useRules(set, rules);
    logInRepeatedly(state, set);
}
BENCHMARK(LoginWithTheLockOutOn)->Unit(benchmark::kMillisecond);

// Anchor of the lock-out: exactly the same login with every rule of the policy off.
void LoginWithGivenCredentials(benchmark::State& state) {
    LoginSet& set = loginSet();
    useRules(set, warden::security::PasswordRules{});
    logInRepeatedly(state, set);
}
BENCHMARK(LoginWithGivenCredentials)->Unit(benchmark::kMillisecond);

// Anchor: exactly the one verification of the typed password that the login must make.
void OnePasswordVerification(benchmark::State& state) {
    const std::string& verifier = loginSet().verifier;
    for (auto _ : state) {
        if (!warden::security::verifyPassword(verifier, kPassword)) {
            state.SkipWithError("the password does not verify");
        }
    }
}
BENCHMARK(OnePasswordVerification)->Unit(benchmark::kMillisecond);

const bool kLockOutFigure = warden::bench::addFigure(
    Figure("WD_LOGINTEXT, given credentials, 10,000 operators, the lock-out on",
           "LoginWithTheLockOutOn")
        .against("LoginWithGivenCredentials", "the same login with every rule of the policy off")
        .atMost(1.1));

const bool kLoginFigure = warden::bench::addFigure(
    Figure("WD_LOGINTEXT, given credentials, 10,000 operators, the user last",
           "LoginWithGivenCredentials")
        .against("OnePasswordVerification", "one password verification at the production cost")
        .atMost(1.3));

}  // namespace
