// The user browse through the scripted backend: the refusal below Supervisor with its audit
// entry, the opening audit entry, the title, the row of a user (plain login, level, workgroup),
// insert, change and delete through the user form and the page afterwards, the keys and the
// context menu.
#include "dialogs/user_browse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/windows/ui_script.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

using store::SecurityTable;

// Runs the user browse from a text script and checks both what it showed and what it left in the
// tables. A test stores users and access records, logs a session in and passes the steps to
// browse(), which runs the window to its end and copies the backend's record into shown_. After
// that, shownOf() picks the details of one kind of entry from that copy, and auditEntries() reads
// the audit table. Tests switch the audit options on only after the login, so that the entries
// they compare come from the browse.
class UserBrowseTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;

    void browse(const std::string& steps) {
        // The script has to be in place before the browse opens and still be alive when its steps
        // are checked, so it is a local of the whole method.
        const runtime::ScopedUiScript taken(steps);
        operatorBrowse(core(), app);
        runtime::expectUiScriptConsumed();
        // Each call replaces the copy, so a test that browses twice sees only its last run in
        // shown_.
        shown_ = runtime::uiRecord();
    }

    std::vector<std::string> shownOf(std::string_view kind, std::string_view detail) const {
        // Matches keep the order in which they were shown; an empty result means that nothing of
        // this kind appeared.
        std::vector<std::string> found;
        for (const runtime::UiRecordEntry& entry : shown_) {
            if (entry.kind == kind) {
                found.push_back(entry.detail(detail));
            }
        }
        return found;
    }

    // (action, description, window number) of every audit entry.
    std::vector<std::tuple<std::int16_t, std::string, std::int16_t>> auditEntries() {
        std::vector<std::tuple<std::int16_t, std::string, std::int16_t>> entries;
        for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
            // The description is trimmed on the right so that the tests can compare it with plain
            // literals.
            entries.emplace_back(entry.int16("ACTION"),
                                 std::string(runtime::trimRight(entry.text("DESCRIPTION"))),
                                 entry.int16("WINDOWNUMBER"));
        }
        return entries;
    }

    std::int16_t boss = 0;
    std::vector<runtime::UiRecordEntry> shown_;
};

// The audit table is not emptied between the three passes while the record of shown boxes is
// compared in each, so the messages are counted per level and the audit entries at the end.
TEST_F(UserBrowseTest, AnybodyBelowSupervisorGetsOnlyTheMessage) {
    for (const std::int32_t level : {store::kOperator, store::kInquirer, store::kNoAccess}) {
        const std::int16_t user = addUser("u" + std::to_string(level), "Una", "User", level);
        logIn(user, level);
        // Switched on after logIn and off again after the browse, so the next pass can add and log
        // in its user without adding to the count.
        core().audit().setOption(security::kSecurityEventsOn);
        browse("answer OK \"Your access to this part of the program has been restricted\"\n");
        core().audit().setOption(security::kSecurityEventsOff);
        // No window entry at all: the refusal comes before the browse window opens.
        EXPECT_TRUE(shownOf("window", "name").empty());
        EXPECT_EQ(shownOf("message", "caption"), std::vector<std::string>{"Security"});
    }
    // Three equal entries, one for each level in the loop. The parentheses around the vector are
    // needed because the macro would otherwise split its arguments at the commas in the template
    // list.
    EXPECT_EQ(auditEntries(), (std::vector<std::tuple<std::int16_t, std::string, std::int16_t>>(
                                  3, {store::kAccessDenied, "wd_OperatorBrowse", 0})));
}

