// The idle lock through the scripted backend, whose step `idle` lets the idle time pass: the
// lock screen comes up over the dialog that waits and unlocks with the password, then comes up
// again the next time; the minutes (0 and less turn it off, more than a day count as a day, and
// WD_OMITTED reads the IdleLockMinutes setting); never a second lock over a lock; over the user
// form it goes back to the form and leaves the user being changed as he was; while nobody is
// logged in it stays down; a later arming replaces the earlier, for whichever application; while
// an export of another thread holds the library, the lock waits for it without blocking.
#include "dialogs/idle_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/change_password.h"
#include "dialogs/lock_screen.h"
#include "dialogs/login.h"
#include "dialogs/user_form.h"
#include "runtime/windows/idle_watch.h"
#include "security/library_state.h"
#include "tests/dialogs/dialog_fixture.h"
#include "warden.h"

namespace warden::dialogs {
namespace {

using namespace std::chrono_literals;

constexpr const char* kUnlock = "type ?Password secret\nkey Enter\n";

class IdleLockTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;
    ~IdleLockTest() override { disarmIdleLock(); }

    // Runs the change-password window of `app`'s user with `steps`.
    void inChangePassword(const std::string& steps) {
        runtime::installUiScript(steps);
        changePassword(core(), app);
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    }

    // The windows and covers opened and closed, in order.
    static std::vector<std::string> windowsAndCovers() {
        std::vector<std::string> events;
        for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
            const std::string event = entry.detail("event");
            if ((entry.kind == "window" && (event == "open" || event == "close")) ||
                entry.kind == "cover") {
                events.push_back(entry.detail("name") + " " + entry.detail("event"));
            }
        }
        return events;
    }

    static std::size_t locksShown() { return shown("cover", "event", "open").size(); }
};

TEST_F(IdleLockTest, ComesUpWhenTheIdleTimePassesAndAgainAfterTheUnlock) {
    logInAs("smith", "secret", store::kOperator);
    setIdleLock(core(), app, 5);
    EXPECT_EQ(runtime::idleWatchPeriod(), 5min);
    inChangePassword(std::string("idle\n"
                                 "expect ?CurrentLogin value smith\n"
                                 "type ?Password wrong\n"
                                 "key Enter\n"
                                 "answer OK \"Invalid Password\"\n") +
                     kUnlock +
                     "expect window title \"Change User Password\"\n"
                     "idle\n" +
                     kUnlock + "press ?Cancel\n");
    EXPECT_EQ(windowsAndCovers(), (std::vector<std::string>{
                                      "WD_CHANGEPASSWORD$WINDOW open",
                                      "WD_LOCKSCREEN$BLACKWINDOW open",
                                      "WD_LOCKSCREEN$WINDOW open",
                                      "WD_LOCKSCREEN$WINDOW close",
                                      "WD_LOCKSCREEN$BLACKWINDOW close",
                                      "WD_LOCKSCREEN$BLACKWINDOW open",
                                      "WD_LOCKSCREEN$WINDOW open",
                                      "WD_LOCKSCREEN$WINDOW close",
                                      "WD_LOCKSCREEN$BLACKWINDOW close",
                                      "WD_CHANGEPASSWORD$WINDOW close",
                                  }));
    EXPECT_TRUE(recordKeeps("secret"));
    EXPECT_EQ(operatorHolders(), 0);
    EXPECT_TRUE(runtime::idleWatchArmed());
}

struct MinutesCase {
    const char* name;
    std::int32_t minutes;
    std::chrono::minutes period;  // 0: off
};

const MinutesCase kMinutesCases[] = {
    {"OneMinute", 1, 1min},
    {"ADay", 24 * 60, 24h},
    {"MoreThanADayIsADay", 24 * 60 + 1, 24h},
    {"TheMostIsADay", std::numeric_limits<std::int32_t>::max(), 24h},
    {"ZeroIsOff", 0, 0min},
    {"NegativeIsOff", -1, 0min},
    {"MostNegativeButOmittedIsOff", WD_OMITTED + 1, 0min},
};

class IdleLockMinutesTest : public IdleLockTest,
                            public ::testing::WithParamInterface<MinutesCase> {};

TEST_P(IdleLockMinutesTest, TheMinutesArmItOrTurnItOff) {
    logInAs("smith", "secret", store::kOperator);
    setIdleLock(core(), app, 5);
    setIdleLock(core(), app, GetParam().minutes);
    EXPECT_EQ(runtime::idleWatchPeriod(), GetParam().period);
    if (GetParam().period == 0min) {
        EXPECT_FALSE(runtime::idleWatchArmed());
        inChangePassword("idle\npress ?Cancel\n");
        EXPECT_EQ(locksShown(), 0U);
        EXPECT_EQ(shown("idle", "armed", "no").size(), 1U);
    }
}

