// The user form through the scripted backend, on a table set of the test's own: the first and
// the last supervisor, the level and default access a new user starts from, the hidden Inquirer
// radio, duplicate logins, the cancel question, the copied rights, the workgroup's range, and
// deleting.
#include "dialogs/user_form.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "runtime/windows/ui_script.h"
#include "security/password_verifier.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using security::WindowResponse;
using store::SecurityTable;

// Checks the rules of the user form for insert, change and delete by what is stored afterwards. A
// test adds users, logs a session in or picks the user to work on with holdUser, installs a script
// and calls runForm; then it compares the response with the stored users and access records.
// userWithLogin finds a user the form has added, whose number the test cannot know beforehand. One
// script may serve several runs of the form in turn; where a test needs several scripts, each has
// its own scope and is gone before the next is made. The derived fixtures change only the starting
// level, the texts or the engine.
class UserFormTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;

    WindowResponse runForm(WindowRequest request) { return run(runUserForm, request); }

    // The one user whose plain login is `login`, or nothing.
    std::optional<tables::Record> userWithLogin(std::string_view login) {
        for (const tables::Record& user : storedUsers()) {
            // Logins are stored scrambled, and scrambling the stored text again gives the plain
            // one. It is cut to the login's width first and trimmed after that, then compared
            // exactly, so letter case counts here.
            if (runtime::trimRight(
                    core().scrambleField(user.text("LOGIN")).substr(0, store::kLoginWidth)) ==
                login) {
                return user;
            }
        }
        return std::nullopt;
    }
};

