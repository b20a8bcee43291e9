// The access grid through the scripted backend: the column codes and their headings (also when
// a language file translates the "Access" headings), only Operators listed, the cells, the
// toggle by each of its keys with the bits beyond the eighth kept, the inert columns, the audit
// entry of each toggle, the silent refusal, and one procedure number when two programs open the
// grid for a new procedure at once.
#include "dialogs/access_grid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/about.h"
#include "dialogs/dialog_window.h"
#include "runtime/settings/directories.h"
#include "runtime/windows/ui_script.h"
#include "security/scrambler.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/children.h"

namespace warden::dialogs {
namespace {

using store::SecurityTable;

// The fixture looks this name up before each test, so the grid opens on a procedure whose number
// is already known.
constexpr const char* kProcedure = "INVOICES";

TEST(ColumnCodes, AreCutAtTheBarsIntoEightCodesOfSixCharacters) {
    struct Case {
        const char* text;
        std::vector<std::string> codes;  // the first ones; the rest blank
        // One bit for each code found, the first code in the lowest bit: three codes give 0b111.
        // An empty text still counts as one blank code, so its mask is 0b1 and not 0.
        std::int32_t mask;
    };
    // The bars decide the count, not the text between them: "Use|" has a blank second code that
    // still gets its bit. Whatever follows the eighth code, a ninth code or only a bar, is
    // dropped, and the mask stays at 0xFF.
    const Case cases[] = {
        {"Add|Edit|Del", {"Add", "Edit", "Del"}, 0b111},
        {"", {""}, 0b1},
        {"Use|", {"Use", ""}, 0b11},
        {"1|2|3|4|5|6|7|8|9", {"1", "2", "3", "4", "5", "6", "7", "8"}, 0xFF},
        {"a|b|c|d|e|f|g|h|", {"a", "b", "c", "d", "e", "f", "g", "h"}, 0xFF},
        {"Abcdefgh|Longer than six", {"Abcdef", "Longer"}, 0b11},
    };
    for (const Case& c : cases) {
        const ColumnCodes parsed = parseColumnCodes(c.text);
        for (std::size_t i = 0; i < kRightColumns; ++i) {
            // All eight columns are checked, so those past the listed codes must be blank too.
            EXPECT_EQ(parsed.codes[i], i < c.codes.size() ? c.codes[i] : "") << c.text << " " << i;
        }
        EXPECT_EQ(parsed.mask, c.mask) << c.text;
    }
}

class AccessGridTest : public test::DialogFixture {
  protected:
    // The text lookup goes in through the constructor because the base fixture takes it when it is
    // built; derived fixtures pass their own.
    explicit AccessGridTest(store::TextLookup texts = security::test::fixedText)
        : DialogFixture(std::move(texts)) {
        boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
        // The grid opens for nobody below Supervisor, so without this login the steps of the tests
        // would never be taken.
        logIn(boss, store::kSupervisor, "boss");
        procedure = *core().names().procedureNumber(app, kProcedure);
    }

    // Runs one whole visit to the grid. The script is installed first because setAccess returns
    // only when the window is closed, so the steps must end by closing it. The record is copied
    // while the script is still in place, for checks made afterwards.
    void grid(const std::string& codes, const std::string& steps) {
        const runtime::ScopedUiScript taken(steps);
        setAccess(core(), app, kProcedure, codes);
        runtime::expectUiScriptConsumed();
        shown_ = runtime::uiRecord();
    }

    // Writes the rights straight to the access table, past the grid. The lowest bit belongs to the
    // first code: 5 is 0b101, which shows as Yes, No, Yes under "Add|Edit|Del".
    std::int16_t addOperatorWith(std::string_view login, std::string_view surname,
                                 std::int32_t value) {
        const std::int16_t number = addUser(login, "Otto", surname, store::kOperator);
        putAccess(app, number, static_cast<std::int16_t>(procedure), value);
        return number;
    }

    // Reads what is stored and not what the grid shows. -1 means that there is no record, which
    // keeps a missing one apart from rights of 0.
    std::int32_t rights(std::int16_t number) {
        return storedAccess(number, static_cast<std::int16_t>(procedure)).value_or(-1);
    }

