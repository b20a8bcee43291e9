// The UI thread: the main thread, or the one a ScopedUiThread names. Off it nothing is shown and
// the program is not ended: a message box, the font dialog, the program's end and a window that
// is to be seen throw NobodyToShow, while a hidden window goes on with its queued events. And a
// check added for the waits keeps every lock held through a wait when it fails.
#include "runtime/windows/user_wait.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>

#include "runtime/program/program_end.h"
#include "runtime/windows/font_dialog.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"

namespace warden::runtime {
namespace {

// What `call` throws on another thread: the text of a NobodyToShow, or "none", or "other".
std::string thrownOnAWorker(const std::function<void()>& call) {
    std::string thrown = "none";
    std::thread([&] {
        try {
            call();
        } catch (const NobodyToShow& refused) {
            thrown = refused.what();
        } catch (...) {
            thrown = "other";
        }
    }).join();
    return thrown;
}

WindowDefinition askWindow() {
    WindowDefinition window;
    window.name = "ASK$WINDOW";
    window.title = "Ask";
    window.rect = {0, 0, 100, 40};
    window.controls = {entry("?Name", {4, 4, 60, 12}), button("?Ok", "OK", {4, 20, 40, 14})};
    return window;
}

TEST(UiThread, IsTheMainThreadUnlessOneIsNamed) {
    EXPECT_TRUE(onUiThread());
    bool worker = true;
    std::thread([&] { worker = onUiThread(); }).join();
    EXPECT_FALSE(worker);
    std::promise<void> namedNow;
    std::promise<void> looked;
    bool named = false;
    std::thread uiThread([&] {
        const ScopedUiThread naming;
        named = onUiThread();
        namedNow.set_value();
        looked.get_future().wait();
    });
    namedNow.get_future().wait();
    const bool mainWhileNamed = onUiThread();
    looked.set_value();
    uiThread.join();
    EXPECT_TRUE(named);
    EXPECT_FALSE(mainWhileNamed);
    EXPECT_TRUE(onUiThread()) << "the main thread again once the named one let go";
}

TEST(UiThread, AnotherThreadShowsNothingAndEndsNothing) {
    // A script that would answer anything: it is never asked.
    const ScopedUiScript script("answer OK\nfont\n");
    MessageBoxRequest box;
    box.caption = "Question";
    EXPECT_NE(thrownOnAWorker([&] { showMessageBox(box); }).find("the message box \"Question\""),
              std::string::npos);
    EXPECT_NE(thrownOnAWorker([] { chooseFont(FontSpec{}, "Font"); }), "none");
    {
        const ScopedProgramEndCapture capture;
        EXPECT_NE(thrownOnAWorker([] { haltProgram("Disk Error"); }).find("end of the program"),
                  std::string::npos);
        EXPECT_NE(thrownOnAWorker([] { stopPrompt("Stop here"); }), "none");
    }
    EXPECT_TRUE(uiRecord().empty());
    EXPECT_EQ(remainingUiSteps().size(), 2U);
}

TEST(UiThread, AHiddenWindowWorksOnAWorkerAndAVisibleOneIsRefused) {
    const ScopedUiScript script("");
    std::string pressed;
    const std::string hidden = thrownOnAWorker([&] {
        Window window(askWindow());
        window.setWindowHidden(true);
        window.open();
        window.pressButton("?Ok");
        while (const auto event = window.nextEvent()) {
            if (event->kind == EventKind::Accepted) {
                pressed = event->control;
                window.close();
            }
        }
        EXPECT_FALSE(window.shownToNobody());
    });
    EXPECT_EQ(hidden, "none");
    EXPECT_EQ(pressed, "?Ok");
    bool shownToNobody = false;
    const std::string madeVisible = thrownOnAWorker([&] {
        Window window(askWindow());
        window.setWindowHidden(true);
        window.open();
        window.pressButton("?Ok");
        window.nextEvent();
        try {
            window.setWindowHidden(false);
        } catch (...) {
            shownToNobody = window.shownToNobody();
            throw;
        }
    });
    EXPECT_NE(madeVisible.find("ASK$WINDOW"), std::string::npos) << madeVisible;
    EXPECT_TRUE(shownToNobody);
    EXPECT_NE(thrownOnAWorker([] {
                  Window window(askWindow());
                  window.open();
                  window.nextEvent();
              }),
              "none");
    EXPECT_TRUE(uiRecord().empty());
}

// A lock that counts how often it was parked.
class CountingLock final : public ParkableLock {
  public:
    bool park() override {
        ++parks;
        return true;
    }
    void resume() override { ++resumes; }
    int parks = 0;
    int resumes = 0;
};

bool allowWaits = true;

TEST(UserWaitTest, ParksEveryHeldLockInTheOrderTakenUnlessACheckFails) {
    CountingLock first;
    CountingLock second;
    noteLockTaken(first);
    noteLockTaken(second);
    addUserWaitCheck([] { return allowWaits; });
    {
        const UserWait forTheUser;
        EXPECT_EQ(first.parks, 1);
        EXPECT_EQ(second.parks, 1);
    }
    EXPECT_EQ(first.resumes, 1);
    EXPECT_EQ(second.resumes, 1);
    noteLockReleased(second);
    { const UserWait forTheUser; }
    EXPECT_EQ(first.parks, 2);
    EXPECT_EQ(second.parks, 1) << "a lock let go of is not parked";
    noteLockReleased(first);
}

TEST(UserWaitDeathTest, AFailingCheckIsAFaultOfTheLibrary) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserted in debug builds only";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    addUserWaitCheck([] { return allowWaits; });
    EXPECT_DEATH(
        {
            allowWaits = false;
            const UserWait forTheUser;
        },
        "keeps something across a wait");
}

}  // namespace
}  // namespace warden::runtime