// The table is empty, so the form fixes the level at Supervisor, disables the choice and hides the
// default access; the test types only names and login.
TEST_F(UserFormTest, TheFirstUserIsASupervisorWhateverIsChosen) {
    core().sessions().startLogin(app, 0);
    core().audit().setOption(security::kActivityOn);
    const runtime::ScopedUiScript steps(
        "expect window title \"Update Users - SALES\"\n"
        "expect ?Status text \"Record will be Added\"\n"
        "expect ?Level enabled no\n"
        "expect ?Level value Supervisor\n"
        "expect ?pInitialAccess hidden yes\n"
        "expect ?DefaultAccess hidden yes\n"
        "expect ?FirstName focus yes\n"
        "type ?FirstName Anna\n"
        "type ?Surname Smith\n"
        "type ?Login anna\n"
        "press ?OK\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    const auto anna = userWithLogin("anna");
    ASSERT_TRUE(anna);
    const std::int16_t number = anna->int16("NUMBER");
    EXPECT_EQ(storedUser(number)->text("SURNAME"), runtime::padRight("Smith", 20));
    // The first password of a new user is his own login, stored as a verifier and not as plain
    // text.
    EXPECT_TRUE(security::verifyPassword(anna->text("PASSWORD"), "anna"));
    EXPECT_EQ(storedAccess(number, store::kLevelSlot), store::kSupervisor);
    // The provisional session has no operator, whose default access is none.
    EXPECT_EQ(storedAccess(number, store::kDefaultAccessSlot), 0);
    EXPECT_EQ(storedAccess(number, store::kWorkgroupSlot), 0);
    // With activity auditing on, the whole insert leaves exactly one audit entry.
    EXPECT_EQ(records(SecurityTable::Audit), 1);
}

// A new user starts from the level and default access of the user logged in.
class NewUserStart : public UserFormTest,
                     public ::testing::WithParamInterface<
                         std::tuple<std::int32_t, std::int32_t, const char*, const char*, bool>> {};

TEST_P(NewUserStart, FromTheLoggedInUser) {
    const auto [level, defaultAccess, levelShown, accessShown, accessEnabled] = GetParam();
    // The boss is there in every case, so the Operator cases do not fall under the rule for the
    // first user, which would disable the level.
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t me = addUser("me", "Meg", "Me", level);
    // Stored before the form opens, because the form takes its starting default access from this
    // user.
    putAccess(app, me, store::kDefaultAccessSlot, defaultAccess);
    logIn(me, level, "me");
    // The expectations are built from the parameters. Nothing is typed before the close, so no
    // question about saving comes up and the script needs no answer.
    const runtime::ScopedUiScript steps(
        std::string("expect ?Level enabled yes\n") + "expect ?Level value \"" + levelShown +
        "\"\n" + "expect ?DefaultAccess value \"" + accessShown + "\"\n" +
        "expect ?DefaultAccess enabled " + (accessEnabled ? "yes" : "no") + "\nclose\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Cancelled);
    runtime::expectUiScriptConsumed();
}

// A Supervisor with 0 starts at No Access with the choice disabled. An Operator starts with it
// enabled, and both 3 and 5 are shown as All Access.
INSTANTIATE_TEST_SUITE_P(
    Levels, NewUserStart,
    ::testing::Values(std::make_tuple(store::kSupervisor, 0, "Supervisor", "No Access", false),
                      std::make_tuple(store::kOperator, 3, "Operator", "All Access", true),
                      std::make_tuple(store::kOperator, 5, "Operator", "All Access", true)));

// The Operator beside him is what makes the boss indispensable: his level cannot be changed, and
// deleting him ends in an error box instead of the usual confirmation.
TEST_F(UserFormTest, TheLastSupervisorKeepsHisLevelWhileOthersExist) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    addUser("op", "Olaf", "Oper", store::kOperator);
    holdUser(boss);
    // The steps up to the press belong to the change, the answer to the delete that follows. The
    // delete opens no form to fill in, so its box is the next thing the script meets.
    const runtime::ScopedUiScript steps(
        "expect ?Status text \"Record will be Changed\"\n"
        "expect ?Login value boss\n"
        "expect ?Level enabled no\n"
        "expect ?DefaultAccess hidden yes\n"
        "press ?Ok\n"
        "answer OK \"You cannot delete the last supervisor before\"\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
    EXPECT_EQ(storedAccess(boss, store::kLevelSlot), store::kSupervisor);
    EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Cancelled);
    runtime::expectUiScriptConsumed();
    EXPECT_TRUE(storedUser(boss));
    EXPECT_EQ(runtime::uiRecord().back().detail("caption"), "Error");
}

TEST_F(UserFormTest, ASupervisorAloneMayGiveUpHisLevelOrBeDeleted) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    // A user with No Access does not count as another user of the area, so the boss is still alone
    // in it and his level may be changed.
    addUser("gone", "Gil", "Gone", store::kNoAccess);
    holdUser(boss);
    // Alone, he may step down to No Access, but the Operator radio is disabled, which would leave
    // an Operator without a Supervisor.
    const runtime::ScopedUiScript steps(
        "expect ?Level enabled yes\n"
        "expect ?Operator enabled no\n"
        "choose ?Level \"No Access\"\n"
        "press ?Ok\n"
        "answer OK \"You've selected to delete the highlighted record.\"\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
    EXPECT_EQ(storedAccess(boss, store::kLevelSlot), store::kNoAccess);
    // The second run uses the same held user, who by now has No Access; the delete asks for
    // confirmation and goes through.
    EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_FALSE(storedUser(boss));
    EXPECT_EQ(storedAccess(boss, store::kLevelSlot), store::kNoAccess);  // access records stay
}

TEST_F(UserFormTest, ACancelledDeleteDeletesNothing) {
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    // An Operator, so that the rule for the last Supervisor cannot stop the delete and the
    // cancelled answer alone decides the result.
    const std::int16_t op = addUser("op", "Olaf", "Oper", store::kOperator);
    holdUser(op);
    const runtime::ScopedUiScript steps("answer Cancel\n");
    EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Cancelled);
    runtime::expectUiScriptConsumed();
    EXPECT_TRUE(storedUser(op));
}

