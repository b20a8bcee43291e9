// The login through the scripted backend: every row of its failure table (the PIN, both
// first-user questions answered No, wrong passwords with and without the three-attempt option,
// failed automatic attempts with and without 0x0400, a user without access, Cancel, the open
// area), the first user of an empty table set and of an area whose users exist elsewhere, the
// letter case of logins and passwords, the level records step 8 creates, the automatic login by
// ticket, and what is left in the session afterwards.
#include "dialogs/login.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "runtime/text/calendar.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

// Goes after a refused attempt from the login window. Automatic attempts and users without access
// fail without this box, so their scripts leave it out.
constexpr const char* kInvalidLogin = "answer OK \"Invalid Login\"\n";

class LoginTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;

    // Runs a login of SALES with `steps` as the user's part.
    std::int32_t login(const std::string& steps, std::int32_t options = 0,
                       std::string_view login = {}, std::string_view password = {},
                       std::string commandLine = {}) {
        // The script is installed first because logIn runs all of it before returning. The checks
        // after it hold for successful and failed logins alike: no step may be left over, and no
        // operator holder may remain. An empty script therefore also proves that nothing was asked
        // of the user.
        runtime::installUiScript(steps);
        const std::int32_t answer = dialogs::logIn(
            core(), LoginRequest{"SALES", login, password, options, std::move(commandLine)});
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
        EXPECT_EQ(operatorHolders(), 0);
        return answer;
    }

    // Fills both entries and presses Enter, which must work like the OK button. It ends with a
    // line break, so that further steps can be added directly.
    static std::string typed(std::string_view login, std::string_view password) {
        return "type ?Login " + std::string(login) + "\ntype ?Password " + std::string(password) +
               "\nkey Enter\n";
    }

    // Also used after a failed login, when the session is gone; the level read through it must
    // then be 0.
    const security::Session& session() { return core().sessions().find(app); }

    // The windows that were shown (opened), by name, in order.
    static std::vector<std::string> windowsShown() {
        std::vector<std::string> names;
        for (const runtime::UiRecordEntry& entry : shown("window", "event", "open")) {
            names.push_back(entry.detail("name"));
        }
        return names;
    }
};

TEST_F(LoginTest, TheRightLoginAndPasswordLogInWithTheLevelOfTheArea) {
    const std::int16_t smith = addUserWithPassword("SMITH", "Secret", store::kOperator);
    // The 0x20 option is there to be found again in the session's loginOptions; the password is
    // typed in its exact letter case and would match without it.
    const std::int32_t answer = login(
        "expect window title \"User Login\"\n"
        "expect ?pLogin text Login\n"
        "expect ?Ok text OK\n"
        "expect ?Cancel text Cancel\n"
        "expect ?Login focus yes\n"
        "expect ?Logo value ~Warden2.Ico\n" +
            typed("smith", "Secret"),
        0x20);
    EXPECT_EQ(answer, app);
    EXPECT_EQ(session().operatorNumber, smith);
    EXPECT_EQ(session().level, store::kOperator);
    EXPECT_EQ(session().loginOptions, 0x20);
    // The stored login is answered, not the typed "smith", and it is filled up with blanks to
    // eight characters.
    EXPECT_EQ(core().currentLogin(app), "SMITH   ");
    EXPECT_EQ(core().appearance().logoFile(), "~Warden2.Ico");
    EXPECT_TRUE(recordKeeps("Secret"));
}

TEST_F(LoginTest, PasswordsKeepTheirLetterCaseUnlessTheOptionSaysOtherwise) {
    addUserWithPassword("smith", "Secret", store::kOperator);
    // Upper case in the login does no harm in either call. "SECRET" for "Secret" is refused with
    // options 0 and accepted with 0x20.
    EXPECT_EQ(login(typed("SMITH", "SECRET") + kInvalidLogin + "press ?Cancel\n"), 0);
    EXPECT_EQ(login(typed("SMITH", "SECRET"), 0x20), app);
}

TEST_F(LoginTest, WithoutTheThreeAttemptOptionAttemptsAreUnlimited) {
    addUserWithPassword("smith", "secret", store::kOperator);
    std::string steps;
    // Four failures, one more than the three-attempt option allows, and after each the window must
    // be empty with the focus back on the login.
    for (int attempt = 0; attempt < 4; ++attempt) {
        steps += typed("smith", "wrong") + kInvalidLogin +
                 "expect ?Login value \"\"\nexpect ?Password value \"\"\n"
                 "expect ?Login focus yes\n";
    }
    EXPECT_EQ(login(steps + typed("smith", "secret")), app);
}

