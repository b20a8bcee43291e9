// The lock screen with real widgets on the offscreen platform, set up with two screens (the
// runtime's two_screens.json): every screen is covered, the lock window refuses Escape, its close
// box and Alt+F4, holds the input except while its message box or the About window is up, and
// unlocks on the right password after a wrong one. The offscreen platform cannot add screens
// while a program runs, so one case lets the cover find the first screen only and then tells it,
// as the platform would, that the second was added.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "dialogs/lock_screen.h"
#include "runtime/windows/qt/qt_module.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/screen_cover.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/runtime/windows/qt_test_support.h"

namespace warden::dialogs {
namespace {

// The platform is chosen when the application is made, before the first test runs.
const bool kTwoScreens = [] {
    // The literals join into one value, so the config path follows "configfile=" directly. The
    // last argument, 1, replaces a platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" WARDEN_TWO_SCREENS_CONFIG, 1);
    return true;
}();

// Goes by object name among the top-level widgets and skips hidden ones, so a cover that exists
// but is not shown counts as missing. The order is whatever Qt lists.
std::vector<QRect> coveredGeometries() {
    std::vector<QRect> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("ScreenCover") && widget->isVisible()) {
            found.push_back(widget->geometry());
        }
    }
    return found;
}

// Each screen needs a visible cover of exactly its own geometry, and then the counts must agree.
// Two screens with three covers give false, so a stray or doubled cover is caught as well as a
// missing one.
bool everyScreenCovered() {
    const std::vector<QRect> covers = coveredGeometries();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (std::find(covers.begin(), covers.end(), screen->geometry()) == covers.end()) {
            return false;
        }
    }
    return covers.size() == static_cast<std::size_t>(QGuiApplication::screens().size());
}

// Null when no open window has that name, which the About case below uses to see that the window
// has gone.
runtime::Window* openWindow(std::string_view name) {
    for (runtime::Window* window : runtime::Window::openWindows()) {
        if (window->definition().name == name) {
            return window;
        }
    }
    return nullptr;
}

// For use while lockScreen() runs, that is, from the steps of an answerer: the reference is good
// only as long as the window is open.
runtime::Window& lockWindow() {
    runtime::Window* window = openWindow("WD_LOCKSCREEN$WINDOW");
    EXPECT_NE(window, nullptr);
    return *window;
}

// Looked up afresh on each call, so no step holds on to a widget of a window that has closed. The
// cast relies on "?Password" being a line edit.
QLineEdit& passwordEntry() {
    return *static_cast<QLineEdit*>(runtime::qtControlWidget(lockWindow(), "?Password"));
}

// Types `password` into the lock window's entry and presses Enter.
void typePassword(const char* password) {
    QLineEdit& entry = passwordEntry();
    entry.setFocus();
    QTest::keyClicks(&entry, password);
    QTest::keyClick(&entry, Qt::Key_Return);
}

// The caption is compared without its mnemonic mark, so "&OK" matches "OK"; text() returns a copy,
// and the button keeps its own. Without a match nothing is clicked.
void clickButton(QWidget& window, const QString& caption) {
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text().remove('&') == caption) {
            ::warden::test::clickLater(button);
        }
    }
}

class LockScreenQtTest : public test::DialogFixture {
  protected:
    // The script goes first, so that the cases meet real widgets and not the scripted backend. The
    // application must exist before a test body asks for the screens.
    LockScreenQtTest() {
        runtime::removeUiScript();
        runtime::ensureQtApplication();
    }
};

