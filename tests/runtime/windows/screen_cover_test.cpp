// The screen cover with real widgets on the offscreen platform set up with two screens (its
// screen configuration file, two_screens.json): every screen gets a black cover of its own
// geometry, a screen added while the cover is up is covered at once, and windows opened meanwhile
// are owned by a cover, so they stay above it. The offscreen platform cannot add a screen while
// the program runs, so the test has the cover find only the first screen and then tells it, as
// the platform would, that the second was added.
#include "runtime/windows/screen_cover.h"
#include "runtime/windows/qt/qt_module.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <vector>

#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/window.h"

namespace warden::runtime {
namespace {

// The platform is chosen when the application is made, before the first test runs.
const bool kTwoScreens = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" WARDEN_TWO_SCREENS_CONFIG, 1);
    return true;
}();

std::vector<QWidget*> covers() {
    std::vector<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("ScreenCover") && widget->isVisible()) {
            found.push_back(widget);
        }
    }
    return found;
}

bool coveredExactly(const QRect& geometry) {
    for (const QWidget* cover : covers()) {
        if (cover->geometry() == geometry &&
            cover->palette().color(QPalette::Window) == QColor(Qt::black)) {
            return true;
        }
    }
    return false;
}

WindowDefinition passwordWindow() {
    WindowDefinition window;
    window.name = "PASSWORD$WINDOW";
    window.title = "Password";
    window.rect = {0, 0, 145, 67};
    window.placement = WindowPlacement::AtPosition;
    window.holdsInput = true;
    window.controls = {defaultButton("?Ok", "&OK", {40, 46, 45, 14})};
    return window;
}

TEST(ScreenCover, CoversEveryScreenAndOwnsTheWindowsAbove) {
    ASSERT_TRUE(kTwoScreens);
    ensureQtApplication();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    {
        const ScreenCover cover;
        EXPECT_EQ(covers().size(), 2U);
        for (QScreen* screen : screens) {
            EXPECT_TRUE(coveredExactly(screen->geometry())) << screen->name().toStdString();
        }
        Window window(passwordWindow());
        window.open();
        while (window.hasEvents()) {
            window.nextEvent();
        }
        const QWidget* owner = qtWindowWidget(window)->parentWidget();
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->objectName(), QStringLiteral("ScreenCover"));
        EXPECT_EQ(qtWindowWidget(window)->windowHandle()->transientParent(), owner->windowHandle());
        window.close();
    }
    EXPECT_TRUE(covers().empty());
}

TEST(ScreenCover, AScreenAddedWhileCoveredIsCoveredAtOnceAndARemovedOneLosesItsCover) {
    ASSERT_TRUE(kTwoScreens);
    ensureQtApplication();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    setCoverScreensForTests([&] { return std::vector<QScreen*>{screens[0]}; });
    {
        const ScreenCover cover;
        setCoverScreensForTests({});
        Window window(passwordWindow());
        window.open();
        while (window.hasEvents()) {
            window.nextEvent();
        }
        ASSERT_EQ(covers().size(), 1U);
        EXPECT_FALSE(coveredExactly(screens[1]->geometry()));

        Q_EMIT qApp->screenAdded(screens[1]);
        EXPECT_EQ(covers().size(), 2U);
        EXPECT_TRUE(coveredExactly(screens[1]->geometry()));
        EXPECT_TRUE(qtWindowWidget(window)->isVisible());

        Q_EMIT qApp->screenRemoved(screens[1]);
        EXPECT_EQ(covers().size(), 1U);
        EXPECT_TRUE(coveredExactly(screens[0]->geometry()));
        window.close();
    }
    EXPECT_TRUE(covers().empty());
}

}  // namespace
}  // namespace warden::runtime
