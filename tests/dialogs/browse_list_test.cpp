// The browse-list machinery through the scripted backend, in a small window of the test's own
// (a list of five rows, the buttons of the user browse, and a field that shows the surname of
// the highlighted user as Restore from entry leaves it): every scroll at each edge with its
// thumb position on tables of 0, 1, a page minus one, a page and 5,000 users, the locator past
// the end, the user form's insert and delete seen from the page, and the rebuild when the window
// comes back to the front after another program renamed the highlighted user.
#include "dialogs/browse_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/dialog_window.h"
#include "runtime/windows/ui_script.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using store::SecurityTable;

constexpr std::string_view kList = "?List";
constexpr std::string_view kCurrent = "?Current";
constexpr std::string_view kElsewhere = "?Elsewhere";
constexpr std::string_view kGone = "?Gone";

// The surname of user i: a letter for each thousand, then three digits (A000 ... E999).
std::string surnameOf(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "%c%03d", 'A' + i / 1000, i % 1000);
    return name;
}

runtime::WindowDefinition harnessWindow() {
    using namespace runtime;
    WindowDefinition window;
    window.name = "TEST$BROWSE";
    window.title = "Browse";
    window.rect = {0, 0, 240, 120};
    window.controls = {
        listControl(std::string(kList), "Browsing Records", {5, 5, 160, 60},
                    "80L~Surname~@s20@60L~First Name~@s20@"),
        display(std::string(kCurrent), {5, 70, 80, 10}, "@s20"),
        button(std::string(kInsertButton), "&Insert", {5, 90, 40, 14}),
        defaultButton(std::string(kChangeButton), "&Change", {50, 90, 40, 14}),
        button(std::string(kDeleteButton), "&Delete", {95, 90, 40, 14}),
        button(std::string(kSelectButton), "&Select", {140, 90, 40, 14}),
        button(std::string(kCloseButton), "C&lose", {185, 90, 40, 14}),
        button(std::string(kElsewhere), "Elsewhere", {185, 70, 40, 14}),
        button(std::string(kGone), "Gone", {140, 70, 40, 14}),
        clickRegion(std::string(kLogoRegionControl), {200, 5, 18, 16}),
        image(std::string(kLogoControl), {200, 5, 18, 16}, std::string(kProductIcon)),
    };
    return window;
}

class HarnessHooks final : public BrowseHooks {
  public:
    HarnessHooks(tables::Record& buffer, runtime::Window& window)
        : buffer_(buffer), window_(window) {}

    runtime::ListRow buildEntry(const tables::Record& record) override {
        return {record.text("SURNAME"), record.text("FIRSTNAME")};
    }

    void restoreFromEntry(const PageEntry& entry) override {
        buffer_.setText("SURNAME", entry.fields[0]);
        buffer_.setText("FIRSTNAME", entry.fields[1]);
        window_.setValue(kCurrent, runtime::trimRight(entry.fields[0]));
    }

  private:
    tables::Record& buffer_;
    runtime::Window& window_;
};

class BrowseListTest : public test::DialogFixture {
  protected:
    // Adds users 0 to count - 1 in one write transaction.
    void addUsers(int count) {
        tables::Table table = openTable(SecurityTable::Operators);
        ASSERT_TRUE(security::inWriteTransaction(table, [&] {
            for (int i = 0; i < count; ++i) {
                tables::Record& record = table.record();
                record.clear();
                record.setText("LOGIN", "u" + std::to_string(i));
                record.setText("FIRSTNAME", "Al");
                record.setText("SURNAME", surnameOf(i));
                if (table.add() != tables::kNoError) {
                    return false;
                }
                record.setInt16("NUMBER", static_cast<std::int16_t>(table.recordNumber()));
                if (table.put() != tables::kNoError) {
                    return false;
                }
            }
            return true;
        }));
    }

