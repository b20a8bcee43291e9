// Change login through the scripted backend: another user takes over the session, the same user
// keeps it with his level read again, an unknown login and a wrong password get the same
// refusal (also when the password cannot be checked), a user without access (also one without a
// level record yet) is refused, Escape is refused and any other close leaves the session as it
// was, and nothing reaches the audit trail.
#include "dialogs/change_login.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

// Each test seeds its users, runs the dialog once or more through change(), then looks at the
// session or the tables. The inherited constructors let the text test below hand in its own
// lookups.
class ChangeLoginTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;

    // The script must be in place before changeLogin runs, because the dialog takes its input from
    // it. A step left over after the dialog returns fails the test, so every script has to carry
    // the dialog right to its close. No operator holders may remain by then.
    void change(const std::string& steps) {
        runtime::installUiScript(steps);
        changeLogin(core(), app);
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
        EXPECT_EQ(operatorHolders(), 0);
    }

    // Looks the session up afresh at each call, so a check made after change() sees what the
    // dialog stored. The test that runs without a session asks contains() instead.
    const security::Session& session() { return core().sessions().find(app); }
};

// The login is typed in capitals and still finds jones, while currentLogin gives it as stored,
// padded with blanks to eight characters.
TEST_F(ChangeLoginTest, AnotherUserTakesOverTheSessionWithHisLevelAndNothingIsAudited) {
    logInAs("smith", "secret", store::kSupervisor, 0x40);
    const std::int16_t jones = addUserWithPassword("jones", "Pass22", store::kInquirer);
    // Both options are on before the dialog runs; with them off, an empty audit table would prove
    // nothing.
    core().audit().setOption(security::kSecurityEventsOn);
    core().audit().setOption(security::kActivityOn);
    change(
        "expect ?Login focus yes\n"
        "expect ?Login value \"\"\n"
        "type ?Login JONES\ntype ?Password Pass22\nkey Enter\n");
    EXPECT_EQ(session().operatorNumber, jones);
    EXPECT_EQ(session().level, store::kInquirer);
    // The level is now that of jones, but the login options stay those smith's session was opened
    // with.
    EXPECT_EQ(session().loginOptions, 0x40);
    EXPECT_EQ(core().currentLogin(app), "jones   ");
    EXPECT_TRUE(storedRecords(store::SecurityTable::Audit).empty());
    EXPECT_TRUE(recordKeeps("Pass22"));
    core().audit().setOption(security::kSecurityEventsOff);
    core().audit().setOption(security::kActivityOff);
}

// The stored level is lowered to operator after smith's session was opened as supervisor. The
// session can show operator afterwards only if the dialog read the level record again.
TEST_F(ChangeLoginTest, TheSameUserKeepsTheSessionAndHisLevelIsReadAgain) {
    const std::int16_t smith = logInAs("smith", "secret", store::kSupervisor);
    putAccess(app, smith, store::kLevelSlot, store::kOperator);
    change("type ?Login smith\ntype ?Password secret\nkey Enter\n");
    EXPECT_EQ(session().operatorNumber, smith);
    EXPECT_EQ(session().level, store::kOperator);
}

// The second try differs from the right password only in letter case (pass22 for Pass22), which
// counts here because the session lacks the 0x20 option. Each refusal blanks both entries and puts
// the focus back on the login, so the script types both again.
TEST_F(ChangeLoginTest, AnUnknownLoginAndAWrongPasswordGetTheSameRefusal) {
    const std::int16_t smith = logInAs("smith", "secret", store::kSupervisor);
    addUserWithPassword("jones", "Pass22", store::kOperator);
    change(
        "type ?Login nobody\ntype ?Password Pass22\nkey Enter\n"
        "answer OK \"Invalid Login\"\n"
        "expect ?Login value \"\"\nexpect ?Password value \"\"\nexpect ?Login focus yes\n"
        "type ?Login jones\ntype ?Password pass22\nkey Enter\n"
        "answer OK \"Invalid Login\"\n"
        "expect ?Login value \"\"\nexpect ?Password value \"\"\nexpect ?Login focus yes\n"
        "shutdown\n");
    EXPECT_EQ(session().operatorNumber, smith);
    EXPECT_EQ(shown("message", "caption", "Security").size(), 2U);
}

// The option 0x20 belongs to the session smith opened, yet it decides how the password of jones is
// compared: PASS22 matches Pass22.
TEST_F(ChangeLoginTest, TheCaseInsensitiveOptionOfTheSessionAppliesToThePassword) {
    logInAs("smith", "secret", store::kSupervisor, 0x20);
    const std::int16_t jones = addUserWithPassword("jones", "Pass22", store::kOperator);
    change("type ?Login jones\ntype ?Password PASS22\nkey Enter\n");
    EXPECT_EQ(session().operatorNumber, jones);
}

