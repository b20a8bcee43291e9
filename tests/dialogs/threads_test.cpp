// Calls of other threads while a window of the library waits for its user on the UI thread, as
// the exports make them: the calls that only read answer while the window is open, through reads
// of their own (the window's record buffer and table position stay as they were); every other
// call, and a reading call that needs more (a first look at a procedure, an audit entry), waits
// for the window's export to end. On a thread other than the UI thread nothing is shown: a window
// or a login that needs one answers its failure value with WD_ERR_NO_WINDOW.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "dialogs/login.h"
#include "dialogs/user_browse.h"
#include "runtime/program/c_export.h"
#include "runtime/windows/window_scripted.h"
#include "security/caller_errors.h"
#include "security/export_calls.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

using namespace std::chrono_literals;
using store::SecurityTable;

// Long enough for a call let in beside the wait to answer on a busy machine; a call that is
// wrongly kept out is only found out after the window closed.
constexpr auto kAnswerWithin = 20s;
// How long a call that must wait is given to get in wrongly.
constexpr auto kWrongEntryChance = 300ms;

class ThreadsTest : public test::DialogFixture {
  protected:
    ThreadsTest() {
        boss = addUser("boss", "Bea", "Boss", store::kSupervisor);
        anna = addUser("anna", "Anna", "Adams", store::kOperator);
        logIn(boss, store::kSupervisor, "boss");
        // Anna works in another area, on another thread, with the rights 5 on ORDERS: the
        // procedure registered and her access record made by a call before the window opens.
        stock = core().names().registerName("STOCK");
        putAccess(stock, anna, store::kLevelSlot, store::kOperator);
        const std::int32_t orders = *core().names().procedureNumber(stock, "ORDERS");
        putAccess(stock, anna, orders, 5);
        putAccess(stock, anna, store::kWorkgroupSlot, 12);
        core().sessions().completeLogin(stock, anna, store::kOperator, "anna");
    }
    ~ThreadsTest() override { runtime::setScriptedWaitHook({}); }

    // WD_OPERATORBROWSE on this (the UI) thread, as the export runs it; `whileOpen` runs the
    // first time the browse waits for its user, then the script closes it.
    void browseWhile(const std::function<void()>& whileOpen) {
        bool done = false;
        runtime::setScriptedWaitHook([&](runtime::Window&) {
            if (!done) {
                done = true;
                whileOpen();
            }
        });
        const runtime::ScopedUiScript closing("press ?Close\n");
        runtime::exportCall(security::exports(), [&] { operatorBrowse(core(), app); });
        runtime::setScriptedWaitHook({});
        EXPECT_TRUE(done) << "the browse never waited";
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    }

    std::int16_t boss = 0;
    std::int16_t anna = 0;
    std::int32_t stock = 0;
};

TEST_F(ThreadsTest, TheReadingCallsOfAWorkerAnswerWhileTheBrowseWaits) {
    struct Answers {
        std::int32_t rights = -1;
        std::string login;
        std::string name;
        std::int32_t level = -1;
        std::int32_t workgroup = -1;
        std::int32_t error = -1;
    };
    Answers answers;
    bool answeredWhileOpen = false;
    bool bufferKept = false;
    bool positionKept = false;
    std::promise<void> answered;
    std::thread worker;
    browseWhile([&] {
        tables::Table& operators = state().tables()[SecurityTable::Operators].table();
        const tables::Record before = operators.record();
        const std::string position = operators.position();
        worker = std::thread([&] {
            std::string login;
            std::string name;
            answers.rights = security::exported::allowed(core(), "ORDERS", stock, 0);
            answers.login = security::exported::currentLogin(core(), stock, login);
            answers.name = security::exported::currentName(core(), stock, name);
            answers.level = security::exported::currentLevel(core(), stock);
            answers.workgroup = security::exported::currentWorkgroup(core(), stock);
            answers.error = security::lastCallerError();
            answered.set_value();
        });
        answeredWhileOpen =
            answered.get_future().wait_for(kAnswerWithin) == std::future_status::ready;
        bufferKept = operators.record() == before;
        positionKept = operators.position() == position;
    });
    worker.join();
    EXPECT_TRUE(answeredWhileOpen);
    EXPECT_TRUE(bufferKept) << "a worker's call changed the operator record buffer";
    EXPECT_TRUE(positionKept) << "a worker's call moved the operator table";
    EXPECT_EQ(answers.rights, 5);
    EXPECT_EQ(answers.login, "anna    ");
    EXPECT_EQ(answers.name, "Anna Adams" + std::string(15, ' '));
    EXPECT_EQ(answers.level, store::kOperator);
    EXPECT_EQ(answers.workgroup, 12);
    EXPECT_EQ(answers.error, 0);
}

