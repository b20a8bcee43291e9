// The lock under which the exports of one library run: one call at a time, with one exception.
//
// - lock(), try_lock(), unlock(): the library whole, for one thread. It is recursive for the
//   thread that holds it (a window's event loop lets that thread call in again: a host's timer,
//   the idle lock), and every other thread waits until that thread's outermost call has ended,
//   also while the holder waits for its user.
// - lockForReading(): for the calls that only read. While the holder waits for its user (its
//   UserWait, runtime/windows/user_wait.h, parked the lock), such a call of another thread is let
//   in beside the wait, one at a time; the holder's wait does not end before that call has gone.
//   Otherwise it takes the library whole, as lock() does.
//
// A call let in beside a wait must not take the library whole (it would wait for a wait that waits
// for it): lock() from it throws std::logic_error. What must hold before the holder lets anyone in
// (nothing the library keeps may span a wait, such as a table transaction) is checked by the wait
// itself (UserWait's checks).
//
// Invariants: at most one thread runs inside the library at a time: the holder, or one call let in
// beside the holder's wait. A call let in leaves before the holder goes on.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/windows/user_wait.h"

namespace warden::runtime {

class ExportLock final : public ParkableLock {
  public:
    // How a reading call was let in.
    enum class Admission {
        Whole,       // it holds the library whole, as lock() gives it
        BesideWait,  // beside the holder's wait for its user
    };

    ExportLock() = default;
    ExportLock(const ExportLock&) = delete;
    ExportLock& operator=(const ExportLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    Admission lockForReading();
    void unlockReading(Admission admission);

    // True when the calling thread was let in beside a wait (and may not take the library whole).
    bool readingBesideWait() const;

    bool park() override;
    void resume() override;

  private:
    // Waits until the holder may go on after a wait of its own: no call is let in any more.
    void takeBackFromReaders(std::unique_lock<std::mutex>& guard);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread::id holder_;
    int depth_ = 0;
    bool parked_ = false;
    // The depths at which the holder came in again while parked: the lock parks again when that
    // call ends.
    std::vector<int> parkAgainAt_;
    std::thread::id reader_;
    int readerDepth_ = 0;
    bool holderWaiting_ = false;  // the holder waits to take the lock back: no new reader
};

// One reading call's admission for the life of the object.
class ReadingAdmission {
  public:
    explicit ReadingAdmission(ExportLock& lock) : lock_(lock), admission_(lock.lockForReading()) {}
    ~ReadingAdmission() { lock_.unlockReading(admission_); }
    ReadingAdmission(const ReadingAdmission&) = delete;
    ReadingAdmission& operator=(const ReadingAdmission&) = delete;

    bool besideWait() const { return admission_ == ExportLock::Admission::BesideWait; }

  private:
    ExportLock& lock_;
    ExportLock::Admission admission_;
};

}  // namespace warden::runtime