TEST_F(UserFormTest, AnInquirerShowsNoRadioAndStaysInquirerWhenSavedUnchanged) {
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t inquirer = addUser("inq", "Ida", "Inq", store::kInquirer);
    holdUser(inquirer);
    // The level still reads Inquirer although its radio is hidden. Changing only the surname must
    // therefore write the same level back and not fall to a visible one.
    const runtime::ScopedUiScript steps(
        "expect ?Inquirer hidden yes\n"
        "expect ?Level value Inquirer\n"
        "expect ?DefaultAccess enabled no\n"
        "type ?Surname Inquisitive\n"
        "press ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(storedAccess(inquirer, store::kLevelSlot), store::kInquirer);
    EXPECT_EQ(storedUser(inquirer)->text("SURNAME"), runtime::padRight("Inquisitive", 20));
}

// A level record that holds no level (All Rights, made from a default access of 3) shows no
// radio; saving a change of the names keeps it, and only a chosen radio replaces it.
TEST_F(UserFormTest, AStoredValueThatIsNoLevelIsKeptUnlessALevelIsChosen) {
    // An empty choose adds no step to the script, so the first case saves without touching the
    // level and expects the old value; the second expects the level it has chosen.
    const struct {
        std::string_view login;
        std::string_view choose;
        std::int32_t stored;
    } cases[] = {
        {"keeps", "", store::kAllRights},
        {"chooses", "choose ?Operator\n", store::kOperator},
    };
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        // Each case adds a user of its own, named after the case, so the second does not start
        // from what the first has saved.
        const std::int16_t user = addUser(c.login, "Al", c.login, store::kAllRights);
        holdUser(user);
        // Both cases type a new surname, so there is a change to save even where no level is
        // chosen. The conversion to a string is needed because a string view cannot be joined with
        // a literal.
        const runtime::ScopedUiScript steps("expect ?Level value \"\"\n" + std::string(c.choose) +
                                            "type ?Surname Allwright\n"
                                            "press ?Ok\n");
        EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
        runtime::expectUiScriptConsumed();
        EXPECT_EQ(storedAccess(user, store::kLevelSlot), c.stored);
        EXPECT_EQ(storedUser(user)->text("SURNAME"), runtime::padRight("Allwright", 20));
    }
}

TEST_F(UserFormTest, ADuplicateLoginNamesTheLoginKeyAndKeepsTheFormOpen) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    // After the error the form keeps what was typed: only the login is entered again, and the
    // first name and surname need not be.
    const runtime::ScopedUiScript steps(
        "type ?FirstName Bob\n"
        "type ?Surname Other\n"
        "type ?Login boss\n"
        "press ?Ok\n"
        "answer OK \"Adding this record creates a duplicate entry for the key:ope:LoginKey\"\n"
        "expect ?FirstName focus yes\n"
        "type ?Login bob\n"
        "press ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    // The boss and Bob: the refused attempt has left no record behind.
    EXPECT_EQ(storedUsers().size(), 2U);
    const auto bob = userWithLogin("bob");
    ASSERT_TRUE(bob);
    EXPECT_GT(bob->int16("NUMBER"), boss);
}

TEST_F(UserFormTest, AFirstPasswordThatCannotBeMadeIsReportedAndAddsNobody) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    // No hash can run (as when its memory cannot be had): no verifier of his login can be made.
    security::setVerifierCostForTests(security::test::kFailingCost);
    // The error leaves the form open with the typed login in it. Cancel then asks about saving, as
    // names were typed, and No ends the form without a user.
    const runtime::ScopedUiScript steps(
        "type ?FirstName Bob\n"
        "type ?Surname Other\n"
        "type ?Login bob\n"
        "press ?Ok\n"
        "answer OK \"An error was experienced during the update of record.  Error: Invalid "
        "argument\"\n"
        "expect window title \"Update Users - SALES\"\n"
        "expect ?Login value bob\n"
        "press ?Cancel\n"
        "answer No\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Cancelled);
    // The cost is not tied to this test's objects and would make later tests fail too, so it is
    // put back before the checks. Up to here nothing may leave the test early, which is why no
    // ASSERT stands in between.
    security::setVerifierCostForTests(security::test::kTestCost);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(storedUsers().size(), 1U);
    EXPECT_EQ(operatorHolders(), 0);
}

