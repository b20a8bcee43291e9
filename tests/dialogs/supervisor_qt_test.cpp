// A supervisor's session through real widgets on the offscreen platform: he logs in through the
// login window of WD_LOGINTEXT; in the user browse a double-click with the mouse opens the user
// form, whose change shows in the list; in the access grid a click moves the current column and
// the space bar and Ctrl+F8 turn its right on and off.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <functional>
#include <string>

#include "dialogs/access_grid.h"
#include "dialogs/login.h"
#include "dialogs/user_browse.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/window.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

// Scripts a user at real widgets. A test or helper stores the call that opens a window in
// `dialog`, then drive() runs it and performs the steps from inside the window's own wait, since
// the call returns only once the window closes.
class SupervisorQtTest : public test::DialogFixture {
  protected:
    SupervisorQtTest() {
        // With a UI script installed the windows would be answered by the script instead of by the
        // clicks and keys below.
        runtime::removeUiScript();
        boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
    }

    // Types the supervisor's login and password into the login window.
    void logInThroughTheLoginWindow() {
        std::int32_t answer = 0;
        // The lambda holds a reference to the local `answer` and stays in `dialog` after this
        // method returns, so `dialog` must be set anew before the next drive().
        dialog = [&] { answer = loginText(core(), "SALES", {}, {}, 0); };
        drive({{"WD_LOGIN$WINDOW", [](runtime::Window& login) {
                    QTest::keyClicks(runtime::qtControlWidget(login, "?Login"),
                                     QStringLiteral("boss"));
                    QTest::keyClicks(runtime::qtControlWidget(login, "?Password"),
                                     QStringLiteral("secret"));
                    click(login, "?Ok");
                }}});
        // A successful login answers the application's number.
        ASSERT_EQ(answer, app);
        ASSERT_EQ(core().sessions().find(app).level, store::kSupervisor);
    }
    // The hook refers to locals of drive(); clearing it here too covers a drive() left by an
    // exception.
    ~SupervisorQtTest() override { runtime::setQtWaitHook({}); }

    // Runs `steps` one after the other, each when a window named as it wants waits for the user.
    void drive(std::vector<std::pair<std::string, std::function<void(runtime::Window&)>>> steps) {
        std::size_t next = 0;
        runtime::setQtWaitHook([&steps, &next] {
            // The window opened last is the one the user would be working in, such as the form on
            // top of the browse.
            runtime::Window& top = *runtime::Window::openWindows().back();
            // Waits of other windows, and waits after the last step, pass without action.
            if (next < steps.size() && top.definition().name == steps[next].first) {
                // `next` is advanced before the step runs, so if the step itself opens a window
                // that waits, the nested call of the hook already looks for the following step.
                steps[next++].second(top);
            }
        });
        // Returns only when the window is closed, so the last step has to close it.
        dialog();
        runtime::setQtWaitHook({});
        // Fewer steps done than given means that the dialog ended before an expected window
        // waited.
        EXPECT_EQ(next, steps.size());
    }

    static QTableWidget& table(runtime::Window& window) {
        return *static_cast<QTableWidget*>(runtime::qtControlWidget(window, "?List"));
    }

    // The point is in viewport coordinates, so mouse events for it go to `viewport()`, not to the
    // table. The cell must hold an item.
    static QPoint cell(QTableWidget& table, int row, int column) {
        return table.visualItemRect(table.item(row, column)).center();
    }

    static void click(runtime::Window& window, std::string_view button) {
        QTest::mouseClick(runtime::qtControlWidget(window, button), Qt::LeftButton);
    }

    std::function<void()> dialog;
    std::int16_t boss = 0;
};