TEST_F(LoginTest, TheThirdFailedAttemptEndsTheLoginUnderTheThreeAttemptOption) {
    addUserWithPassword("smith", "secret", store::kOperator);
    const std::string wrong = typed("smith", "wrong") + kInvalidLogin;
    // The third failure uses an unknown login, so this counts as an attempt like a wrong password.
    // Its message is still shown, and then the login ends without a Cancel step.
    EXPECT_EQ(login(wrong + wrong + typed("nobody", "secret") + kInvalidLogin, 0x40), 0);
    EXPECT_FALSE(core().sessions().contains(app));
    EXPECT_EQ(session().level, 0);
}

TEST_F(LoginTest, CancelAndTheCloseBoxEndTheLoginAndRemoveTheSession) {
    addUserWithPassword("smith", "secret", store::kOperator);
    // One login per way of closing, each in the same test, so a session left behind by one would
    // show before the next begins.
    for (const char* ending : {"press ?Cancel\n", "close\n", "escape\n"}) {
        EXPECT_EQ(login(std::string("type ?Login smith\n") + ending), 0) << ending;
        EXPECT_FALSE(core().sessions().contains(app));
        EXPECT_EQ(session().level, 0);
    }
}

TEST_F(LoginTest, AUserWithoutAccessToTheAreaFailsWithoutAMessage) {
    // The boss is needed so that the area has a user with access. With zero alone the login would
    // begin with the question about granting access to an existing user.
    addUserWithPassword("boss", "secret", store::kSupervisor);
    addUserWithPassword("zero", "secret", store::kNoAccess);
    EXPECT_EQ(login(typed("zero", "secret")), 0);
    EXPECT_TRUE(shown("message").empty());
    EXPECT_FALSE(core().sessions().contains(app));
}

TEST_F(LoginTest, AMissingPinFailsWithItsMessage) {
    addUserWithPassword("smith", "secret", store::kOperator);
    // From here on the PIN 42 is expected but not stored, so the login fails before any window
    // opens. Storing it with setPin is enough for the same user to log in.
    core().pins().usePin("ACME", 42);
    EXPECT_EQ(login("answer OK \"Invalid Security file : PIN missing.\"\n"), 0);
    EXPECT_EQ(windowsShown(), std::vector<std::string>{});
    EXPECT_FALSE(core().sessions().contains(app));
    core().pins().setPin("ACME", 42);
    EXPECT_EQ(login(typed("smith", "secret")), app);
}

TEST_F(LoginTest, AnOpenAreaAnswersThreeAndKeepsItsProvisionalSession) {
    addUserWithPassword("elsewhere", "secret", store::kNoAccess);
    // Either option opens the area without a window or a question, although its one user has no
    // access. Unlike a failed login, this one keeps its session: operator 0 with supervisor level.
    for (const std::int32_t option : {0x0001, 0x0004}) {
        EXPECT_EQ(login("", option), kOpenAreaAnswer);
        EXPECT_TRUE(core().sessions().contains(app));
        EXPECT_EQ(session().operatorNumber, 0);
        EXPECT_EQ(session().level, store::kSupervisor);
    }
}

TEST_F(LoginTest, TheFirstUserOfAnEmptyTableSetIsAddedAndLogsInWithHisLoginAsSupervisor) {
    // The form has no password step. The new user's password is his login as entered in the form,
    // so "anna" must be in lower case here, while "ANNA" will do as the login.
    const std::int32_t answer = login(
        "answer Yes \"Do you want to add a new user ?\"\n"
        "expect window title \"Update Users - SALES\"\n"
        "type ?FirstName Anna\ntype ?Surname Smith\ntype ?Login anna\npress ?OK\n"
        "expect window title \"User Login\"\n" +
        typed("ANNA", "anna"));
    EXPECT_EQ(answer, app);
    EXPECT_EQ(session().level, store::kSupervisor);
    EXPECT_EQ(core().currentLogin(app), "anna    ");
    const auto questions = shown("message");
    // Just one message in the whole run: the question itself. The login that follows the form
    // succeeds without another.
    ASSERT_EQ(questions.size(), 1U);
    EXPECT_EQ(questions[0].detail("icon"), "exclamation");
    EXPECT_EQ(questions[0].detail("buttons"), "Yes+No");
    EXPECT_EQ(questions[0].detail("default"), "Yes");
    EXPECT_EQ(windowsShown(),
              (std::vector<std::string>{"WD_OPERATORFORM$FORMWINDOW", "WD_LOGIN$WINDOW"}));
}

