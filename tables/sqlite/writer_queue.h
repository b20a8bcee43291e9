// Fair turns for the programs that write one container: a queue that every writer of the driver
// joins before it asks SQLite for the write lock, so that writers get the lock in the order in
// which they came and none loses every round to the others. (SQLite's own busy handler sleeps
// and polls, so a writer that happens to sleep while the lock changes hands can wait its whole
// busy time and give up although every other writer holds the lock only briefly.)
//
// The queue lives in open-file-description locks on the container file, in a window of bytes
// no SQLite lock uses (those sit near 1 GiB; the driver's share locks lie at 0x7000000000):
// a dispenser byte and a ring of kSlots slots of two bytes each, a turn byte (held from joining
// to the end of the turn) and a waiting byte (held from joining until the turn comes). A writer
// takes the dispenser, finds the slots held by others, takes the slot after the last one (the
// held slot that the longest run of free slots follows), lets the dispenser go and then waits
// until no slot before its own is held: the slot before it is its predecessor's, whose turn
// byte goes only when its turn ends. The ring's order is the order of arrival, so the kernel's
// order of waking (which is not promised) does not matter. The kernel drops the locks of a
// program that ends, however it ends, so a killed writer never blocks the queue;
// open-file-description locks belong to the descriptor, so they neither clash with SQLite's
// POSIX locks nor vanish when another descriptor of the file is closed.
//
// The locks are the truth; a doorbell only says when to look at them again. A writer that took
// its slot binds a datagram socket in the abstract namespace of Unix sockets (no file anywhere;
// the name goes with the socket, also when the kernel ends the program), named by the
// container's device and inode and the slot, before it first looks at the locks, and closes it
// before it lets its slot go. A writer whose turn ends (or that gives up its place) sends one
// byte to the bell of the writer behind it, the nearest held slot after its own, which it finds
// while it still holds its own. A waiter looks at its predecessor's bytes: while the one it
// watches is held it waits for its bell (never past its deadline, and a few milliseconds at
// most, since a writer killed at its turn rings nobody), takes what came and looks again. So a
// handover costs one wake-up, of the writer whose turn it is, and the writers further back
// sleep until the writer ahead of them is done; none of them takes a CPU that the writer at its
// turn may need (on a machine of two CPUs that would make handovers wait for scheduler ticks).
// When the machine has CPUs to spare (more than two, the last minute's load under all of them
// but one), a wake-up from an idle CPU can take longer than a short turn's end: there a writer
// also rings the writer behind it when its turn comes, and that writer, next in line now,
// looks at the turn every few microseconds, asleep between the looks with a timer slack of a
// microsecond, for a few commits' time before it waits for its bell again.
// Whatever goes wrong with a bell costs time, never the order: a bell whose name is taken
// (by a stranger, or by a child made by fork() that kept a copy of a writer's bell) or no
// socket leaves its writer looking every few tens of microseconds; a stranger's bytes cause an
// extra look; a predecessor in another network namespace (another abstract namespace) rings
// nobody, and each look waits its few milliseconds. Writers that do not queue (another SQLite
// program) are still waited for by SQLite's busy handler.
//
// A writer joins only while the queue, from its first to its last member, spans at most half
// the ring: so the nearest held slot within half the ring before a waiter is its predecessor,
// the nearest one after a writer is its successor, and the head finds none. A child made by
// fork() shares its parent's descriptions, and with them the parent's locks: it forgets the
// parent's turn and bell and queues through a description of its own.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>

namespace warden::tables::detail::sqlite {

class WriterQueue {
  public:
    // The queue of the container open on `descriptor` (a descriptor of its own, which the
    // queue's locks belong to).
    explicit WriterQueue(int descriptor) : descriptor_(descriptor), process_(getpid()) {}
    ~WriterQueue();
    WriterQueue(const WriterQueue&) = delete;
    WriterQueue& operator=(const WriterQueue&) = delete;

    static constexpr int kSlots = 256;

    // Joins the queue and waits for this program's turn; false when `deadline` passed first
    // (the place in the queue is given up then). A turn already held counts.
    bool waitForTurn(std::chrono::steady_clock::time_point deadline);
    // Ends the turn (or does nothing when none is held): the next writer's wait ends.
    void endTurn();
    bool holdsTurn() const { return slot_ >= 0 && process_ == getpid(); }

  private:
    struct BellAddress;

    // In a child made by fork(): forgets the parent's turn and bell and takes a description of
    // its own (descriptor_ is -1 when it cannot be opened).
    void leaveParentsQueue();
    // Reads the container's device and inode, which name the bells; false when it cannot.
    bool identifyContainer();
    BellAddress bellAddress(int slot) const;
    // Takes a slot at the queue's end (slot_); false when the queue stayed full (or the
    // dispenser taken) until `deadline`.
    bool takeSlot(std::chrono::steady_clock::time_point deadline);
    // Binds the bell of slot_ (bell_), or leaves bell_ at -1 when it cannot.
    void bindBell();
    // Rings the bell of the writer in `slot`; false when nobody is bound there.
    bool ring(int slot);
    // A slot of [first, last] that another program holds, or -1.
    int anyHeld(int first, int last) const;
    // The lowest and the highest slot of [first, last] that another program holds, or -1.
    int lowestHeld(int first, int last) const;
    int highestHeld(int first, int last) const;
    bool othersHoldByte(long long offset) const;
    // The slot ahead of `slot` in the queue (the nearest one held before it); -1 when none is.
    int nearestPredecessor(int slot) const;
    // The slot behind `slot` in the queue (the nearest one held after it); -1 when none is.
    int nearestSuccessor(int slot) const;
    int nextFreeSlot() const;
    bool lock(long long offset) const;
    void unlock(long long offset) const;
    // Waits until no other program holds the byte (true) or `deadline` passes (false), looking
    // again at each ring of the bell, and at least every few milliseconds.
    bool waitUntilFree(long long offset, std::chrono::steady_clock::time_point deadline) const;
    // Looks at the byte, asleep between the looks, until no other program holds it (true) or
    // `until` passes (false).
    bool pollUntilFree(long long offset, std::chrono::steady_clock::time_point until) const;

    int descriptor_;
    pid_t process_;           // the process whose turn slot_ is
    int ownDescriptor_ = -1;  // the description a child opened for itself
    int slot_ = -1;
    int bell_ = -1;    // the bound bell of slot_ while it waits, or -1 (none could be bound)
    int ringer_ = -1;  // the unbound socket that rings the others' bells
    bool identified_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace warden::tables::detail::sqlite
