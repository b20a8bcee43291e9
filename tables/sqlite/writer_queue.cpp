// The writers' queue of a container; see writer_queue.h.
#include "tables/sqlite/writer_queue.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace warden::tables::detail::sqlite {
namespace {

using Clock = std::chrono::steady_clock;

// The queue's bytes: the dispenser, then two bytes per slot (the turn byte, held from joining
// to the end of the turn, and the waiting byte, held from joining until the turn comes). Above
// the share-lock window (0x7000000000 + 2^20) and far above SQLite's lock bytes.
constexpr long long kDispenser = 0x7100000000LL;
constexpr long long kFirstSlot = kDispenser + 1;

constexpr long long turnByte(int slot) {
    return kFirstSlot + 2LL * slot;
}
constexpr long long waitingByte(int slot) {
    return kFirstSlot + 2LL * slot + 1;
}
// How often a waiter looks at its predecessor's slot: a turn usually lasts a commit (a few
// hundred microseconds to a few milliseconds), so a change of turn is noticed within a small
// part of it.
constexpr std::chrono::microseconds kPoll{50};

// How long the writer next in line looks at the turn ahead of it before it waits blocked (a
// few commits on a disk that syncs), and how long it sleeps between two looks.
constexpr std::chrono::microseconds kSpin{3000};
constexpr std::chrono::microseconds kLook{10};
constexpr unsigned long kLookSlack = 1000;  // nanoseconds

void pause() {
    std::this_thread::sleep_for(kPoll);
}

// True when this process may run on CPUs that the machine does not keep busy: more than two,
// with the load of the last minute under all of them but one.
bool cpusToSpare() {
    static const int cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }();
    double load = 0;
    return cpus > 2 && getloadavg(&load, 1) == 1 && load < cpus - 1;
}

// A lock request of `type` on `length` bytes from `offset`.
struct flock byteRange(short type, long long offset, long long length = 1) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = offset;
    request.l_len = length;
    return request;
}

}  // namespace

// The thread that makes the blocking waits for a slot. It works through a file description of
// its own (so that its read lock never mixes with the queue's locks and a descriptor it still
// needs is never closed under it) and lives as long as the queue, or, when it is blocked as the
// queue goes, until that wait ends.
class WriterQueue::Helper {
  public:
    static std::shared_ptr<Helper> start(int queueDescriptor) {
        const std::string self = "/proc/self/fd/" + std::to_string(queueDescriptor);
        const int descriptor = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) {
            return nullptr;
        }
        auto helper = std::shared_ptr<Helper>(new Helper(descriptor));
        try {
            // The thread keeps the helper alive; nobody waits for it to end.
            std::thread(&Helper::run, helper).detach();
        } catch (const std::system_error&) {
            ::close(descriptor);
            return nullptr;
        }
        return helper;
    }

    // A child made by fork() has the memory of the helper but not its thread.
    bool ownedByThisProcess() const { return pid_ == getpid(); }

    // Asks for a wait until the byte at `offset` is free; false when the helper is still in an
    // earlier wait, or when `deadline` passed first.
    bool waitUntilFree(long long offset, Clock::time_point deadline) {
        std::unique_lock guard(mutex_);
        if (busy_) {
            return false;
        }
        busy_ = true;
        request_ = offset;
        const std::uint64_t asked = ++asked_;
        changed_.notify_all();
        return changed_.wait_until(guard, deadline, [&] { return answered_ >= asked; });
    }

    // Ends the thread: at once when it waits for work, after its wait otherwise.
    void stop() {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }

  private:
    explicit Helper(int descriptor) : descriptor_(descriptor), pid_(getpid()) {}

    static void run(std::shared_ptr<Helper> self) { self->serve(); }

    void serve() {
        std::unique_lock guard(mutex_);
        for (;;) {
            changed_.wait(guard, [&] { return stopping_ || request_ >= 0; });
            if (stopping_) {
                break;
            }
            struct flock request = byteRange(F_RDLCK, request_);
            request_ = -1;
            const std::uint64_t serving = asked_;
            guard.unlock();
            while (fcntl(descriptor_, F_OFD_SETLKW, &request) != 0 && errno == EINTR) {
            }
            request.l_type = F_UNLCK;
            fcntl(descriptor_, F_OFD_SETLK, &request);
            guard.lock();
            answered_ = serving;
            busy_ = false;
            changed_.notify_all();
        }
        guard.unlock();
        ::close(descriptor_);
    }

    int descriptor_;
    pid_t pid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long long request_ = -1;
    std::uint64_t asked_ = 0;
    std::uint64_t answered_ = 0;
    bool busy_ = false;
    bool stopping_ = false;
};

WriterQueue::~WriterQueue() {
    if (helper_ && helper_->ownedByThisProcess()) {
        helper_->stop();
    }
    if (ownDescriptor_ >= 0) {
        ::close(ownDescriptor_);
    }
}

void WriterQueue::leaveParentsQueue() {
    if (process_ == getpid()) {
        return;
    }
    process_ = getpid();
    slot_ = -1;
    if (helper_) {
        // Its mutex may have been held by the thread that this process does not have, so the
        // parent's helper is neither used nor destroyed here.
        new std::shared_ptr<Helper>(std::move(helper_));
        helper_.reset();
    }
    const int inherited = ownDescriptor_;
    ownDescriptor_ = -1;
    if (descriptor_ >= 0) {
        const int access = fcntl(descriptor_, F_GETFL) & O_ACCMODE;
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
        ownDescriptor_ = ::open(self.c_str(), access | O_CLOEXEC);
    }
    if (inherited >= 0) {
        ::close(inherited);  // the parent's description stays open in the parent
    }
    descriptor_ = ownDescriptor_;
}

