// The idle lock; see idle_lock.h.
#include "dialogs/idle_lock.h"

#include <algorithm>
#include <mutex>

#include "dialogs/lock_screen.h"
#include "runtime/windows/idle_watch.h"
#include "store/security_tables.h"
#include "warden.h"

namespace warden::dialogs {

std::optional<std::int32_t> idleLockMinutes(std::int32_t minutes) {
    if (minutes <= 0) {
        return std::nullopt;
    }
    return std::min(minutes, kMostIdleLockMinutes);
}

void setIdleLock(security::SecurityCore& core, std::int32_t app, std::int32_t minutes) {
    if (minutes == WD_OMITTED) {
        core.library().loadConfiguration();
        minutes = core.library().configuration().idleLockMinutes;
    }
    if (const auto armed = idleLockMinutes(minutes)) {
        armIdleLock(core, app, std::chrono::minutes(*armed));
    } else {
        disarmIdleLock();
    }
}

void armIdleLock(security::SecurityCore& core, std::int32_t app, std::chrono::milliseconds period) {
    runtime::armIdleWatch(period, [&core, app] {
        // From the host's own event loop the lock runs as an export would. While an export of
        // another thread holds the library it waits for it, without holding up this thread.
        const std::unique_lock guard(security::libraryLock(), std::try_to_lock);
        if (!guard.owns_lock()) {
            return false;
        }
        if (!lockScreenUp() && core.sessions().find(app).operatorNumber != store::kNoOperator) {
            lockScreen(core, app);
        }
        return true;
    });
}

void disarmIdleLock() {
    runtime::disarmIdleWatch();
}

namespace {

// The armed action is code of this library, and the window layer, which holds it, stays loaded
// after it (the Qt module keeps it): when the library is unloaded, or the program ends, it takes
// its action back. The window system is not asked to stop watching; it may be gone already.
__attribute__((destructor)) void dropIdleLockAtEnd() {
    runtime::dropIdleAction();
}

}  // namespace

}  // namespace warden::dialogs
