// The idle watch; see idle_watch.h.
#include "runtime/windows/idle_watch.h"

#include <utility>

#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_backend.h"

namespace warden::runtime {
namespace {

struct WatchState {
    std::chrono::milliseconds period{0};
    IdleAction action;
    bool qtWatching = false;
};

// Never destroyed: the library that armed it drops its action from its own destructor, which
// may run after this library's static objects are gone.
WatchState& watch() {
    static auto* const state = new WatchState;
    return *state;
}

// How many exports are at work on this thread since its last safe point.
thread_local int deferrals = 0;

void stopQtWatch() {
    WatchState& state = watch();
    if (state.qtWatching) {
        state.qtWatching = false;
        if (QtBackend* backend = qtBackend()) {
            backend->stopWatchingIdle();
        }
    }
}

}  // namespace

void armIdleWatch(std::chrono::milliseconds period, IdleAction action) {
    WatchState& state = watch();
    state.period = period;
    state.action = std::move(action);
    if (currentUiBackend() == UiBackend::Qt) {
        qtBackend()->watchIdle(period);
        state.qtWatching = true;
    } else {
        stopQtWatch();
    }
}

void disarmIdleWatch() {
    stopQtWatch();
    dropIdleAction();
}

void dropIdleAction() {
    WatchState& state = watch();
    state.qtWatching = false;
    state.period = std::chrono::milliseconds{0};
    state.action = nullptr;
}

bool idleWatchArmed() {
    return static_cast<bool>(watch().action);
}

std::chrono::milliseconds idleWatchPeriod() {
    return watch().period;
}

IdleActionDeferral::IdleActionDeferral() {
    ++deferrals;
}

IdleActionDeferral::~IdleActionDeferral() {
    --deferrals;
}

IdleActionSafePoint::IdleActionSafePoint() : deferrals_(std::exchange(deferrals, 0)) {}

IdleActionSafePoint::~IdleActionSafePoint() {
    deferrals += deferrals_;
}

IdleOutcome idlePeriodPassed() {
    if (!idleWatchArmed()) {
        return IdleOutcome::Unarmed;
    }
    if (deferrals > 0) {
        return IdleOutcome::Deferred;
    }
    // A copy: the action may disarm or re-arm the watch, which replaces the stored one.
    const IdleAction action = watch().action;
    return action() ? IdleOutcome::Ran : IdleOutcome::Deferred;
}

}  // namespace warden::runtime