TEST_F(UserFormTest, CancelAsksOnlyWhenTheNamesChanged) {
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t op = addUser("op", "Olaf", "Oper", store::kOperator);
    holdUser(op);
    {
        // Login, level and workgroup are all changed, yet Cancel closes the form without a
        // question: only the name fields count.
        const runtime::ScopedUiScript steps(
            "type ?Login other\n"
            "choose ?Level \"No Access\"\n"
            "type ?Workgroup 7\n"
            "press ?Cancel\n");
        EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Cancelled);
        runtime::expectUiScriptConsumed();
    }
    {
        // The form opens with the stored names again, since the first run saved nothing. Answering
        // Cancel returns to the form; only the second Cancel with No leaves it.
        const runtime::ScopedUiScript steps(
            "type ?FirstName Otto\n"
            "escape\n"
            "answer Cancel \"Do you want to save the changes to this record?\"\n"
            "expect ?FirstName focus yes\n"
            "press ?Cancel\n"
            "answer No\n");
        EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Cancelled);
        runtime::expectUiScriptConsumed();
    }
    {
        // Yes saves as the Ok button would, so the response is Completed although the window was
        // closed.
        const runtime::ScopedUiScript steps(
            "type ?FirstName Otto\n"
            "close\n"
            "answer Yes\n");
        EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
        runtime::expectUiScriptConsumed();
    }
    EXPECT_EQ(storedUser(op)->text("FIRSTNAME"), runtime::padRight("Otto", 20));
    // The No Access chosen in the first run was dropped without a question and must not have
    // reached the table.
    EXPECT_EQ(storedAccess(op, store::kLevelSlot), store::kOperator);
}

TEST_F(UserFormTest, AnotherUsersLoginCopiesHisRights) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t model = addUser("model", "Mo", "Model", store::kOperator);
    addUser("inq", "Ida", "Inq", store::kInquirer);
    addUser("gone", "Gil", "Gone", store::kNoAccess);
    // The new user's default access comes from the model's own record, so it ends at 0 although he
    // is made an Operator.
    putAccess(app, model, store::kDefaultAccessSlot, 0);
    // The form has no field for slot 50, so a 7 there on the new user can only have come from the
    // copy.
    putAccess(app, model, 50, 7);
    logIn(boss, store::kSupervisor, "boss");
    // Four rows: the two fixed entries, then the Inquirer and the Operator. The Supervisor and the
    // user with No Access are not offered as models.
    const runtime::ScopedUiScript steps(
        "expect ?DefaultAccess rows 4\n"  // All Access, No Access, inq, model
        "type ?FirstName Nina\n"
        "type ?Surname New\n"
        "type ?Login nina\n"
        "choose ?Level Operator\n"
        "choose ?DefaultAccess model\n"
        "type ?Workgroup 12\n"
        "press ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    const std::int16_t nina = userWithLogin("nina")->int16("NUMBER");
    EXPECT_EQ(storedAccess(nina, 50), 7);
    EXPECT_EQ(storedAccess(nina, store::kDefaultAccessSlot), 0);
    // Level and workgroup are taken from the form's own fields even when the other rights are
    // copied.
    EXPECT_EQ(storedAccess(nina, store::kLevelSlot), store::kOperator);
    EXPECT_EQ(storedAccess(nina, store::kWorkgroupSlot), 12);
}

