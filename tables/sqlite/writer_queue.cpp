// The writers' queue of a container; see writer_queue.h.
#include "tables/sqlite/writer_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// The slots ahead of a writer lie within half the ring before its own, those behind it within
// half the ring after it.
constexpr int kHalfRing = WriterQueue::kSlots / 2;

// How long a writer sleeps between two looks when it has no bell to wait for (and between two
// tries at a dispenser that another writer holds for a moment).
constexpr std::chrono::microseconds kPoll{50};
// How long a waiter waits for its bell before it looks at the locks again: the most that a
// predecessor that rings nobody (killed at its turn) costs. Longer than a scheduler tick (4 ms
// at 250 Hz), so that on a busy CPU the tick's timer, not this one, is the next to fire, and a
// ring does not cost a reprogramming of the timer.
constexpr std::chrono::microseconds kBellLook{5000};
// How many bytes a waiter takes from its bell at one look: all that its predecessor sends, and
// a bounded number of a stranger's.
constexpr int kBellDrain = 64;

// How long the writer next in line looks at the turn ahead of it before it waits for its bell
// (a few commits on a disk that syncs), and how long it sleeps between two looks.
constexpr std::chrono::microseconds kSpin{3000};
constexpr std::chrono::microseconds kLook{10};
constexpr unsigned long kLookSlack = 1000;  // nanoseconds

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

int datagramSocket() {
    return ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void closeIfOpen(int& descriptor) {
    if (descriptor >= 0) {
        ::close(descriptor);
        descriptor = -1;
    }
}

// Waits until a byte comes on `bell` or `timeout` passes, then takes what came.
void waitForBell(int bell, std::chrono::nanoseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const timespec limit{static_cast<time_t>(seconds.count()),
                         static_cast<long>((timeout - seconds).count())};
    pollfd ring{bell, POLLIN, 0};
    if (ppoll(&ring, 1, &limit, nullptr) <= 0) {
        return;
    }
    char bytes[16];
    for (int taken = 0; taken < kBellDrain && ::recv(bell, bytes, sizeof bytes, MSG_DONTWAIT) >= 0;
         ++taken) {
    }
}

}  // namespace

// The bell's address: a name in the abstract namespace (a leading zero byte, no file).
struct WriterQueue::BellAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

WriterQueue::~WriterQueue() {
    closeIfOpen(bell_);
    closeIfOpen(ringer_);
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
    // Closing these copies leaves the parent's bell bound in the parent.
    closeIfOpen(bell_);
    closeIfOpen(ringer_);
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

bool WriterQueue::identifyContainer() {
    if (!identified_) {
        struct stat status {};
        if (fstat(descriptor_, &status) != 0) {
            return false;
        }
        device_ = status.st_dev;
        inode_ = status.st_ino;
        identified_ = true;
    }
    return true;
}

WriterQueue::BellAddress WriterQueue::bellAddress(int slot) const {
    BellAddress bell;
    bell.address.sun_family = AF_UNIX;
    // sun_path[0] stays zero: the name is abstract.
    const int written = std::snprintf(
        bell.address.sun_path + 1, sizeof bell.address.sun_path - 1, "warden-writers:%llx:%llx:%d",
        static_cast<unsigned long long>(device_), static_cast<unsigned long long>(inode_), slot);
    bell.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + written);
    return bell;
}

bool WriterQueue::ring(int slot) {
    if (ringer_ < 0) {
        ringer_ = datagramSocket();
        if (ringer_ < 0) {
            return false;
        }
    }
    const BellAddress bell = bellAddress(slot);
    const char byte = 1;
    return ::sendto(ringer_, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&bell.address), bell.length) == 1;
}

bool WriterQueue::waitUntilFree(long long offset, Clock::time_point deadline) const {
    while (othersHoldByte(offset)) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return false;
        }
        if (bell_ >= 0) {
            waitForBell(bell_, std::min<Clock::duration>(left, kBellLook));
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(left, kPoll));
        }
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

int WriterQueue::lowestHeld(int first, int last) const {
    // The kernel answers with the first conflicting lock in its own order (by owner), not the
    // lowest: the range shrinks below each one found until none is left.
    int lowest = -1;
    while (first <= last) {
        const int found = anyHeld(first, last);
        if (found < 0) {
            break;
        }
        lowest = found;
        last = found - 1;
    }
    return lowest;
}

int WriterQueue::highestHeld(int first, int last) const {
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
}

bool WriterQueue::othersHoldByte(long long offset) const {
    struct flock request = byteRange(F_WRLCK, offset);
    return fcntl(descriptor_, F_OFD_GETLK, &request) == 0 && request.l_type != F_UNLCK;
}