TEST_F(LoginTest, ACancelledFormAsksAgainAndNoEndsTheLogin) {
    // Cancel in the form leads back to the question, so it takes the No to end the login.
    EXPECT_EQ(login("answer Yes \"add a new user\"\n"
                    "press ?Cancel\n"
                    "answer No \"add a new user\"\n"),
              0);
    EXPECT_FALSE(core().sessions().contains(app));
}

// With no display and no script every window is closed this way at once: asking again would
// never end.
TEST_F(LoginTest, APickerOrFormClosedBecauseTheSessionEndsEndsTheLoginWithoutAskingAgain) {
    EXPECT_EQ(login("answer Yes \"add a new user\"\nshutdown\n"), 0);
    EXPECT_FALSE(core().sessions().contains(app));
    // Brown has no access to this area but exists, so the second login offers the list of users
    // instead of the form. The shutdown must end that path as well.
    addOperator("brown", "Bob", "Brown", "pw2");
    EXPECT_EQ(login("answer Yes \"grant access to an existing user\"\nshutdown\n"), 0);
    EXPECT_FALSE(core().sessions().contains(app));
}

TEST_F(LoginTest, ALoginEndedByAnErrorLeavesNoProvisionalSupervisor) {
    addUserWithPassword("smith", "secret", store::kOperator);
    // An error that ends the login inside its window (here the script's own: a step that fits
    // no control); the export answers 0 for it.
    runtime::installUiScript("type ?Login smith\npress ?Nothing\n");
    // Calls logIn directly, because the login helper expects the script to be used up and no
    // exception. While the window is open the session already has supervisor level, so it must be
    // removed when the exception passes through.
    EXPECT_THROW(dialogs::logIn(core(), LoginRequest{"SALES", {}, {}, 0, {}}),
                 runtime::UiScriptError);
    EXPECT_FALSE(core().sessions().contains(app));
    EXPECT_EQ(session().level, 0);
    EXPECT_EQ(operatorHolders(), 0);
}

TEST_F(LoginTest, UsersOfOtherAreasAreOfferedFirstAndTheOneChosenBecomesSupervisor) {
    // Adams has an access record that says no access and brown has none at all; neither counts as
    // a user of the area, so the grant question comes first.
    putAccess(app, addOperator("adams", "Ann", "Adams", "pw1"), store::kLevelSlot,
              store::kNoAccess);
    const std::int16_t brown = addOperator("brown", "Bob", "Brown", "pw2");
    // Cancelling the list brings the same question back. The second time row 2 is chosen, which is
    // brown, and he then still has to log in with his own password.
    const std::int32_t answer = login(
        "answer Yes \"grant access to an existing user\"\n"
        "expect window title \"List of Users\"\n"
        "press ?Cancel\n"
        "answer Yes \"grant access to an existing user\"\n"
        "select ?List 2\npress ?Select\n"
        "expect window title \"User Login\"\n" +
        typed("brown", "pw2"));
    EXPECT_EQ(answer, app);
    EXPECT_EQ(session().operatorNumber, brown);
    EXPECT_EQ(session().level, store::kSupervisor);
}

TEST_F(LoginTest, NoToTheGrantQuestionAsksTheAddQuestion) {
    addUserWithPassword("adams", "pw1", store::kNoAccess);
    // Two questions are asked one after the other, and the second No ends the login.
    EXPECT_EQ(login("answer No \"grant access to an existing user\"\n"
                    "answer No \"add a new user\"\n"),
              0);
}

TEST_F(LoginTest, CountingTheUsersCreatesTheMissingLevelRecords) {
    addUserWithPassword("boss", "secret", store::kSupervisor);
    const std::int16_t fresh = addOperator("fresh", "Fresh", "User", "pw");
    const std::int16_t all = addOperator("all", "All", "Rights", "pw");
    // This user has a default access but no level for the area, while "fresh" has neither. The
    // boss makes sure that the login window comes up instead of a question.
    putAccess(app, all, store::kDefaultAccessSlot, store::kSupervisor);
    // The login is cancelled, yet the level records must exist afterwards: no access for "fresh",
    // and all rights for the user whose default is supervisor.
    EXPECT_EQ(login("press ?Cancel\n"), 0);
    EXPECT_EQ(storedAccess(fresh, store::kLevelSlot), store::kNoAccess);
    EXPECT_EQ(storedAccess(all, store::kLevelSlot), store::kAllRights);
}

TEST_F(LoginTest, GivenCredentialsLogInWithoutAWindow) {
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    EXPECT_EQ(login("", 0x0100, "SMITH", "secret"), app);
    EXPECT_EQ(session().operatorNumber, smith);
    // Looks for waiting windows and not for opened ones: what counts is that the user was never
    // asked for anything.
    EXPECT_TRUE(shown("window", "event", "waiting").empty());
}

