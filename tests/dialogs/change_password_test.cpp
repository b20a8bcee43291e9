// Change password through the scripted backend: its states and which controls each leaves
// usable, the old-password check (also with nobody logged in and with the case-insensitive
// option), the mismatch and blank refusals, the write into the proved record, a write that fails
// because another program changed or deleted the record meanwhile or because no verifier of the
// new password can be made, the audit entry, and the looked-up texts. One case checks the new
// password from another process.
#include "dialogs/change_password.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/windows/window_scripted.h"
#include "security/password_verifier.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/program_run.h"

namespace warden::dialogs {
namespace {

using security::verifyPassword;
using security::verifyPasswordIgnoringCase;

// The scripts are built by joining these pieces with further steps, one step to a line, so each
// piece has to end in a newline or its last step would run into the next one.
constexpr const char* kProveOld = "type ?OldPassword secret\nkey Enter\n";
// Enter in the repetition only confirms the pair: it enables OK and moves the focus there. Nothing
// is written yet, so a script that wants the write adds another "key Enter" or "press ?Ok" after
// this piece.
constexpr const char* kConfirmNew =
    "type ?NewPassword Fresh99\ntype ?NewPasswordAgain Fresh99\nkey Enter\n";

// Inheriting the base constructors lets ChangePasswordTextTest pass its own look-ups down to the
// fixture, while the other cases run with the defaults.
class ChangePasswordTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;

    // The script must be installed before the call, because the dialog runs to its end inside
    // changePassword. Each script therefore has to finish with a step that closes the window, such
    // as Cancel, escape, close or an accepted OK.
    void change(const std::string& steps) {
        runtime::installUiScript(steps);
        changePassword(core(), app);
        // Steps left over mean the window closed earlier than the script expected, so the
        // expectations in them were not checked.
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
        // However the dialog was left, it must have given back its use of the operator table. A
        // case that called holdUser first would break this count, since the fixture keeps that
        // hold until its destructor.
        EXPECT_EQ(operatorHolders(), 0);
    }
};

TEST_F(ChangePasswordTest, ProvingTheOldPasswordOpensTheNewOnesAndOkWritesTheNewPassword) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    change(std::string("expect ?Ok enabled no\n"
                       "expect ?OldPassword focus yes\n"
                       "expect ?NewPassword enabled no\n"
                       "expect ?pNewPassword enabled no\n"
                       "expect ?NewPasswordAgain enabled no\n"
                       "expect ?pNewPasswordAgain enabled no\n") +
           kProveOld +
           "expect ?OldPassword enabled no\n"
           "expect ?pOldPassword enabled no\n"
           "expect ?NewPassword enabled yes\n"
           "expect ?NewPasswordAgain enabled yes\n"
           "expect ?NewPassword focus yes\n"
           "expect ?Ok enabled no\n" +
           kConfirmNew +
           "expect ?Ok enabled yes\n"
           "expect ?Ok focus yes\n"
           "key Enter\n");
    // storedPassword opens a table of its own, so these checks see what reached the stored record
    // and not what the library's buffer holds.
    const std::string stored = storedPassword(smith);
    EXPECT_TRUE(verifyPassword(stored, "Fresh99"));
    EXPECT_FALSE(verifyPassword(stored, "secret"));
    // recordKeeps returns true when the word is in no recorded entry, so both lines require that
    // neither password shows up in the UI record.
    EXPECT_TRUE(recordKeeps("Fresh99"));
    EXPECT_TRUE(recordKeeps("secret"));
}

// Enter in the new-password entry moves on to its repetition, as Enter in the old one does.
TEST_F(ChangePasswordTest, EnterInTheNewPasswordMovesToItsRepetition) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    // kProveOld is a plain character pointer, and two of those cannot be added. Wrapping the first
    // one in std::string makes the whole chain a string join.
    change(std::string(kProveOld) +
           "type ?NewPassword Fresh99\nkey Enter\n"
           "expect ?NewPasswordAgain focus yes\nexpect ?Ok enabled no\n"
           "type ?NewPasswordAgain Fresh99\nkey Enter\n"
           "expect ?Ok focus yes\nkey Enter\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "Fresh99"));
}

