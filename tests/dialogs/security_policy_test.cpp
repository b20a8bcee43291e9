// The security policy through the scripted windows, on both engines, with the policy's clock
// seam (nothing sleeps): each rule off and on. The lock-out (the N-th failure locks; the right
// password is then refused in the text and at the cost of an unknown login; the lock ends M
// minutes after the N-th failure however often it is tried; change login counts alike; the last
// Supervisor waits instead; the lock screen never locks but makes the next attempt wait); the
// quality rules and the history in change password; long passphrases, and the 13th character of
// a 12-character entry refused aloud; expiry with its warning, the first password and a reset
// forcing the change, Cancel ending the login; a login without window answering 0 with the
// reason kept; the reset and the unlock of the user form, refused to a Supervisor of only one of
// the user's areas; the account audit (and no typed login that nobody has in the trail); and the
// policy window.
#include "dialogs/security_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/change_login.h"
#include "dialogs/change_password.h"
#include "dialogs/lock_screen.h"
#include "dialogs/login.h"
#include "dialogs/password_reset.h"
#include "dialogs/user_browse.h"
#include "dialogs/user_form.h"
#include "security/password_verifier.h"
#include "tables/faults.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/children.h"

namespace warden::dialogs {
namespace {

using security::AreaAudit;
using security::AuditDemand;
using security::PasswordRules;
using security::PolicyReason;
using security::WindowRequest;
using store::SecurityTable;
using ::warden::test::Engine;

constexpr std::int64_t kStart = 1800000000;  // some second of 2027, UTC
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 86400;
constexpr const char* kInvalidLogin = "answer OK \"Invalid Login\"\n";
constexpr std::int32_t kNoWindow = WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW;

class SecurityPolicyTest : public test::DialogFixture,
                           public ::testing::WithParamInterface<Engine> {
  protected:
    explicit SecurityPolicyTest(std::vector<SecurityTable> without = {})
        : DialogFixture(security::test::fixedText, {}, {}, GetParam(), std::move(without)) {}

    void SetUp() override {
        DialogFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        core().policy().setClockForTests([this] { return now; });
    }

    void setRules(const PasswordRules& rules) {
        store::TableError failure;
        ASSERT_TRUE(core().policy().save(app, security::PolicyChange{rules, std::nullopt}, failure))
            << store::errorText(failure);
    }
    void setAudit(const AreaAudit& audit) {
        store::TableError failure;
        ASSERT_TRUE(core().policy().save(app, security::PolicyChange{std::nullopt, audit}, failure))
            << store::errorText(failure);
    }
    static PasswordRules lockOut(std::int32_t failures = 3) {
        PasswordRules rules;
        rules.lockFailures = failures;
        rules.lockWindowMinutes = 15;
        rules.lockMinutes = 30;
        return rules;
    }

    // A login of SALES in its window, with `steps` as the user's part.
    std::int32_t login(const std::string& steps, std::int32_t options = 0,
                       std::string_view given = {}, std::string_view password = {}) {
        runtime::installUiScript(steps);
        const std::int32_t answer =
            dialogs::logIn(core(), LoginRequest{"SALES", given, password, options, {}});
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
        return answer;
    }
    // A login with given credentials that shows no window.
    std::int32_t givenLogin(std::string_view user, std::string_view password,
                            const std::string& steps = {}) {
        return login(steps, kNoWindow, user, password);
    }
    static std::string typed(std::string_view user, std::string_view password) {
        return "type ?Login " + std::string(user) + "\ntype ?Password \"" + std::string(password) +
               "\"\nkey Enter\n";
    }
    // The steps of the change-password window once its old password is proved.
    static std::string newPassword(std::string_view password) {
        return "type ?NewPassword \"" + std::string(password) + "\"\ntype ?NewPasswordAgain \"" +
               std::string(password) + "\"\nkey Enter\nkey Enter\n";
    }
    static std::string proveOld(std::string_view password) {
        return "type ?OldPassword \"" + std::string(password) + "\"\nkey Enter\n";
    }

    bool verifyPasswordOf(std::int16_t op, std::string_view password) {
        return security::verifyPassword(storedPassword(op), password);
    }

    void changePasswordWith(const std::string& steps) {
        runtime::installUiScript(steps);
        changePassword(core(), app);
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    }

    // The audit trail: action and description of every entry, in order.
    std::vector<std::pair<std::int16_t, std::string>> trail() {
        std::vector<std::pair<std::int16_t, std::string>> entries;
        for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
            entries.emplace_back(entry.int16("ACTION"),
                                 std::string(runtime::trimRight(entry.text("DESCRIPTION"))));
        }
        return entries;
    }

