// The user's thread and his waits.
//
// Windows, message boxes and the font dialog belong to one thread of the process, the UI thread:
// the main thread (where a Qt host makes its QApplication), unless a ScopedUiThread names another
// one. Nothing is shown on any other thread: the user interface serves it as it serves a program
// without a display (ui_backend.h), and what would have to answer for a user it does not have (a
// message box, the font dialog, a window the dialog makes visible) throws NobodyToShow instead.
//
// While the UI thread waits for its user (a window for its next event, a message box or a menu for
// an answer), the locks it holds that other threads may share meanwhile (the libraries' export
// locks, runtime/program/export_lock.h) are parked: UserWait parks each of them when the wait
// begins and takes each back when it ends, in the order the thread took them.
//
// Invariants: the list of held locks is the calling thread's own; a lock is on it from the moment
// the thread takes it (outermost) until it lets go of it; a lock that refused to park is not taken
// back.
#pragma once

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace warden::runtime {

// True on the UI thread.
bool onUiThread();

// Makes the calling thread the UI thread while it lives (the one before it afterwards): for
// programs that drive the windows from a thread other than main, such as benchmarks that must
// measure on the main thread what another thread does beside a window.
class ScopedUiThread {
  public:
    ScopedUiThread();
    ~ScopedUiThread();
    ScopedUiThread(const ScopedUiThread&) = delete;
    ScopedUiThread& operator=(const ScopedUiThread&) = delete;

  private:
    std::thread::id previous_;
};

// Thrown where something would have to be shown to a user off the UI thread.
class NobodyToShow : public std::runtime_error {
  public:
    explicit NobodyToShow(const std::string& what);
};

// Throws NobodyToShow, naming `what`, when the calling thread is not the UI thread.
void requireUiThread(const std::string& what);

// A lock whose holder may let other threads in while it waits for its user.
class ParkableLock {
  public:
    // The holding thread begins to wait for its user: others may come in. False when the lock
    // stays held through the wait (then resume() is not called).
    virtual bool park() = 0;
    // The wait ended: the holding thread has the lock to itself again once this returns.
    virtual void resume() = 0;

  protected:
    ~ParkableLock() = default;
};

// For the locks: the calling thread took `lock` (its outermost hold) or let go of it.
void noteLockTaken(ParkableLock& lock);
void noteLockReleased(ParkableLock& lock);

// What must hold whenever a thread waits for its user, since other threads may come in beside
// the wait: a library adds its own check (the security library: no table transaction and no
// QUICKSCAN bracket is open). A check that fails is a fault of that library: asserted in debug
// builds; in the others the wait parks nothing, so that no other thread comes in.
using UserWaitCheck = bool (*)();
void addUserWaitCheck(UserWaitCheck check);

// While one lives, the calling thread waits for its user: every parkable lock it holds is parked,
// once every check has passed.
class UserWait {
  public:
    UserWait();
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

  private:
    std::vector<ParkableLock*> parked_;
};

}  // namespace warden::runtime
