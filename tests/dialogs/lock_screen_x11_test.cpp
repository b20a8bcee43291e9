// The lock screen on a real X server (Xvfb, started by the test on a display of its own): while
// the lock window is up no other X client can take the keyboard or the mouse; while its message
// box is up it lets them go, and it takes them back after. Skipped where Xvfb is not installed.
// libxkbcommon-x11, which Qt's X11 platform uses, reads its key names with strndup in a way the
// address sanitizer's strict string checks reject, so this test runs without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dialogs/lock_screen.h"
#include "runtime/windows/qt/window_qt.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/runtime/windows/qt_test_support.h"

namespace warden::dialogs {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// An X server of the test's own for the life of the program; the display it took is in
// DISPLAY, and Qt is told to use it.
class XServer : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::filesystem::exists(kXvfb)) {
            return;
        }
        int numberPipe[2];
        ASSERT_EQ(pipe(numberPipe), 0);
        server_ = fork();
        if (server_ == 0) {
            // The server ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            close(numberPipe[0]);
            const std::string fd = std::to_string(numberPipe[1]);
            execl(kXvfb, kXvfb, "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                  "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(numberPipe[1]);
        std::string number;
        char c = 0;
        while (read(numberPipe[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(numberPipe[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
        display_ = ":" + number;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    static bool running() { return !display_.empty(); }

  private:
    pid_t server_ = -1;
    static inline std::string display_;
};

const bool kServerRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new XServer);
    return true;
}();

// What another X client gets when it tries to take the keyboard and the mouse: true when it
// gets both (it lets them go again at once).
bool anotherClientCanGrab() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        ADD_FAILURE() << "cannot reach the X server";
        xcb_disconnect(connection);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto* keyboard =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 0, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    auto* pointer = xcb_grab_pointer_reply(
        connection,
        xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool both = keyboard != nullptr && keyboard->status == XCB_GRAB_STATUS_SUCCESS &&
                      pointer != nullptr && pointer->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(keyboard);
    std::free(pointer);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return both;
}

runtime::Window& lockWindow() {
    for (runtime::Window* window : runtime::Window::openWindows()) {
        if (window->definition().name == "WD_LOCKSCREEN$WINDOW") {
            return *window;
        }
    }
    throw std::logic_error("the lock window is not open");
}

void typePassword(const char* password) {
    auto* entry = static_cast<QLineEdit*>(runtime::qtControlWidget(lockWindow(), "?Password"));
    QTest::keyClicks(entry, password);
    QTest::keyClick(entry, Qt::Key_Return);
}

class LockScreenX11Test : public test::DialogFixture {
  protected:
    LockScreenX11Test() { runtime::removeUiScript(); }
};

TEST_F(LockScreenX11Test, HoldsTheKeyboardAndMouseExceptWhileItsMessageBoxIsUp) {
    ASSERT_TRUE(kServerRegistered);
    if (!XServer::running()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    runtime::ensureQtApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    logInAs("smith", "secret", store::kOperator);
    EXPECT_TRUE(anotherClientCanGrab());
    bool heldAtFirst = false;
    bool freeDuringTheBox = false;
    bool heldAgain = false;
    ::warden::test::ModalAnswerer answerer({
        [&](QWidget&) {
            heldAtFirst = !anotherClientCanGrab();
            typePassword("wrong");
        },
        [&](QWidget& box) {
            freeDuringTheBox = anotherClientCanGrab();
            for (QPushButton* button : box.findChildren<QPushButton*>()) {
                ::warden::test::clickLater(button);
            }
            // Once the box is gone and the dialog has emptied the entry.
            ::warden::test::runWhen(
                [] {
                    return QApplication::activeModalWidget() ==
                               runtime::qtWindowWidget(lockWindow()) &&
                           static_cast<QLineEdit*>(
                               runtime::qtControlWidget(lockWindow(), "?Password"))
                               ->text()
                               .isEmpty();
                },
                [&] {
                    heldAgain = !anotherClientCanGrab();
                    typePassword("secret");
                });
        },
    });
    lockScreen(core(), app);
    EXPECT_TRUE(answerer.done());
    EXPECT_TRUE(heldAtFirst);
    EXPECT_TRUE(freeDuringTheBox);
    EXPECT_TRUE(heldAgain);
    EXPECT_TRUE(anotherClientCanGrab());
}

}  // namespace
}  // namespace warden::dialogs
