// The security policy's core on both engines: every rule off until it is set, a table set
// without the policy's tables, a policy table that cannot be read (an error, never "every rule
// off"), stored values out of range; the quality rules; the lock-out (the N-th failure locks for
// M minutes from it, refused attempts change nothing, the window, a proved password, unknown
// logins and letter case, the last Supervisor's growing waits, a count that cannot be written);
// the credential state and the history; who may administer whom; and the audits an area's policy
// keeps on or requires.
#include "security/policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "security/accounts.h"
#include "security/authority.h"
#include "security/lockout.h"
#include "tables/faults.h"
#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

using store::SecurityTable;
using ::warden::test::Engine;

constexpr std::int64_t kStart = 1800000000;  // some second of 2027, UTC
// The policy's clock counts in seconds, so minutes and days are converted before they are added to
// now.
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kDay = 86400;

// Runs a test once for each engine, with a logged-in area and a clock that the test moves by hand.
// Nothing waits for real time, so locks and expiry can be checked to the second.
class PolicyTest : public test::SecurityFixture, public ::testing::WithParamInterface<Engine> {
  protected:
    // The tables named in without are left out of the table set; by default it is complete.
    explicit PolicyTest(std::vector<SecurityTable> without = {})
        : SecurityFixture({}, GetParam(), std::move(without)) {}

    void SetUp() override {
        SecurityFixture::SetUp();
        // A skip in the base SetUp returns only from that function. Without this check the set-up
        // would go on and use tables that are not there.
        if (IsSkipped()) {
            return;
        }
        app = logIntoTables("SALES");
        // The clock reads the member now at each call, so changing now in a test takes effect at
        // once.
        core().policy().setClockForTests([this] { return now; });
    }
    // A planned fault belongs to the process and not to the fixture. It is cancelled here so that
    // a test left early by a failed ASSERT cannot pass its fault on to the next one.
    void TearDown() override { tables::cancelFault(); }

    // The empty second part leaves the area's audit settings as they are. A failed ASSERT ends
    // only this helper, not the test that called it.
    void setRules(const PasswordRules& rules) {
        store::TableError failure;
        ASSERT_TRUE(core().policy().save(app, PolicyChange{rules, std::nullopt}, failure))
            << store::errorText(failure);
    }
    // The counterpart of setRules: the rules are left out of the change and must therefore survive
    // it.
    void setAudit(std::int32_t area, const AreaAudit& audit) {
        store::TableError failure;
        ASSERT_TRUE(core().policy().save(area, PolicyChange{std::nullopt, audit}, failure))
            << store::errorText(failure);
    }

    std::int32_t app = 0;
    std::int64_t now = kStart;
};

// A policy nobody has set reads as the defaults without an error, and the key for login hashes is
// still empty. The first save makes that key; later saves must keep it, because the failure counts
// are stored under hashes and would no longer be found under another key.
TEST_P(PolicyTest, EveryRuleIsOffUntilASupervisorSetsOne) {
    const store::Reading<PasswordRules> none = core().policy().rules();
    ASSERT_FALSE(none.failed());
    EXPECT_EQ(none.value, PasswordRules{});
    EXPECT_FALSE(none.value.lockOut());
    EXPECT_EQ(none.value.maxLength, kShortPasswordLength);
    EXPECT_EQ(core().policy().areaAudit(app).value, AreaAudit{});
    EXPECT_EQ(core().policy().loginHashKey().value, "");

    PasswordRules rules;
    // The nine numbers differ from one another, so two columns mixed up in saving or loading would
    // show in the comparison.
    rules.lockFailures = 5;
    rules.lockWindowMinutes = 15;
    rules.lockMinutes = 30;
    rules.minLength = 10;
    rules.classes = 3;
    rules.notLogin = true;
    rules.history = 4;
    rules.maxLength = 64;
    rules.expiryDays = 90;
    rules.warnDays = 7;
    rules.firstChange = true;
    setRules(rules);
    EXPECT_EQ(core().policy().rules().value, rules);
    const std::string key = core().policy().loginHashKey().value;
    EXPECT_EQ(key.size(), store::kPolicyKeyWidth);
    EXPECT_NE(key, std::string(store::kPolicyKeyWidth, '\0'));

    const AreaAudit audit{true, AuditDemand::On, AuditDemand::Required};
    setAudit(app, audit);
    EXPECT_EQ(core().policy().areaAudit(app).value, audit);
    // A neighbouring area without a record of its own gets the defaults and not the settings of
    // app.
    EXPECT_EQ(core().policy().areaAudit(app + 1).value, AreaAudit{});
    // The key is made once: later changes keep it.
    EXPECT_EQ(core().policy().loginHashKey().value, key);
    // The save of the area's audit carried no rules, so those set before must still be there.
    EXPECT_EQ(core().policy().rules().value, rules);
}

