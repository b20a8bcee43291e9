// The export lock and the caller's errors: a thread that holds the library keeps every other one
// out, but while it waits for its user (UserWait) one reading call of another thread at a time
// goes on beside it; a whole call of another thread waits for the holder's outermost call to end;
// the holder, coming in again from inside its wait, waits for the reading call to leave and lets
// readers in again when its inner call ends; a reading call cannot take the library whole. The
// caller's error frames: the innermost frame of a thread gets what is noted, the last note wins,
// an inner export keeps its own number, and each thread has its own.
#include "runtime/program/export_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "runtime/program/c_export.h"
#include "runtime/program/caller_error.h"
#include "runtime/windows/user_wait.h"

namespace warden::runtime {
namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerWithin = 20s;
constexpr auto kWrongEntryChance = 200ms;

// A call on another thread, and when it ended.
struct OtherThread {
    explicit OtherThread(std::function<void()> call) {
        std::promise<void> done;
        ended = done.get_future();
        thread = std::thread([call = std::move(call), done = std::move(done)]() mutable {
            call();
            done.set_value();
        });
    }
    ~OtherThread() { thread.join(); }
    OtherThread(const OtherThread&) = delete;
    OtherThread& operator=(const OtherThread&) = delete;

    bool endsWithin(std::chrono::milliseconds wait) const {
        return ended.wait_for(wait) == std::future_status::ready;
    }

    std::future<void> ended;
    std::thread thread;
};

TEST(ExportLockTest, AReaderWaitsForTheHolderUntilItWaitsForItsUser) {
    ExportLock lock;
    lock.lock();
    {
        OtherThread reader([&] {
            const ReadingAdmission admitted(lock);
            EXPECT_TRUE(admitted.besideWait());
            EXPECT_TRUE(lock.readingBesideWait());
            EXPECT_FALSE(lock.try_lock());
            EXPECT_THROW(lock.lock(), std::logic_error);
        });
        EXPECT_FALSE(reader.endsWithin(kWrongEntryChance));
        const UserWait forTheUser;
        EXPECT_TRUE(reader.endsWithin(kAnswerWithin));
    }
    lock.unlock();
}

TEST(ExportLockTest, AWholeCallWaitsForTheHoldersOutermostCallEvenThroughItsWait) {
    ExportLock lock;
    lock.lock();
    lock.lock();  // the holder's call inside its own call
    {
        OtherThread writer([&] {
            lock.lock();
            lock.unlock();
        });
        {
            const UserWait forTheUser;
            EXPECT_FALSE(writer.endsWithin(kWrongEntryChance));
        }
        lock.unlock();
        EXPECT_FALSE(writer.endsWithin(kWrongEntryChance));
        lock.unlock();
        EXPECT_TRUE(writer.endsWithin(kAnswerWithin));
    }
}

TEST(ExportLockTest, WithoutAHolderAReaderTakesTheLibraryWhole) {
    ExportLock lock;
    std::atomic<bool> whole = false;
    std::thread reader([&] {
        const ReadingAdmission admitted(lock);
        whole = !admitted.besideWait();
    });
    reader.join();
    EXPECT_TRUE(whole);
    EXPECT_TRUE(lock.try_lock());  // and let it go
    lock.unlock();
}

TEST(ExportLockTest, TheHolderComingInAgainWaitsForTheReaderAndThenLetsReadersInAgain) {
    ExportLock lock;
    lock.lock();
    {
        const UserWait forTheUser;
        std::promise<void> readerMayLeave;
        std::shared_future<void> mayLeave = readerMayLeave.get_future().share();
        std::promise<void> readerIn;
        std::future<void> in = readerIn.get_future();
        {
            OtherThread reader([&] {
                const ReadingAdmission admitted(lock);
                readerIn.set_value();
                mayLeave.wait();
            });
            in.wait();
            EXPECT_FALSE(lock.try_lock()) << "the holder came in beside a reader";
            readerMayLeave.set_value();
        }
        // The holder's own call from inside its wait (its event loop calling in): while it
        // runs, no reader gets in; when it ends, the lock is parked again.
        lock.lock();
        OtherThread second([&] { const ReadingAdmission admitted(lock); });
        EXPECT_FALSE(second.endsWithin(kWrongEntryChance));
        lock.unlock();
        EXPECT_TRUE(second.endsWithin(kAnswerWithin));
    }
    lock.unlock();
}

TEST(CallerErrorTest, TheInnermostFrameGetsTheLastNoteAndAnInnerExportKeepsItsOwn) {
    std::int32_t last = -1;
    {
        CallerErrorFrame outer(&last);
        noteCallerError(32);
        noteCallerError(0);  // notes nothing
        EXPECT_EQ(notedCallerError(), 32);
        {
            CallerErrorFrame inner(&last);
            EXPECT_EQ(notedCallerError(), 0);
            noteCallerError(104);
        }
        EXPECT_EQ(last, 104);
        EXPECT_EQ(notedCallerError(), 32);
        noteCallerError(46);
    }
    EXPECT_EQ(last, 46);
    noteCallerError(5);  // no frame: nothing
    EXPECT_EQ(last, 46);
    std::int32_t other = -1;
    std::thread([&] {
        CallerErrorFrame frame(&other);
        EXPECT_EQ(notedCallerError(), 0);
    }).join();
    EXPECT_EQ(other, 0);
}

std::int32_t& threadNumber() {
    thread_local std::int32_t number = 0;
    return number;
}

// Every failure becomes 7, except one that carries its own number.
std::int32_t failureSeven(std::int32_t) {
    try {
        throw;
    } catch (const ErrorForCaller& error) {
        return error.number();
    } catch (...) {
        return 7;
    }
}

TEST(CallerErrorTest, AnExportThatEndsWithAnExceptionAnswersItsFallbackAndItsNumber) {
    Exports exports(threadNumber, failureSeven);
    EXPECT_EQ(exportValue(exports, -1, [] { return 1; }), 1);
    EXPECT_EQ(threadNumber(), 0);
    EXPECT_EQ(exportValue(exports, -1,
                          []() -> int { throw ErrorForCaller(104, "nobody to show it to"); }),
              -1);
    EXPECT_EQ(threadNumber(), 104);
    std::string buffer;
    EXPECT_STREQ(
        exportText(
            exports, buffer, []() -> std::string { throw std::runtime_error("x"); }, "fallback"),
        "fallback");
    EXPECT_EQ(threadNumber(), 7);
    exportCall(exports, [] { noteCallerError(32); });
    EXPECT_EQ(threadNumber(), 32);
}

}  // namespace
}  // namespace warden::runtime