TEST_F(UserFormTest, TheChoicesNeverOfferTheUserBeingChanged) {
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    addUser("other", "Oda", "Other", store::kOperator);
    const std::int16_t op = addUser("op", "Olaf", "Oper", store::kOperator);
    holdUser(op);
    // Three rows: the two fixed entries and the login other. The boss is missing as a Supervisor,
    // op because he is the one being changed. Choosing a model is no change of the names, so
    // closing asks nothing.
    const runtime::ScopedUiScript steps(
        "expect ?DefaultAccess rows 3\n"
        "choose ?DefaultAccess other\n"
        "close\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Cancelled);
    runtime::expectUiScriptConsumed();
}

TEST_F(UserFormTest, AWorkgroupOutsideSixteenBitsIsRefused) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    holdUser(boss);
    // 40000 is above the largest signed 16-bit value and is refused with the focus put back on the
    // field; 32767 is the highest value that passes.
    const runtime::ScopedUiScript steps(
        "type ?Workgroup 40000\n"
        "press ?Ok\n"
        "answer OK \"The work group must be a number from -32768 to 32767.\"\n"
        "expect ?Workgroup focus yes\n"
        "type ?Workgroup 32767\n"
        "press ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(storedAccess(boss, store::kWorkgroupSlot), 32767);
}

// Letters in the workgroup get the same word as a number out of range, not a silent refusal.
TEST_F(UserFormTest, LettersInTheWorkgroupAreRefusedWithTheRangeMessage) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    holdUser(boss);
    // The form stays open after the message, so a number typed over the letters can be saved in
    // the same run.
    const runtime::ScopedUiScript steps(
        "type ?Workgroup abc\n"
        "press ?Ok\n"
        "answer OK \"The work group must be a number from -32768 to 32767.\"\n"
        "expect ?Workgroup focus yes\n"
        "type ?Workgroup 12\n"
        "press ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(storedAccess(boss, store::kWorkgroupSlot), 12);
}

TEST_F(UserFormTest, BlankRequiredFieldsTakeTheFocusWithABeep) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    logIn(boss, store::kSupervisor, "boss");
    // One missing field is reported at each press: first the surname, then the login. The close
    // asks about saving because names were typed.
    const runtime::ScopedUiScript steps(
        "type ?FirstName Bob\n"
        "press ?Ok\n"
        "expect ?Surname focus yes\n"
        "type ?Surname Brown\n"
        "press ?Ok\n"
        "expect ?Login focus yes\n"
        "close\n"
        "answer No\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Cancelled);
    runtime::expectUiScriptConsumed();
    int beeps = 0;
    for (const auto& entry : runtime::uiRecord()) {
        beeps += entry.kind == "beep" ? 1 : 0;
    }
    // One beep for each of the two refused presses, and none for the close.
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(storedUsers().size(), 1U);
}

TEST_F(UserFormTest, NumbersAreNeverGivenTwice) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    // Added last, so he has the highest number when he is deleted. If numbers were taken as the
    // highest one left plus one, the next user would get his.
    const std::int16_t gone = addUser("gone", "Gil", "Gone", store::kOperator);
    logIn(boss, store::kSupervisor, "boss");
    holdUser(gone);
    {
        const runtime::ScopedUiScript steps("answer OK\n");
        EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Completed);
    }
    const runtime::ScopedUiScript steps(
        "type ?FirstName Nina\ntype ?Surname New\ntype ?Login nina\npress ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Completed);
    // Strictly greater than the deleted user's number: with boss at 1 and gone at 2, the new user
    // would have to get at least 3, not 2 again.
    EXPECT_GT(userWithLogin("nina")->int16("NUMBER"), gone);
}

// The form's own texts in another language: the title, the status and the Default Access
// entries that are no login. Those two entries are known by their place, never by their text:
// here the No Access entry reads like the login of a user whose rights may be copied.
class UserFormInAnotherLanguageTest : public UserFormTest {
  protected:
    UserFormInAnotherLanguageTest()
        : UserFormTest(
              [](std::string_view section, std::string_view key, std::string_view defaultText) {
                  // Only three keys of the form's section are replaced; the form adds the area's
                  // name to the window text, as in the title checked below. Everything else falls
                  // through to the fixture's texts.
                  if (section == kUserFormSection) {
                      if (key == "window") {
                          return std::string("Benutzer bearbeiten -");
                      }
                      if (key == "Adding") {
                          return std::string("Der Datensatz wird angelegt");
                      }
                      if (key == "DefaultNoAccess") {
                          return std::string("nobody");
                      }
                  }
                  return security::test::fixedText(section, key, defaultText);
              }) {}
};

TEST_F(UserFormInAnotherLanguageTest, TheEntriesAreKnownByTheirPlaceNotTheirText) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t nobody = addUser("nobody", "Nils", "Body", store::kOperator);
    // A mark to recognise copied rights by: a new user has a 5 in slot 7 only if this user's
    // rights were copied.
    putAccess(app, nobody, 7, 5);
    logIn(boss, store::kSupervisor, "boss");
    // Adds one Operator and picks the default access by row number, since rows 2 and 3 both read
    // nobody. On the second call the user added first is an Operator too, and the two rows must
    // still be where they were.
    const auto add = [&](const std::string& login, int row) {
        const runtime::ScopedUiScript steps(
            "expect window title \"Benutzer bearbeiten - SALES\"\n"
            "expect ?Status text \"Der Datensatz wird angelegt\"\n"
            "type ?FirstName New\ntype ?Surname " +
            login + "\ntype ?Login " + login +
            "\n"
            "choose ?Level Operator\n"
            "expect ?DefaultAccess cell 2 1 nobody\nexpect ?DefaultAccess cell 3 1 nobody\n"
            "choose ?DefaultAccess " +
            std::to_string(row) + "\npress ?Ok\n");
        EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Completed);
        runtime::expectUiScriptConsumed();
        return static_cast<std::int16_t>(userWithLogin(login)->int16("NUMBER"));
    };
    // Row 2 is the fixed No Access entry, so nothing is copied: slot 7 has no record at all, which
    // is not the same as a record holding 0.
    const std::int16_t refused = add("refused", 2);
    EXPECT_EQ(storedAccess(refused, store::kDefaultAccessSlot), store::kNoAccess);
    EXPECT_EQ(storedAccess(refused, 7), std::nullopt);
    // Row 3 is the real login with the same text, so his 5 in slot 7 arrives with the new user.
    const std::int16_t copied = add("copied", 3);
    EXPECT_EQ(storedAccess(copied, 7), 5);
}