TEST_F(LoginTest, GivenCredentialsOfTheFirstUserJustAddedLogHimIn) {
    // The given credentials are tried after the form has added Anna. With 0x0400 a failed attempt
    // would end the login, so the answer shows that they worked.
    EXPECT_EQ(login("answer Yes \"add a new user\"\n"
                    "type ?FirstName Anna\ntype ?Surname Smith\ntype ?Login anna\npress ?OK\n",
                    0x0100 | 0x0400, "ANNA", "anna"),
              app);
    EXPECT_EQ(session().level, store::kSupervisor);
}

TEST_F(LoginTest, AFailedAutomaticAttemptShowsTheWindowOrWith0x0400EndsTheLogin) {
    addUserWithPassword("smith", "secret", store::kOperator);
    // With 0x0400 the wrong password ends the login. With 0x0100 alone the window opens instead,
    // with the given login filled in and the password empty. Neither case shows a message.
    EXPECT_EQ(login("", 0x0100 | 0x0400, "smith", "wrong"), 0);
    EXPECT_TRUE(shown("message").empty());
    EXPECT_EQ(login("expect ?Login value smith\nexpect ?Password value \"\"\n"
                    "type ?Password secret\nkey Enter\n",
                    0x0100, "smith", "wrong"),
              app);
    EXPECT_TRUE(shown("message").empty());
}

TEST_F(LoginTest, WithABlankGivenLoginTheWindowIsShownAsUsual) {
    addUserWithPassword("smith", "secret", store::kOperator);
    // A blank login is no automatic attempt at all. If it counted as a failed one, 0x0400 would
    // end the login here before the window.
    EXPECT_EQ(login(typed("smith", "secret"), 0x0100 | 0x0400, "", "secret"), app);
}

class TicketLoginTest : public LoginTest {
  protected:
    // A ticket of WD_RUN for `number`, as the program that starts another would get it.
    std::string ticketOf(std::int16_t number) {
        // Completes a login directly, so that run has an operator to write the ticket for. The
        // session stays logged in afterwards. The 12 characters are a blank, "AL=" and eight more.
        core().sessions().completeLogin(app, number, store::kOperator, "x");
        const std::string token = core().run(app);
        EXPECT_EQ(token.size(), 12U);
        return token;
    }
};

TEST_F(TicketLoginTest, ATicketLogsItsOperatorInOnceWithoutAWindow) {
    addUserWithPassword("boss", "secret", store::kSupervisor);
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    // The ticket begins with its own blank, so it can follow "/quiet" directly and still stand
    // apart from it.
    const std::string commandLine = "invoices /quiet" + ticketOf(smith);
    // Ends the session that ticketOf left, so the one checked below must come from the ticket.
    core().logout(app);
    EXPECT_EQ(login("", 0x0080, {}, {}, commandLine), app);
    EXPECT_EQ(session().operatorNumber, smith);
    EXPECT_EQ(session().level, store::kOperator);
    EXPECT_TRUE(shown("window").empty());
    // Used once: the second time it is a failed automatic attempt.
    EXPECT_EQ(login("", 0x0080 | 0x0400, {}, {}, commandLine), 0);
    // The used ticket fails again, but without 0x0400 the window opens and the user can log in by
    // hand.
    EXPECT_EQ(login(typed("smith", "secret"), 0x0080, {}, {}, commandLine), app);
}

TEST_F(TicketLoginTest, ForgedExpiredAndOperatorZeroTicketsLogNobodyIn) {
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    const std::string old = ticketOf(smith);
    const std::int64_t later = std::time(nullptr) + 3 * 60;
    core().tickets().setClockForTests([later] { return later; });
    EXPECT_EQ(login("", 0x0080 | 0x0400, {}, {}, "x" + old), 0);
    core().tickets().setClockForTests({});
    core().sessions().completeLogin(app, 0, store::kSupervisor, "");
    EXPECT_EQ(core().run(app), "");  // nobody to log in: no ticket
    for (const std::string& line :
         std::vector<std::string>{" AL=12345678", " AL=1234", "x AL=" + old.substr(4)}) {
        EXPECT_EQ(login("", 0x0080 | 0x0400, {}, {}, line), 0) << line;
    }
    EXPECT_FALSE(core().sessions().contains(app));
}