// lockScreen() returns only when the lock ends, so what holds during the lock is looked at inside
// the answerer's steps, one for each modal window in turn. The flags start false: a step that
// never ran fails the test.
TEST_F(LockScreenQtTest, RefusesEveryCloseAndUnlocksOnTheRightPasswordAfterAWrongOne) {
    ASSERT_TRUE(kTwoScreens);
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    logInAs("smith", "secret", store::kOperator);
    bool coveredWhileLocked = false;
    bool heldWhileLocked = false;
    bool boxTookTheInput = false;
    bool boxSaidInvalid = false;
    bool stayedAndEmptied = false;
    ::warden::test::ModalAnswerer answerer({
        [&](QWidget& lock) {
            coveredWhileLocked = everyScreenCovered();
            heldWhileLocked = runtime::qtWindowHoldsInput(lockWindow());
            QWidget* entry = runtime::qtControlWidget(lockWindow(), "?Password");
            // Three ways to close the window, one after another. Had one of them worked, there
            // would be no lock window left to type the wrong password into.
            QTest::keyClick(entry, Qt::Key_Escape);
            lock.close();
            QTest::keyClick(entry, Qt::Key_F4, Qt::AltModifier);
            // Comes last in this step because Enter brings up the box that the next step answers.
            typePassword("wrong");
        },
        [&](QWidget& box) {
            // Both halves matter: the lock window must have let go of the input, and the box, not
            // some third window, must have taken it.
            boxTookTheInput =
                !runtime::qtWindowHoldsInput(lockWindow()) && runtime::qtInputHolder() == &box;
            // Any other kind of window gives null here and leaves the flag false, so the case
            // fails on its expectation.
            if (auto* message = qobject_cast<QMessageBox*>(&box)) {
                boxSaidInvalid = message->text() == QStringLiteral("Invalid Password");
            }
            clickButton(box, QStringLiteral("OK"));
            // Once the box is gone and the dialog has emptied the entry.
            ::warden::test::runWhen(
                [] {
                    // The active modal widget tells that the box is gone, the empty text that the
                    // refused password was cleared. Typing too early could add to the old text and
                    // give "wrongsecret".
                    return QApplication::activeModalWidget() ==
                               runtime::qtWindowWidget(lockWindow()) &&
                           passwordEntry().text().isEmpty();
                },
                [&] {
                    stayedAndEmptied = runtime::qtWindowWidget(lockWindow())->isVisible() &&
                                       runtime::qtWindowHoldsInput(lockWindow());
                    typePassword("secret");
                });
        },
    });
    lockScreen(core(), app);
    EXPECT_TRUE(answerer.done());
    EXPECT_TRUE(coveredWhileLocked);
    EXPECT_TRUE(heldWhileLocked);
    EXPECT_TRUE(boxTookTheInput);
    EXPECT_TRUE(boxSaidInvalid);
    EXPECT_TRUE(stayedAndEmptied);
    EXPECT_TRUE(coveredGeometries().empty());
    EXPECT_EQ(runtime::Window::openWindows().size(), 0U);
}

TEST_F(LockScreenQtTest, AScreenAddedWhileLockedIsCoveredAtOnce) {
    ASSERT_TRUE(kTwoScreens);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    logInAs("smith", "secret", store::kOperator);
    // The cover is told of the first screen only, while Qt itself knows both, so that the second
    // can arrive during the lock.
    runtime::setCoverScreensForTests([&] { return std::vector<QScreen*>{screens[0]}; });
    bool firstOnly = false;
    bool bothAfterTheAdd = false;
    ::warden::test::ModalAnswerer answerer({[&](QWidget& lock) {
        // Comparing whole lists also proves that there is just one cover at this point.
        firstOnly = coveredGeometries() == std::vector<QRect>{screens[0]->geometry()};
        // The signal is emitted by hand and the covers are checked right after it, without going
        // back to the event loop. The override still lists the first screen alone, so the second
        // cover has to come from the signal.
        Q_EMIT qApp->screenAdded(screens[1]);
        bothAfterTheAdd = everyScreenCovered() && lock.isVisible();
        typePassword("secret");
    }});
    lockScreen(core(), app);
    // The override refers to the local list of screens, so it must be gone before the test
    // returns.
    runtime::setCoverScreensForTests({});
    EXPECT_TRUE(answerer.done());
    EXPECT_TRUE(firstOnly);
    EXPECT_TRUE(bothAfterTheAdd);
    EXPECT_TRUE(coveredGeometries().empty());
}

// The input passes from the lock window to the About window and back. The correct password is
// typed only after the return, since it ends the lock and with it the chance to look.
TEST_F(LockScreenQtTest, TheAboutWindowTakesTheInputAndGivesItBackToTheLock) {
    ASSERT_TRUE(kTwoScreens);
    logInAs("smith", "secret", store::kOperator);
    bool aboutAbove = false;
    bool heldAgain = false;
    ::warden::test::ModalAnswerer answerer({
        [&](QWidget&) {
            QTest::mouseClick(runtime::qtControlWidget(lockWindow(), "?LogoRegion"),
                              Qt::LeftButton);
        },
        [&](QWidget& about) {
            // The name is checked too, so that another window holding the input does not pass for
            // the About window.
            aboutAbove = about.objectName() == QStringLiteral("WD_ABOUT$WINDOW") &&
                         !runtime::qtWindowHoldsInput(lockWindow()) &&
                         runtime::qtInputHolder() == &about;
            clickButton(about, QStringLiteral("OK"));
            ::warden::test::runWhen([] { return openWindow("WD_ABOUT$WINDOW") == nullptr; },
                                    [&] {
                                        heldAgain = runtime::qtWindowHoldsInput(lockWindow());
                                        typePassword("secret");
                                    });
        },
    });
    lockScreen(core(), app);
    EXPECT_TRUE(answerer.done());
    EXPECT_TRUE(aboutAbove);
    EXPECT_TRUE(heldAgain);
}

}  // namespace
}  // namespace warden::dialogs