bool WriterQueue::waitUntilFree(long long offset, Clock::time_point deadline) {
    if (!othersHoldByte(offset)) {
        return true;
    }
    if (!helper_) {
        helper_ = Helper::start(descriptor_);
    }
    if (helper_ && helper_->waitUntilFree(offset, deadline)) {
        return true;
    }
    // The helper is still in a wait that an earlier writer gave up, or there is none: poll.
    while (othersHoldByte(offset)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        pause();
    }
    return true;
}

bool WriterQueue::pollUntilFree(long long offset, Clock::time_point until) const {
    // The thread's timer slack (50 microseconds by default) would stretch every short sleep:
    // for the looks it is a microsecond, and then what it was.
    const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    prctl(PR_SET_TIMERSLACK, kLookSlack, 0, 0, 0);
    bool free = true;
    while (othersHoldByte(offset)) {
        if (Clock::now() >= until) {
            free = false;
            break;
        }
        std::this_thread::sleep_for(kLook);
    }
    if (slack > 0) {
        prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
    }
    return free;
}

bool WriterQueue::lock(long long offset) const {
    struct flock request = byteRange(F_WRLCK, offset);
    if (fcntl(descriptor_, F_OFD_SETLK, &request) == 0) {
        return true;
    }
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) {
        return false;
    }
    throw std::system_error(errno, std::generic_category(), "a writer queue lock");
}

void WriterQueue::unlock(long long offset) const {
    struct flock request = byteRange(F_UNLCK, offset);
    fcntl(descriptor_, F_OFD_SETLK, &request);
}

int WriterQueue::anyHeld(int first, int last) const {
    struct flock request =
        byteRange(F_WRLCK, turnByte(first), waitingByte(last) - turnByte(first) + 1);
    if (fcntl(descriptor_, F_OFD_GETLK, &request) != 0 || request.l_type == F_UNLCK) {
        return -1;
    }
    const long long held = std::max<long long>(request.l_start, turnByte(first));
    return static_cast<int>((held - kFirstSlot) / 2);
}

bool WriterQueue::othersHoldByte(long long offset) const {
    struct flock request = byteRange(F_WRLCK, offset);
    return fcntl(descriptor_, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}

int WriterQueue::nextFreeSlot() const {
    // The kernel answers with the first conflicting lock in its own order (by owner), not the
    // lowest, so the slots on both sides of each one found are looked at.
    std::vector<bool> held(kSlots, false);
    int count = 0;
    std::vector<std::pair<int, int>> ranges{{0, kSlots - 1}};
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        const int found = first <= last ? anyHeld(first, last) : -1;
        if (found < 0) {
            continue;
        }
        held[static_cast<std::size_t>(found)] = true;
        ++count;
        ranges.emplace_back(first, found - 1);
        ranges.emplace_back(found + 1, last);
    }
    if (count == 0) {
        return 0;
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
    if (longestRun <= kSlots / 2) {
        // Joining would make the queue span more than half the ring: the head would take the
        // last for its predecessor, or a waiter miss its own. Full for now.
        return -1;
    }
    return (tail + 1) % kSlots;
}

int WriterQueue::nearestPredecessor(int slot) const {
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
    if (slot > 0) {
        const int found = highestHeld(std::max(0, slot - kHalf), slot - 1);
        if (found >= 0) {
            return found;
        }
    }
    if (slot < kHalf) {
        return highestHeld(kSlots - (kHalf - slot), kSlots - 1);
    }
    return -1;
}

bool WriterQueue::waitForTurn(Clock::time_point deadline) {
    leaveParentsQueue();
    if (slot_ >= 0) {
        return true;
    }
    if (descriptor_ < 0) {
        return false;
    }
    for (;;) {
        if (lock(kDispenser)) {
            const int slot = nextFreeSlot();
            if (slot >= 0 && lock(turnByte(slot))) {
                if (lock(waitingByte(slot))) {
                    slot_ = slot;
                } else {
                    unlock(turnByte(slot));
                }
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
    for (int predecessor = nearestPredecessor(slot_); predecessor >= 0;
         predecessor = nearestPredecessor(slot_)) {
        bool waited = false;
        if (othersHoldByte(waitingByte(predecessor))) {
            // Still waiting itself: blocked until its turn comes, when this writer is next.
            waited = waitUntilFree(waitingByte(predecessor), deadline);
        } else {
            // At its turn (or gone): a turn is usually about as short as a wake-up through the
            // helper. With CPUs to spare the writer next in line first looks again every few
            // microseconds, asleep between the looks; on a busy machine the looks would take the
            // CPU from the writer at its turn, and it waits blocked at once.
            waited = (cpusToSpare() && pollUntilFree(turnByte(predecessor),
                                                     std::min(deadline, Clock::now() + kSpin))) ||
                     waitUntilFree(turnByte(predecessor), deadline);
        }
        if (!waited) {
            endTurn();
            return false;
        }
    }
    unlock(waitingByte(slot_));  // the writer behind may watch this turn now
    return true;
}

void WriterQueue::endTurn() {
    leaveParentsQueue();
    if (slot_ < 0) {
        return;
    }
    unlock(waitingByte(slot_));
    unlock(turnByte(slot_));
    slot_ = -1;
}

}  // namespace warden::tables::detail::sqlite