TEST_F(TicketLoginTest, OnlyTheFirstEightyCharactersOfTheCommandLineCount) {
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    const std::string token = ticketOf(smith);
    // 70 characters and the 12 of the ticket make 82, so its last two are cut off and it fails.
    // With 68 it ends exactly at 80 and counts. The first attempt must not use the ticket up, or
    // the second would fail.
    EXPECT_EQ(login("", 0x0080 | 0x0400, {}, {}, std::string(70, 'x') + token), 0);
    EXPECT_EQ(login("", 0x0080 | 0x0400, {}, {}, std::string(68, 'x') + token), app);
}

TEST_F(TicketLoginTest, ATicketOfAUserWithoutAccessFailsEvenWithoutOption0x0400) {
    addUserWithPassword("boss", "secret", store::kSupervisor);
    const std::int16_t zero = addUserWithPassword("zero", "secret", store::kNoAccess);
    // A ticket that is refused would open the window here. This one is valid, but its user has no
    // access, so the login ends at once. The boss keeps the first-user questions away.
    EXPECT_EQ(login("", 0x0080, {}, {}, ticketOf(zero)), 0);
    EXPECT_TRUE(shown("window").empty());
}

TEST_F(TicketLoginTest, GivenCredentialsOverrideTheTicketAndLeaveItUnused) {
    const std::int16_t boss = addUserWithPassword("boss", "secret", store::kSupervisor);
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    const std::string commandLine = "x" + ticketOf(smith);
    // Both options are set and the credentials win. The next login with the same command line
    // succeeds as smith, which shows that the ticket was not used up.
    EXPECT_EQ(login("", 0x0080 | 0x0100, "boss", "secret", commandLine), app);
    EXPECT_EQ(session().operatorNumber, boss);
    EXPECT_EQ(login("", 0x0080, {}, {}, commandLine), app);
    EXPECT_EQ(session().operatorNumber, smith);
}

TEST_F(LoginTest, TheDefaultAreaIsTheOneNamedZero) {
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    // Smith has access to SALES but not to the default area, so the first login there asks both
    // questions. The login helper cannot be used, as it always names SALES.
    runtime::installUiScript("answer No \"grant access\"\nanswer No \"add a new user\"\n");
    EXPECT_EQ(dialogs::logIn(core(), LoginRequest{kDefaultArea, {}, {}, 0, {}}), 0);
    // Gives the number of the area named "0". The access stored under it lets smith in at the
    // second login, which proves that kDefaultArea leads to this same area.
    const std::int32_t zeroArea = core().names().registerName("0");
    EXPECT_NE(zeroArea, app);
    putAccess(zeroArea, smith, store::kLevelSlot, store::kInquirer);
    runtime::installUiScript(typed("smith", "secret"));
    EXPECT_EQ(dialogs::logIn(core(), LoginRequest{kDefaultArea, {}, {}, 0, {}}), zeroArea);
    EXPECT_EQ(core().sessions().find(zeroArea).level, store::kInquirer);
    EXPECT_FALSE(core().sessions().contains(app));
}

class LoginTextTest : public LoginTest {
  protected:
    // Section texts come back as keys in angle brackets and captions in a form of their own, so
    // the test can tell from which of the two a control took its text.
    LoginTextTest() : LoginTest(test::keysAsTexts(kLoginSection), test::namedCaption) {}
};

TEST_F(LoginTextTest, TextsComeFromItsSectionAndCaptionsFromTheCaptionList) {
    addUserWithPassword("smith", "secret", store::kOperator);
    EXPECT_EQ(login("expect window title <window>\n"
                    "expect ?pLogin text <?pLogin>\n"
                    "expect ?pPassword text <?pPassword>\n"
                    "expect ?Ok text ClaEnv.CLABUTTON.1.OK\n"
                    "expect ?Cancel text ClaEnv.CLABUTTON.7.Cancel\n"
                    "expect ?Login font \"Arial 10\"\n"
                    "press ?Cancel\n"),
              0);
}

// A FieldKey that is no number: the login says which setting it is and ends, registering
// nothing under another key.
TEST_F(LoginTest, AFieldKeyThatIsNoNumberEndsTheLoginNamingIt) {
    current.write("Warden.Ini", "[Warden]\npath=" + tableDirectory() + "\nFieldKey=12abc\n");
    dropCore();
    const std::int32_t names = records(store::SecurityTable::Names);
    EXPECT_EQ(
        login("answer OK \"FieldKey (\"\n", WD_LOGIN_GIVEN | WD_LOGIN_OPEN_AREA, "anna", "secret"),
        0);
    EXPECT_EQ(records(store::SecurityTable::Names), names);
}

}  // namespace
}  // namespace warden::dialogs