TEST_F(UserBrowseTest, ASupervisorOpensItWithOneEntryAndSeesEveryUserAsStored) {
    boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t anna = addUser("anna", "Anna", "Adams", store::kOperator);
    const std::int16_t all = addUser("max", "Max", "Most", store::kOperator);
    putAccess(app, anna, store::kWorkgroupSlot, 42);
    // This value is no level, so his level cell stays empty, while the user without any level
    // record is shown as No Access.
    putAccess(app, all, store::kLevelSlot, store::kAllRights);  // made from a default access of 3
    addOperator("nobody", "Ned", "None");                       // no level record at all
    logIn(boss, store::kSupervisor, "boss");
    core().audit().setOption(security::kActivityOn);
    // Rows are in surname order, not in the order of adding: Adams, Boss, Most, None. The cells of
    // a row are first name, surname, login, level and workgroup, so cell 1 5 is Anna's 42, and a
    // user with no workgroup put here shows 0.
    browse(
        "expect window title \"Browse Users - SALES\"\n"
        "expect ?Select hidden yes\n"
        "expect ?Change enabled yes\n"
        "expect ?List rows 4\n"
        "expect ?List cell 1 1 Anna\nexpect ?List cell 1 3 anna\nexpect ?List cell 1 4 Operator\n"
        "expect ?List cell 1 5 42\n"
        "expect ?List cell 2 3 boss\nexpect ?List cell 2 4 Supervisor\nexpect ?List cell 2 5 0\n"
        "expect ?List cell 3 2 Most\nexpect ?List cell 3 4 \"\"\n"
        "expect ?List cell 4 2 None\nexpect ?List cell 4 4 \"No Access\"\n"
        "expect ?List cell 4 5 0\n"
        "press ?Close\n");
    EXPECT_EQ(auditEntries(), (std::vector<std::tuple<std::int16_t, std::string, std::int16_t>>{
                                  {store::kWindowOpened, "wd_OperatorBrowse", 0}}));
    EXPECT_EQ(operatorHolders(), 0);
}

TEST_F(UserBrowseTest, AnApplicationNobodyRegisteredHereIsNamedNotRegistered) {
    // An application number that the fixture did not register. The session needs Supervisor level,
    // since a lower one would get the refusal and no title to check.
    const std::int32_t other = app + 100;
    core().sessions().completeLogin(other, 1, store::kSupervisor, "boss");
    // browse() works on app only, so this test installs its script and calls operatorBrowse
    // itself.
    const runtime::ScopedUiScript taken(
        "expect window title \"Browse Users - Not Registered\"\npress ?Close\n");
    operatorBrowse(core(), other);
    runtime::expectUiScriptConsumed();
}

TEST_F(UserBrowseTest, InsertChangeAndDeleteRunTheFormAndTheSameRowShowsTheResult) {
    boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    addUser("carl", "Carl", "Clark", store::kOperator);
    addUser("dora", "Dora", "Dunn", store::kOperator);
    logIn(boss, store::kSupervisor, "boss");
    // The page starts as Boss, Clark, Dunn. Adding Cole gives Boss, Clark, Cole, Dunn with row 3
    // selected; renaming Clark to Adler gives Adler, Boss, Cole, Dunn with row 1 selected;
    // deleting Cole in row 3 leaves Dunn there.
    browse(
        // Insert: the new user is the top row, highlighted (too few follow: topped up above).
        "press ?Insert\n"
        "expect ?Status text \"Record will be Added\"\n"
        "type ?FirstName Cleo\ntype ?Surname Cole\ntype ?Login cleo\n"
        "choose ?Level Operator\ntype ?Workgroup 7\npress ?Ok\n"
        "expect ?List rows 4\nexpect ?List row 3\n"
        "expect ?List cell 3 2 Cole\nexpect ?List cell 3 3 cleo\nexpect ?List cell 3 5 7\n"
        // Change by double-click: the changed user stands where his new name puts him.
        "doubleclick ?List 2\n"
        "expect ?Status text \"Record will be Changed\"\n"
        "expect ?Surname value Clark\n"
        "type ?Surname Adler\npress ?Ok\n"
        "expect ?List row 1\nexpect ?List cell 1 2 Adler\n"
        // Enter presses the default button, Change; Cancel leaves the page as it was.
        "select ?List 4\nkey Enter\nexpect ?Surname value Dunn\npress ?Cancel\n"
        "expect ?List row 4\nexpect ?List cell 4 2 Dunn\n"
        // Delete from the keyboard: the user that followed moves into the row.
        "select ?List 3\nkey Delete ?List\nanswer OK\n"
        "expect ?List rows 3\nexpect ?List row 3\nexpect ?List cell 3 2 Dunn\n"
        "press ?Close\n");
    std::vector<std::string> surnames;
    for (const tables::Record& user : storedUsers()) {
        surnames.emplace_back(runtime::trimRight(user.text("SURNAME")));
    }
    // The stored order differs from the page: Adler keeps the place he had as Clark, behind Boss,
    // and Cole is gone.
    EXPECT_EQ(surnames, (std::vector<std::string>{"Boss", "Adler", "Dunn"}));
}