// Whichever part is saved first, the record for the whole set is made with it, including the key.
// Code that finds an area setting can thus count on the key being there.
TEST_P(PolicyTest, AnAreaSettingAloneMakesTheWholeSetsRecordWithEveryRuleOff) {
    setAudit(app, AreaAudit{true, AuditDemand::HostDecides, AuditDemand::HostDecides});
    EXPECT_EQ(core().policy().rules().value, PasswordRules{});
    EXPECT_EQ(core().policy().loginHashKey().value.size(), store::kPolicyKeyWidth);
}

TEST_P(PolicyTest, APolicyTableThatCannotBeReadIsAnErrorNeverEveryRuleOff) {
    PasswordRules rules;
    rules.minLength = 8;
    setRules(rules);
    for (const tables::Fault fault : {tables::Fault::IoError, tables::Fault::Busy}) {
        // The fault hits every read and not just the first, so a retry inside the policy cannot
        // get round it.
        tables::planReadFault(fault, 1, tables::kEveryRead);
        const store::Reading<PasswordRules> read = core().policy().rules();
        const store::Reading<AreaAudit> audit = core().policy().areaAudit(app);
        // Both results are taken before the fault is cancelled and checked after it, so the checks
        // run with working tables.
        tables::cancelFault();
        EXPECT_TRUE(read.failed());
        EXPECT_TRUE(audit.failed());
    }
    // The error leaves no trace: once the table can be read again, the stored minimum of 8 is
    // back.
    EXPECT_EQ(core().policy().rules().value.minLength, 8);
}

TEST_P(PolicyTest, StoredValuesOutOfRangeAreBroughtIntoIt) {
    // The two saves only make the records that are damaged below.
    setRules(PasswordRules{});
    setAudit(app, AreaAudit{});
    {
        // The values go straight into the table instead of through save. The block ends the
        // table's life before the policy reads, so the changed records are written and released by
        // then.
        tables::Table policy = openTable(SecurityTable::Policy);
        policy.setPhysical();
        while (policy.next() == tables::kNoError) {
            tables::Record& record = policy.record();
            record.setInt16("MAXLENGTH", 200);
            record.setInt16("CLASSES", 9);
            record.setInt16("HISTORY", -3);
            record.setInt16("EVENTSAUDIT", 7);
            ASSERT_EQ(policy.put(), tables::kNoError);
        }
    }
    // Out-of-range numbers go to the nearest limit: a length of 200 becomes kLongestPassword, 9
    // classes become kMostClasses and a history of -3 becomes 0. An audit demand of 7 becomes
    // Required, the strictest value, and not "off".
    const PasswordRules rules = core().policy().rules().value;
    EXPECT_EQ(rules.maxLength, kLongestPassword);
    EXPECT_EQ(rules.classes, kMostClasses);
    EXPECT_EQ(rules.history, 0);
    EXPECT_EQ(core().policy().areaAudit(app).value.events, AuditDemand::Required);
}

// Also covers the PolicyTest cases further down, since googletest pairs tests with their
// parameters only when the program starts.
WARDEN_INSTANTIATE_ON_BOTH_ENGINES(PolicyTest);

// The same fixture on a table set that has none of the policy's tables.
class PolicyTablesMissingTest : public PolicyTest {
  protected:
    PolicyTablesMissingTest()
        : PolicyTest({store::kPolicyTables.begin(), store::kPolicyTables.end()}) {}
};

