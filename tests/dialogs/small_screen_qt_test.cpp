// The library's windows on a small screen with a large scale factor (QT_SCALE_FACTOR=2 on a
// 1280x800 screen, the offscreen platform): each opens with its frame within the screen's
// available area and every control within the window, so that the title bar and the buttons are
// in reach; a window larger than the screen is made smaller, its list showing fewer rows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>

#include "dialogs/about.h"
#include "dialogs/access_grid.h"
#include "dialogs/change_login.h"
#include "dialogs/change_password.h"
#include "dialogs/lock_screen.h"
#include "dialogs/login.h"
#include "dialogs/user_browse.h"
#include "dialogs/user_form.h"
#include "dialogs/user_picker.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/dialogs/qt_window_walk.h"

namespace warden::dialogs {
namespace {

const bool kSmallScreen = [] {
    setenv("QT_QPA_PLATFORM", "offscreen:configfile=" WARDEN_SMALL_SCREEN_CONFIG, 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    return true;
}();

// What of `window` lies outside the screen's available area or its own edges.
std::vector<std::string> outOfReach(const runtime::Window& window) {
    std::vector<std::string> found;
    QWidget* top = runtime::qtWindowWidget(window);
    const QRect area = top->screen()->availableGeometry();
    const std::string name = window.definition().name;
    if (!area.contains(top->frameGeometry())) {
        const QRect frame = top->frameGeometry();
        found.push_back(name + " lies beyond the screen's available area: " +
                        std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                        " at " + std::to_string(frame.x()) + "," + std::to_string(frame.y()));
    }
    for (const auto& control : window.definition().controls) {
        const QWidget* widget = runtime::qtControlWidget(window, control.name);
        if (widget != nullptr && widget->isVisible() &&
            !top->rect().contains(QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()))) {
            found.push_back(name + " " + control.name + " lies beyond the window's edge");
        }
        if (control.kind == runtime::ControlKind::List && window.pageSize(control.name) < 1) {
            found.push_back(name + " " + control.name + " shows no row");
        }
    }
    return found;
}

class SmallScreenQtTest : public test::DialogFixture {
  protected:
    SmallScreenQtTest() {
        runtime::removeUiScript();
        runtime::ensureQtApplication();
        boss = addUser("mhughes", "Margaret", "Hughes", store::kSupervisor);
        for (int i = 0; i < 14; ++i) {
            const std::string login = "user" + std::to_string(i);
            addUser(login, "First", "Surname" + std::to_string(100 + i), store::kOperator);
        }
        logIn(boss, store::kSupervisor, "mhughes");
    }
    ~SmallScreenQtTest() override { runtime::setQtWaitHook({}); }

    // Runs `dialog`; every window it shows is checked once and then closed.
    static std::set<std::string> checkEveryWindowOf(const std::function<void()>& dialog) {
        return test::checkEveryWindowOf(dialog, outOfReach);
    }

    std::int16_t boss = 0;
};

TEST_F(SmallScreenQtTest, EveryWindowStaysInReach) {
    ASSERT_TRUE(kSmallScreen);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(640, 400));
    std::set<std::string> windows;
    const auto add = [&](const std::set<std::string>& checked) {
        windows.insert(checked.begin(), checked.end());
    };
    add(checkEveryWindowOf([&] { showAbout(core()); }));
    add(checkEveryWindowOf([&] { run(runUserForm, security::WindowRequest::Insert); }));
    add(checkEveryWindowOf([&] { run(runUserPicker, security::WindowRequest::Select); }));
    add(checkEveryWindowOf([&] { lockScreen(core(), app); }));
    add(checkEveryWindowOf([&] { changePassword(core(), app); }));
    add(checkEveryWindowOf([&] { changeLogin(core(), app); }));
    add(checkEveryWindowOf([&] { loginText(core(), "SALES", {}, {}, 0); }));
    logIn(boss, store::kSupervisor, "mhughes");
    add(checkEveryWindowOf([&] { operatorBrowse(core(), app); }));
    add(checkEveryWindowOf([&] {
        setAccess(core(), app, "INVOICES", "Use|Add|Change|Delete|Print|Post|Void|Export");
    }));
    EXPECT_EQ(windows.size(), 9U);
}

}  // namespace
}  // namespace warden::dialogs
