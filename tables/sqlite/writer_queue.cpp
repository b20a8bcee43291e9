// The writers' queue of a container; see writer_queue.h.
#include "tables/sqlite/writer_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

namespace warden::tables::detail::sqlite {
namespace {

using Clock = std::chrono::steady_clock;

// The queue's bytes: the dispenser, then the slots. Above the share-lock window
// (0x7000000000 + 2^20) and far above SQLite's lock bytes.
constexpr long long kDispenser = 0x7100000000LL;
constexpr long long kFirstSlot = kDispenser + 1;
// How often a waiter looks at its predecessor's slot: a turn usually lasts a commit (a few
// hundred microseconds to a few milliseconds), so a change of turn is noticed within a small
// part of it.
constexpr std::chrono::microseconds kPoll{50};

void pause() {
    std::this_thread::sleep_for(kPoll);
}

}  // namespace

bool WriterQueue::lock(long long offset) const {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = offset;
    request.l_len = 1;
    if (fcntl(descriptor_, F_OFD_SETLK, &request) == 0) {
        return true;
    }
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) {
        return false;
    }
    throw std::system_error(errno, std::generic_category(), "a writer queue lock");
}

void WriterQueue::unlock(long long offset) const {
    struct flock request {};
    request.l_type = F_UNLCK;
    request.l_whence = SEEK_SET;
    request.l_start = offset;
    request.l_len = 1;
    fcntl(descriptor_, F_OFD_SETLK, &request);
}

int WriterQueue::anyHeld(int first, int last) const {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    request.l_start = kFirstSlot + first;
    request.l_len = last - first + 1;
    if (fcntl(descriptor_, F_OFD_GETLK, &request) != 0 || request.l_type == F_UNLCK) {
        return -1;
    }
    const long long held = std::max<long long>(request.l_start, kFirstSlot + first);
    return static_cast<int>(held - kFirstSlot);
}

bool WriterQueue::othersHold(int first, int last) const {
    return anyHeld(first, last) >= 0;
}

int WriterQueue::nextFreeSlot() const {
    std::vector<bool> held(kSlots, false);
    int count = 0;
    for (int from = 0; from < kSlots;) {
        const int found = anyHeld(from, kSlots - 1);
        if (found < 0) {
            break;
        }
        held[static_cast<std::size_t>(found)] = true;
        ++count;
        from = found + 1;
    }
    if (count == 0) {
        return 0;
    }
    if (count == kSlots) {
        return -1;
    }
    // The last in the queue is the held slot that the longest run of free slots follows.
    int tail = -1;
    int longestRun = -1;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!held[static_cast<std::size_t>(slot)]) {
            continue;
        }
        int run = 0;
        while (!held[static_cast<std::size_t>((slot + run + 1) % kSlots)]) {
            ++run;
        }
        if (run > longestRun) {
            longestRun = run;
            tail = slot;
        }
    }
    return (tail + 1) % kSlots;
}

int WriterQueue::nearestPredecessor() const {
    // Predecessors lie within half the ring before the slot; successors behind it, further
    // away going backwards, as long as fewer than half the slots are taken.
    constexpr int kHalf = kSlots / 2;
    const auto highestHeld = [this](int first, int last) {
        int highest = -1;
        while (first <= last) {
            const int found = anyHeld(first, last);
            if (found < 0) {
                break;
            }
            highest = found;
            first = found + 1;
        }
        return highest;
    };
    if (slot_ > 0) {
        const int found = highestHeld(std::max(0, slot_ - kHalf), slot_ - 1);
        if (found >= 0) {
            return found;
        }
    }
    if (slot_ < kHalf) {
        return highestHeld(kSlots - (kHalf - slot_), kSlots - 1);
    }
    return -1;
}

bool WriterQueue::waitForTurn(Clock::time_point deadline) {
    if (slot_ >= 0) {
        return true;
    }
    for (;;) {
        if (lock(kDispenser)) {
            const int slot = nextFreeSlot();
            if (slot >= 0 && lock(kFirstSlot + slot)) {
                slot_ = slot;
            }
            unlock(kDispenser);
            if (slot_ >= 0) {
                break;
            }
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        pause();
    }
    for (int predecessor = nearestPredecessor(); predecessor >= 0;) {
        if (Clock::now() >= deadline) {
            endTurn();
            return false;
        }
        pause();
        if (!othersHold(predecessor, predecessor)) {
            predecessor = nearestPredecessor();
        }
    }
    return true;
}

void WriterQueue::endTurn() {
    if (slot_ < 0) {
        return;
    }
    unlock(kFirstSlot + slot_);
    slot_ = -1;
}

}  // namespace warden::tables::detail::sqlite