INSTANTIATE_TEST_SUITE_P(Minutes, IdleLockMinutesTest, ::testing::ValuesIn(kMinutesCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct SettingCase {
    const char* name;
    const char* settings;  // of section Warden, after the path
    std::chrono::minutes period;
};

const SettingCase kSettingCases[] = {
    {"TheSetting", "IdleLockMinutes=15\n", 15min},
    {"NoSettingIsOff", "", 0min},
    {"ABlankSettingIsOff", "IdleLockMinutes=\n", 0min},
    {"NotANumberIsOff", "IdleLockMinutes=soon\n", 0min},
    {"ZeroIsOff", "IdleLockMinutes=0\n", 0min},
    {"MoreThanADayIsADay", "IdleLockMinutes=100000\n", 24h},
};

class IdleLockSettingTest : public IdleLockTest, public ::testing::WithParamInterface<SettingCase> {
  protected:
    IdleLockSettingTest() : IdleLockTest(security::test::fixedText, {}, GetParam().settings) {}
};

TEST_P(IdleLockSettingTest, OmittedMinutesComeFromTheSetting) {
    logInAs("smith", "secret", store::kOperator);
    setIdleLock(core(), app, 5);
    setIdleLock(core(), app, WD_OMITTED);
    EXPECT_EQ(runtime::idleWatchPeriod(), GetParam().period);
    EXPECT_EQ(runtime::idleWatchArmed(), GetParam().period > 0min);
}

INSTANTIATE_TEST_SUITE_P(Settings, IdleLockSettingTest, ::testing::ValuesIn(kSettingCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(IdleLockTest, NeverComesUpOverALockScreen) {
    logInAs("smith", "secret", store::kOperator);
    setIdleLock(core(), app, 5);
    // The host's own lock screen.
    runtime::installUiScript(std::string("idle\n") + kUnlock);
    lockScreen(core(), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(locksShown(), 1U);
    // Its own.
    inChangePassword(std::string("idle\nidle\n") + kUnlock + "press ?Cancel\n");
    EXPECT_EQ(locksShown(), 1U);
    EXPECT_EQ(shown("idle", "window", "WD_LOCKSCREEN$WINDOW").size(), 1U);
}

TEST_F(IdleLockTest, OverTheUserFormItGoesBackToTheFormAndLeavesItsUserAsHeWas) {
    const std::int16_t boss = logInAs("boss", "secret", store::kSupervisor);
    const std::int16_t anna = addUser("anna", "Anna", "Smith", store::kOperator);
    holdUser(anna);
    setIdleLock(core(), app, 5);
    const runtime::ScopedUiScript steps(std::string("type ?FirstName Annette\n"
                                                    "idle\n"
                                                    "expect ?CurrentLogin value boss\n") +
                                        kUnlock +
                                        "expect window title \"Update Users - SALES\"\n"
                                        "expect ?FirstName value Annette\n"
                                        "expect ?Login value anna\n"
                                        "press ?Ok\n");
    EXPECT_EQ(run(runUserForm, security::WindowRequest::Change),
              security::WindowResponse::Completed);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(locksShown(), 1U);
    const auto changed = storedUser(anna);
    ASSERT_TRUE(changed);
    EXPECT_EQ(runtime::trimRight(changed->text("FIRSTNAME")), "Annette");
    EXPECT_EQ(runtime::trimRight(changed->text("SURNAME")), "Smith");
    const auto supervisor = storedUser(boss);
    ASSERT_TRUE(supervisor);
    EXPECT_EQ(runtime::trimRight(supervisor->text("FIRSTNAME")), "First");
}

TEST_F(IdleLockTest, StaysDownWhileNobodyIsLoggedIn) {
    addUserWithPassword("smith", "secret", store::kOperator);
    setIdleLock(core(), app, 5);
    runtime::installUiScript(
        "idle\n"
        "type ?Login smith\n"
        "type ?Password secret\n"
        "key Enter\n");
    EXPECT_EQ(dialogs::logIn(core(), LoginRequest{"SALES", {}, {}, 0, ""}), app);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(shown("idle", "armed", "yes").size(), 1U);
    EXPECT_EQ(locksShown(), 0U);
    // Once he is logged in, it comes up for him.
    inChangePassword(std::string("idle\nexpect ?CurrentLogin value smith\n") + kUnlock +
                     "press ?Cancel\n");
    EXPECT_EQ(locksShown(), 1U);
}

TEST_F(IdleLockTest, ALaterArmingReplacesTheEarlierWhateverTheApplication) {
    logInAs("smith", "secret", store::kOperator);
    const std::int32_t stock = core().names().registerName("STOCK");
    const std::int16_t jones = addUserWithPassword("jones", "secret", store::kOperator);
    core().sessions().startLogin(stock, 0);
    core().sessions().completeLogin(stock, jones, store::kOperator, "jones");
    setIdleLock(core(), app, 5);
    setIdleLock(core(), stock, 7);
    EXPECT_EQ(runtime::idleWatchPeriod(), 7min);
    inChangePassword(std::string("idle\nexpect ?CurrentLogin value jones\n") + kUnlock +
                     "press ?Cancel\n");
    EXPECT_EQ(locksShown(), 1U);
}

TEST_F(IdleLockTest, WhileAnotherThreadsExportHoldsTheLibraryItWaitsWithoutBlocking) {
    logInAs("smith", "secret", store::kOperator);
    setIdleLock(core(), app, 5);
    runtime::installUiScript(kUnlock);
    std::promise<void> holding;
    std::promise<void> looked;
    std::thread otherExport([&] {
        const std::lock_guard atWork(security::libraryLock());
        holding.set_value();
        // Held until the watch has looked; the limit only keeps a watch that waits for the
        // library from hanging the test.
        looked.get_future().wait_for(5s);
    });
    holding.get_future().wait();
    const runtime::IdleOutcome whileHeld = runtime::idlePeriodPassed();
    looked.set_value();
    otherExport.join();
    EXPECT_EQ(whileHeld, runtime::IdleOutcome::Deferred);
    EXPECT_EQ(locksShown(), 0U);
    // The watch looks again a moment later: now the lock comes up.
    EXPECT_EQ(runtime::idlePeriodPassed(), runtime::IdleOutcome::Ran);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_EQ(locksShown(), 1U);
}

}  // namespace
}  // namespace warden::dialogs
