// The lock screen on a real X server (Xvfb, started by the test on a display of its own), once
// without a window manager and once under openbox, driven by real key and mouse events (XTEST)
// and watched from another X client: the lock window, the "Invalid Password" box and the About
// window are viewable and stacked above every cover, also after the lock window's move; no other
// client can take the keyboard or the mouse while any of them is up; the covers carry the lock
// window's title. Skipped where Xvfb (or, for its case, openbox) is not installed.
// libxkbcommon-x11, which Qt's X11 platform uses, reads its key names with strndup in a way the
// address sanitizer's strict string checks reject, so this test runs without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/lock_screen.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
constexpr const char* kOpenbox = "/usr/bin/openbox";
// The most any one step of a case may wait for what it waits for.
constexpr std::chrono::seconds kStepWait{10};

// A program of the test's own, quiet, that ends with the test however the test ends.
pid_t startQuietly(const std::vector<std::string>& arguments, int keepOpen = -1) {
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepOpen) {
                close(fd);
            }
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

void stop(pid_t& child) {
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        child = -1;
    }
}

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
        server_ = startQuietly({kXvfb, "-displayfd", std::to_string(numberPipe[1]), "-nolisten",
                                "tcp", "-screen", "0", "1024x768x24"},
                               numberPipe[1]);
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
    void TearDown() override { stop(server_); }
    static bool running() { return !display_.empty(); }

  private:
    pid_t server_ = -1;
    static inline std::string display_;
};

const bool kServerRegistered = [] {
    ::testing::AddGlobalTestEnvironment(new XServer);
    return true;
}();

// Another client of the X server: what it sees of the windows and what it can take, and the
// keyboard and mouse of the display, played through XTEST.
class OtherClient {
  public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            throw std::runtime_error("cannot reach the X server");
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Whether this client gets the keyboard, and the mouse, when it asks (it lets go at once).
    bool canGrabKeyboard() {
        auto* reply =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool granted = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return granted;
    }
    bool canGrabPointer() {
        auto* reply = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool granted = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
        return granted;
    }

    bool viewable(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool shown = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    // The window's place in the stacking order of the root's children (0 at the bottom): the
    // place of the child of the root that holds it (a window manager's frame, or the window).
    int stackingPlace(xcb_window_t window) {
        xcb_window_t topLevel = window;
        for (;;) {
            auto* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, topLevel), nullptr);
            if (tree == nullptr) {
                return -1;
            }
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == root_ || parent == XCB_NONE) {
                break;
            }
            topLevel = parent;
        }
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
        int place = -1;
        if (tree != nullptr) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                if (children[i] == topLevel) {
                    place = i;
                }
            }
            std::free(tree);
        }
        return place;
    }

    // The window's title as a window list shows it (_NET_WM_NAME, UTF-8).
    std::string title(xcb_window_t window) {
        const xcb_atom_t name = atom("_NET_WM_NAME");
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, name, atom("UTF8_STRING"), 0, 1024), nullptr);
        std::string text;
        if (reply != nullptr) {
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return text;
    }

    // True once a window manager owns the screen.
    bool windowManagerRunning() {
        auto* reply = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, atom("WM_S0")), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // Types `text` (lower-case letters and digits) and presses Enter, as a keyboard does.
    void type(const std::string& text) {
        for (const char c : text) {
            key(static_cast<xcb_keysym_t>(c));
        }
        key(kReturn);
    }
    void pressEnter() { key(kReturn); }

    // Clicks the left button at a place of the screen, as a mouse does.
    void click(int x, int y) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_,
                            static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
    }

  private:
    static constexpr xcb_keysym_t kReturn = 0xff0d;

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return found;
    }

    // The key that gives `symbol` without Shift.
    xcb_keycode_t keycodeOf(xcb_keysym_t symbol) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        auto* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        if (map != nullptr) {
            const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map);
            for (int code = 0; code < count && found == 0; ++code) {
                if (symbols[code * map->keysyms_per_keycode] == symbol) {
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + code);
                }
            }
            std::free(map);
        }
        return found;
    }

    void key(xcb_keysym_t symbol) {
        const xcb_keycode_t code = keycodeOf(symbol);
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

runtime::Window* openWindow(std::string_view name) {
    for (runtime::Window* window : runtime::Window::openWindows()) {
        if (window->definition().name == name) {
            return window;
        }
    }
    return nullptr;
}

runtime::Window& lockWindow() {
    runtime::Window* window = openWindow("WD_LOCKSCREEN$WINDOW");
    if (window == nullptr) {
        throw std::logic_error("the lock window is not open");
    }
    return *window;
}

QLineEdit& passwordEntry() {
    return *static_cast<QLineEdit*>(runtime::qtControlWidget(lockWindow(), "?Password"));
}

std::vector<QWidget*> covers() {
    std::vector<QWidget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("ScreenCover") && widget->isVisible()) {
            found.push_back(widget);
        }
    }
    return found;
}

