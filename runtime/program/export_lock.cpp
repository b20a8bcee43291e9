// The export lock of a library; see export_lock.h.
#include "runtime/program/export_lock.h"

#include <stdexcept>
#include <utility>

namespace warden::runtime {

void ExportLock::lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    if (reader_ == self) {
        throw std::logic_error(
            "a call let in beside a window's wait cannot take the library whole");
    }
    if (holder_ == self) {
        if (parked_) {
            // In again from the holder's own wait (its event loop): the readers leave first, and
            // the lock parks again when this call ends.
            takeBackFromReaders(guard);
            parked_ = false;
            parkAgainAt_.push_back(depth_ + 1);
        }
        ++depth_;
        return;
    }
    changed_.wait(guard, [this] { return depth_ == 0 && readerDepth_ == 0; });
    holder_ = self;
    depth_ = 1;
    guard.unlock();
    noteLockTaken(*this);
}

bool ExportLock::try_lock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock guard(mutex_);
    if (reader_ == self) {
        return false;
    }
    if (holder_ == self) {
        if (parked_) {
            if (readerDepth_ > 0) {
                return false;
            }
            parked_ = false;
            parkAgainAt_.push_back(depth_ + 1);
        }
        ++depth_;
        return true;
    }
    if (depth_ != 0 || readerDepth_ != 0) {
        return false;
    }
    holder_ = self;
    depth_ = 1;
    guard.unlock();
    noteLockTaken(*this);
    return true;
}

void ExportLock::unlock() {
    std::unique_lock guard(mutex_);
    if (!parkAgainAt_.empty() && parkAgainAt_.back() == depth_) {
        parkAgainAt_.pop_back();
        parked_ = true;
        changed_.notify_all();
    }
    if (--depth_ > 0) {
        return;
    }
    holder_ = {};
    changed_.notify_all();
    guard.unlock();
    noteLockReleased(*this);
}

ExportLock::Admission ExportLock::lockForReading() {
    const std::thread::id self = std::this_thread::get_id();
    {
        std::unique_lock guard(mutex_);
        if (reader_ == self) {
            ++readerDepth_;
            return Admission::BesideWait;
        }
        if (holder_ != self) {
            changed_.wait(guard, [this] {
                return readerDepth_ == 0 && (depth_ == 0 || (parked_ && !holderWaiting_));
            });
            if (depth_ != 0) {
                reader_ = self;
                readerDepth_ = 1;
                return Admission::BesideWait;
            }
            holder_ = self;
            depth_ = 1;
            guard.unlock();
            noteLockTaken(*this);
            return Admission::Whole;
        }
    }
    lock();  // the holder itself: its own call, also from inside its wait
    return Admission::Whole;
}

void ExportLock::unlockReading(Admission admission) {
    if (admission == Admission::Whole) {
        unlock();
        return;
    }
    const std::lock_guard guard(mutex_);
    if (--readerDepth_ == 0) {
        reader_ = {};
        changed_.notify_all();
    }
}

bool ExportLock::readingBesideWait() const {
    const std::lock_guard guard(mutex_);
    return reader_ == std::this_thread::get_id();
}

bool ExportLock::park() {
    const std::lock_guard guard(mutex_);
    if (holder_ != std::this_thread::get_id() || parked_) {
        return false;
    }
    parked_ = true;
    changed_.notify_all();
    return true;
}

void ExportLock::resume() {
    std::unique_lock guard(mutex_);
    takeBackFromReaders(guard);
    parked_ = false;
}

void ExportLock::takeBackFromReaders(std::unique_lock<std::mutex>& guard) {
    holderWaiting_ = true;
    changed_.wait(guard, [this] { return readerDepth_ == 0; });
    holderWaiting_ = false;
}

}  // namespace warden::runtime
