// The user picker with real widgets on the offscreen platform: the operator table is emptied
// while the picker is open, the picker shows the empty list when it comes back to the front,
// and Select then writes nothing and leaves the picker open.
#include <gtest/gtest.h>

#include <QTableWidget>
#include <string>

#include "dialogs/user_picker.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/window.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using security::WindowResponse;

class UserPickerQtTest : public test::DialogFixture {
  protected:
    UserPickerQtTest() { runtime::removeUiScript(); }
    ~UserPickerQtTest() override { runtime::setQtWaitHook({}); }

    void deleteEveryUser() {
        tables::Table table = openTable(store::SecurityTable::Operators);
        table.setPhysical();
        while (table.next() == tables::kNoError) {
            ASSERT_EQ(table.remove(), tables::kNoError);
        }
    }
};

TEST_F(UserPickerQtTest, SelectWithTheTableEmptiedMeanwhileWritesNothingAndStaysOpen) {
    addOperator("anna", "Anna", "Smith");
    addOperator("bob", "Bob", "Brown");
    const std::int32_t accessRecords = records(store::SecurityTable::Access);
    int step = 0;
    int rowsShownFirst = -1;
    int rowsShownAfter = -1;
    bool openAfterSelect = false;
    runtime::setQtWaitHook([&] {
        runtime::Window& top = *runtime::Window::openWindows().back();
        const bool picker = top.definition().name == "WD_PICKOPERATOR$WINDOW";
        if (step == 0 && picker) {
            rowsShownFirst =
                static_cast<QTableWidget*>(runtime::qtControlWidget(top, "?List"))->rowCount();
            // Another window comes in front, and meanwhile the users are deleted.
            ++step;
            runtime::WindowDefinition definition;
            definition.name = "ELSEWHERE$WINDOW";
            definition.rect = {0, 0, 100, 50};
            runtime::Window other(definition);
            other.open();
            other.requestClose();
            deleteEveryUser();
            while (other.nextEvent()) {
            }
            ++step;
        } else if (step == 2 && picker) {
            rowsShownAfter =
                static_cast<QTableWidget*>(runtime::qtControlWidget(top, "?List"))->rowCount();
            top.userPress(top.indexOf("?Select"));
            ++step;
        } else if (step == 3 && picker) {
            openAfterSelect = true;
            top.userClose(runtime::CloseReason::CloseBox);
            ++step;
        }
    });
    EXPECT_EQ(run(runUserPicker, WindowRequest::Select), WindowResponse::Cancelled);
    EXPECT_EQ(step, 4);
    EXPECT_EQ(rowsShownFirst, 2);
    EXPECT_EQ(rowsShownAfter, 0);
    EXPECT_TRUE(openAfterSelect);
    EXPECT_EQ(records(store::SecurityTable::Access), accessRecords);
}

}  // namespace
}  // namespace warden::dialogs
