// The Qt idle watch over the life of more than one application: a program that ends its
// QApplication and makes another (a host's test harness does) keeps its idle watch. The new
// application's input counts, and its timer runs the action. Each case makes its applications
// itself, so this program never uses the runtime's own application.
#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <chrono>

#include "runtime/windows/idle_watch.h"
#include "runtime/windows/qt/qt_module.h"

namespace warden::runtime {
namespace {

using namespace std::chrono_literals;

class IdleWatchApplicationsTest : public ::testing::Test {
  protected:
    ~IdleWatchApplicationsTest() override {
        disarmIdleWatch();
        setIdleClockForTests({});
    }

    // Arms the watch in an application that then ends.
    void armInAnEarlierApplication(std::chrono::milliseconds period) {
        const QApplication earlier(argc_, argv_);
        armIdleWatch(period, [this] {
            ++runs_;
            return true;
        });
    }

    int argc_ = 1;
    char name_[8] = "idle";
    char* argv_[2] = {name_, nullptr};
    int runs_ = 0;
};

TEST_F(IdleWatchApplicationsTest, TheInputOfALaterApplicationCounts) {
    auto now = std::chrono::steady_clock::time_point{} + 24h;
    setIdleClockForTests([&now] { return now; });
    armInAnEarlierApplication(10min);
    const QApplication later(argc_, argv_);
    QWidget window;
    window.show();
    now += 9min;
    QTest::keyClick(&window, Qt::Key_A);
    now += 9min;
    checkIdleNowForTests();
    EXPECT_EQ(runs_, 0) << "the key in the later application did not count";
}

TEST_F(IdleWatchApplicationsTest, TheTimerOfALaterApplicationRunsTheAction) {
    armInAnEarlierApplication(50ms);
    const QApplication later(argc_, argv_);
    EXPECT_TRUE(QTest::qWaitFor([this] { return runs_ > 0; }, 5000));
}

}  // namespace
}  // namespace warden::runtime