TEST_F(SupervisorQtTest, ADoubleClickInTheBrowseChangesTheUserThroughTheForm) {
    addUser("carl", "Carl", "Clark", store::kOperator);
    const std::int16_t dora = addUser("dora", "Dora", "Dunn", store::kOperator);
    logInThroughTheLoginWindow();
    dialog = [&] { operatorBrowse(core(), app); };
    int rowsFirst = 0;
    QString topAfter;
    drive({
        {"WD_OPERATORBROWSE$BROWSEWINDOW",
         [&](runtime::Window& browse) {
             QTableWidget& list = table(browse);
             rowsFirst = list.rowCount();
             // The list is ordered by surname: Boss, Clark, Dunn. Row 2 is therefore Dora.
             QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, cell(list, 2, 0));
         }},
        {"WD_OPERATORFORM$FORMWINDOW",
         [&](runtime::Window& form) {
             auto* surname = static_cast<QLineEdit*>(runtime::qtControlWidget(form, "?Surname"));
             // The typed text replaces the selected "Dunn" instead of being added to it.
             surname->selectAll();
             QTest::keyClicks(surname, QStringLiteral("Adams"));
             click(form, "?Ok");
         }},
        {"WD_OPERATORBROWSE$BROWSEWINDOW",
         [&](runtime::Window& browse) {
             topAfter = table(browse).item(0, 1)->text();
             click(browse, "?Close");
         }},
    });
    EXPECT_EQ(rowsFirst, 3);
    EXPECT_EQ(topAfter, QStringLiteral("Adams"));  // changed, and on top where his name now is
    // The stored field has a fixed length: "Adams" and 15 blanks.
    EXPECT_EQ(storedUser(dora)->text("SURNAME"), runtime::padRight("Adams", 20));
}

TEST_F(SupervisorQtTest, TheGridTogglesTheClickedColumnByKeyAndShowsItsCodes) {
    const std::int16_t otto = addUser("otto", "Otto", "Oak", store::kOperator);
    const std::int32_t procedure = *core().names().procedureNumber(app, "INVOICES");
    // 5 is binary 101: the first and third codes, Add and Del, are granted and Edit is not.
    putAccess(app, otto, procedure, 5);
    logInThroughTheLoginWindow();
    dialog = [&] { setAccess(core(), app, "INVOICES", "Add|Edit|Del"); };
    QStringList headings;
    int nameWidth = 0;
    int rightWidth = 0;
    QString afterSpace;
    QString afterCtrlF8;
    drive({
        {"WD_SETACCESS$WINDOW",
         [&](runtime::Window& grid) {
             QTableWidget& list = table(grid);
             for (int c = 1; c <= 4; ++c) {
                 headings << list.horizontalHeaderItem(c)->text();
             }
             nameWidth = list.columnWidth(0);
             rightWidth = list.columnWidth(1);
             // Column 0 holds the name, so column 2 is the second code, Edit.
             QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell(list, 0, 2));
             QTest::keyClick(&list, Qt::Key_Space);
         }},
        {"WD_SETACCESS$WINDOW",
         [&](runtime::Window& grid) {
             QTableWidget& list = table(grid);
             // Read in a step of its own, when the grid waits again after handling the key.
             afterSpace = list.item(0, 2)->text();
             QTest::keyClick(&list, Qt::Key_F8, Qt::ControlModifier);
         }},
        {"WD_SETACCESS$WINDOW",
         [&](runtime::Window& grid) {
             afterCtrlF8 = table(grid).item(0, 2)->text();
             click(grid, "?Ok");
         }},
    });
    // Three codes fill columns 1 to 3; the fourth has an empty heading.
    EXPECT_EQ(headings, (QStringList{"Add", "Edit", "Del", ""}));
    // Compares a ratio, so the test doesn't depend on pixel sizes: widths of 214 and 54 give 214 *
    // 27 / 54 = 107.
    EXPECT_EQ(std::lround(nameWidth * 27.0 / rightWidth), 107);  // the name group's width
    EXPECT_EQ(afterSpace, QStringLiteral("Yes"));
    EXPECT_EQ(afterCtrlF8, QStringLiteral("No"));
    // Edit was turned on and off again, so the rights are back at 5 after Ok.
    EXPECT_EQ(storedAccess(otto, static_cast<std::int16_t>(procedure)), 5);
}

}  // namespace
}  // namespace warden::dialogs