TEST_F(ChangePasswordTest, AWrongOldPasswordIsRefusedAndKeptForAnotherTry) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    change(
        "type ?OldPassword wrong\nkey Enter\n"
        "answer OK \"Incorrect Old Password\"\n"
        "expect ?OldPassword value wrong\n"
        "expect ?OldPassword focus yes\n"
        "expect ?NewPassword enabled no\n"
        "key Enter\nanswer OK \"Incorrect Old Password\"\n"
        "press ?Cancel\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "secret"));
    // One message for each Enter: the refused text stays in the entry, so the second Enter submits
    // "wrong" again without retyping.
    const auto messages = shown("message", "text", "Incorrect Old Password");
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_EQ(messages[0].detail("caption"), "Security");
    EXPECT_EQ(messages[0].detail("icon"), "information");
}

TEST_F(ChangePasswordTest, WithNobodyLoggedInOnlyCancelLeaves) {
    // The user and his password exist, but no session is started for him. The correct "secret" is
    // therefore refused because there is no logged-in operator to check it against.
    const std::int16_t smith = addUserWithPassword("smith", "secret", store::kOperator);
    change(std::string(kProveOld) +
           "answer OK \"Incorrect Old Password\"\n"
           "expect ?NewPassword enabled no\n"
           "expect ?Ok enabled no\n"
           "escape\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "secret"));
}

TEST_F(ChangePasswordTest, DifferentRepetitionsClearBothAndDisableOk) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    // Fresh99 against Fresh98 empties both entries, so kConfirmNew can then type the whole pair
    // again. The final check shows that the refusal does not stop a later matching pair from being
    // saved.
    change(std::string(kProveOld) +
           "type ?NewPassword Fresh99\ntype ?NewPasswordAgain Fresh98\nkey Enter\n"
           "answer OK \"New passwords must match.  Please try again.\"\n"
           "expect ?NewPassword value \"\"\n"
           "expect ?NewPasswordAgain value \"\"\n"
           "expect ?NewPassword focus yes\n"
           "expect ?Ok enabled no\n" +
           kConfirmNew + "press ?Ok\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "Fresh99"));
}

TEST_F(ChangePasswordTest, EditingTheNewPasswordAfterConfirmingDisablesOk) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    // kConfirmNew has already enabled OK for Fresh99. After the edit to Other11 the press must
    // save neither value: OK is found disabled, the window is still open, and the stored password
    // is still "secret".
    change(std::string(kProveOld) + kConfirmNew +
           "type ?NewPassword Other11\n"
           "press ?Ok\n"
           "expect ?Ok enabled no\n"
           "close\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "secret"));
}

TEST_F(ChangePasswordTest, ABlankNewPasswordIsRefusedAndNothingIsWritten) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    // Three blanks in both entries are equal, so the first Enter passes the match check and
    // reaches OK. The blank refusal comes only with the second Enter, which accepts OK.
    change(std::string(kProveOld) +
           "type ?NewPassword \"   \"\ntype ?NewPasswordAgain \"   \"\nkey Enter\n"
           "key Enter\n"
           "answer OK \"Password cannot be blank\"\n"
           "expect ?NewPassword focus yes\n"
           "press ?Cancel\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "secret"));
    const auto messages = shown("message", "text", "Password cannot be blank");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].detail("icon"), "none");
}

TEST_F(ChangePasswordTest, NewPasswordsLongerThanTwelveCannotBeTyped) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    // Sixteen letters are typed but the entry keeps the first twelve, "abcdefghijkl", which equal
    // the repetition. If the entry kept more, the pair would differ and an unanswered mismatch
    // message would appear.
    change(std::string(kProveOld) +
           "type ?NewPassword abcdefghijklmnop\ntype ?NewPasswordAgain abcdefghijkl\nkey Enter\n"
           "key Enter\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "abcdefghijkl"));
}

TEST_F(ChangePasswordTest, UnderTheCaseInsensitiveOptionTheNewPasswordKeepsItsLetterCase) {
    // The last argument goes to startLogin as the session's options, which is why "SeCrEt" is
    // accepted below as the old password "secret".
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator, 0x20);
    change(
        "type ?OldPassword SeCrEt\nkey Enter\n"
        "type ?NewPassword MixedCase\ntype ?NewPasswordAgain MixedCase\nkey Enter\nkey Enter\n");
    const std::string stored = storedPassword(smith);
    EXPECT_TRUE(verifyPassword(stored, "MixedCase"));
    // The option affects how a password is compared, not how it is stored: the verifier is made
    // from "MixedCase" as typed, and only the case-ignoring check accepts another spelling.
    EXPECT_FALSE(verifyPassword(stored, "mixedcase"));
    EXPECT_TRUE(verifyPasswordIgnoringCase(stored, "MIXEDCASE"));
}

