// The fault seam's plan; see faults.h.
#include "tables/faults.h"

#include <stdexcept>

#include "tables/engine.h"
#include "tables/errors.h"

namespace warden::tables {
namespace {

enum class Counted { Writes, Reads };

struct Plan {
    Fault fault = Fault::IoError;
    Counted counted = Counted::Writes;
    int countdown = 0;  // 0: nothing planned
    int repeats = 0;    // the operations that fail after the first (kEveryRead: all)
};

Plan& plan() {
    static Plan current;
    return current;
}

long& readsCounted() {
    static long reads = 0;
    return reads;
}

// True when the plan counts `counted` and its operation is this one.
bool due(Counted counted) {
    Plan& current = plan();
    // Only an operation of the planned kind reaches the decrement, so the order of these tests
    // matters. With nth = 3 the countdown goes 3, 2, 1 and the third operation brings it to 0,
    // which also marks the plan as spent.
    if (current.countdown == 0 || current.counted != counted || --current.countdown > 0) {
        return false;
    }
    if (current.repeats != 0) {
        // With count = 3, repeats starts at 2: two firings set the countdown back to 1, the third
        // leaves it at 0.
        current.countdown = 1;  // the next operation fails too
        if (current.repeats != kEveryRead) {
            --current.repeats;
        }
    }
    return true;
}

[[noreturn]] void failBusy() {
    detail::fail(kFileLocked, "the table set is busy (a planned fault)");
}

}  // namespace

void planFault(Fault fault, int nth) {
    if (fault != Fault::IoError && fault != Fault::DiskFull && fault != Fault::Busy) {
        throw std::invalid_argument("a write can fail only busy, with an I/O error or full");
    }
    // Replaces an earlier plan whole, a read plan included; an nth below 1 means the next write.
    plan() = Plan{fault, Counted::Writes, nth > 0 ? nth : 1, 0};
}

void planReadFault(Fault fault, int nth, int count) {
    if (fault == Fault::DiskFull) {
        throw std::invalid_argument("a full disk fails no read");
    }
    if (count == 0 || count < kEveryRead) {
        throw std::invalid_argument("a read fault fails one read or more");
    }
    // The countdown itself yields the first failure, so count - 1 remain as repeats.
    plan() = Plan{fault, Counted::Reads, nth > 0 ? nth : 1,
                  count == kEveryRead ? kEveryRead : count - 1};
}

void cancelFault() {
    plan() = Plan{};
    // A write fault that came due may still wait in the engine, where clearing the plan cannot
    // reach it.
    detail::disarmStorageFaults();
}

long readOperations() {
    return readsCounted();
}

namespace detail {

void writeStep(Container& container) {
    if (!due(Counted::Writes)) {
        return;
    }
    // due() changes only the counters, so a spent plan still tells its fault here.
    if (plan().fault == Fault::Busy) {
        failBusy();
    }
    container.armStorageFault(plan().fault);
}

void readStep(Container& container) {
    // Counted before the plan is consulted, so reads that fail count too.
    ++readsCounted();
    if (!due(Counted::Reads)) {
        return;
    }
    if (plan().fault == Fault::Busy) {
        failBusy();
    }
    container.failRead(plan().fault);
}

}  // namespace detail
}  // namespace warden::tables