// Each of these from a worker waits until the browse's export has returned, and then does what
// it does.
TEST_F(ThreadsTest, AWorkersWriteAndAReadingCallThatNeedsMoreWaitForTheBrowse) {
    struct Case {
        std::string what;
        std::function<void()> before;
        std::function<void()> call;
        std::function<void()> check;
    };
    std::int32_t answer = -1;
    const std::vector<Case> cases = {
        {"WD_ALLOWED of a procedure not registered yet", [] {},
         [&] { answer = security::exported::allowed(core(), "INVOICES", stock, 0); },
         [&] {
             EXPECT_EQ(answer, 0);  // her default access: none
             EXPECT_TRUE(core().names().registeredProcedureNumber(stock, "INVOICES").value);
         }},
        {"WD_ALLOWED with the activity audit on",
         [&] { core().audit().setOption(security::kActivityOn); },
         [&] { answer = security::exported::allowed(core(), "ORDERS", stock, 0); },
         [&] {
             core().audit().setOption(security::kActivityOff);
             EXPECT_EQ(answer, 5);
             // The browse's opening and the worker's access.
             EXPECT_EQ(storedRecords(SecurityTable::Audit).size(), 2U);
         }},
        // Last: it ends Anna's session.
        {"WD_LOGOUT", [] {},
         [&] {
             runtime::exportValue(security::exports(), 1, [&] { return core().logout(stock); });
         },
         [&] { EXPECT_FALSE(core().sessions().contains(stock)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        std::atomic<bool> finished = false;
        bool finishedWhileOpen = true;
        std::thread worker;
        browseWhile([&] {
            worker = std::thread([&] {
                c.call();
                finished = true;
            });
            std::this_thread::sleep_for(kWrongEntryChance);
            finishedWhileOpen = finished;
        });
        worker.join();
        EXPECT_FALSE(finishedWhileOpen) << "it ran while the window waited";
        EXPECT_TRUE(finished);
        c.check();
    }
}

// The host's own calls on the UI thread, from inside the window's wait (a timer of its event
// loop), go on at once, writes too, and the worker's reading calls still get in afterwards.
TEST_F(ThreadsTest, TheUiThreadsOwnCallsGoOnInsideTheWait) {
    std::int32_t logout = -1;
    std::int32_t rights = -1;
    bool answeredWhileOpen = false;
    std::promise<void> answered;
    std::thread worker;
    browseWhile([&] {
        logout = runtime::exportValue(security::exports(), 1, [&] { return core().logout(42); });
        worker = std::thread([&] {
            rights = security::exported::allowed(core(), "ORDERS", stock, 0);
            answered.set_value();
        });
        answeredWhileOpen =
            answered.get_future().wait_for(kAnswerWithin) == std::future_status::ready;
    });
    worker.join();
    EXPECT_EQ(logout, 1);
    EXPECT_TRUE(answeredWhileOpen);
    EXPECT_EQ(rights, 5);
}

// Off the UI thread no window is shown: the browse, and a login that would need its window,
// answer their failure value with WD_ERR_NO_WINDOW; a login with the right given credentials
// needs none and logs in. Nothing is recorded: the script would fail on any box or window.
TEST_F(ThreadsTest, OnAWorkerNothingIsShownAndWhatNeedsAWindowSaysSo) {
    addUserWithPassword("carl", "secret", store::kOperator);
    struct Outcome {
        std::int32_t answer = -1;
        std::int32_t error = -1;
    };
    const auto login = [&](std::string_view password, std::int32_t options) {
        return runtime::exportValue(security::exports(), 0, [&] {
            return dialogs::logIn(core(), LoginRequest{"SALES", "carl", password, options, {}});
        });
    };
    Outcome browse;
    Outcome right;
    Outcome wrong;
    Outcome wrongWithoutWindow;
    std::thread worker([&] {
        runtime::exportCall(security::exports(), [&] { operatorBrowse(core(), app); });
        browse.error = security::lastCallerError();
        right.answer = login("secret", WD_LOGIN_GIVEN);
        right.error = security::lastCallerError();
        wrong.answer = login("wrong", WD_LOGIN_GIVEN);
        wrong.error = security::lastCallerError();
        wrongWithoutWindow.answer = login("wrong", WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW);
        wrongWithoutWindow.error = security::lastCallerError();
    });
    worker.join();
    EXPECT_EQ(browse.error, WD_ERR_NO_WINDOW);
    EXPECT_EQ(right.answer, app);
    EXPECT_EQ(right.error, 0);
    EXPECT_EQ(wrong.answer, 0);
    EXPECT_EQ(wrong.error, WD_ERR_NO_WINDOW);
    EXPECT_EQ(wrongWithoutWindow.answer, 0);
    EXPECT_EQ(wrongWithoutWindow.error, WD_ERR_LOGIN_REFUSED);
    EXPECT_TRUE(runtime::uiRecord().empty());
    // The UI thread's own number is its own.
    EXPECT_EQ(security::lastCallerError(), 0);
}

}  // namespace
}  // namespace warden::dialogs