// A missing policy table means "no policy" and reads without an error, unlike a table that exists
// but cannot be read. Only saving fails, with kFileNotFound, so a rule that cannot be kept is not
// reported as set.
TEST_P(PolicyTablesMissingTest, EveryRuleIsOffAndNothingIsKept) {
    const store::Reading<bool> present = core().policy().present();
    EXPECT_FALSE(present.failed());
    EXPECT_FALSE(present.value);
    EXPECT_FALSE(core().policy().rules().failed());
    EXPECT_EQ(core().policy().rules().value, PasswordRules{});
    EXPECT_FALSE(core().policy().areaAudit(app).failed());
    const std::int16_t anna = addOperator("anna", "Anna", "A");
    // False without an error tells the caller that there is nowhere to record a password; logins
    // still go on, as the Fine below shows.
    EXPECT_FALSE(core().credentials().prepare().value);
    EXPECT_FALSE(core().credentials().state(anna).failed());
    const store::Reading<DueState> due = core().credentials().due(PasswordRules{}, anna);
    EXPECT_FALSE(due.failed());
    EXPECT_EQ(due.value.due, PasswordDue::Fine);
    store::TableError failure;
    EXPECT_FALSE(core().policy().save(app, PolicyChange{PasswordRules{}, std::nullopt}, failure));
    EXPECT_EQ(failure.number, tables::kFileNotFound);
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(PolicyTablesMissingTest);

// --- the quality rules ---------------------------------------------------------------------

struct QualityCase {
    const char* password;
    // In this field and the next, 0 switches the rule off, so a case can test one rule alone.
    std::int32_t minLength;
    std::int32_t classes;
    bool notLogin;
    RuleBroken broken;
};

// checkQuality works on its arguments alone, so these cases need no tables and no engine.
class QualityTest : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityTest, NamesTheFirstRuleBroken) {
    const QualityCase& c = GetParam();
    PasswordRules rules;
    rules.minLength = c.minLength;
    rules.classes = c.classes;
    rules.notLogin = c.notLogin;
    // The login is passed with trailing blanks, as a fixed-width field would hold it. The
    // comparison has to ignore them and the letter case, or "smith" would pass as different from
    // "Smith   ".
    EXPECT_EQ(checkQuality(rules, c.password, "Smith   "), c.broken) << c.password;
}

// Cases sit on both sides of a limit: "lowerUPPER" has two classes, enough for 2 but not for 3.
// "short   " has 8 characters as typed but only 5 without its trailing blanks, so it is too short
// for 8. In "\xE9t\xC9!" the accented letters count as lower and upper case, which makes three
// classes with the exclamation mark.
INSTANTIATE_TEST_SUITE_P(
    Rules, QualityTest,
    ::testing::Values(QualityCase{"a", 0, 0, false, RuleBroken::None},
                      QualityCase{"short", 8, 0, false, RuleBroken::TooShort},
                      QualityCase{"short   ", 8, 0, false, RuleBroken::TooShort},
                      QualityCase{"longenough", 8, 0, false, RuleBroken::None},
                      QualityCase{"lowercase", 0, 2, false, RuleBroken::TooFewClasses},
                      QualityCase{"lowerUPPER", 0, 2, false, RuleBroken::None},
                      QualityCase{"lowerUPPER", 0, 3, false, RuleBroken::TooFewClasses},
                      QualityCase{"lowerUPPER7", 0, 3, false, RuleBroken::None},
                      QualityCase{"lowerUPPER7!", 0, 4, false, RuleBroken::None},
                      QualityCase{"\xE9t\xC9!", 0, 3, false, RuleBroken::None},
                      QualityCase{"SMITH", 0, 0, true, RuleBroken::SameAsLogin},
                      QualityCase{"smith", 0, 0, true, RuleBroken::SameAsLogin},
                      QualityCase{"smith", 0, 0, false, RuleBroken::None},
                      QualityCase{"smith1", 0, 0, true, RuleBroken::None}));

// The result is the number of kinds present, not of characters, so it runs from 0 for an empty
// password to 4.
TEST(CharacterClassesTest, CountsLowerUpperDigitsAndOthersByTheCodePage) {
    EXPECT_EQ(characterClasses(""), 0);
    EXPECT_EQ(characterClasses("abc"), 1);
    EXPECT_EQ(characterClasses("\xE0\xE9"), 1);  // à é: lower case letters
    EXPECT_EQ(characterClasses("\xC0\xC9"), 1);  // À É: upper case
    EXPECT_EQ(characterClasses("aB"), 2);
    EXPECT_EQ(characterClasses("aB3"), 3);
    EXPECT_EQ(characterClasses("aB3 "), 3);      // trailing blanks do not count
    EXPECT_EQ(characterClasses("aB3 x"), 4);     // a blank inside is another character
    EXPECT_EQ(characterClasses("\x80\xA7"), 1);  // € §: others
}