    // Another program renames a user.
    void renameElsewhere(std::int32_t recordNumber, std::string_view surname) {
        tables::Table other = openTable(SecurityTable::Operators);
        ASSERT_EQ(other.getRecord(recordNumber), tables::kNoError);
        other.record().setText("SURNAME", surname);
        ASSERT_EQ(other.put(), tables::kNoError);
    }

    // Another program deletes a user.
    void deleteElsewhere(std::int32_t recordNumber) {
        tables::Table other = openTable(SecurityTable::Operators);
        ASSERT_EQ(other.getRecord(recordNumber), tables::kNoError);
        ASSERT_EQ(other.remove(), tables::kNoError);
    }

    // Runs the harness window with `steps`; ?Elsewhere renames the highlighted user to
    // `renamedTo` in another window, ?Gone deletes him while this window stays in front.
    void browse(const std::string& steps, std::string_view renamedTo = "A0075") {
        const runtime::ScopedUiScript taken(steps);
        security::LibraryState& library = state();
        runtime::Window window(harnessWindow());
        HarnessHooks hooks(library.tables()[SecurityTable::Operators].table().record(), window);
        BrowseList list(core(), window, hooks, BrowseSetup{std::string(kList), app, true, true},
                        library.handover().take());
        applyAppearance(window, core());
        window.open();
        while (const auto event = window.nextEvent()) {
            if (showAboutOnLogoClick(window, *event, core()) || list.handle(*event)) {
                continue;
            }
            if (event->kind == runtime::EventKind::Key && event->control == kList) {
                list.locator(event->key.character);
            } else if (event->kind == runtime::EventKind::Accepted &&
                       event->control == kElsewhere) {
                // Another window, in which the highlighted user is renamed.
                runtime::WindowDefinition definition;
                definition.name = "ELSEWHERE$WINDOW";
                definition.rect = {0, 0, 100, 50};
                runtime::Window other(definition);
                other.open();
                renameElsewhere(list.currentEntry().recordNumber, renamedTo);
                while (other.nextEvent()) {
                }
            } else if (event->kind == runtime::EventKind::Accepted && event->control == kGone) {
                deleteElsewhere(list.currentEntry().recordNumber);
            }
        }
        list.closeDown();
        runtime::expectUiScriptConsumed();
        shown_ = runtime::uiRecord();
    }

    // The items of the context menus the last browse showed.
    std::vector<std::string> menus() const {
        std::vector<std::string> shown;
        for (const runtime::UiRecordEntry& entry : shown_) {
            if (entry.kind == "menu") {
                shown.push_back(entry.detail("items"));
            }
        }
        return shown;
    }

    std::vector<runtime::UiRecordEntry> shown_;
};

// Every scroll at each edge of a table of `users`, with the highlighted row, the user it shows
// and the thumb after each.
struct EdgeCase {
    const char* name;
    int users;
    const char* steps;
};

class BrowseListEdges : public BrowseListTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(BrowseListEdges, ScrollAtEveryEdge) {
    addUsers(GetParam().users);
    browse(std::string(GetParam().steps) + "press ?Close\n");
}

// "at R U T": the highlighted row R shows user U and the thumb is at T.
std::string at(int row, const char* user, int thumb) {
    return "expect ?List row " + std::to_string(row) + "\nexpect ?Current value " + user +
           "\nexpect ?List thumb " + std::to_string(thumb) + "\n";
}

const std::string kEmpty =
    "expect ?List rows 0\nexpect ?List row 0\nexpect ?List thumb 0\n"
    "expect ?List scrollbar no\nexpect ?Change enabled no\nexpect ?Delete enabled no\n"
    "scroll ?List linedown\nscroll ?List pagedown\nscroll ?List bottom\nscroll ?List top\n"
    "scroll ?List lineup\nscroll ?List pageup\n"
    "expect ?List rows 0\nexpect ?List thumb 0\n";

const std::string kOne = "expect ?List rows 1\nexpect ?List scrollbar no\n" + at(1, "A000", 0) +
                         "scroll ?List linedown\n" + at(1, "A000", 0) + "scroll ?List pagedown\n" +
                         at(1, "A000", 0) + "scroll ?List lineup\n" + at(1, "A000", 0) +
                         "scroll ?List bottom\n" + at(1, "A000", 0) + "key Z ?List\n" +
                         at(1, "A000", 0);

