// What the caller learns from WD_LASTERROR, as the exports run: why a login answered 0 (each of
// the library's numbers, 0 after a login that succeeded), a table error by the driver's number
// both with its box (by default) and without any box or the program's end
// (OnTableError=return), the audit trail's failure under both, and the Warden.Ini named by
// WD_SETINI (HERE its directory, a missing one an error, too late no change). WD_ERRORTEXT has a
// fixed text for every number. The window that nobody can see (no display; the offscreen Qt
// platform without a script) ends the login at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/login.h"
#include "runtime/program/c_export.h"
#include "runtime/program/program_end.h"
#include "runtime/windows/ui_backend.h"
#include "security/caller_errors.h"
#include "security/export_calls.h"
#include "security/policy.h"
#include "tables/faults.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace warden::dialogs {
namespace {

using ::warden::test::ScopedEnv;

struct Outcome {
    std::int32_t answer = -1;
    std::int32_t error = -1;
};

class CallerErrorsTest : public test::DialogFixture {
  protected:
    explicit CallerErrorsTest(std::string settings = {})
        : DialogFixture(security::test::fixedText, {}, std::move(settings)) {}
    void TearDown() override { tables::cancelFault(); }

    // A login of `area` as WD_LOGINTEXT runs it, with `steps` as the user's part.
    Outcome login(const std::string& steps, std::int32_t options = 0, std::string_view login = {},
                  std::string_view password = {}, std::string commandLine = {},
                  std::string_view area = "SALES") {
        runtime::installUiScript(steps);
        const std::int32_t answer = runtime::exportValue(security::exports(), 0, [&] {
            return dialogs::logIn(
                core(), LoginRequest{area, login, password, options, std::move(commandLine)});
        });
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
        return {answer, security::lastCallerError()};
    }
};

constexpr std::int32_t kGivenOnly = WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW;

TEST_F(CallerErrorsTest, EachWayALoginEndsLeavesItsNumber) {
    addUserWithPassword("anna", "secret", store::kOperator);
    addUserWithPassword("nina", "secret", store::kNoAccess);
    const std::string wrongTry =
        "type ?Login anna\ntype ?Password wrong\npress ?Ok\nanswer OK \"Invalid Login\"\n";
    struct Case {
        std::string what;
        std::function<Outcome()> run;
        std::int32_t answer;
        std::int32_t error;
    };
    const std::vector<Case> cases = {
        {"logged in", [&] { return login("", kGivenOnly, "anna", "secret"); }, app, 0},
        {"Cancel", [&] { return login("press ?Cancel\n"); }, 0, WD_ERR_LOGIN_CANCELLED},
        {"Escape after a wrong try", [&] { return login(wrongTry + "escape\n"); }, 0,
         WD_ERR_LOGIN_CANCELLED},
        {"three wrong tries",
         [&] { return login(wrongTry + wrongTry + wrongTry, WD_LOGIN_THREE_ATTEMPTS); }, 0,
         WD_ERR_LOGIN_ATTEMPTS_USED_UP},
        {"a wrong password given", [&] { return login("", kGivenOnly, "anna", "wrong"); }, 0,
         WD_ERR_LOGIN_REFUSED},
        {"an unknown login given", [&] { return login("", kGivenOnly, "zoe", "secret"); }, 0,
         WD_ERR_LOGIN_REFUSED},
        // The same number as for a wrong password: it never tells that the password was right.
        {"a user with No Access", [&] { return login("", kGivenOnly, "nina", "secret"); }, 0,
         WD_ERR_LOGIN_REFUSED},
        {"a token that logs nobody in",
         [&] {
             return login("", WD_LOGIN_FROM_COMMAND_LINE | WD_LOGIN_NO_WINDOW, {}, {},
                          "sales AL=12345678");
         },
         0, WD_ERR_LOGIN_REFUSED},
        {"no users, both questions No",
         [&] { return login("answer No\nanswer No\n", 0, {}, {}, {}, "EMPTY"); }, 0,
         WD_ERR_NO_USERS},
        {"a PIN the table set lacks",
         [&] {
             core().pins().usePin("SALESPIN", 7);
             return login("answer OK \"PIN missing\"\n", kGivenOnly, "anna", "secret");
         },
         0, WD_ERR_PIN_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = c.run();
        EXPECT_EQ(outcome.answer, c.answer);
        EXPECT_EQ(outcome.error, c.error);
    }
}

// The lock-out's refusal leaves its number: a login it refuses unverified (the same number for a
// known and an unknown login, right password or not); a wrong password before the lock, and
// another login, stay the one refusal.
TEST_F(CallerErrorsTest, ThePolicysRefusalsLeaveItsNumbers) {
    addUserWithPassword("anna", "secret", store::kOperator);
    security::PasswordRules rules;
    rules.lockFailures = 2;
    rules.lockWindowMinutes = 15;
    rules.lockMinutes = 30;
    store::TableError failure;
    ASSERT_TRUE(core().policy().save(app, security::PolicyChange{rules, std::nullopt}, failure));
    EXPECT_EQ(login("", kGivenOnly, "zoe", "wrong").error, WD_ERR_LOGIN_REFUSED);
    EXPECT_EQ(login("", kGivenOnly, "zoe", "wrong").error, WD_ERR_LOGIN_REFUSED);
    EXPECT_EQ(login("", kGivenOnly, "zoe", "wrong").error, WD_ERR_LOGIN_LOCKED);
    EXPECT_EQ(login("", kGivenOnly, "ZOE", "secret").error, WD_ERR_LOGIN_LOCKED);
    EXPECT_EQ(login("", kGivenOnly, "anna", "wrong").error, WD_ERR_LOGIN_REFUSED);
    EXPECT_EQ(login("", kGivenOnly, "anna", "secret").answer, app);
}

// A read that fails in the login: by default its box is shown and the number is left; the
// number and the texts of every number.
TEST_F(CallerErrorsTest, ATableErrorIsShownAndLeftByDefault) {
    addUserWithPassword("anna", "secret", store::kOperator);
    tables::planReadFault(tables::Fault::Busy, 1, tables::kEveryRead);
    const Outcome outcome =
        login("answer OK \"File Is Locked (32)\"\n", kGivenOnly, "anna", "secret");
    tables::cancelFault();
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.error, WD_ERR_FILE_LOCKED);
    EXPECT_EQ(shown("message", "caption", "Record Retrieval Error").size(), 1U);
}

TEST_F(CallerErrorsTest, EveryNumberHasItsText) {
    const std::vector<std::pair<std::int32_t, std::string_view>> texts = {
        {0, "No error"},
        {WD_ERR_FILE_NOT_FOUND, "File Not Found"},
        {WD_ERR_FILE_LOCKED, "File Is Locked"},
        {WD_ERR_KEYS_NEED_REBUILDING, "Key Files Must Be Rebuilt"},
        {WD_ERR_NO_TRANSACTION, "No Transaction Active"},
        {WD_ERR_LOGIN_CANCELLED, "The login was cancelled"},
        {WD_ERR_LOGIN_REFUSED,
         "The login was refused: a wrong login or password, or no access to this area"},
        {WD_ERR_NO_WINDOW, "A window or message was needed, but none could be shown"},
        {WD_ERR_INTERNAL, "The library failed inside (out of memory, say)"},
        {3, "Unknown error"},
        {WD_ERR_LOGIN_LOCKED, "Too many failed logins: the login is locked for now"},
        {117, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [number, text] : texts) {
        EXPECT_EQ(security::callerErrorText(number), text) << number;
    }
    for (std::int32_t number = WD_ERR_LOGIN_CANCELLED; number <= WD_ERR_NO_POLICY_TABLES;
         ++number) {
        EXPECT_NE(security::callerErrorText(number), "Unknown error") << number;
    }
}

// The audit entry that cannot be written: by default a "Warning" and the rights; where table
// errors go to the caller, the access is refused with the error and nothing is shown.
TEST_F(CallerErrorsTest, AnAuditEntryThatCannotBeWrittenIsShownByDefault) {
    const std::int16_t anna = addUser("anna", "Anna", "Adams", store::kOperator);
    putAccess(app, anna, *core().names().procedureNumber(app, "ORDERS"), 5);
    logIn(anna, store::kOperator, "anna");
    core().audit().setOption(security::kActivityOn);
    runtime::installUiScript("answer OK \"Error adding to Audit Trail :File Is Locked (32)\"\n");
    tables::planFault(tables::Fault::Busy, 1);
    EXPECT_EQ(security::exported::allowed(core(), "ORDERS", app, 0), 5);
    EXPECT_EQ(security::lastCallerError(), WD_ERR_FILE_LOCKED);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    core().audit().setOption(security::kActivityOff);
}

class ReturnedTableErrorsTest : public CallerErrorsTest {
  protected:
    ReturnedTableErrorsTest() : CallerErrorsTest("OnTableError=Return\n") {}
};

TEST_F(ReturnedTableErrorsTest, ATableErrorEndsTheExportWithItsNumberAndNoBox) {
    addUserWithPassword("anna", "secret", store::kOperator);
    tables::planReadFault(tables::Fault::Busy, 1, tables::kEveryRead);
    const Outcome outcome = login("", kGivenOnly, "anna", "secret");  // a box would fail it
    tables::cancelFault();
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.error, WD_ERR_FILE_LOCKED);
    EXPECT_TRUE(runtime::uiRecord().empty());
    // Without the fault the same login goes through: nothing was left half done.
    EXPECT_EQ(login("", kGivenOnly, "anna", "secret").answer, app);
}

TEST_F(ReturnedTableErrorsTest, AnAccessThatCannotBeAuditedIsRefused) {
    const std::int16_t anna = addUser("anna", "Anna", "Adams", store::kOperator);
    putAccess(app, anna, *core().names().procedureNumber(app, "ORDERS"), 5);
    logIn(anna, store::kOperator, "anna");
    core().audit().setOption(security::kActivityOn);
    runtime::installUiScript("");
    tables::planFault(tables::Fault::Busy, 1);
    EXPECT_EQ(security::exported::allowed(core(), "ORDERS", app, 0), 0);
    EXPECT_EQ(security::lastCallerError(), WD_ERR_FILE_LOCKED);
    EXPECT_EQ(security::exported::allowed(core(), "ORDERS", app, 0), 5);
    EXPECT_EQ(security::lastCallerError(), 0);
    EXPECT_TRUE(runtime::uiRecord().empty());
    core().audit().setOption(security::kActivityOff);
}

// A missing table set does not end the program here: the login answers 2.
TEST_F(ReturnedTableErrorsTest, AMissingTableSetEndsNothing) {
    const ::warden::test::TempDir empty;
    current.write("Warden.Ini",
                  "[Warden]\npath=" + empty.path().string() + "\nOnTableError=return\n");
    dropCore();
    const runtime::ScopedProgramEndCapture noEnd;
    const Outcome outcome = login("", kGivenOnly, "anna", "secret");
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.error, WD_ERR_FILE_NOT_FOUND);
    EXPECT_TRUE(runtime::uiRecord().empty());
}