// --- the lock-out --------------------------------------------------------------------------

class LockOutTest : public PolicyTest {
  protected:
    void SetUp() override {
        PolicyTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // Three failures within 15 minutes lock a login for 30 minutes. The tests below count on
        // these numbers.
        rules.lockFailures = 3;
        rules.lockWindowMinutes = 15;
        rules.lockMinutes = 30;
        setRules(rules);
        state().acquireOperatorTable();
        // boss is the only Supervisor of SALES, which matters below: the last unlocked Supervisor
        // of an area is not locked. smith is an ordinary operator and can be.
        boss = addOperator("boss", "Bea", "Boss");
        putAccess(app, boss, store::kLevelSlot, store::kSupervisor);
        smith = addOperator("smith", "Sam", "Smith");
        putAccess(app, smith, store::kLevelSlot, store::kOperator);
    }
    void TearDown() override {
        state().release(SecurityTable::Operators);
        PolicyTest::TearDown();
    }

    // One attempt of `login` that fails (or, with `proved`, succeeds): what the lock-out said.
    LoginAttempt attempt(std::string_view login, std::int16_t op, bool proved = false) {
        // begin counts the attempt as a failure before the password is known to be right, and end
        // takes it back when the password is proved. What begin returned therefore already says
        // whether this attempt set off the lock.
        const store::Reading<LoginAttempt> begun = core().lockOut().begin(rules, login, op);
        EXPECT_FALSE(begun.failed()) << store::errorText(begun.error);
        // A refused attempt is not passed on as proved, even with the right password; otherwise it
        // would clear the very count that refused it.
        core().lockOut().end(begun.value, proved && !begun.value.refused);
        return begun.value;
    }

    // The second at which the lock ends, or 0 when the login is not locked.
    std::int64_t lockedUntil(std::string_view login) {
        return core().lockOut().lockedUntil(login).value;
    }

    PasswordRules rules;
    std::int16_t boss = 0;
    std::int16_t smith = 0;
};

// Failures at kStart, one minute and two minutes later: the third sets the lock, which ends 30
// minutes after that failure. Attempts made during the lock do not move its end.
TEST_P(LockOutTest, TheNthFailureLocksForMMinutesFromItHoweverOftenItIsTried) {
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
    now += kMinute;
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
    now += kMinute;
    const std::int64_t third = now;
    const LoginAttempt locking = attempt("smith", smith);
    EXPECT_TRUE(locking.counted);
    EXPECT_TRUE(locking.lockBegan);
    EXPECT_EQ(lockedUntil("smith"), third + 30 * kMinute);
    // Every attempt while locked is refused, the right password too, and changes nothing.
    for (const std::int64_t later : {std::int64_t{1}, 10 * kMinute, 30 * kMinute - 1}) {
        // Set from the third failure and not added up, so the attempts fall 1, 600 and 1799
        // seconds after it, the last one a second before the lock ends.
        now = third + later;
        const LoginAttempt refused = attempt("smith", smith, true);
        EXPECT_TRUE(refused.refused) << later;
        EXPECT_FALSE(refused.counted) << later;
        EXPECT_EQ(lockedUntil("smith"), third + 30 * kMinute) << later;
    }
    // The end itself is no longer locked: at exactly 1800 seconds the login may be tried again.
    now = third + 30 * kMinute;
    EXPECT_EQ(lockedUntil("smith"), 0);
    const LoginAttempt after = attempt("smith", smith);
    EXPECT_FALSE(after.refused);
    EXPECT_FALSE(after.lockBegan);  // the count began afresh
}

TEST_P(LockOutTest, FailuresOlderThanTheWindowStartTheCountAfresh) {
    attempt("smith", smith);
    attempt("smith", smith);
    // After exactly 15 minutes the two earlier failures no longer count. The next three attempts
    // are thus the first, second and third of a new count, and only the last of them locks.
    now += 15 * kMinute;
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
    EXPECT_TRUE(attempt("smith", smith).lockBegan);
}

TEST_P(LockOutTest, AProvedPasswordClearsTheCount) {
    attempt("smith", smith);
    attempt("smith", smith);
    // Being the third attempt, this one would reach the limit, but its proved password sets the
    // count back to zero. Three more failures are needed before the lock.
    attempt("smith", smith, true);
    attempt("smith", smith);
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
    EXPECT_TRUE(attempt("smith", smith).lockBegan);
}