    std::int16_t boss = 0;
    std::int32_t procedure = 0;
    std::vector<runtime::UiRecordEntry> shown_;
};

TEST_F(AccessGridTest, ThreeCodesHeadThreeColumnsAndTheOthersAreBlankAndInert) {
    const std::int16_t otto = addOperatorWith("otto", "Oak", 5);
    // Columns 5 and 9 have no code and column 1 is the user name. Space, Ctrl+F8 and the double
    // click are tried there, and the stored 5 must come through unchanged.
    grid("Add|Edit|Del",
         "expect window title \"Set User Access\"\n"
         "expect ?Ok text &OK\n"
         "expect ?List heading 2 Add\nexpect ?List heading 3 Edit\nexpect ?List heading 4 Del\n"
         "expect ?List heading 5 \"\"\nexpect ?List heading 9 \"\"\n"
         "expect ?List rows 1\n"
         "expect ?List cell 1 1 \"Otto Oak\"\n"
         "expect ?List cell 1 2 Yes\nexpect ?List cell 1 3 No\nexpect ?List cell 1 4 Yes\n"
         "expect ?List cell 1 5 \"\"\n"
         "select ?List 1 5\nkey Space\nkey Ctrl+F8\ndoubleclick ?List 1 9\n"
         "select ?List 1 1\nkey Space\n"
         "expect ?List cell 1 5 \"\"\n"
         "press ?Ok\n");
    EXPECT_EQ(rights(otto), 5);
    // Closing the grid has to give back its hold on the operators table; a hold left over would
    // show here.
    EXPECT_EQ(operatorHolders(), 0);
    EXPECT_EQ(state().tables()[SecurityTable::Names].useCount(), 1);  // the registry's own
}

TEST_F(AccessGridTest, EachKeyTogglesTheCurrentColumnAndEachToggleIsAudited) {
    const std::int16_t otto = addOperatorWith("otto", "Oak", 5);
    core().audit().setOption(security::kSecurityEventsOn);
    // List column 3 is the second code, worth 2. Three toggles take the rights from 5 to 7, back
    // to 5 and to 7 again, so both the final value and the three entries show that each key worked
    // once.
    grid("Add|Edit|Del",
         "select ?List 1 3\nkey Space\nexpect ?List cell 1 3 Yes\n"
         "key Ctrl+F8\nexpect ?List cell 1 3 No\n"
         "doubleclick ?List 1 3\nexpect ?List cell 1 3 Yes\n"
         "press ?Ok\n");
    EXPECT_EQ(rights(otto), 7);
    // The trail holds the login scrambled and cut to its width, so the expected text is made the
    // same way.
    const std::string login = core().scrambleField("otto").substr(0, store::kLoginWidth);
    std::vector<std::string> descriptions;
    for (const tables::Record& entry : storedRecords(SecurityTable::Audit)) {
        EXPECT_EQ(entry.int16("ACTION"), store::kAccessChanged);
        EXPECT_EQ(entry.int16("WINDOWNUMBER"), procedure);
        // The stored text is padded with blanks to the width of its field; they are trimmed before
        // comparing.
        descriptions.emplace_back(runtime::trimRight(entry.text("DESCRIPTION")));
    }
    EXPECT_EQ(descriptions,
              (std::vector<std::string>{login + " 2  Yes", login + " 2  No", login + " 2  Yes"}));
}

// By keyboard: Left and Right move the current column among the user name and the coded right
// columns, Space toggles it, Enter presses OK.
TEST_F(AccessGridTest, LeftAndRightMoveTheCurrentColumnAndEnterCloses) {
    const std::int16_t otto = addOperatorWith("otto", "Oak", 5);
    // The first Right goes from column 0 past the name to column 2, where Space takes 1 from 5 and
    // leaves 4. Three more stop at 4, the last coded column. In column 3 Space adds 2, which makes
    // 6. Three Lefts stop at the name, where Space changes nothing.
    grid("Add|Edit|Del",
         "expect ?List column 0\n"
         "key Right ?List\nexpect ?List column 2\nkey Space\nexpect ?List cell 1 2 No\n"
         "key Right\nkey Right\nkey Right\nexpect ?List column 4\n"
         "key Left\nexpect ?List column 3\nkey Space\nexpect ?List cell 1 3 Yes\n"
         "key Left\nkey Left\nkey Left\nexpect ?List column 1\nkey Space\n"
         "key Enter\n");
    EXPECT_EQ(rights(otto), 6);
    EXPECT_EQ(operatorHolders(), 0);
}

// The cells show "Yes" and "No" in the user's language; the audit entry keeps its own marks,
// which readers of the trail parse.
class MarksInAnotherLanguageTest : public AccessGridTest {
  protected:
    MarksInAnotherLanguageTest()
        : AccessGridTest(
              [](std::string_view section, std::string_view key, std::string_view defaultText) {
                  // The section is compared as well as the key, so the same words looked up for
                  // another window keep their usual text.
                  if (section == kAccessGridSection && key == "Yes") {
                      return std::string("Ja");
                  }
                  if (section == kAccessGridSection && key == "No") {
                      return std::string("Nein");
                  }
                  return security::test::fixedText(section, key, defaultText);
              }) {}
};

TEST_F(MarksInAnotherLanguageTest, TheCellsAreTranslatedAndTheAuditEntryIsNot) {
    const std::int16_t otto = addOperatorWith("otto", "Oak", 1);
    core().audit().setOption(security::kSecurityEventsOn);
    grid("Add|Edit",
         "expect ?List cell 1 2 Ja\nexpect ?List cell 1 3 Nein\n"
         "select ?List 1 2\nkey Space\nexpect ?List cell 1 2 Nein\npress ?Ok\n");
    EXPECT_EQ(rights(otto), 0);
    const std::string login = core().scrambleField("otto").substr(0, store::kLoginWidth);
    const auto entries = storedRecords(SecurityTable::Audit);
    // The next line reads the first entry, which must not be done on an empty list, so a wrong
    // count ends the test here.
    ASSERT_EQ(entries.size(), 1U);
    // The comparison stops after the mark, which leaves out the padding. The entry says "No"
    // although the cell showed "Nein".
    EXPECT_EQ(entries.front().text("DESCRIPTION").substr(0, 15), login + " 1  No ");
}

TEST_F(AccessGridTest, OnlyOperatorsAreListedAndBitsBeyondTheEighthStay) {
    // Neither of these two may appear: the grid must show two rows, the two operators added below.
    addUser("inq", "Ida", "Inq", store::kInquirer);
    addUser("gone", "Gil", "Gone", store::kNoAccess);
    const std::int16_t all = addOperatorWith("all", "Able", store::kAllRights);
    const std::int16_t none = addOperatorWith("none", "Zero", 0);
    grid("Use|Add|Change|Delete|Print|Post|Void|Export",
         "expect ?List rows 2\n"
         "expect ?List cell 1 1 \"Otto Able\"\nexpect ?List cell 2 1 \"Otto Zero\"\n"
         "expect ?List cell 1 9 Yes\nexpect ?List cell 2 9 No\n"
         "select ?List 1 3\nkey Space\nexpect ?List cell 1 3 No\n"
         "select ?List 2 9\nkey Space\nexpect ?List cell 2 9 Yes\n"
         "press ?Ok\n");
    // Clearing the second code takes away 2 and nothing else, so bits without a column survive.
    // For the other user the eighth code sets bit 7: 0 becomes 128.
    EXPECT_EQ(rights(all), store::kAllRights - 2);
    EXPECT_EQ(rights(none), 128);
}

TEST_F(AccessGridTest, NineCodesGiveEightColumnsAndALongCodeIsCut) {
    addOperatorWith("otto", "Oak", 0);
    // Heading 9 is the eighth right column, as column 1 holds the name. It shows 8, so the ninth
    // code has no column.
    grid("Abcdefgh|2|3|4|5|6|7|8|9",
         "expect ?List heading 2 Abcdef\nexpect ?List heading 9 8\n"
         "expect ?List cell 1 9 No\npress ?Ok\n");
}

TEST_F(AccessGridTest, WithoutOperatorsTheGridIsEmptyAndTheKeysDoNothing) {
    addUser("inq", "Ida", "Inq", store::kInquirer);
    // With no rows there is no user to toggle, and each key must leave the window open until OK is
    // pressed.
    grid("Add", "expect ?List rows 0\nkey Space ?List\nkey Ctrl+F8\nkey a\npress ?Ok\n");
}

TEST_F(AccessGridTest, AnybodyBelowSupervisorGetsNothingAtAll) {
    const std::int16_t otto = addOperatorWith("otto", "Oak", 5);
    logIn(otto, store::kOperator, "otto");
    // The script is empty, so a window or message would have no step to answer it. The empty
    // record then shows that not even a refusal was displayed.
    grid("Add", "");
    EXPECT_TRUE(shown_.empty());
}

TEST_F(AccessGridTest, TheApplicationsOwnNameIsNoProcedure) {
    const std::int16_t otto = addOperatorWith("otto", "Oak", 5);
    const runtime::ScopedUiScript nothing("");
    setAccess(core(), app, "sales", "Add");  // its number, 0, is the level slot
    EXPECT_TRUE(runtime::uiRecord().empty());
    // Slot 0 holds the user's level. Had the grid opened on it, a toggle would have changed the
    // level instead of a right.
    EXPECT_EQ(storedAccess(otto, store::kLevelSlot), store::kOperator);
}

TEST_F(AccessGridTest, ANewProcedureGetsTheNextNumberWhenTheGridFirstOpens) {
    // Counted before the grid opens, so that opening it twice for a known procedure can be shown
    // to add no name.
    const std::int32_t names = records(SecurityTable::Names);
    grid("Add", "press ?Ok\n");
    grid("Add", "press ?Ok\n");
    const auto stored = storedRecords(SecurityTable::Names);
    ASSERT_EQ(static_cast<std::int32_t>(stored.size()), names);  // INVOICES was registered
    // The expected name is built from capitals while the call below passes "Orders": the name is
    // registered without regard to its case.
    const std::string name = security::storedName("ORDERS", state().configuration().fieldKey);
    const runtime::ScopedUiScript taken("press ?Ok\n");
    setAccess(core(), app, "Orders", "Add");
    const auto after = storedRecords(SecurityTable::Names);
    ASSERT_EQ(static_cast<std::int32_t>(after.size()), names + 1);
    EXPECT_EQ(after.back().text("NAME"), runtime::padRight(name, store::kRegisteredNameWidth));
    // Numbers run on from the names already there, so the new one equals the new count of records.
    EXPECT_EQ(after.back().int16("HASHNUMBER"), names + 1);
}

// The About window's texts are looked up while the grid is open: then the test acts as
// another program would.
std::function<void()>& whileAboutOpens() {
    // The lookup is handed to the base fixture before the derived one is built, so the action is
    // kept in a static outside the fixture. An empty action means that nothing happens.
    static std::function<void()> action;
    return action;
}

class GridBesideAnotherProgramTest : public AccessGridTest {
  protected:
    GridBesideAnotherProgramTest()
        : AccessGridTest(
              [](std::string_view section, std::string_view key, std::string_view defaultText) {
                  if (section == kAboutSection && whileAboutOpens()) {
                      // The slot is emptied before the action runs. The About window looks up
                      // several texts, and without this the deletion would be tried again at the
                      // next one.
                      std::exchange(whileAboutOpens(), {})();
                  }
                  return security::test::fixedText(section, key, defaultText);
              }) {}
};

TEST_F(GridBesideAnotherProgramTest, AUserDeletedElsewhereIsNotToggledInSomebodysName) {
    const std::int16_t anna = addOperatorWith("anna", "Adams", 0);
    addOperatorWith("bert", "Brown", 0);
    // Only stored here. It runs inside grid() below, when the script presses the logo region, so
    // what it captures by reference is still alive.
    whileAboutOpens() = [&] {
        // A table handle of its own stands for the other program, so the grid's own record buffer
        // still holds Bert.
        tables::Table other = openTable(SecurityTable::Operators);
        ASSERT_EQ(other.getRecord(anna), tables::kNoError);
        ASSERT_EQ(other.remove(), tables::kNoError);
    };
    core().audit().setOption(security::kSecurityEventsOn);
    // Bert's toggle reads Bert last; then Anna, highlighted, is deleted elsewhere: her toggle
    // writes nothing and no entry in Bert's name, and the page is refreshed without her.
    grid("Add|Edit",
         "select ?List 2 3\nkey Space\n"
         "press ?LogoRegion\npress ?Ok\n"
         "select ?List 1 3\nkey Space\n"
         "expect ?List rows 1\nexpect ?List cell 1 1 \"Otto Brown\"\npress ?Ok\n");
    // The one entry is Bert's. Anna's rights read 0 and not -1, because deleting her operator
    // record left her access record in place and the refused toggle did not change it.
    EXPECT_EQ(records(SecurityTable::Audit), 1);
    EXPECT_EQ(rights(anna), 0);
}

// A language file that translates some of the "Access" headings: the codes still head the
// right columns by position.
class TranslatedGridTest : public AccessGridTest {
  protected:
    TranslatedGridTest() {
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before the language is set.
        std::ofstream(runtime::systemDirectory() + "/Grid.Irf")
            << "[Intl]\nsLanguage=deu\n[deuwd_SetAccess]\n?ListFormat2=Zugriff\n"
               "?ListFormat3=Zugriff\n?ListFormat4=Recht\n?ListFormat10=Rechte\n";
        state().setLanguage("Grid.Irf");
    }
};

TEST_F(TranslatedGridTest, TheCodesHeadTheRightColumnsByPosition) {
    const std::string translated = localListFormat(accessGridWindow().control("?List").format,
                                                   kAccessGridSection, "?ListFormat");
    // Makes sure that the translation took effect; otherwise the headings checked below would
    // prove nothing about translated ones.
    ASSERT_NE(translated.find("~Recht~"), std::string::npos) << translated;
    std::size_t accessLeft = 0;
    for (auto at = translated.find("Access"); at != std::string::npos;
         at = translated.find("Access", at + 1)) {
        ++accessLeft;
    }
    EXPECT_EQ(accessLeft, 5U);  // five of the eight "Access" headings are left
    addOperatorWith("otto", "Oak", 0);
    // Columns 3 and 4 no longer start out as "Access", yet they must get B and C. A search for
    // that word would put the codes in the wrong columns.
    grid("A|B|C|D|E|F|G|H",
         "expect ?List heading 2 A\nexpect ?List heading 3 B\nexpect ?List heading 4 C\n"
         "expect ?List heading 5 D\nexpect ?List heading 9 H\npress ?Ok\n");
}

// Two programs open the grid for the same new procedure at once: it is registered once.
class GridConcurrencyTest : public security::test::SecurityFixture {};

TEST_F(GridConcurrencyTest, ANewProcedureOpenedTwiceAtOnceIsRegisteredOnce) {
    std::int32_t app = 0;
    {
        // This block ends before the fork, so its state and core are gone by then and the children
        // do not inherit them.
        security::LibraryState setupState(security::test::fixedText);
        security::SecurityCore setup(setupState);
        setupState.loadConfiguration();
        setupState.acquireAccessTable();
        app = setup.names().registerName("SALES");
    }
    ::warden::test::Children children;
    for (int child = 0; child < 2; ++child) {
        children.fork([app] {
            // Each child builds its own state and core, as a separate program would, and shares
            // only the stored tables with the other.
            security::LibraryState childState(security::test::fixedText);
            security::SecurityCore childCore(childState);
            childState.loadConfiguration();
            childState.acquireAccessTable();
            childCore.names().registerName("SALES");
            childCore.sessions().completeLogin(app, 1, store::kSupervisor, "boss");
            const runtime::ScopedUiScript steps("press ?Ok\n");
            setAccess(childCore, app, "NEWPROC", "Add");
            // A failed expectation in a child would not reach the parent's test, so the outcome
            // travels as the exit status: 0 only if the grid opened and took its step.
            return runtime::remainingUiSteps().empty() ? 0 : 1;
        });
    }
    children.start();
    EXPECT_EQ(children.wait(), (std::vector<int>{0, 0}));
    const auto names = storedRecords(SecurityTable::Names);
    ASSERT_EQ(names.size(), 2U);  // SALES and NEWPROC
    // SALES has number 1 and the new procedure gets 2, whichever child registers it first. A
    // second registration would have made three records.
    EXPECT_EQ(names[1].int16("HASHNUMBER"), 2);
}

}  // namespace
}  // namespace warden::dialogs