const std::string kPageMinusOne =
    "expect ?List rows 4\nexpect ?List scrollbar no\n" + at(1, "A000", 0) +
    "scroll ?List linedown\nscroll ?List linedown\nscroll ?List linedown\n" + at(4, "A003", 0) +
    "scroll ?List linedown\n" + at(4, "A003", 0) + "scroll ?List pagedown\n" + at(4, "A003", 0) +
    "scroll ?List pageup\n" + at(1, "A000", 0) + "scroll ?List bottom\n" + at(4, "A003", 0) +
    "scroll ?List top\n" + at(1, "A000", 0) + "key Z ?List\n" + at(4, "A003", 0);

const std::string kPage = "expect ?List rows 5\nexpect ?List scrollbar yes\n" + at(1, "A000", 0) +
                          "scroll ?List linedown\n" + at(2, "A001", 50) +
                          "scroll ?List linedown\nscroll ?List linedown\nscroll ?List linedown\n" +
                          at(5, "A004", 50) + "scroll ?List linedown\n" + at(5, "A004", 100) +
                          "scroll ?List pageup\n" + at(1, "A000", 0) + "drag ?List 100\n" +
                          at(5, "A004", 50) + "drag ?List 0\n" + at(1, "A000", 50) +
                          "scroll ?List linedown\ndrag ?List 40\n" + at(2, "A001", 40) +
                          "key Z ?List\n" + at(5, "A004", 50);

const std::string kThousands =
    at(1, "A000", 0) + "expect ?List scrollbar yes\n" + "scroll ?List lineup\n" + at(1, "A000", 0) +
    "scroll ?List pageup\n" + at(1, "A000", 0) + "scroll ?List pagedown\n" + at(1, "A005", 50) +
    "scroll ?List linedown\nscroll ?List linedown\nscroll ?List linedown\nscroll ?List "
    "linedown\n" +
    at(5, "A009", 50) + "scroll ?List linedown\n" + at(5, "A010", 50) +  // the top drops out
    "scroll ?List lineup\nscroll ?List lineup\nscroll ?List lineup\nscroll ?List lineup\n" +
    at(1, "A006", 50) + "scroll ?List lineup\n" + at(1, "A005", 50) +  // one record read above
    "scroll ?List bottom\n" + at(5, "E999", 50) + "scroll ?List linedown\n" + at(5, "E999", 100) +
    "scroll ?List pagedown\n" + at(5, "E999", 100) +
    // Page down with three users after the page: it scrolls by three, and the highlight moves
    // down by two rows.
    "scroll ?List pageup\n" + at(5, "E994", 50) + "scroll ?List linedown\nscroll ?List linedown\n" +
    at(5, "E996", 50) +
    "scroll ?List lineup\nscroll ?List lineup\nscroll ?List lineup\nscroll ?List lineup\n" +
    at(1, "E992", 50) + "scroll ?List pagedown\n" + at(3, "E997", 100) +
    // Page up with four users before the page: it scrolls by four, the highlight up by one.
    "scroll ?List top\n" + at(1, "A000", 50) + "scroll ?List pagedown\nscroll ?List lineup\n" +
    at(1, "A004", 50) + "scroll ?List linedown\nscroll ?List linedown\n" + at(3, "A006", 50) +
    "scroll ?List pageup\n" + at(2, "A001", 0) +
    // The locator and the thumb.
    "key C ?List\n" + at(1, "C000", 0) + "key Z ?List\n" + at(5, "E999", 0) + "drag ?List 0\n" +
    at(1, "A000", 50) + "drag ?List 100\n" + at(5, "E999", 50);

