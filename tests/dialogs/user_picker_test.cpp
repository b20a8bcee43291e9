// The user picker through the scripted backend: its window and texts, Select writing exactly one
// access record, Cancel and the close box writing none, a double-click that does not select, and
// the locator.
#include "dialogs/user_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/windows/ui_script.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using security::WindowResponse;
using store::SecurityTable;

// Fills the operator table with more users than the list shows at once, so the tests cover paging
// as well as selecting. Each test installs its steps first and then calls pick(), which returns
// once the picker has closed. What was written is then read back from the access table.
class UserPickerTest : public test::DialogFixture {
  protected:
    // The surnames are in alphabetical order, the order the list shows them in, so row n of the
    // first page is users[n - 1]. With twelve users and ten rows, the last page runs from Clark,
    // users[2], to Lee, users[11]. Adding or reordering names shifts the rows the scripts expect.
    UserPickerTest() {
        const char* surnames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Fox",
                                  "Green", "Hill",  "Irwin", "Jones", "King",  "Lee"};
        for (const char* surname : surnames) {
            users.push_back(addOperator(surname, "Al", surname));
        }
    }

    WindowResponse pick() { return run(runUserPicker, WindowRequest::Select); }

    // Every access record, as (operator, slot, value).
    std::vector<std::tuple<std::int16_t, std::int16_t, std::int32_t>> accessRecords() {
        // Reads in physical order and stops at the first answer other than kNoError. The tests
        // compare whole snapshots, so a changed value or an additional record shows up as well as
        // a missing one.
        tables::Table table = openTable(SecurityTable::Access);
        std::vector<std::tuple<std::int16_t, std::int16_t, std::int32_t>> all;
        table.setPhysical();
        while (table.next() == tables::kNoError) {
            all.emplace_back(table.record().int16("OPERATOR"), table.record().int16("HASHNUMBER"),
                             table.record().int32("ACCESS"));
        }
        return all;
    }

    // The operator numbers as addOperator returned them, in surname order; they are matched
    // against the OPERATOR column.
    std::vector<std::int16_t> users;
};

TEST_F(UserPickerTest, SelectMakesTheHighlightedUserSupervisorAndWritesNothingElse) {
    const auto before = accessRecords();
    const runtime::ScopedUiScript steps(
        "expect window title \"List of Users\"\n"
        "expect ?Select text &Select\n"
        "expect ?Cancel text Cancel\n"
        "expect ?String1 text \"Selected user will get Supervisor status\"\n"
        "expect ?List rows 10\n"
        "expect ?List row 1\n"
        "expect ?List focus yes\n"
        "expect ?List scrollbar yes\n"
        "select ?List 3\n"
        "key Enter\n");
    EXPECT_EQ(pick(), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    auto after = accessRecords();
    // Asserted rather than expected, because back() below needs a record to look at. Row 3 is
    // Clark, hence users[2].
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), std::make_tuple(users[2], store::kLevelSlot, store::kSupervisor));
    // The picker must have given back its use of the operator table by the time it returns.
    EXPECT_EQ(state().tables()[SecurityTable::Operators].useCount(), 0);
}

TEST_F(UserPickerTest, CancelTheCloseBoxAndADoubleClickWriteNothing) {
    const auto before = accessRecords();
    for (const char* ending : {"press ?Cancel\n", "close\n", "escape\n"}) {
        // Had the double-click selected, the picker would have closed with steps left over and
        // answered Completed. The row check shows that it only moves the highlight.
        const runtime::ScopedUiScript steps(std::string("doubleclick ?List 2\n") +
                                            "expect ?List row 2\n" + ending);
        EXPECT_EQ(pick(), WindowResponse::Cancelled) << ending;
        runtime::expectUiScriptConsumed();
    }
    EXPECT_EQ(accessRecords(), before);
}

TEST_F(UserPickerTest, ARightClickLeavesTheHighlightOnTheUserSelectWouldPick) {
    const runtime::ScopedUiScript steps(
        "select ?List 2\n"
        "rightclick ?List 4\n"
        "expect ?List row 2\n"
        "press ?Select\n");
    EXPECT_EQ(pick(), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(storedAccess(users[1], store::kLevelSlot), store::kSupervisor);
    // Row 4 is Davis, users[3], who must have no level record after the right-click.
    EXPECT_FALSE(storedAccess(users[3], store::kLevelSlot));
}

TEST_F(UserPickerTest, OpensAtTheUserTheBufferHoldsAndTypingLocatesBySurname) {
    // Has to come before pick(), since the picker takes its starting position from the held user.
    // From Clark in row 1, Fox falls on row 4 and King on row 9.
    holdUser(users[5]);  // Fox
    const runtime::ScopedUiScript steps(
        "expect ?List row 4\n"  // Clark to Lee: the page is topped up from above
        "key K ?List\n"         // King, the last page again
        "expect ?List row 9\n"
        "key Down\n"  // Lee
        "key Enter\n");
    EXPECT_EQ(pick(), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(storedAccess(users[11], store::kLevelSlot), store::kSupervisor);
    EXPECT_FALSE(storedAccess(users[10], store::kLevelSlot));
}

TEST_F(UserPickerTest, TypingPastTheLastSurnameShowsTheLastPage) {
    const runtime::ScopedUiScript steps(
        "key z ?List\n"
        "expect ?List rows 10\n"
        "expect ?List row 10\n"
        "press ?Select\n");
    EXPECT_EQ(pick(), WindowResponse::Completed);
    runtime::expectUiScriptConsumed();
    // No surname starts with z, so the highlight lands in row 10 of the last page, which is Lee.
    EXPECT_EQ(storedAccess(users.back(), store::kLevelSlot), store::kSupervisor);
}

TEST_F(UserPickerTest, TextsComeFromTheirSectionsAndTheButtonCaptionsFromTheirLists) {
    // Texts are looked up with the library's look-ups; these tag section and key.
    security::LibraryState tagged(
        [](std::string_view section, std::string_view key, std::string_view defaultText) {
            return std::string(section) + ":" + std::string(key) + ":" + std::string(defaultText);
        },
        [](std::string_view section, std::string_view key, std::string_view, std::int32_t item) {
            // Leaves out the default text and gives the item number instead, so a caption such as
            // "Button:Button:1" proves which entry of the list was asked for.
            return std::string(section) + ":" + std::string(key) + ":" + std::to_string(item);
        });
    security::SecurityCore taggedCore(tagged);
    tagged.loadConfiguration();
    tagged.acquireAccessTable();
    const runtime::ScopedUiScript steps(
        "expect window title \"wd_PickOperator:window:List of Users\"\n"
        "expect ?String1 text \"wd_PickOperator:?String1:Selected user will get Supervisor "
        "status\"\n"
        "expect ?Select text Button:Button:1\n"
        "expect ?Cancel text ClaEnv:CLABUTTON:7\n"
        "close\n");
    // The request goes into the handover of the tagged state, and the answer is read from there
    // too, because this picker runs on taggedCore and not through pick().
    tagged.handover().request = WindowRequest::Select;
    runUserPicker(taggedCore, app);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(tagged.handover().response, WindowResponse::Cancelled);
}

}  // namespace
}  // namespace warden::dialogs