// The user form on each engine a table set may live on.
class UserFormOnEngineTest : public test::DialogFixture,
                             public ::testing::WithParamInterface<::warden::test::Engine> {
  protected:
    // GetParam is a static member in GoogleTest, so it can be called here although the parameter
    // base is constructed only after DialogFixture.
    UserFormOnEngineTest() : DialogFixture(security::test::fixedText, {}, {}, GetParam()) {}

    WindowResponse runForm(WindowRequest request) { return run(runUserForm, request); }
};

// The login finds users without regard to letter case: a second user whose login differs from
// another's only in letter case could never log in, so the form refuses him as it refuses an
// exact duplicate, on insert and on a change of the login.
TEST_P(UserFormOnEngineTest, ALoginThatDiffersOnlyInLetterCaseIsADuplicate) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t anna = addUser("anna", "Anna", "Smith", store::kOperator);
    logIn(boss, store::kSupervisor, "boss");
    {
        // ANNA meets the stored anna and Boss the stored boss; each is refused with the form left
        // open. The second answer gives only part of the message, which is enough for the script
        // to match.
        const runtime::ScopedUiScript steps(
            "type ?FirstName Anne\n"
            "type ?Surname Other\n"
            "type ?Login ANNA\n"
            "press ?Ok\n"
            "answer OK \"Adding this record creates a duplicate entry for the key:ope:LoginKey\"\n"
            "expect ?FirstName focus yes\n"
            "type ?Login Boss\n"
            "press ?Ok\n"
            "answer OK \"duplicate entry for the key:ope:LoginKey\"\n"
            "press ?Cancel\n"
            "answer No\n");
        EXPECT_EQ(runForm(WindowRequest::Insert), WindowResponse::Cancelled);
        runtime::expectUiScriptConsumed();
    }
    EXPECT_EQ(storedUsers().size(), 2U);
    holdUser(anna);
    {
        // BOSS belongs to another user and is refused. Anna differs only in letter case from the
        // login this same user already has, and a user is no duplicate of himself.
        const runtime::ScopedUiScript steps(
            "type ?Login BOSS\n"
            "press ?Ok\n"
            "answer OK \"duplicate entry for the key:ope:LoginKey\"\n"
            "expect ?FirstName focus yes\n"
            "type ?Login Anna\n"
            "press ?Ok\n");
        EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
        runtime::expectUiScriptConsumed();
    }
    // Compared with letter case after undoing the scrambling: a login left as anna would fail
    // here.
    EXPECT_EQ(core().scrambleField(storedUser(anna)->text("LOGIN")).substr(0, 4), "Anna");
}

// A table set that holds such a pair already is left alone: a change that keeps the login
// passes.
TEST_P(UserFormOnEngineTest, AChangeThatKeepsTheLoginPassesBesideALoginOfAnotherLetterCase) {
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    addUser("anna", "Anna", "Smith", store::kOperator);
    // Stored straight through the fixture, because the form itself would refuse this login beside
    // anna.
    const std::int16_t twin = addUser("ANNA", "Anne", "Twin", store::kOperator);
    logIn(boss, store::kSupervisor, "boss");
    holdUser(twin);
    // The login field is not touched, so the check for duplicates must not stop the change of the
    // surname.
    const runtime::ScopedUiScript steps("type ?Surname Twins\npress ?Ok\n");
    EXPECT_EQ(runForm(WindowRequest::Change), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::trimRight(storedUser(twin)->text("SURNAME")), "Twins");
}