// With no operator number to go by, the count is kept by the typed login with its letter case
// folded. Three spellings add up to three failures, and another login's count is not touched.
TEST_P(LockOutTest, ALoginNobodyHasIsCountedAndLockedAsAnyOtherInEveryLetterCase) {
    attempt("nobody", store::kNoOperator);
    attempt("NOBODY", store::kNoOperator);
    EXPECT_TRUE(attempt("NoBody", store::kNoOperator).lockBegan);
    EXPECT_TRUE(attempt("nobody", store::kNoOperator).refused);
    EXPECT_GT(lockedUntil("NOBODY"), 0);
    EXPECT_EQ(lockedUntil("smith"), 0);
    // The table holds no typed login, only hashes of them.
    for (const tables::Record& row : storedRecords(SecurityTable::LoginFailures)) {
        EXPECT_EQ(row.text("WHO").find("NOBODY"), std::string::npos);
        EXPECT_EQ(row.text("WHO").find("nobody"), std::string::npos);
    }
}

// The waits in seconds start at 1 with the third failure and double from there: 1, 2, 4, 8 and so
// on, up to kLongestWaitSeconds. lockedUntil stays 0, because a wait is not a lock.
TEST_P(LockOutTest, TheLastUnlockedSupervisorGetsGrowingWaitsInsteadOfALock) {
    attempt("boss", boss);
    attempt("boss", boss);
    std::int64_t wait = 1;
    for (int failure = 3; failure < 12; ++failure) {
        const LoginAttempt spared = attempt("boss", boss);
        EXPECT_FALSE(spared.refused) << failure;
        EXPECT_FALSE(spared.lockBegan) << failure;
        EXPECT_EQ(lockedUntil("boss"), 0) << failure;
        // With a wait of one second there is no later second still inside it, so the refusal is
        // tried only from the second wait on.
        if (wait > 1) {
            // Before the wait is over the attempt is refused.
            now += wait - 1;
            // Refused even with the right password, and without effect on the count: the next turn
            // of the loop would otherwise find a longer wait than the one expected.
            EXPECT_TRUE(attempt("boss", boss, true).refused) << failure;
            now += 1;
        } else {
            now += wait;
        }
        wait = std::min<std::int64_t>(wait * 2, kLongestWaitSeconds);
    }
    EXPECT_EQ(wait, kLongestWaitSeconds);
}

// What counts is the number of unlocked Supervisors at the moment of the failure. While Carol is
// free boss can be locked, but with boss locked nobody else is left for the area and Carol is
// spared.
TEST_P(LockOutTest, ASupervisorWithAnotherUnlockedSupervisorIsLocked) {
    const std::int16_t carol = addOperator("carol", "Carol", "C");
    putAccess(app, carol, store::kLevelSlot, store::kSupervisor);
    attempt("boss", boss);
    attempt("boss", boss);
    EXPECT_TRUE(attempt("boss", boss).lockBegan);
    // Carol is now the last unlocked Supervisor of SALES: she is spared.
    attempt("carol", carol);
    attempt("carol", carol);
    EXPECT_FALSE(attempt("carol", carol).lockBegan);
    EXPECT_EQ(lockedUntil("carol"), 0);
}

// smith is only an operator in SALES but the sole Supervisor of OTHER. A lock holds for the login
// and not for one area, so the rule has to look at the other areas too.
TEST_P(LockOutTest, ASupervisorOfAnotherAreaOnlyIsSparedThere) {
    const std::int32_t other = core().names().registerName("OTHER");
    putAccess(other, smith, store::kLevelSlot, store::kSupervisor);
    attempt("smith", smith);
    attempt("smith", smith);
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
}

// The count is written before the password is checked. If that write fails, begin reports an
// error, and the caller must not go on to the password, or attempts would go uncounted while the
// table is busy.
TEST_P(LockOutTest, ACountThatCannotBeWrittenRefusesTheAttempt) {
    tables::planFault(tables::Fault::Busy, 1);
    const store::Reading<LoginAttempt> begun = core().lockOut().begin(rules, "smith", smith);
    tables::cancelFault();
    EXPECT_TRUE(begun.failed());
    EXPECT_FALSE(begun.value.counted);
}