// Steps run from the event loop one after another: each waits until its condition holds, then
// acts. A step that waits longer than kStepWait fails the test and ends the lock as the end of
// the session does, so that the test never hangs.
class Steps {
  public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit Steps(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
        since_ = std::chrono::steady_clock::now();
    }
    bool done() const { return next_ == steps_.size(); }

  private:
    void poll() {
        if (done() || failed_) {
            return;
        }
        Step& step = steps_[next_];
        if (step.ready()) {
            ++next_;
            since_ = std::chrono::steady_clock::now();
            step.act();
            return;
        }
        if (std::chrono::steady_clock::now() - since_ > kStepWait) {
            failed_ = true;
            ADD_FAILURE() << "waited in vain for: " << step.name;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->reject();
            }
            for (runtime::Window* window : runtime::Window::openWindows()) {
                window->userClose(runtime::CloseReason::SystemShutdown);
            }
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool failed_ = false;
    std::chrono::steady_clock::time_point since_;
    QTimer timer_;
};

enum class WindowManager { None, Openbox };

void PrintTo(WindowManager manager, std::ostream* out) {
    *out << (manager == WindowManager::None ? "no window manager" : "openbox");
}

class LockScreenX11Test : public test::DialogFixture,
                          public ::testing::WithParamInterface<WindowManager> {
  protected:
    LockScreenX11Test() : DialogFixture(test::keysAsTexts(kLockScreenSection)) {
        runtime::removeUiScript();
    }
    ~LockScreenX11Test() override { stop(windowManager_); }

    // Starts the window manager of the case, once it owns the screen; false when the case
    // cannot run here.
    bool startWindowManager(OtherClient& client) {
        if (GetParam() == WindowManager::None) {
            return !client.windowManagerRunning();
        }
        if (!std::filesystem::exists(kOpenbox)) {
            return false;
        }
        windowManager_ = startQuietly({kOpenbox, "--sm-disable"});
        const auto until = std::chrono::steady_clock::now() + kStepWait;
        while (!client.windowManagerRunning() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return client.windowManagerRunning();
    }

    // True when `window` is viewable and stacked above every cover.
    static bool aboveEveryCover(OtherClient& client, QWidget& window) {
        const auto id = static_cast<xcb_window_t>(window.winId());
        if (!client.viewable(id)) {
            return false;
        }
        const std::vector<QWidget*> all = covers();
        if (all.empty()) {
            return false;
        }
        const int place = client.stackingPlace(id);
        for (QWidget* cover : all) {
            if (client.stackingPlace(static_cast<xcb_window_t>(cover->winId())) >= place) {
                return false;
            }
        }
        return true;
    }

    pid_t windowManager_ = -1;
};

// What the other client found at one moment.
struct Seen {
    bool above = false;
    bool keyboardRefused = false;
    bool pointerRefused = false;
};

TEST_P(LockScreenX11Test, KeepsItsWindowsAboveTheCoversAndTheInputWhileLocked) {
    ASSERT_TRUE(kServerRegistered);
    if (!XServer::running()) {
        GTEST_SKIP() << "Xvfb is not installed";
    }
    OtherClient client;
    if (!startWindowManager(client)) {
        GTEST_SKIP() << "openbox is not installed";
    }
    runtime::ensureQtApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    logInAs("smith", "secret", store::kOperator);
    ASSERT_TRUE(client.canGrabKeyboard());
    ASSERT_TRUE(client.canGrabPointer());

    const auto look = [&](QWidget& window) {
        return Seen{aboveEveryCover(client, window), !client.canGrabKeyboard(),
                    !client.canGrabPointer()};
    };
    // A window is ready for its user when it is shown, viewable and the one that gets the keys.
    const auto ready = [&](QWidget* widget) {
        return widget != nullptr && widget->isVisible() &&
               QApplication::activeModalWidget() == widget &&
               client.viewable(static_cast<xcb_window_t>(widget->winId())) &&
               QGuiApplication::focusWindow() == widget->windowHandle();
    };
    const auto lockShown = [&] {
        runtime::Window* lock = openWindow("WD_LOCKSCREEN$WINDOW");
        return lock != nullptr && ready(runtime::qtWindowWidget(*lock));
    };
    const auto modal = [&](const char* name) {
        return [&ready, name] {
            QWidget* widget = QApplication::activeModalWidget();
            return ready(widget) && widget->objectName() == QString::fromLatin1(name);
        };
    };
    QWidget* box = nullptr;
    Seen locked;
    Seen moved;
    Seen boxUp;
    Seen lockedAgain;
    Seen aboutUp;
    std::vector<std::string> coverTitles;
    QPoint movedFrom;
    QPoint logo;
    Steps steps({
        {"the lock window, shown and holding the input",
         [&] { return lockShown() && !client.canGrabKeyboard(); },
         [&] {
             locked = look(*runtime::qtWindowWidget(lockWindow()));
             for (QWidget* cover : covers()) {
                 coverTitles.push_back(client.title(static_cast<xcb_window_t>(cover->winId())));
             }
             movedFrom = runtime::qtWindowWidget(lockWindow())->pos();
             lockWindow().timerFired();
         }},
        {"the lock window's move",
         [&] { return runtime::qtWindowWidget(lockWindow())->pos() != movedFrom; },
         [&] {
             moved = look(*runtime::qtWindowWidget(lockWindow()));
             client.type("wrong");
         }},
        {"the Invalid Password box",
         [&] {
             box = QApplication::activeModalWidget();
             return qobject_cast<QMessageBox*>(box) != nullptr && ready(box);
         },
         [&] {
             boxUp = look(*box);
             client.pressEnter();
         }},
        {"the lock window again, its entry emptied",
         [&] { return lockShown() && passwordEntry().text().isEmpty(); },
         [&] {
             lockedAgain = look(*runtime::qtWindowWidget(lockWindow()));
             QWidget* region = runtime::qtControlWidget(lockWindow(), "?LogoRegion");
             logo = region->mapToGlobal(region->rect().center());
             client.click(logo.x(), logo.y());
         }},
        {"the About window", modal("WD_ABOUT$WINDOW"),
         [&] {
             aboutUp = look(*QApplication::activeModalWidget());
             client.pressEnter();
         }},
        {"the lock window after the About window", lockShown, [&] { client.type("secret"); }},
    });
    lockScreen(core(), app);
    EXPECT_TRUE(steps.done());
    for (const auto& [when, seen] :
         {std::pair{"locked", locked}, std::pair{"moved", moved}, std::pair{"the box up", boxUp},
          std::pair{"locked again", lockedAgain}, std::pair{"the About window up", aboutUp}}) {
        EXPECT_TRUE(seen.above) << when;
        EXPECT_TRUE(seen.keyboardRefused) << when;
        EXPECT_TRUE(seen.pointerRefused) << when;
    }
    EXPECT_EQ(coverTitles, std::vector<std::string>{"<window>"});
    EXPECT_TRUE(client.canGrabKeyboard());
    EXPECT_TRUE(client.canGrabPointer());
    EXPECT_EQ(runtime::Window::openWindows().size(), 0U);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LockScreenX11Test,
                         ::testing::Values(WindowManager::None, WindowManager::Openbox),
                         [](const auto& manager) {
                             return manager.param == WindowManager::None ? std::string("None")
                                                                         : std::string("Openbox");
                         });

}  // namespace
}  // namespace warden::dialogs