int WriterQueue::nextFreeSlot() const {
    // The slots on both sides of each held one found are looked at, since the kernel does not
    // answer with the lowest.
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
    if (longestRun <= kHalfRing) {
        // Joining would make the queue span more than half the ring: the head would take the
        // last for its predecessor, or a waiter miss its own. Full for now.
        return -1;
    }
    return (tail + 1) % kSlots;
}

int WriterQueue::nearestPredecessor(int slot) const {
    // Predecessors lie within half the ring before the slot; successors behind it, further
    // away going backwards, as long as fewer than half the slots are taken.
    if (slot > 0) {
        const int found = highestHeld(std::max(0, slot - kHalfRing), slot - 1);
        if (found >= 0) {
            return found;
        }
    }
    if (slot < kHalfRing) {
        return highestHeld(kSlots - (kHalfRing - slot), kSlots - 1);
    }
    return -1;
}

int WriterQueue::nearestSuccessor(int slot) const {
    const int last = slot + kHalfRing;
    if (slot + 1 < kSlots) {
        const int found = lowestHeld(slot + 1, std::min(last, kSlots - 1));
        if (found >= 0) {
            return found;
        }
    }
    if (last >= kSlots) {
        return lowestHeld(0, last - kSlots);
    }
    return -1;
}

bool WriterQueue::takeSlot(Clock::time_point deadline) {
    for (;;) {
        if (lock(kDispenser)) {
            try {
                const int slot = nextFreeSlot();
                if (slot >= 0 && lock(turnByte(slot))) {
                    if (lock(waitingByte(slot))) {
                        slot_ = slot;
                    } else {
                        unlock(turnByte(slot));
                    }
                }
            } catch (...) {
                unlock(kDispenser);
                throw;
            }
            unlock(kDispenser);
            if (slot_ >= 0) {
                return true;
            }
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

void WriterQueue::bindBell() {
    if (!identifyContainer()) {
        return;
    }
    bell_ = datagramSocket();
    if (bell_ < 0) {
        return;
    }
    const BellAddress address = bellAddress(slot_);
    if (::bind(bell_, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        closeIfOpen(bell_);  // the name is taken: this writer looks without a bell
    }
}

bool WriterQueue::waitForTurn(Clock::time_point deadline) {
    leaveParentsQueue();
    if (slot_ >= 0) {
        return true;
    }
    if (descriptor_ < 0 || !takeSlot(deadline)) {
        return false;
    }
    // The writer ahead may ring before the bell is bound; the ring is lost then, but this
    // writer looks at the locks only after it bound it.
    bindBell();
    for (int predecessor = nearestPredecessor(slot_); predecessor >= 0;
         predecessor = nearestPredecessor(slot_)) {
        bool waited = false;
        if (othersHoldByte(waitingByte(predecessor))) {
            // Still waiting itself: the start of its turn rings this writer (on a machine with
            // CPUs to spare), or else its end.
            waited = waitUntilFree(waitingByte(predecessor), deadline);
        } else {
            // At its turn (or gone): a turn is usually not much longer than a wake-up. With
            // CPUs to spare the writer next in line first looks again every few microseconds,
            // asleep between the looks; on a busy machine the looks would take the CPU from
            // the writer at its turn, and it waits for its bell at once.
            waited = (cpusToSpare() && pollUntilFree(turnByte(predecessor),
                                                     std::min(deadline, Clock::now() + kSpin))) ||
                     waitUntilFree(turnByte(predecessor), deadline);
        }
        if (!waited) {
            endTurn();
            return false;
        }
    }
    unlock(waitingByte(slot_));
    if (cpusToSpare()) {
        // The writer behind is next now: it looks at this turn from close by.
        if (const int successor = nearestSuccessor(slot_); successor >= 0) {
            ring(successor);
        }
    }
    return true;
}

void WriterQueue::endTurn() {
    leaveParentsQueue();
    if (slot_ < 0) {
        return;
    }
    // The bell goes before the slot, whose next writer binds the same name. The writer behind
    // is looked for while the slot is still held, so that it is rung as soon as the slot is
    // free; a writer that joins or leaves meanwhile is looked for again.
    closeIfOpen(bell_);
    const int successor = nearestSuccessor(slot_);
    unlock(waitingByte(slot_));
    unlock(turnByte(slot_));
    if (successor < 0 || !ring(successor)) {
        if (const int behind = nearestSuccessor(slot_); behind >= 0 && behind != successor) {
            ring(behind);
        }
    }
    slot_ = -1;
}

}  // namespace warden::tables::detail::sqlite