TEST_F(ChangeLoginTest, AUserWithoutAccessIsRefusedAndOneWithoutALevelRecordGetsOneFirst) {
    const std::int16_t smith = logInAs("smith", "secret", store::kSupervisor);
    addUserWithPassword("zero", "Pass33", store::kNoAccess);
    // Unlike zero, who has a stored level of no access, fresh is added with no level record. Both
    // get the same refusal, but for fresh the dialog also has to create the record.
    const std::int16_t fresh = addOperator("fresh", "Fresh", "User", "Pass44");
    const std::string restricted =
        "answer OK \"Your access to this part of the program has been restricted\"\n"
        "expect ?Login value \"\"\nexpect ?Password value \"\"\n";
    change("type ?Login zero\ntype ?Password Pass33\nkey Enter\n" + restricted +
           "type ?Login fresh\ntype ?Password Pass44\nkey Enter\n" + restricted + "shutdown\n");
    EXPECT_EQ(session().operatorNumber, smith);
    EXPECT_EQ(session().level, store::kSupervisor);
    bool levelRecordMade = false;
    // Other users have access records too, so the loop looks for one record in which application,
    // operator, slot and level all match.
    for (const tables::Record& access : storedRecords(store::SecurityTable::Access)) {
        levelRecordMade = levelRecordMade || (access.int16("APPLICATION") == app &&
                                              access.int16("OPERATOR") == fresh &&
                                              access.int16("HASHNUMBER") == store::kLevelSlot &&
                                              access.int32("ACCESS") == store::kNoAccess);
    }
    EXPECT_TRUE(levelRecordMade);
}

TEST_F(ChangeLoginTest, APasswordThatCannotBeCheckedKeepsTheDialogAndTheSession) {
    const std::int16_t smith = logInAs("smith", "secret", store::kSupervisor);
    addUserWithPassword("jones", "Pass22", store::kOperator);
    // The failing cost is set only after both users exist, since making their password verifiers
    // needs a working one. From here even the right password of jones cannot be confirmed, and the
    // dialog must treat that as a refusal.
    security::setVerifierCostForTests(security::test::kFailingCost);
    change(
        "type ?Login jones\ntype ?Password Pass22\nkey Enter\n"
        "answer OK \"Invalid Login\"\n"
        "expect window title \"Change User Login\"\n"
        "shutdown\n");
    EXPECT_EQ(session().operatorNumber, smith);
    EXPECT_EQ(session().level, store::kSupervisor);
}

TEST_F(ChangeLoginTest, EscapeDoesNothingAndAnotherCloseLeavesTheSessionAsItWas) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    addUserWithPassword("jones", "Pass22", store::kOperator);
    // Both closes run against the same session, so the second pass also shows that the first left
    // nothing behind. The login typed before Escape is still in its entry, which proves that the
    // window stayed open and was not reset.
    for (const char* close : {"close\n", "shutdown\n"}) {
        change(std::string("type ?Login jones\nescape\nexpect window title \"Change User Login\"\n"
                           "expect ?Login value jones\n") +
               close);
        EXPECT_EQ(session().operatorNumber, smith);
        EXPECT_EQ(session().level, store::kOperator);
    }
}

// Nobody is logged in, so there is no session to take over. The right password still ends the
// dialog, as the script needs no closing step, but no session is created for the application.
TEST_F(ChangeLoginTest, WithoutASessionASuccessStoresNothing) {
    addUserWithPassword("jones", "Pass22", store::kOperator);
    change("type ?Login jones\ntype ?Password Pass22\nkey Enter\n");
    EXPECT_FALSE(core().sessions().contains(app));
}

class ChangeLoginTextTest : public ChangeLoginTest {
  protected:
    // These lookups answer with the key itself, so a text shows as <?pLogin> and a caption as its
    // place in the list, such as ClaEnv.CLABUTTON.1.OK. A text that bypassed the lookup would
    // therefore not match.
    ChangeLoginTextTest()
        : ChangeLoginTest(test::keysAsTexts(kChangeLoginSection), test::namedCaption) {}
};

TEST_F(ChangeLoginTextTest, TextsComeFromItsSectionAndTheCaptionFromTheCaptionList) {
    logInAs("smith", "secret", store::kOperator);
    change(
        "expect window title <window>\n"
        "expect ?pLogin text <?pLogin>\n"
        "expect ?pPassword text <?pPassword>\n"
        "expect ?Ok text ClaEnv.CLABUTTON.1.OK\n"
        "expect ?Login font \"Arial 10\"\n"
        "shutdown\n");
}

}  // namespace
}  // namespace warden::dialogs