// Default rules have the lock-out switched off. begin then lets the attempt through and leaves the
// table of failures empty.
TEST_P(LockOutTest, WithoutTheRuleNothingIsCountedNorWritten) {
    const LoginAttempt free = [&] {
        const store::Reading<LoginAttempt> begun =
            core().lockOut().begin(PasswordRules{}, "smith", smith);
        return begun.value;
    }();
    EXPECT_FALSE(free.counted);
    EXPECT_FALSE(free.refused);
    EXPECT_TRUE(storedRecords(SecurityTable::LoginFailures).empty());
}

// The login is given in another letter case and still finds the same count. Both the lock and the
// failures behind it go: the two attempts that follow are the first and second of three, so
// neither locks.
TEST_P(LockOutTest, UnlockEndsTheLockAndTheCount) {
    for (int i = 0; i < 3; ++i) {
        attempt("smith", smith);
    }
    ASSERT_GT(lockedUntil("smith"), 0);
    store::TableError failure;
    EXPECT_TRUE(core().lockOut().unlock("SMITH", failure));
    EXPECT_EQ(lockedUntil("smith"), 0);
    EXPECT_FALSE(attempt("smith", smith).refused);
    EXPECT_FALSE(attempt("smith", smith).lockBegan);
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(LockOutTest);

// The threshold is 2, so the first failure costs nothing and the second brings the first wait of 1
// second. Doubling goes on to 32; the next step would be 64 and is held at 60. The times are
// passed in, so no clock is involved.
TEST(GrowingDelayTest, WaitsFromTheThresholdOnDoublingUpToAMinute) {
    GrowingDelay delay(2);
    EXPECT_TRUE(delay.mayTry(kStart));
    delay.failed(kStart);
    EXPECT_TRUE(delay.mayTry(kStart));  // below the threshold: no wait
    std::vector<std::int64_t> waits;
    std::int64_t at = kStart;
    for (int i = 0; i < 9; ++i) {
        delay.failed(at);
        waits.push_back(delay.notBefore() - at);
        // The boundary is exact: refused one second before notBefore, allowed at notBefore itself.
        EXPECT_FALSE(delay.mayTry(delay.notBefore() - 1));
        at = delay.notBefore();
        EXPECT_TRUE(delay.mayTry(at));
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    // A success drops the wait at once, without waiting for notBefore.
    delay.succeeded();
    EXPECT_TRUE(delay.mayTry(at));
    // A threshold of 0 switches the delay off, however many failures follow.
    GrowingDelay off(0);
    for (int i = 0; i < 5; ++i) {
        off.failed(kStart);
    }
    EXPECT_TRUE(off.mayTry(kStart));
}

// --- the credential state and the history ----------------------------------------------------

class CredentialTest : public PolicyTest {
  protected:
    void SetUp() override {
        PolicyTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        anna = addOperator("anna", "Anna", "A");
        // Has to come before set, which takes the Credentials table from the state and starts a
        // transaction on it.
        ASSERT_TRUE(core().credentials().prepare().value);
    }

    // recordPasswordSet runs in a transaction opened by its caller, so the new password's state
    // and its history are kept or dropped together. keep is how many passwords the history
    // retains, and mark says whether this one is a first or a reset password.
    void set(std::string_view password, std::int32_t keep, std::int16_t mark = store::kNoMark) {
        store::TableError failure;
        tables::Table& table = state().tables()[SecurityTable::Credentials].table();
        EXPECT_TRUE(inWriteTransaction(table, [&] {
            return core().credentials().recordPasswordSet(anna, password, mark, keep, now, failure);
        })) << store::errorText(failure);
    }

    // count limits the look-back to that many of the latest passwords, whatever the table still
    // holds.
    bool remembers(std::string_view password, std::int32_t count) {
        const store::Reading<bool> read = core().credentials().remembers(anna, password, count);
        EXPECT_FALSE(read.failed());
        return read.value;
    }

    DueState due(const PasswordRules& rules) {
        const store::Reading<DueState> read = core().credentials().due(rules, anna);
        EXPECT_FALSE(read.failed());
        return read.value;
    }

    std::int16_t anna = 0;
};

// With three kept, the fourth password pushes out the first. Asking for the last two compares only
// "fourth" and "third", so "second" is not found although its record is still there. "Fourth" is
// not found either, because letter case counts.
TEST_P(CredentialTest, TheHistoryKeepsTheLastPasswordsWithTheirLetterCase) {
    for (const char* password : {"first", "second", "third", "fourth"}) {
        set(password, 3);
        // Gives the passwords different times, so that their order from old to new is certain.
        now += kMinute;
    }
    EXPECT_TRUE(remembers("fourth", 3));
    EXPECT_TRUE(remembers("third", 3));
    EXPECT_TRUE(remembers("second", 3));
    EXPECT_FALSE(remembers("first", 3));  // it has left the history
    EXPECT_FALSE(remembers("Fourth", 3));
    EXPECT_FALSE(remembers("second", 2));
    EXPECT_EQ(storedRecords(SecurityTable::PasswordHistory).size(), 3U);
    for (const tables::Record& row : storedRecords(SecurityTable::PasswordHistory)) {
        EXPECT_EQ(row.text("HASH").find("fourth"), std::string::npos);
        EXPECT_EQ(row.text("SALT").size(), store::kHistorySaltWidth);
    }
    set("fifth", 0);  // the rule switched off: nothing is kept
    // Setting a password with nothing to keep also removes the earlier entries, rather than only
    // adding none.
    EXPECT_TRUE(storedRecords(SecurityTable::PasswordHistory).empty());
    core().credentials().forget(anna);
    EXPECT_TRUE(storedRecords(SecurityTable::Credentials).empty());
}

// The password starts to age when due first looks at it, so due writes a record here. After 24
// days 6 are left and nothing is said. After 25 days and a second a little under 5 days remain,
// reported as 5 because a part of a day counts as a whole one. At 29 days and a second it is 1,
// and at 30 days and a second the password has expired.
TEST_P(CredentialTest, ExpiryWarnsInItsLastDaysAndForcesTheChangeAfterThem) {
    PasswordRules rules;
    rules.expiryDays = 30;
    rules.warnDays = 5;
    // A password the set has no record of counts from the first login that looks.
    EXPECT_EQ(due(rules).due, PasswordDue::Fine);
    EXPECT_TRUE(core().credentials().state(anna).value.recorded);
    EXPECT_EQ(core().credentials().state(anna).value.setAt, now);
    now += 24 * kDay;
    EXPECT_EQ(due(rules).due, PasswordDue::Fine);
    now += kDay + 1;
    EXPECT_EQ(due(rules).due, PasswordDue::ExpiresSoon);
    EXPECT_EQ(due(rules).daysLeft, 5);
    now += 4 * kDay;
    EXPECT_EQ(due(rules).daysLeft, 1);
    now += kDay;
    EXPECT_EQ(due(rules).due, PasswordDue::Expired);
    set("renewed", 0);
    EXPECT_EQ(due(rules).due, PasswordDue::Fine);
    // An expiry of 0 means never: a thousand days later the password is still accepted.
    rules.expiryDays = 0;
    now += 1000 * kDay;
    EXPECT_EQ(due(rules).due, PasswordDue::Fine);
}

TEST_P(CredentialTest, TheMarksOfAFirstAndAResetPassword) {
    PasswordRules rules;
    set("anna", 0, store::kFirstPasswordMark);
    EXPECT_EQ(due(rules).due, PasswordDue::Fine);  // the first-password rule is off
    // The mark was stored while the rule was off and takes effect as soon as the rule is on,
    // without setting the password again.
    rules.firstChange = true;
    EXPECT_EQ(due(rules).due, PasswordDue::FirstPassword);
    set("OneTime1", 0, store::kResetPasswordMark);
    EXPECT_EQ(due(PasswordRules{}).due, PasswordDue::Reset);  // a reset forces the change always
    set("mine", 0);
    // A password set without a mark replaces the reset mark, so the forced change is asked for
    // only until it is done.
    EXPECT_EQ(due(rules).due, PasswordDue::Fine);
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(CredentialTest);

// --- who may administer whom -----------------------------------------------------------------

TEST_P(PolicyTest, ASupervisorOfOneAreaDoesNotAdministerTheUsersOfAnother) {
    state().acquireOperatorTable();
    const std::int32_t other = core().names().registerName("OTHER");
    const std::int16_t boss = addOperator("boss", "Bea", "Boss");
    const std::int16_t both = addOperator("both", "Bo", "Th");
    const std::int16_t smith = addOperator("smith", "Sam", "Smith");
    const std::int16_t stranger = addOperator("str", "St", "Ranger");
    putAccess(app, boss, store::kLevelSlot, store::kSupervisor);
    putAccess(app, both, store::kLevelSlot, store::kSupervisor);
    putAccess(other, both, store::kLevelSlot, store::kSupervisor);
    putAccess(app, smith, store::kLevelSlot, store::kOperator);
    putAccess(other, smith, store::kLevelSlot, store::kInquirer);
    putAccess(other, stranger, store::kLevelSlot, store::kNoAccess);
    // The levels are read while the operator table is held. The result is a value of its own, so
    // the table can be released before the checks use it.
    const store::Reading<AreaLevels> levels = storedLevels(state());
    state().release(SecurityTable::Operators);
    ASSERT_FALSE(levels.failed());
    // smith has rights in SALES and OTHER. boss supervises only the first, which is not enough;
    // both supervises the two.
    EXPECT_FALSE(supervisesEveryAreaOf(levels.value, boss, smith));
    EXPECT_TRUE(supervisesEveryAreaOf(levels.value, both, smith));
    EXPECT_TRUE(supervisesEveryAreaOf(levels.value, boss, stranger));  // No Access everywhere
    // No operator is never a Supervisor, not even for somebody without access to any area.
    EXPECT_FALSE(supervisesEveryAreaOf(levels.value, store::kNoOperator, stranger));
    // OTHER has users and boss does not supervise it, so the answer is no, although no particular
    // user is asked about.
    EXPECT_FALSE(supervisesEveryAreaWithUsers(levels.value, boss));
    EXPECT_TRUE(supervisesEveryAreaWithUsers(levels.value, both));
}

// --- the audits an area's policy asks for ----------------------------------------------------

TEST_P(PolicyTest, AnAreaKeepsTheAuditsOnForEveryProgramAndMayRequireThem) {
    const std::int16_t smith = addOperator("smith", "Sam", "Smith");
    putAccess(app, smith, store::kLevelSlot, store::kOperator);
    core().sessions().completeLogin(app, smith, store::kOperator, "smith");
    // The host switched nothing on: the area's policy does.
    core().sessions().setAreaAudit(app, AreaAudit{false, AuditDemand::On, AuditDemand::On});
    // smith has no right to INVOICES yet, so the answer is 0. The call itself leaves two entries
    // in the audit table, the denial and the opening, in that order.
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 0);
    std::vector<std::int16_t> actions;
    for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
        actions.push_back(entry.int16("ACTION"));
    }
    EXPECT_EQ(actions, (std::vector<std::int16_t>{store::kAccessDenied, store::kWindowOpened}));
    // WD_SECURITY cannot switch them off.
    core().audit().setOption(WD_SECURITY_EVENTS_OFF);
    core().audit().setOption(WD_ACTIVITY_OFF);
    EXPECT_TRUE(core().audit().on(app, AuditKind::SecurityEvents));
    EXPECT_TRUE(core().audit().on(app, AuditKind::Activity));
    // Required: an entry that cannot be written refuses what it records.
    const std::int32_t invoices = *core().names().procedureNumber(app, "INVOICES");
    // With full rights stored, a 0 below can come only from the audit entry that failed and not
    // from a missing right.
    putAccess(app, smith, invoices, store::kAllRights);
    core().sessions().setAreaAudit(app, AreaAudit{false, AuditDemand::On, AuditDemand::Required});
    runtime::installUiScript("answer OK \"Error adding to Audit Trail\"\n");
    // Makes the next write fail, which is the one for the audit entry.
    tables::planFault(tables::Fault::Busy, 1);
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), 0);
    tables::cancelFault();
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(core().policy().lastReason(), PolicyReason::AuditNotWritten);
    // The same call with the fault gone gives the full rights: the refusal held for that one
    // attempt and changed nothing stored.
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    // Only on: the access is granted after the message.
    core().sessions().setAreaAudit(app, AreaAudit{false, AuditDemand::On, AuditDemand::On});
    runtime::installUiScript("answer OK \"Error adding to Audit Trail\"\n");
    tables::planFault(tables::Fault::Busy, 1);
    // The same failure under the weaker demand: the user sees the message, but the rights are
    // granted.
    EXPECT_EQ(core().access().allowed("INVOICES", app, 0), store::kAllRights);
    tables::cancelFault();
}

}  // namespace
}  // namespace warden::security
