// The idle lock with real widgets on the offscreen platform, armed with a short period through
// the C++ arming: while nobody touches the change-password window, the lock screen comes up by
// itself over it, covers the screen, unlocks on the password and goes back to the window; the
// idle time then counts afresh, and the lock comes up again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <string_view>

#include "dialogs/change_password.h"
#include "dialogs/idle_lock.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/window.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/runtime/windows/qt_test_support.h"

namespace warden::dialogs {
namespace {

runtime::Window* openWindow(std::string_view name) {
    for (runtime::Window* window : runtime::Window::openWindows()) {
        if (window->definition().name == name) {
            return window;
        }
    }
    return nullptr;
}

bool coverShown() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("ScreenCover") && widget->isVisible()) {
            return true;
        }
    }
    return false;
}

// Types the password into the lock window and presses Enter.
void unlock() {
    QWidget* entry = runtime::qtControlWidget(*openWindow("WD_LOCKSCREEN$WINDOW"), "?Password");
    QTest::keyClicks(entry, QStringLiteral("secret"));
    QTest::keyClick(entry, Qt::Key_Return);
}

class IdleLockQtTest : public test::DialogFixture {
  protected:
    IdleLockQtTest() {
        runtime::removeUiScript();
        runtime::ensureQtApplication();
    }
    ~IdleLockQtTest() override { disarmIdleLock(); }
};

TEST_F(IdleLockQtTest, ComesUpByItselfOverADialogGoesBackToItAndComesUpAgain) {
    logInAs("smith", "secret", store::kOperator);
    armIdleLock(core(), app, std::chrono::milliseconds(50));
    bool coveredTheDialog = false;
    bool cameUpAgain = false;
    bool backInTheDialog = false;
    ::warden::test::ModalAnswerer answerer({
        [](QWidget&) {},  // the change-password window: nobody touches it
        [&](QWidget& lock) {
            runtime::Window* dialog = openWindow("WD_CHANGEPASSWORD$WINDOW");
            coveredTheDialog = lock.objectName() == QStringLiteral("WD_LOCKSCREEN$WINDOW") &&
                               coverShown() && dialog != nullptr &&
                               runtime::qtWindowWidget(*dialog)->isVisible();
            unlock();
        },
        [&](QWidget& lock) {
            cameUpAgain = lock.objectName() == QStringLiteral("WD_LOCKSCREEN$WINDOW");
            disarmIdleLock();
            unlock();
            ::warden::test::runWhen(
                [] {
                    runtime::Window* dialog = openWindow("WD_CHANGEPASSWORD$WINDOW");
                    return openWindow("WD_LOCKSCREEN$WINDOW") == nullptr && dialog != nullptr &&
                           QApplication::activeModalWidget() == runtime::qtWindowWidget(*dialog);
                },
                [&] {
                    backInTheDialog = !coverShown();
                    ::warden::test::clickLater(static_cast<QPushButton*>(runtime::qtControlWidget(
                        *openWindow("WD_CHANGEPASSWORD$WINDOW"), "?Cancel")));
                });
        },
    });
    changePassword(core(), app);
    EXPECT_TRUE(answerer.done());
    EXPECT_TRUE(coveredTheDialog);
    EXPECT_TRUE(cameUpAgain);
    EXPECT_TRUE(backInTheDialog);
    EXPECT_EQ(runtime::Window::openWindows().size(), 0U);
    EXPECT_EQ(operatorHolders(), 0);
}

}  // namespace
}  // namespace warden::dialogs