TEST_F(ChangePasswordTest, WithoutTheOptionTheOldPasswordsLetterCaseCounts) {
    // Without a fourth argument the options are 0, so "SECRET" does not prove "secret".
    logInAs("smith", "secret", store::kOperator);
    change("type ?OldPassword SECRET\nkey Enter\nanswer OK \"Incorrect Old Password\"\nclose\n");
}

// Another program acts once the old password has been proved (the new-password entries open).
class ChangePasswordRaceTest : public ChangePasswordTest {
  protected:
    // Arranges for `act` to run once, at the first wait of the window that finds the new-password
    // entry enabled. It must be called before change(), and `act` is captured by copy because the
    // hook outlives this call.
    void whenProved(const std::function<void(tables::Table&)>& act) {
        runtime::setScriptedWaitHook([this, act, done = false](runtime::Window& window) mutable {
            // The hook is called again at later waits. Without `done`, which persists between
            // calls because the lambda is mutable, the deleting case would look for its record a
            // second time and fail its own assertion.
            if (!done && window.enabled("?NewPassword")) {
                done = true;
                // A separately opened table plays the other program: its changes go to the stored
                // record without passing through the record buffer the dialog works with.
                tables::Table operators = openTable(store::SecurityTable::Operators);
                act(operators);
            }
        });
    }
    // The hook captures `this`, so it must not outlive the fixture or act on the next test's
    // window.
    ~ChangePasswordRaceTest() override { runtime::setScriptedWaitHook({}); }
};

TEST_F(ChangePasswordRaceTest, APasswordChangedElsewhereMeanwhileIsReportedAndKept) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    whenProved([smith](tables::Table& operators) {
        // The record has to be read first, since put and remove act on the record this table read
        // last.
        ASSERT_EQ(operators.getRecord(smith), tables::kNoError);
        operators.record().setText("PASSWORD", security::createVerifier("elsewhere"));
        ASSERT_EQ(operators.put(), tables::kNoError);
    });
    // The second OK meets the same refusal, so a failed write does not make the dialog adopt the
    // other station's record as its new starting point. The typed password stays in place and
    // "elsewhere" is never overwritten.
    change(std::string(kProveOld) + kConfirmNew + "key Enter\n" +
           "answer OK \"This record was changed by another station.\"\n"
           "expect window title \"Change User Password\"\n"
           "expect ?NewPassword value Fresh99\n"
           "expect ?Ok enabled yes\n"
           "press ?Ok\n"
           "answer OK \"This record was changed by another station.\"\n"
           "press ?Cancel\n");
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "elsewhere"));
    const auto messages = shown("message", "caption", "Update Operation Error");
    EXPECT_EQ(messages.size(), 2U);
}

TEST_F(ChangePasswordRaceTest, ARecordDeletedMeanwhileIsReportedWithTheErrorAndItsCause) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    whenProved([smith](tables::Table& operators) {
        ASSERT_EQ(operators.getRecord(smith), tables::kNoError);
        ASSERT_EQ(operators.remove(), tables::kNoError);
    });
    change(std::string(kProveOld) + kConfirmNew + "key Enter\n" +
           "answer OK \"An error (Record Not Found (35)) was experienced when attempting to update "
           "a record from the file."
           "  Probable Cause: wd_operators.\"\n"
           "expect ?NewPassword value Fresh99\n"
           "press ?Cancel\n");
    // An empty table shows that the failed update did not add the deleted user back.
    EXPECT_TRUE(storedRecords(store::SecurityTable::Operators).empty());
}