// The rule that keeps the last Supervisor of an area holds for every area the user belongs to:
// the Supervisor of SALES may not be deleted while he is the one Supervisor of ORDERS, which has
// other users; the message names ORDERS as it is registered. Without other users there, or
// with a second Supervisor, he may go.
TEST_P(UserFormOnEngineTest, TheLastSupervisorOfAnotherAreaWithOtherUsersIsNotDeleted) {
    const std::int32_t orders = core().names().registerName("Orders");
    ASSERT_GT(orders, 0);
    // With a second Supervisor in SALES, that area has no claim on the chief, and only ORDERS can
    // hold him back.
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t chief = addUser("chief", "Carl", "Chief", store::kSupervisor);
    // He has No Access in SALES and gets his Operator level in ORDERS below, so the form has to
    // look at each area's own level records to see that ORDERS has another user.
    const std::int16_t clerk = addUser("clerk", "Cleo", "Clerk", store::kNoAccess);
    putAccess(orders, chief, store::kLevelSlot, store::kSupervisor);
    putAccess(orders, clerk, store::kLevelSlot, store::kOperator);
    logIn(boss, store::kSupervisor, "boss");
    holdUser(chief);
    {
        // The name was registered as Orders and the message shows it in capitals.
        const runtime::ScopedUiScript steps(
            "answer OK \"You cannot delete the last supervisor of ORDERS before\"\n");
        EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Cancelled);
        runtime::expectUiScriptConsumed();
        EXPECT_EQ(runtime::uiRecord().back().detail("caption"), "Error");
    }
    EXPECT_TRUE(storedUser(chief));
    // A second Supervisor of ORDERS: the chief may go.
    putAccess(orders, clerk, store::kLevelSlot, store::kSupervisor);
    holdUser(chief);
    {
        // This time the box is the confirmation and not the error: the clerk's new level leaves
        // ORDERS with a Supervisor.
        const runtime::ScopedUiScript steps("answer OK \"You've selected to delete\"\n");
        EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Completed);
        runtime::expectUiScriptConsumed();
    }
    EXPECT_FALSE(storedUser(chief));
}

TEST_P(UserFormOnEngineTest, TheLastSupervisorOfAnotherAreaWithoutOtherUsersMayGo) {
    const std::int32_t orders = core().names().registerName("ORDERS");
    const std::int16_t boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t chief = addUser("chief", "Carl", "Chief", store::kOperator);
    const std::int16_t gone = addUser("gone", "Gil", "Gone", store::kNoAccess);
    putAccess(orders, chief, store::kLevelSlot, store::kSupervisor);
    // No Access in ORDERS does not make him a user of that area, so he does not keep the chief
    // there.
    putAccess(orders, gone, store::kLevelSlot, store::kNoAccess);
    // The access records of a user deleted before stay in the table: he counts no more.
    const std::int16_t former = addUser("former", "Fay", "Former", store::kOperator);
    putAccess(orders, former, store::kLevelSlot, store::kOperator);
    {
        // Removes only the user's record and leaves his access records in place, among them the
        // Operator level in ORDERS. The block ends the table's life before the form runs.
        tables::Table table = openTable(SecurityTable::Operators);
        ASSERT_EQ(table.getRecord(former), tables::kNoError);
        ASSERT_EQ(table.remove(), tables::kNoError);
    }
    logIn(boss, store::kSupervisor, "boss");
    holdUser(chief);
    // The answer names no text and would fit the error box too; the Completed response is what
    // tells the delete from a refusal, which returns Cancelled.
    const runtime::ScopedUiScript steps("answer OK\n");
    EXPECT_EQ(runForm(WindowRequest::Delete), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_FALSE(storedUser(chief));
}

INSTANTIATE_TEST_SUITE_P(Engines, UserFormOnEngineTest,
                         ::testing::Values(::warden::test::Engine::SQLite,
                                           ::warden::test::Engine::PostgreSQL),
                         [](const auto& engine) {
                             // Names each case after its engine instead of by its index.
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the names must differ from one another.
                             return ::warden::test::engineName(engine.param);
                         });

}  // namespace
}  // namespace warden::dialogs