TEST_F(UserBrowseTest, OnAnEmptyTableOnlyInsertWorks) {
    logIn(1, store::kSupervisor, "boss");  // a session whose user is gone from the table
    // The three keys must open nothing, or the right click that follows would meet another window.
    // Menu item 1 is Insert, and once Eve is stored Change is enabled.
    browse(
        "expect ?List rows 0\nexpect ?Change enabled no\nexpect ?Delete enabled no\n"
        "key Delete ?List\nkey Ctrl+Enter ?List\nkey a ?List\n"
        "rightclick ?List 0\nmenu 1\n"
        "type ?FirstName Eve\ntype ?Surname Evans\ntype ?Login eve\npress ?Ok\n"
        "expect ?List rows 1\nexpect ?Change enabled yes\n"
        "rightclick ?List 1\nmenu none\n"
        "press ?Close\n");
    // A tilde marks a disabled item. Change and Delete lose it once there is a row; Select keeps
    // it in both menus.
    EXPECT_EQ(shownOf("menu", "items"),
              (std::vector<std::string>{"&Insert|~&Change|~&Delete|~&Select",
                                        "&Insert|&Change|&Delete|~&Select"}));
    EXPECT_EQ(storedUsers().size(), 1U);
}

// The browse's own texts in another language: its title, the level names of its list, the
// items of its context menu, and the captions of its boxes' buttons.
class UserBrowseInAnotherLanguageTest : public UserBrowseTest {
  protected:
    UserBrowseInAnotherLanguageTest()
        : UserBrowseTest(
              [](std::string_view section, std::string_view key, std::string_view defaultText) {
                  if (section == kUserBrowseSection) {
                      // The pairs all deduce to two character pointers, which lets them share one
                      // braced list; the lookup compares text, because key is a string view. The
                      // letters after the hex escapes are no hex digits, so each escape ends where
                      // it should.
                      for (const auto& [asked, text] :
                           {std::pair{"window", "Benutzerliste -"}, std::pair{"Supervisor", "Chef"},
                            std::pair{"Operator", "Bearbeiter"}, std::pair{"MenuInsert", "&Neu"},
                            std::pair{"MenuChange", "&\xC4ndern"},
                            std::pair{"MenuDelete", "&L\xF6schen"},
                            std::pair{"MenuSelect", "&Ausw\xE4hlen"}}) {
                          if (key == asked) {
                              return std::string(text);
                          }
                      }
                  }
                  // The refusal's caption is looked up in the messages section, not in the
                  // browse's own, so it needs a branch of its own.
                  if (section == store::kMessagesSection && key == "SecurityCaption") {
                      return std::string("Sicherheit");
                  }
                  return security::test::fixedText(section, key, defaultText);
              },
              test::namedCaption) {}
};

TEST_F(UserBrowseInAnotherLanguageTest, ShowsItsTitleLevelsAndMenuInTheUsersLanguage) {
    boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    addUser("anna", "Anna", "Adams", store::kOperator);
    logIn(boss, store::kSupervisor, "boss");
    browse(
        "expect window title \"Benutzerliste - SALES\"\n"
        "expect ?List cell 1 4 Bearbeiter\nexpect ?List cell 2 4 Chef\n"
        "rightclick ?List 1\nmenu none\n"
        "press ?Close\n");
    EXPECT_EQ(shownOf("menu", "items"),
              std::vector<std::string>{"&Neu|&\xC4ndern|&L\xF6schen|~&Ausw\xE4hlen"});
    // Added after the first browse, so she does not shift the rows checked above. Her level brings
    // the refusal, whose caption and button are compared next.
    const std::int16_t user = addUser("una", "Una", "User", store::kOperator);
    logIn(user, store::kOperator);
    browse("answer OK\n");
    EXPECT_EQ(shownOf("message", "caption"), std::vector<std::string>{"Sicherheit"});
    EXPECT_EQ(shownOf("message", "captions"), std::vector<std::string>{"ClaEnv.CLABUTTON.1.OK"});
}

}  // namespace
}  // namespace warden::dialogs
