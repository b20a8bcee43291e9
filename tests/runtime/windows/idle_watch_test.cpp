// The idle watch through both backends. Scripted: the step `idle` runs the armed action on top
// of the window that takes it, and nothing when none is armed; an export at work defers the
// action except where its window waits for the user; the action may disarm the watch, and a later
// arming replaces the earlier. Qt (offscreen, with a clock of the test's own): keys and the mouse
// in a window start the period again, events a program sends do not; the period starts afresh
// after the action; an action that cannot run now is asked again a moment later; an action
// deferred by an export at work runs from the next window's wait.
#include "runtime/windows/idle_watch.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "runtime/windows/qt/qt_module.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"

namespace warden::runtime {
namespace {

using namespace std::chrono_literals;

WindowDefinition waitingWindow(const std::string& name) {
    WindowDefinition window;
    window.name = name;
    window.title = name == "ABOVE$WINDOW" ? "Above" : "Below";
    window.rect = {0, 0, 120, 60};
    window.controls = {
        entry("?Name", {5, 5, 60, 12}, "@s8"),
        defaultButton("?Ok", "&OK", {60, 40, 45, 14}),
    };
    return window;
}

// Runs a window as a dialog would until its OK is pressed; the events it took, in order.
std::vector<std::string> runDialog(const std::string& name) {
    Window window(waitingWindow(name));
    window.open();
    std::vector<std::string> events;
    while (const auto event = window.nextEvent()) {
        events.push_back(describeEvent(*event));
        if (event->kind == EventKind::Accepted && event->control == "?Ok") {
            window.close();
        }
    }
    return events;
}

std::vector<UiRecordEntry> recorded(std::string_view kind) {
    std::vector<UiRecordEntry> found;
    for (const UiRecordEntry& entry : uiRecord()) {
        if (entry.kind == kind) {
            found.push_back(entry);
        }
    }
    return found;
}

bool contains(const std::vector<std::string>& events, std::string_view event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

class IdleWatchTest : public ::testing::Test {
  protected:
    ~IdleWatchTest() override {
        disarmIdleWatch();
        removeUiScript();
    }
};

TEST_F(IdleWatchTest, TheIdleStepRunsTheActionOnTopOfTheWindowThatTakesIt) {
    std::vector<std::string> above;
    installUiScript(
        "type ?Name anna\n"
        "idle\n"
        "expect window title Above\n"
        "press ?Ok\n"
        "expect ?Name value anna\n"
        "press ?Ok\n");
    armIdleWatch(5min, [&] {
        above = runDialog("ABOVE$WINDOW");
        return true;
    });
    const std::vector<std::string> below = runDialog("BELOW$WINDOW");
    EXPECT_NO_THROW(expectUiScriptConsumed());
    EXPECT_EQ(above, (std::vector<std::string>{"opened", "selected ?Ok", "accepted ?Ok"}));
    EXPECT_TRUE(contains(below, "focus-regained"));
    const auto idle = recorded("idle");
    ASSERT_EQ(idle.size(), 1U);
    EXPECT_EQ(idle[0].detail("window"), "BELOW$WINDOW");
    EXPECT_EQ(idle[0].detail("armed"), "yes");
}

TEST_F(IdleWatchTest, WithoutAWatchTheIdleStepDoesNothing) {
    installUiScript("idle\npress ?Ok\n");
    EXPECT_FALSE(idleWatchArmed());
    const std::vector<std::string> below = runDialog("BELOW$WINDOW");
    EXPECT_NO_THROW(expectUiScriptConsumed());
    EXPECT_FALSE(contains(below, "focus-regained"));
    const auto idle = recorded("idle");
    ASSERT_EQ(idle.size(), 1U);
    EXPECT_EQ(idle[0].detail("armed"), "no");
    EXPECT_EQ(idlePeriodPassed(), IdleOutcome::Unarmed);
}

TEST_F(IdleWatchTest, AnExportAtWorkDefersTheActionExceptWhereItsWindowWaitsForTheUser) {
    int runs = 0;
    armIdleWatch(5min, [&] {
        ++runs;
        return true;
    });
    {
        const IdleActionDeferral atWork;
        EXPECT_EQ(idlePeriodPassed(), IdleOutcome::Deferred);
        EXPECT_EQ(runs, 0);
        installUiScript("idle\npress ?Ok\n");
        runDialog("BELOW$WINDOW");
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(idlePeriodPassed(), IdleOutcome::Deferred);
    }
    // Back in the host's own code.
    EXPECT_EQ(idlePeriodPassed(), IdleOutcome::Ran);
    EXPECT_EQ(runs, 2);
}

TEST_F(IdleWatchTest, TheActionMayDisarmTheWatchAndALaterArmingReplacesTheEarlier) {
    int first = 0;
    int second = 0;
    armIdleWatch(5min, [&] {
        ++first;
        return true;
    });
    armIdleWatch(7min, [&] {
        ++second;
        disarmIdleWatch();
        return true;
    });
    EXPECT_EQ(idleWatchPeriod(), 7min);
    installUiScript("idle\nidle\npress ?Ok\n");
    runDialog("BELOW$WINDOW");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(idleWatchArmed());
    EXPECT_EQ(idleWatchPeriod(), 0ms);
    const auto idle = recorded("idle");
    ASSERT_EQ(idle.size(), 2U);
    EXPECT_EQ(idle[1].detail("armed"), "no");
}

// --- Qt ----------------------------------------------------------------------------------------

class QtIdleWatchTest : public IdleWatchTest {
  protected:
    QtIdleWatchTest() {
        removeUiScript();
        ensureQtApplication();
        setIdleClockForTests([this] { return now_; });
    }
    ~QtIdleWatchTest() override {
        disarmIdleWatch();
        setIdleClockForTests({});
    }

    // Lets `time` pass on the watch's clock, and lets the watch look as its timer would.
    void pass(std::chrono::steady_clock::duration time) {
        now_ += time;
        checkIdleNowForTests();
    }

  private:
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point{} + 24h;
};

struct InputCase {
    const char* name;
    std::function<void(QWidget&)> act;
    bool restarts;
};

const InputCase kInputCases[] = {
    {"AKey", [](QWidget& entry) { QTest::keyClick(&entry, Qt::Key_A); }, true},
    {"AMouseClick", [](QWidget& entry) { QTest::mouseClick(&entry, Qt::LeftButton); }, true},
    {"AMouseMove", [](QWidget& entry) { QTest::mouseMove(&entry, QPoint(3, 3)); }, true},
    {"AKeyAProgramSends",
     [](QWidget& entry) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
         QApplication::sendEvent(&entry, &press);
         QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
         QApplication::sendEvent(&entry, &release);
     },
     false},
};

class QtIdleInputTest : public QtIdleWatchTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(QtIdleInputTest, TheUsersInputStartsThePeriodAgain) {
    int runs = 0;
    armIdleWatch(10min, [&] {
        ++runs;
        return true;
    });
    Window window(waitingWindow("BELOW$WINDOW"));
    window.open();
    ASSERT_EQ(window.nextEvent()->kind, EventKind::Opened);
    pass(9min);
    EXPECT_EQ(runs, 0);
    GetParam().act(*qtControlWidget(window, "?Name"));
    pass(9min);
    EXPECT_EQ(runs, GetParam().restarts ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Inputs, QtIdleInputTest, ::testing::ValuesIn(kInputCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(QtIdleWatchTest, ThePeriodStartsAfreshWhenTheActionReturns) {
    int runs = 0;
    armIdleWatch(10min, [&] {
        ++runs;
        pass(3min);  // the time the action took: the lock screen up, say
        return true;
    });
    pass(10min);
    EXPECT_EQ(runs, 1);
    pass(9min);
    EXPECT_EQ(runs, 1);
    pass(1min);
    EXPECT_EQ(runs, 2);
}

TEST_F(QtIdleWatchTest, AnActionThatCannotRunNowIsAskedAgainAMomentLater) {
    int asked = 0;
    armIdleWatch(10min, [&] { return ++asked > 1; });
    pass(10min);
    EXPECT_EQ(asked, 1);
    pass(1s);
    EXPECT_EQ(asked, 2);
    // It ran: the period starts afresh.
    pass(9min);
    EXPECT_EQ(asked, 2);
}

TEST_F(QtIdleWatchTest, AnActionDeferredByAnExportAtWorkRunsFromTheNextWindowsWait) {
    int runs = 0;
    Window* waiting = nullptr;
    armIdleWatch(10min, [&] {
        ++runs;
        if (waiting != nullptr) {
            waiting->pressButton("?Ok");
        }
        return true;
    });
    const IdleActionDeferral atWork;
    pass(11min);
    EXPECT_EQ(runs, 0);
    Window window(waitingWindow("BELOW$WINDOW"));
    waiting = &window;
    window.open();
    while (const auto event = window.nextEvent()) {
        if (event->kind == EventKind::Accepted && event->control == "?Ok") {
            window.close();
        }
    }
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace warden::runtime