// Nobody can see the login window: with no display, and on the offscreen platform without a
// script or pictures, it ends at once, and the login says why.
TEST_F(CallerErrorsTest, ALoginWindowNobodyCanSeeEndsAtOnce) {
    addUserWithPassword("anna", "secret", store::kOperator);
    for (const char* platform : {"", "offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        const ScopedEnv qpa("QT_QPA_PLATFORM", platform);
        const ScopedEnv display("DISPLAY", "");
        const ScopedEnv wayland("WAYLAND_DISPLAY", "");
        const ScopedEnv driven(runtime::kOffscreenDrivenVariable, "");
        runtime::removeUiScript();
        const std::int32_t answer = runtime::exportValue(security::exports(), 0, [&] {
            return dialogs::logIn(core(), LoginRequest{"SALES", {}, {}, 0, {}});
        });
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(security::lastCallerError(), WD_ERR_NO_WINDOW);
    }
}

// WD_SETINI names the Warden.Ini: HERE in it is its own directory, whatever the current
// directory; a missing one is an error, never the current directory's; once the settings are
// read, naming another changes nothing.
TEST_F(CallerErrorsTest, WdSetIniNamesTheSettingsFile) {
    addUserWithPassword("anna", "secret", store::kOperator);
    const ::warden::test::TempDir elsewhere;
    const std::string named = elsewhere.write(
        "Warden.Ini", "[Warden]\npath=HERE\n");  // no table set there: the login fails with 2
    current.write("Warden.Ini", "[Warden]\npath=" + tableDirectory() + "\n");
    const auto setIni = [&](std::string_view path) {
        runtime::exportCall(security::exports(), [&] { state().setSettingsFile(path); });
        return security::lastCallerError();
    };
    dropCore();
    EXPECT_EQ(setIni(named), 0);
    runtime::installUiScript("");
    {
        const runtime::ScopedProgramEndCapture noEnd;
        // Its table set would be beside it: the library looks there, not in the current
        // directory's, and ends the program for want of it.
        const Outcome outcome = login("answer OK \"Unable to open Security Access file\"\n",
                                      kGivenOnly, "anna", "secret");
        EXPECT_EQ(outcome.answer, 0);
        EXPECT_EQ(outcome.error, WD_ERR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(shown("end").size(), 1U);
    EXPECT_EQ(setIni(tableDirectory() + "Warden.Ini"), WD_ERR_SETINI_TOO_LATE);

    dropCore();
    EXPECT_EQ(setIni(elsewhere.path().string() + "/Missing.Ini"), 0);
    const Outcome missing =
        login("answer OK \"Missing.Ini: no such file\"\n", kGivenOnly, "anna", "secret");
    EXPECT_EQ(missing.answer, 0);
    EXPECT_EQ(missing.error, WD_ERR_SETTINGS_FILE);

    dropCore();
    EXPECT_EQ(setIni(current.path().string() + "/Warden.Ini"), 0);
    EXPECT_EQ(login("", kGivenOnly, "anna", "secret").answer, app);
}

// WARDEN_INI, read by a program of its own: the same as WD_SETINI.
TEST_F(CallerErrorsTest, WardenIniInTheEnvironmentNamesTheSettingsFile) {
    addUserWithPassword("anna", "secret", store::kOperator);
    const ::warden::test::TempDir home;
    {
        const ScopedEnv named("WARDEN_INI", current.path().string() + "/Warden.Ini");
        const auto run = ::warden::test::runProgram(
            WARDEN_LOGIN_CHILD, {"SALES", std::to_string(kGivenOnly), "anna", "secret"},
            {home.path(), current.path().string()});
        EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
        EXPECT_EQ(run.out, "answer=" + std::to_string(app) + " login=anna\n");
    }
    const ScopedEnv missing("WARDEN_INI", home.path().string() + "/Warden.Ini");
    const auto run = ::warden::test::runProgram(
        WARDEN_LOGIN_CHILD, {"SALES", std::to_string(kGivenOnly), "anna", "secret"},
        {current.path(), current.path().string()});
    EXPECT_EQ(run.exitStatus, 1) << run.out;
    EXPECT_NE(run.err.find("Warden.Ini: no such file"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace warden::dialogs