INSTANTIATE_TEST_SUITE_P(Tables, BrowseListEdges,
                         ::testing::Values(EdgeCase{"Empty", 0, kEmpty.c_str()},
                                           EdgeCase{"OneUser", 1, kOne.c_str()},
                                           EdgeCase{"APageMinusOne", 4, kPageMinusOne.c_str()},
                                           EdgeCase{"APage", 5, kPage.c_str()},
                                           EdgeCase{"FiveThousand", 5000, kThousands.c_str()}),
                         [](const auto& edge) { return std::string(edge.param.name); });

TEST_F(BrowseListTest, TheContextMenuOffersOnlyInsertOnAnEmptyList) {
    browse("rightclick ?List 0\nmenu none\npress ?Close\n");
    EXPECT_EQ(menus(), (std::vector<std::string>{"&Insert|~&Change|~&Delete|~&Select"}));
    addUsers(2);
    browse("rightclick ?List 2\nmenu none\npress ?Close\n");
    EXPECT_EQ(menus(), (std::vector<std::string>{"&Insert|&Change|&Delete|~&Select"}));
}

TEST_F(BrowseListTest, ANewUserIsTheTopRowUnlessTooFewFollow) {
    addUsers(12);
    const std::string form =
        "type ?FirstName Al\ntype ?Surname {name}\ntype ?Login {login}\npress ?Ok\n";
    const auto insert = [&](const char* name, const char* login) {
        std::string steps = form;
        steps.replace(steps.find("{name}"), 6, name);
        steps.replace(steps.find("{login}"), 7, login);
        return "press ?Insert\n" + steps;
    };
    browse(insert("A0055", "new1") + at(1, "A0055", 0) + "expect ?List rows 5\n" +
           insert("A0105", "new2") + at(4, "A0105", 0) + "expect ?List rows 5\n" +
           "press ?Close\n");
}

TEST_F(BrowseListTest, DeletingKeepsTheRowOrMovesUpFromTheLastRow) {
    addUsers(12);
    browse("select ?List 3\npress ?Delete\nanswer OK\n" + at(3, "A003", 0) +
           "expect ?List rows 5\n" + "select ?List 5\npress ?Delete\nanswer OK\n" +
           at(4, "A004", 0) + "expect ?List rows 5\n" +
           "select ?List 2\npress ?Change\npress ?Cancel\n" + at(2, "A001", 0) + "press ?Close\n");
    EXPECT_FALSE(storedUser(3));
    EXPECT_FALSE(storedUser(6));
    EXPECT_EQ(storedUsers().size(), 10U);
}

TEST_F(BrowseListTest, DeletingTheOnlyUserLeavesAnEmptyList) {
    addUsers(1);
    browse(
        "press ?Delete\nanswer OK\nexpect ?List rows 0\nexpect ?Change enabled no\n"
        "expect ?Delete enabled no\npress ?Close\n");
    EXPECT_TRUE(storedUsers().empty());
}

TEST_F(BrowseListTest, AUserDeletedElsewhereIsNobodyElseForTheForm) {
    addUsers(12);
    // The form reads A001; then another program deletes the highlighted user. Change and Delete
    // open no form (it would work on A001, the user read last) and refresh the page without him.
    browse("select ?List 2\npress ?Change\npress ?Cancel\n" + at(2, "A001", 0) +
           "select ?List 3\npress ?Gone\npress ?Change\n" + at(5, "A005", 0) +
           "expect ?List cell 3 1 A003\n" + "select ?List 3\npress ?Gone\npress ?Delete\n" +
           at(5, "A006", 0) + "expect ?List cell 3 1 A004\npress ?Close\n");
    EXPECT_TRUE(storedUser(2));
    EXPECT_EQ(storedUsers().size(), 10U);
}

TEST_F(BrowseListTest, BackInFrontThePageIsRebuiltAroundTheUserRenamedElsewhere) {
    addUsers(12);
    browse("select ?List 2\npress ?Elsewhere\nclose\n" + at(1, "A0075", 0) +
           "expect ?List rows 5\npress ?LogoRegion\npress ?Ok\nselect ?List 3\n" +
           at(3, "A009", 0) + "press ?Close\n");
}

}  // namespace
}  // namespace warden::dialogs
