// The fault seam's plan; see faults.h.
#include "tables/faults.h"

#include <optional>

#include "tables/engine.h"
#include "tables/errors.h"

namespace warden::tables {
namespace {

// Holds one process-wide plan that writeStep() counts down on each write operation, until it
// throws the busy failure itself or arms the container.
struct Plan {
    Fault fault = Fault::IoError;
    int countdown = 0;  // 0: nothing planned
};

Plan& plan() {
    static Plan current;
    return current;
}

}  // namespace

void planFault(Fault fault, int nth) {
    plan() = Plan{fault, nth > 0 ? nth : 1};
}

void cancelFault() {
    plan() = Plan{};
    detail::disarmStorageFaults();
}

namespace detail {

void writeStep(Container& container) {
    Plan& current = plan();
    // With nth 3, two calls return and the third reaches 0 and fires; the countdown then stays 0,
    // so a plan fires once.
    if (current.countdown == 0 || --current.countdown > 0) {
        return;
    }
    if (current.fault == Fault::Busy) {
        fail(kFileLocked, "the table set is busy (a planned fault)");
    }
    container.armStorageFault(current.fault);
}

}  // namespace detail
}  // namespace warden::tables
