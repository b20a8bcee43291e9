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
// byte goes only when its turn ends. Its predecessor's waiting byte tells it when it is next.
// The ring's order is the order of arrival, so the kernel's order of waking (which is not
// promised) does not matter. The kernel drops the locks of a program that ends, however it
// ends, so a killed writer never blocks the queue; open-file-description locks belong to the
// descriptor, so they neither clash with SQLite's POSIX locks nor vanish when another
// descriptor of the file is closed.
//
// No writer ever spins: the CPU a waiter would take may be the one the writer at its turn
// needs (on a machine of two CPUs that turned every handover into a scheduler tick). The writer
// next in line (its predecessor's turn has come) looks at that turn every few microseconds,
// asleep between the looks with a timer slack of a microsecond, when the machine has CPUs to
// spare (more than two, the last minute's load under all of them but one), since waking up
// after the end of a short turn can take longer than the turn itself; otherwise, and after a
// few commits' time, it waits blocked; the writers further back wait blocked until they are
// next.
// Waiting is bounded: F_OFD_SETLKW has no time limit, so a helper thread of the queue makes the
// blocking wait for the predecessor's slot (a read lock through a file description of its own,
// let go at once) while the writer waits for the helper's word with its deadline; so the writer
// goes on the moment its predecessor lets go, and gives up at its deadline, so error 32 comes
// only when the writers ahead of it really held the lock that long. A helper still blocked
// after a writer gave up is left to end by itself; meanwhile the writer polls. Writers that do
// not queue (another SQLite program) are still waited for by SQLite's busy handler.
//
// A writer joins only while the queue, from its first to its last member, spans at most half
// the ring: so the nearest held slot within half the ring before a waiter is its predecessor,
// and the head finds none. A child made by fork() shares its parent's descriptions, and with
// them the parent's locks: it forgets the parent's turn and queues through a description of
// its own.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <memory>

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
    // In a child made by fork(): forgets the parent's turn and helper and takes a description
    // of its own (descriptor_ is -1 when it cannot be opened).
    void leaveParentsQueue();
    // A slot of [first, last] that another program holds, or -1.
    int anyHeld(int first, int last) const;
    bool othersHoldByte(long long offset) const;
    // The slot ahead of `slot` in the queue (the nearest one held before it); -1 when none is.
    int nearestPredecessor(int slot) const;
    int nextFreeSlot() const;
    bool lock(long long offset) const;
    void unlock(long long offset) const;
    // Looks at the byte, asleep between the looks, until no other program holds it (true) or
    // `until` passes (false).
    bool pollUntilFree(long long offset, std::chrono::steady_clock::time_point until) const;
    // Waits blocked until no other program holds the byte or `deadline` passes; true when free.
    bool waitUntilFree(long long offset, std::chrono::steady_clock::time_point deadline);

    class Helper;
    int descriptor_;
    pid_t process_;           // the process whose turn slot_ is
    int ownDescriptor_ = -1;  // the description a child opened for itself
    int slot_ = -1;
    std::shared_ptr<Helper> helper_;
};

}  // namespace warden::tables::detail::sqlite