TEST_F(ChangePasswordTest, ANewPasswordThatCannotBeProtectedIsReportedAndKept) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    // Once the old password is proved, no hash can run any more (as when its memory cannot be
    // had), so no verifier of the new password can be made.
    runtime::setScriptedWaitHook([](runtime::Window& window) {
        // No once-only flag is needed here, unlike in whenProved, because setting the same cost
        // again changes nothing. Waiting for the enabled entry matters: proving the old password
        // needs a hash that still works.
        if (window.enabled("?NewPassword")) {
            security::setVerifierCostForTests(security::test::kFailingCost);
        }
    });
    change(std::string(kProveOld) + kConfirmNew + "key Enter\n" +
           "answer OK \"An error (Invalid argument (22)) was experienced when attempting to "
           "update a record from the file.  Probable Cause: wd_operators.\"\n"
           "expect window title \"Change User Password\"\n"
           "expect ?NewPassword value Fresh99\n"
           "expect ?Ok enabled yes\n"
           "press ?Cancel\n");
    // The hook goes first, then the working cost comes back, both before verifyPassword below has
    // to hash again. Both settings are global and would otherwise reach later tests.
    runtime::setScriptedWaitHook({});
    security::setVerifierCostForTests(security::test::kTestCost);
    EXPECT_TRUE(verifyPassword(storedPassword(smith), "secret"));
    EXPECT_EQ(shown("message", "caption", "Update Operation Error").size(), 1U);
}

TEST_F(ChangePasswordTest, OpeningWritesOneAuditEntryWhenTheActivityAuditIsOn) {
    logInAs("smith", "secret", store::kOperator);
    // With the audit off, opening leaves no entry. Cancelling also keeps "secret" as the password,
    // so the second run can prove it again.
    change("press ?Cancel\n");
    EXPECT_TRUE(storedRecords(store::SecurityTable::Audit).empty());
    core().audit().setOption(security::kActivityOn);
    change(std::string(kProveOld) + kConfirmNew + "key Enter\n");
    const auto log = storedRecords(store::SecurityTable::Audit);
    // The second run both opens the window and saves a password, yet one entry is expected: the
    // save adds none of its own.
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(runtime::trimRight(log[0].text("DESCRIPTION")), kChangePasswordAudit);
    EXPECT_EQ(log[0].int16("ACTION"), store::kWindowOpened);
    EXPECT_EQ(log[0].int16("WINDOWNUMBER"), 0);
    core().audit().setOption(security::kActivityOff);
}

class ChangePasswordTextTest : public ChangePasswordTest {
  protected:
    // keysAsTexts answers with the bracketed key only for this dialog's section. A text looked up
    // under another section would show its default and fail the expectations.
    ChangePasswordTextTest()
        : ChangePasswordTest(test::keysAsTexts(kChangePasswordSection), test::namedCaption) {}
};

TEST_F(ChangePasswordTextTest, TextsComeFromItsSectionAndCaptionsFromTheCaptionList) {
    logInAs("smith", "secret", store::kOperator);
    // namedCaption joins what it was asked for, so section ClaEnv, key CLABUTTON, item 1 and
    // default OK give "ClaEnv.CLABUTTON.1.OK".
    change(
        "expect window title <window>\n"
        "expect ?pOldPassword text <?pOldPassword>\n"
        "expect ?pNewPassword text <?pNewPassword>\n"
        "expect ?pNewPasswordAgain text <?pNewPasswordAgain>\n"
        "expect ?Ok text ClaEnv.CLABUTTON.1.OK\n"
        "expect ?Cancel text ClaEnv.CLABUTTON.7.Cancel\n"
        "expect ?NewPasswordAgain font \"Arial 10\"\n"
        "press ?Cancel\n");
}

// Runs a login with the given login and password in another program (login_child.cpp) on the
// fixture's table set: true when it logs in.
bool anotherProcessLogsIn(const std::filesystem::path& directory, const std::string& login,
                          const std::string& password) {
    const ::warden::test::ProgramRun run = ::warden::test::runProgram(
        WARDEN_LOGIN_CHILD, {"SALES", "1280", login, password}, {directory, directory.string()});
    // Any other exit status means the child did not get as far as an answer. It fails the test
    // here, so that it cannot pass for a refused login.
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus << run.err;
    return run.exitStatus == 0;
}

TEST_F(ChangePasswordTest, ALoginInAnotherProcessTakesTheNewPasswordAndNoLongerTheOld) {
    logInAs("smith", "secret", store::kOperator);
    // The old password must work in the child before the change. Otherwise the refusal after it
    // could come from a child that never logs anyone in.
    EXPECT_TRUE(anotherProcessLogsIn(current.path(), "SMITH", "secret"));
    change(std::string(kProveOld) + kConfirmNew + "key Enter\n");
    EXPECT_FALSE(anotherProcessLogsIn(current.path(), "SMITH", "secret"));
    EXPECT_TRUE(anotherProcessLogsIn(current.path(), "SMITH", "Fresh99"));
}

}  // namespace
}  // namespace warden::dialogs
