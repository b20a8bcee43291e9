// The UI thread and the waits for its user; see user_wait.h.
#include "runtime/windows/user_wait.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>

namespace warden::runtime {
namespace {

// The thread a ScopedUiThread names; no thread (the default id): the main thread.
std::atomic<std::thread::id>& namedUiThread() {
    static std::atomic<std::thread::id> named{};
    return named;
}

struct Checks {
    std::mutex lock;
    std::vector<UserWaitCheck> checks;
};

// Never destroyed: a library adds its check at load and may wait for its user until the end.
Checks& waitChecks() {
    static auto* const checks = new Checks;
    return *checks;
}

bool everyCheckPasses() {
    Checks& all = waitChecks();
    const std::lock_guard guard(all.lock);
    return std::all_of(all.checks.begin(), all.checks.end(),
                       [](UserWaitCheck check) { return check(); });
}

// The parkable locks this thread holds, in the order it took them.
thread_local std::vector<ParkableLock*> heldLocks;

bool onMainThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

}  // namespace

bool onUiThread() {
    const std::thread::id named = namedUiThread().load(std::memory_order_acquire);
    return named == std::thread::id{} ? onMainThread() : named == std::this_thread::get_id();
}

ScopedUiThread::ScopedUiThread()
    : previous_(namedUiThread().exchange(std::this_thread::get_id(), std::memory_order_acq_rel)) {}

ScopedUiThread::~ScopedUiThread() {
    namedUiThread().store(previous_, std::memory_order_release);
}

NobodyToShow::NobodyToShow(const std::string& what)
    : std::runtime_error(what + " cannot be shown: this is not the program's UI thread") {}

void requireUiThread(const std::string& what) {
    if (!onUiThread()) {
        throw NobodyToShow(what);
    }
}

void noteLockTaken(ParkableLock& lock) {
    heldLocks.push_back(&lock);
}

void noteLockReleased(ParkableLock& lock) {
    const auto found = std::find(heldLocks.rbegin(), heldLocks.rend(), &lock);
    if (found != heldLocks.rend()) {
        heldLocks.erase(std::next(found).base());
    }
}

void addUserWaitCheck(UserWaitCheck check) {
    Checks& all = waitChecks();
    const std::lock_guard guard(all.lock);
    if (std::find(all.checks.begin(), all.checks.end(), check) == all.checks.end()) {
        all.checks.push_back(check);
    }
}

UserWait::UserWait() {
    if (!everyCheckPasses()) {
        assert(!"a library keeps something across a wait for the user that others would see");
        return;
    }
    for (ParkableLock* lock : heldLocks) {
        if (lock->park()) {
            parked_.push_back(lock);
        }
    }
}

UserWait::~UserWait() {
    // In the order they were taken: a call let in beside the wait may take a later lock (a
    // look-up of texts), never an earlier one.
    for (ParkableLock* lock : parked_) {
        lock->resume();
    }
}

}  // namespace warden::runtime