    std::int64_t now = kStart;
};

// --- the lock-out --------------------------------------------------------------------------

TEST_P(SecurityPolicyTest, TheNthFailureLocksAndTheRightPasswordIsRefusedAsAnUnknownLoginIs) {
    addUserWithPassword("smith", "Secret1", store::kOperator);
    setRules(lockOut());
    EXPECT_EQ(login(typed("smith", "wrong1") + kInvalidLogin + typed("smith", "wrong2") +
                    kInvalidLogin + typed("SMITH", "wrong3") + kInvalidLogin +
                    typed("smith", "Secret1") + kInvalidLogin + "press ?Cancel\n"),
              0);
    // The same text and the same cost: one password hash for a locked login, an unknown login
    // and a wrong password alike.
    const auto cost = [&](std::string_view user, std::string_view password) {
        const unsigned long long before = security::passwordHashesForTests();
        EXPECT_EQ(givenLogin(user, password), 0) << user;
        return security::passwordHashesForTests() - before;
    };
    EXPECT_EQ(cost("smith", "Secret1"), 1U);
    EXPECT_EQ(core().policy().lastReason(), PolicyReason::LoginRefused);
    EXPECT_EQ(cost("nobody", "Secret1"), 1U);
    EXPECT_EQ(cost("jones", "x"), 1U);
    // However often it is tried meanwhile, the lock ends 30 minutes after the third failure.
    now += 29 * kMinute;
    EXPECT_EQ(givenLogin("smith", "Secret1"), 0);
    now += kMinute;
    EXPECT_EQ(givenLogin("smith", "Secret1"), app);
}

TEST_P(SecurityPolicyTest, WithoutTheLockOutAttemptsStayUnlimitedAndNothingIsCounted) {
    addUserWithPassword("smith", "Secret1", store::kOperator);
    std::string steps;
    for (int attempt = 0; attempt < 6; ++attempt) {
        steps += typed("smith", "wrong") + kInvalidLogin;
    }
    EXPECT_EQ(login(steps + typed("smith", "Secret1")), app);
    EXPECT_TRUE(storedRecords(SecurityTable::LoginFailures).empty());
}

TEST_P(SecurityPolicyTest, ChangeLoginCountsAsTheLoginDoes) {
    addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    addUserWithPassword("smith", "Secret1", store::kOperator);
    setRules(lockOut());
    logInAs("anna", "AnnaPw1", store::kOperator);
    runtime::installUiScript(typed("smith", "bad") + kInvalidLogin + typed("smith", "bad") +
                             kInvalidLogin + typed("smith", "bad") + kInvalidLogin +
                             typed("smith", "Secret1") + kInvalidLogin + "shutdown\n");
    changeLogin(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(core().sessions().find(app).login, "anna");
    EXPECT_EQ(givenLogin("smith", "Secret1"), 0);
}

TEST_P(SecurityPolicyTest, TheLastSupervisorWaitsInsteadOfBeingLocked) {
    addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    addUserWithPassword("smith", "Secret1", store::kOperator);
    setRules(lockOut());
    for (int failure = 0; failure < 3; ++failure) {
        EXPECT_EQ(givenLogin("boss", "wrong"), 0);
    }
    EXPECT_EQ(givenLogin("boss", "BossPw1"), 0);  // before its "not before"
    now += 1;
    EXPECT_EQ(givenLogin("boss", "BossPw1"), app);
}

TEST_P(SecurityPolicyTest, TheLockScreenNeverLocksButMakesTheNextAttemptWait) {
    logInAs("smith", "Secret1", store::kOperator);
    setRules(lockOut(2));
    // The lock screen reads the clock at each OK: the fourth comes a second later.
    int readings = 0;
    core().policy().setClockForTests([&] { return now + (++readings >= 4 ? 1 : 0); });
    runtime::installUiScript(
        "type ?Password bad\npress ?Ok\nanswer OK \"Invalid Password\"\n"
        "type ?Password bad\npress ?Ok\nanswer OK \"Invalid Password\"\n"
        "type ?Password Secret1\npress ?Ok\nanswer OK \"Invalid Password\"\n"
        "type ?Password Secret1\npress ?Ok\n");
    lockScreen(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(readings, 4);
    // Its failures are not the login's.
    EXPECT_TRUE(storedRecords(SecurityTable::LoginFailures).empty());
}

// --- several programs on one table set -------------------------------------------------------

class SeveralProgramsTest : public SecurityPolicyTest {
  protected:
    int inAnotherProgram(std::string_view user, std::string_view password) {
        dropCore();  // the child must not share a connection of the parent's
        ::warden::test::Children program;
        program.fork([&] {
            core().policy().setClockForTests([this] { return now; });
            runtime::installUiScript("");
            const std::int32_t answer =
                dialogs::logIn(core(), LoginRequest{"SALES", user, password, kNoWindow, {}});
            if (core().policy().lastReason() == PolicyReason::LoginRefused) {
                return 2;
            }
            return answer != 0 ? 1 : 0;
        });
        program.start();
        const std::vector<int> statuses = program.wait();
        return statuses.size() == 1 ? statuses.front() : -1;
    }
};

TEST_P(SeveralProgramsTest, TwoProgramsFailingInTurnShareOneCount) {
    addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    addUserWithPassword("smith", "Secret1", store::kOperator);
    setRules(lockOut());
    EXPECT_EQ(inAnotherProgram("smith", "wrong"), 0);
    EXPECT_EQ(inAnotherProgram("SMITH", "wrong"), 0);
    EXPECT_EQ(inAnotherProgram("smith", "wrong"), 0);
    EXPECT_EQ(inAnotherProgram("smith", "Secret1"), 2);
    now += 30 * kMinute;
    EXPECT_EQ(inAnotherProgram("smith", "Secret1"), 1);
}

TEST_P(SeveralProgramsTest, EightProgramsFailingAtOnceNeverGetPastTheNthAttempt) {
    addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    addUserWithPassword("smith", "Secret1", store::kOperator);
    setRules(lockOut());
    dropCore();
    ::warden::test::Children guessers;
    for (int guesser = 0; guesser < 8; ++guesser) {
        guessers.fork([this] {
            core().policy().setClockForTests([this] { return now; });
            runtime::installUiScript("");
            dialogs::logIn(core(), LoginRequest{"SALES", "smith", "guess", kNoWindow, {}});
            return core().policy().lastReason() == PolicyReason::LoginRefused ? 2 : 0;
        });
    }
    guessers.start();
    int verified = 0;
    for (const int status : guessers.wait()) {
        ASSERT_TRUE(status == 0 || status == 2) << status;
        verified += status == 0 ? 1 : 0;
    }
    // Each attempt was counted before its verification: exactly three were verified.
    EXPECT_EQ(verified, 3);
    const std::vector<tables::Record> rows = storedRecords(SecurityTable::LoginFailures);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.front().int16("FAILURES"), 3);
    EXPECT_EQ(givenLogin("smith", "Secret1"), 0);
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(SeveralProgramsTest);

// --- passwords -----------------------------------------------------------------------------

struct RuleCase {
    const char* name;
    PasswordRules rules;
    const char* refused;
    const char* message;
    const char* accepted;
};

PasswordRules withRule(void (*set)(PasswordRules&)) {
    PasswordRules rules;
    set(rules);
    return rules;
}

const RuleCase kRuleCases[] = {
    {"MinimumLength", withRule([](PasswordRules& r) { r.minLength = 8; }), "short1",
     "at least 8 characters", "longer12"},
    {"Classes", withRule([](PasswordRules& r) { r.classes = 3; }), "onlylower",
     "at least 3 of these", "Mixed3rd"},
    {"NotTheLogin", withRule([](PasswordRules& r) { r.notLogin = true; }), "SMITH",
     "must not be the login", "smith2"},
};

TEST_P(SecurityPolicyTest, EachQualityRuleRefusesWithItsMessageAndAcceptsWhatKeepsIt) {
    const std::int16_t smith = logInAs("smith", "Secret1", store::kOperator);
    for (const RuleCase& rule : kRuleCases) {
        SCOPED_TRACE(rule.name);
        setRules(rule.rules);
        changePasswordWith(proveOld("Secret1") + newPassword(rule.refused) + "answer OK \"" +
                           rule.message + "\"\nexpect ?NewPassword value \"\"\n" +
                           newPassword(rule.accepted));
        EXPECT_TRUE(verifyPasswordOf(smith, rule.accepted));
        // Back to the first password, with every rule off.
        setRules(PasswordRules{});
        changePasswordWith(proveOld(rule.accepted) + newPassword("Secret1"));
        ASSERT_TRUE(verifyPasswordOf(smith, "Secret1"));
    }
    // With every rule off the same passwords pass as they always did.
    changePasswordWith(proveOld("Secret1") + newPassword("SMITH"));
    EXPECT_TRUE(verifyPasswordOf(smith, "SMITH"));
}

TEST_P(SecurityPolicyTest, TheHistoryRefusesAReusedPasswordUntilItHasLeftIt) {
    const std::int16_t smith = logInAs("smith", "Secret1", store::kOperator);
    PasswordRules rules;
    rules.history = 2;
    setRules(rules);
    changePasswordWith(proveOld("Secret1") + newPassword("Second2"));
    changePasswordWith(proveOld("Second2") + newPassword("Third33"));
    const std::string refused = "answer OK \"not be one of the last 2 passwords\"\n";
    changePasswordWith(proveOld("Third33") + newPassword("Third33") + refused +
                       newPassword("Second2") + refused + "press ?Cancel\n");
    EXPECT_TRUE(verifyPasswordOf(smith, "Third33"));
    changePasswordWith(proveOld("Third33") + newPassword("Fourth4"));
    // Second2 has left the history of two: it may come back.
    changePasswordWith(proveOld("Fourth4") + newPassword("Second2"));
    EXPECT_TRUE(verifyPasswordOf(smith, "Second2"));
    for (const tables::Record& row : storedRecords(SecurityTable::PasswordHistory)) {
        EXPECT_EQ(row.text("HASH").find("Second2"), std::string::npos);
    }
}

TEST_P(SecurityPolicyTest, ALongPassphraseIsTypedWholeAndEveryCharacterCounts) {
    const std::string phrase(64, 'x');
    std::string other = phrase;
    other.back() = 'y';
    PasswordRules rules;
    rules.maxLength = 64;
    setRules(rules);
    const std::int16_t smith = logInAs("smith", "Secret1", store::kOperator);
    changePasswordWith(proveOld("Secret1") + newPassword(phrase));
    EXPECT_TRUE(verifyPasswordOf(smith, phrase));
    EXPECT_FALSE(verifyPasswordOf(smith, phrase.substr(0, 63)));
    EXPECT_EQ(login(typed("smith", other) + kInvalidLogin + typed("smith", phrase)), app);
    EXPECT_TRUE(shown("beep").empty());
    // WD_LOGINTEXT's password argument is cut to 12 whatever the policy, as its callers expect.
    EXPECT_EQ(givenLogin("smith", phrase), 0);
}

TEST_P(SecurityPolicyTest, WithoutTheRuleThe13thCharacterIsRefusedAloudNotCutUnseen) {
    addUserWithPassword("smith", "abcdefghijkl", store::kOperator);
    EXPECT_EQ(login("type ?Login smith\ntype ?Password abcdefghijklm\n"
                    "expect ?Password value abcdefghijkl\nkey Enter\n"),
              app);
    EXPECT_EQ(shown("beep", "window", "WD_LOGIN$WINDOW").size(), 1U);
}

TEST_P(SecurityPolicyTest, AnExpiringPasswordIsAnnouncedAndAnExpiredOneMustBeChanged) {
    const std::int16_t smith = addUserWithPassword("smith", "Secret1", store::kOperator);
    PasswordRules rules;
    rules.expiryDays = 30;
    rules.warnDays = 5;
    setRules(rules);
    EXPECT_EQ(login(typed("smith", "Secret1")), app);  // the password counts from now
    now += 26 * kDay;
    EXPECT_EQ(login(typed("smith", "Secret1") + "answer No \"expires in 4 days\"\n"), app);
    now += 4 * kDay;
    EXPECT_EQ(login(typed("smith", "Secret1") + "answer OK \"has expired\"\n" +
                    "expect ?OldPassword enabled no\nexpect ?NewPassword focus yes\n" +
                    newPassword("Secret1") + "answer OK \"must differ from the old one\"\n" +
                    newPassword("Renewed2")),
              app);
    EXPECT_TRUE(verifyPasswordOf(smith, "Renewed2"));
    now += 20 * kDay;
    EXPECT_EQ(login(typed("smith", "Renewed2")), app);
}

TEST_P(SecurityPolicyTest, TheFirstPasswordMustBeChangedAndCancelEndsTheLogin) {
    const std::int16_t boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    runtime::installUiScript(
        "type ?FirstName Sam\ntype ?Surname Smith\ntype ?Login smith\npress ?OK\n");
    ASSERT_EQ(run(runUserForm, WindowRequest::Insert), security::WindowResponse::Completed);
    // The rule off: the first password stays until its user changes it.
    EXPECT_EQ(login(typed("smith", "smith")), app);
    PasswordRules rules;
    rules.firstChange = true;
    setRules(rules);
    EXPECT_EQ(login(typed("smith", "smith") + "answer OK \"first password you were given\"\n" +
                    "press ?Cancel\n"),
              0);
    EXPECT_FALSE(core().sessions().contains(app));
    EXPECT_EQ(core().policy().lastReason(), PolicyReason::ChangeCancelled);
    // A login without window cannot change it: it answers 0 and keeps the reason.
    EXPECT_EQ(givenLogin("smith", "smith"), 0);
    EXPECT_EQ(core().policy().lastReason(), PolicyReason::FirstPassword);
    EXPECT_EQ(login(typed("smith", "smith") + "answer OK \"first password you were given\"\n" +
                    newPassword("Chosen12")),
              app);
    EXPECT_EQ(givenLogin("smith", "Chosen12"), app);
}

// --- the reset and the unlock of the user form -------------------------------------------------

class ResetTest : public SecurityPolicyTest {
  protected:
    void SetUp() override {
        SecurityPolicyTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
        smith = addUserWithPassword("smith", "Secret1", store::kOperator);
    }

    // The user form changing smith, run by the session's user, with `steps`.
    void changeSmith(const std::string& steps) {
        holdUser(smith);
        runtime::installUiScript(steps);
        run(runUserForm, WindowRequest::Change);
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    }

    std::int16_t boss = 0;
    std::int16_t smith = 0;
};

TEST_P(ResetTest, AResetPasswordLogsInOnceAndMustBeChanged) {
    logIn(boss, store::kSupervisor, "boss");
    changeSmith(
        "expect ?ResetPassword hidden no\nexpect ?Unlock hidden yes\npress ?ResetPassword\n"
        "type ?NewPassword smith\ntype ?NewPasswordAgain smith\npress ?Ok\n"
        "answer OK \"must not be the user's login\"\n"
        "type ?NewPassword OneTime7\ntype ?NewPasswordAgain OneTime7\npress ?Ok\n"
        "answer OK \"is reset\"\npress ?Cancel\n");
    EXPECT_TRUE(verifyPasswordOf(smith, "OneTime7"));
    EXPECT_EQ(givenLogin("smith", "OneTime7"), 0);
    EXPECT_EQ(core().policy().lastReason(), PolicyReason::PasswordReset);
    EXPECT_EQ(
        login(typed("smith", "OneTime7") + "answer OK \"was reset\"\n" + newPassword("MyOwn123")),
        app);
    EXPECT_EQ(givenLogin("smith", "MyOwn123"), app);
}

TEST_P(ResetTest, AMadePasswordIsShownOnceAndWorks) {
    logIn(boss, store::kSupervisor, "boss");
    changeSmith(
        "press ?ResetPassword\npress ?MakePassword\nanswer OK \"shown only this once\"\n"
        "press ?Cancel\n");
    const auto made = shown("message", "pressed", "OK");
    ASSERT_FALSE(made.empty());
    const std::string text = made.back().detail("text");
    const std::size_t start = text.find('\n') + 1;
    const std::string password = text.substr(start, text.find('\n', start) - start);
    ASSERT_EQ(password.size(), kMadePasswordLength) << text;
    EXPECT_TRUE(verifyPasswordOf(smith, password));
    EXPECT_EQ(
        login(typed("smith", password) + "answer OK \"was reset\"\n" + newPassword("MyOwn123")),
        app);
}

TEST_P(ResetTest, ASupervisorOfOnlyOneOfTheUsersAreasMayNeitherResetNorUnlock) {
    const std::int32_t other = core().names().registerName("OTHER");
    putAccess(other, smith, store::kLevelSlot, store::kInquirer);
    setRules(lockOut());
    for (int failure = 0; failure < 3; ++failure) {
        givenLogin("smith", "wrong");
    }
    logIn(boss, store::kSupervisor, "boss");
    changeSmith(
        "expect ?Unlock hidden no\npress ?ResetPassword\n"
        "answer OK \"has been restricted\"\npress ?Unlock\nanswer OK \"has been restricted\"\n"
        "press ?Cancel\n");
    EXPECT_TRUE(verifyPasswordOf(smith, "Secret1"));
    EXPECT_EQ(givenLogin("smith", "Secret1"), 0);  // still locked
    // A Supervisor of both areas may.
    putAccess(other, boss, store::kLevelSlot, store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    changeSmith(
        "expect ?LockedUntil hidden no\npress ?Unlock\nexpect ?Unlock hidden yes\n"
        "press ?Cancel\n");
    EXPECT_EQ(givenLogin("smith", "Secret1"), app);
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(ResetTest);

// --- the account audit -----------------------------------------------------------------------

TEST_P(SecurityPolicyTest, TheAccountAuditRecordsEachEventAndNoTypedLoginNobodyHas) {
    const std::int16_t boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    const std::int16_t smith = addUserWithPassword("smith", "Secret1", store::kOperator);
    setRules(lockOut(2));
    setAudit(AreaAudit{true, AuditDemand::HostDecides, AuditDemand::HostDecides});
    EXPECT_EQ(givenLogin("smith", "Secret1"), app);
    EXPECT_EQ(givenLogin("Pa55word!", "x"), 0);  // a password typed into the login entry
    EXPECT_EQ(givenLogin("smith", "bad"), 0);
    EXPECT_EQ(givenLogin("smith", "bad"), 0);
    EXPECT_EQ(givenLogin("boss", "BossPw1"), app);
    changePasswordWith(proveOld("BossPw1") + newPassword("BossPw2"));
    holdUser(smith);
    runtime::installUiScript(
        "press ?Unlock\npress ?ResetPassword\ntype ?NewPassword OneTime7\n"
        "type ?NewPasswordAgain OneTime7\npress ?Ok\nanswer OK\npress ?OK\n");
    run(runUserForm, WindowRequest::Change);
    runtime::installUiScript(
        "type ?FirstName Al\ntype ?Surname Added\ntype ?Login added\npress ?OK\n");
    run(runUserForm, WindowRequest::Insert);
    const std::int16_t added = static_cast<std::int16_t>(smith + 1);
    holdUser(added);
    runtime::installUiScript("answer OK\n");
    run(runUserForm, WindowRequest::Delete);
    const std::string who = "user " + std::to_string(smith);
    const auto entries = trail();
    const std::vector<std::pair<std::int16_t, std::string>> expected{
        {store::kLoginSucceeded, "login: " + who},
        {store::kLoginFailed, entries.size() > 1 ? entries[1].second : ""},
        {store::kLoginFailed, "login failed: " + who},
        {store::kLoginFailed, "login failed: " + who},
        {store::kAccountLocked, "login locked: " + who},
        {store::kLoginSucceeded, "login: user " + std::to_string(boss)},
        {store::kPasswordChanged, "password changed: user " + std::to_string(boss)},
        {store::kAccountUnlocked, "unlocked: " + who},
        {store::kPasswordReset, "password reset: " + who},
        {store::kUserChanged, "user changed: " + std::to_string(smith) + " smith"},
        {store::kUserAdded, "user added: " + std::to_string(added) + " added"},
        {store::kUserDeleted, "user deleted: " + std::to_string(added) + " added"},
    };
    EXPECT_EQ(entries, expected);
    ASSERT_GT(entries.size(), 1U);
    EXPECT_TRUE(entries[1].second.starts_with("login failed: unknown ")) << entries[1].second;
    for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
        for (const std::string_view typedText : {"Pa55word", "PA55WORD", "pa55word"}) {
            EXPECT_EQ(entry.text("DESCRIPTION").find(typedText), std::string::npos);
            EXPECT_EQ(entry.text("OPERATORCODE").find(typedText), std::string::npos);
        }
    }
}

// An area that requires the activity audit: a window whose entry cannot be written does not
// open; with the audit only kept on, it opens after the message.
TEST_P(SecurityPolicyTest, AWindowWhoseRequiredEntryCannotBeWrittenDoesNotOpen) {
    const std::int16_t boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    const char* refused = "answer OK \"Error adding to Audit Trail\"\n";
    core().sessions().setAreaAudit(
        app, AreaAudit{false, AuditDemand::HostDecides, AuditDemand::Required});
    runtime::installUiScript(refused);
    tables::planFault(tables::Fault::Busy, 1);
    operatorBrowse(core(), app);
    tables::cancelFault();
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_TRUE(shown("window").empty());
    core().sessions().setAreaAudit(app,
                                   AreaAudit{false, AuditDemand::HostDecides, AuditDemand::On});
    runtime::installUiScript(std::string(refused) + "press ?Close\n");
    tables::planFault(tables::Fault::Busy, 1);
    operatorBrowse(core(), app);
    tables::cancelFault();
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    runtime::installUiScript("press ?Close\n");
    operatorBrowse(core(), app);
    EXPECT_EQ(trail(), (std::vector<std::pair<std::int16_t, std::string>>{
                           {store::kWindowOpened, "wd_OperatorBrowse"}}));
}

// --- the policy window -----------------------------------------------------------------------

TEST_P(SecurityPolicyTest, OnlyASupervisorSeesThePolicy) {
    const std::int16_t smith = addUserWithPassword("smith", "Secret1", store::kOperator);
    logIn(smith, store::kOperator, "smith");
    runtime::installUiScript("answer OK \"has been restricted\"\n");
    securityPolicy(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_TRUE(shown("window").empty());
}

TEST_P(SecurityPolicyTest, ASupervisorOfEveryAreaSetsTheRulesAndEachChangeIsAudited) {
    const std::int16_t boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    runtime::installUiScript(
        "expect window title \"Security Policy\"\nexpect ?LockFailures enabled yes\n"
        "expect ?LockFailures value 0\nexpect ?MaxLength value 12\n"
        "type ?LockFailures 5\npress ?Ok\n"
        "answer OK \"needs the minutes a locked login stays locked\"\n"
        "type ?LockMinutes 30\ntype ?MaxLength 99\npress ?Ok\n"
        "answer OK \"from 12 to 64\"\n"
        "type ?MaxLength 40\nchoose ?EventsAudit 3\npress ?Ok\n");
    securityPolicy(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    const PasswordRules rules = core().policy().rules().value;
    EXPECT_EQ(rules.lockFailures, 5);
    EXPECT_EQ(rules.lockMinutes, 30);
    EXPECT_EQ(rules.maxLength, 40);
    EXPECT_EQ(core().policy().areaAudit(app).value.events, AuditDemand::Required);
    // This program's session takes the area's audit at once.
    EXPECT_EQ(core().sessions().find(app).audit.events, AuditDemand::Required);
    EXPECT_EQ(trail(), (std::vector<std::pair<std::int16_t, std::string>>{
                           {store::kPolicyChanged, "policy LockFailures 0 -> 5"},
                           {store::kPolicyChanged, "policy LockMinutes 0 -> 30"},
                           {store::kPolicyChanged, "policy MaxLength 12 -> 40"},
                           {store::kPolicyChanged, "policy EventsAudit 0 -> 2"},
                       }));
    // Cancel writes nothing.
    runtime::installUiScript("type ?MinLength 9\npress ?Cancel\n");
    securityPolicy(core(), app);
    EXPECT_EQ(core().policy().rules().value.minLength, 0);
}

TEST_P(SecurityPolicyTest, ASupervisorOfOneAreaSetsItsAuditButNotTheWholeSetsRules) {
    const std::int16_t boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    const std::int16_t other = addOperator("other", "Oth", "Er");
    putAccess(core().names().registerName("OTHER"), other, store::kLevelSlot, store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    runtime::installUiScript(
        "expect ?LockFailures enabled no\nexpect ?History enabled no\n"
        "expect ?NotLogin enabled no\nexpect ?AccountAudit enabled yes\n"
        "choose ?AccountAudit 2\npress ?Ok\n");
    securityPolicy(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_TRUE(core().policy().areaAudit(app).value.account);
    EXPECT_EQ(core().policy().rules().value, PasswordRules{});
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(SecurityPolicyTest);

// A table set made before the policy's tables: every rule off, the login as it always was, and
// the policy window says how to add them.
class WithoutPolicyTablesTest : public SecurityPolicyTest {
  protected:
    WithoutPolicyTablesTest()
        : SecurityPolicyTest({store::kPolicyTables.begin(), store::kPolicyTables.end()}) {}
};

TEST_P(WithoutPolicyTablesTest, EveryRuleIsOffAndThePolicyWindowSaysToRunWardmk2) {
    const std::int16_t boss = addUserWithPassword("boss", "BossPw1", store::kSupervisor);
    std::string steps;
    for (int attempt = 0; attempt < 5; ++attempt) {
        steps += typed("boss", "wrong") + kInvalidLogin;
    }
    EXPECT_EQ(login(steps + typed("boss", "BossPw1")), app);
    logIn(boss, store::kSupervisor, "boss");
    runtime::installUiScript("answer OK \"Run wardmk2 on it once more\"\n");
    securityPolicy(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(core().policy().lastReason(), PolicyReason::PolicyTablesMissing);
    holdUser(boss);
    runtime::installUiScript(
        "expect ?ResetPassword hidden yes\nexpect ?Unlock hidden yes\n"
        "press ?Cancel\n");
    run(runUserForm, WindowRequest::Change);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(WithoutPolicyTablesTest);

}  // namespace
}  // namespace warden::dialogs
