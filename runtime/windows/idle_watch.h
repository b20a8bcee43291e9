// The idle watch: one action per process that runs when the user has used neither the keyboard
// nor the mouse in any window of the program for a period (the idle lock of libwarden.so stands
// on it). Who notices the idleness is the user interface in force when the watch is armed
// (ui_backend.h):
// - Qt: the Qt module watches the input events of the whole application (an application-wide
//   event filter, through QtBackend::watchIdle) and runs the action from the event loop once the
//   period has passed since the last key or mouse use;
// - Scripted: the UI script's step `idle` lets the period pass (docs/ui-script.md);
// - None: nothing watches, and the action never runs.
//
// The action runs only where the program waits for its user: while a window waits for its next
// event, or while no export of the libraries is at work (the host's own event loop). The period
// running out anywhere else (inside an export: a message box, a progress window, table work) is
// deferred; the Qt watch looks again a moment later. While the action runs the Qt watch is
// still; when the action returns, the period starts afresh.
//
// Invariants: at most one watch per process; arming again replaces the period and the action;
// the action may disarm or re-arm the watch while it runs. The watch's state is never destroyed,
// so that a library may drop its action at any point of the program's end. All of it belongs to the
// one UI thread.
#pragma once

#include <chrono>
#include <functional>

namespace warden::runtime {

// Returns false when it cannot run now (what it needs is busy on another thread): the watch asks
// again a moment later, as after a deferral.
using IdleAction = std::function<bool()>;

// Arms the watch: `action` runs once `period` (more than zero) has passed without input, again
// each time the period passes afterwards.
void armIdleWatch(std::chrono::milliseconds period, IdleAction action);
// Disarms the watch; the action is dropped.
void disarmIdleWatch();
// Drops the action without a word to the window system, which may be gone already: for the
// library whose code the action is, as it is unloaded or the program ends. A Qt watch that still
// runs finds nothing armed when its timer runs out, and stops.
void dropIdleAction();
bool idleWatchArmed();
// The period of the armed watch (zero when disarmed).
std::chrono::milliseconds idleWatchPeriod();

// While one lives, an export of the libraries is at work on this thread: the action waits
// (c_export.h holds one around every export).
class IdleActionDeferral {
  public:
    IdleActionDeferral();
    ~IdleActionDeferral();
    IdleActionDeferral(const IdleActionDeferral&) = delete;
    IdleActionDeferral& operator=(const IdleActionDeferral&) = delete;
};

// While one lives, this thread waits for its user (a window waits for its next event): the
// action may run, whatever deferrals are held around the wait.
class IdleActionSafePoint {
  public:
    IdleActionSafePoint();
    ~IdleActionSafePoint();
    IdleActionSafePoint(const IdleActionSafePoint&) = delete;
    IdleActionSafePoint& operator=(const IdleActionSafePoint&) = delete;

  private:
    int deferrals_;
};

// --- for the backends ---

enum class IdleOutcome {
    Ran,       // the action ran (and returned)
    Deferred,  // an export is at work, or the action could not run now: ask again later
    Unarmed,   // no watch is armed
};

// The period has passed without input: runs the action now when the thread is at a safe point.
// An exception of the action goes to the caller.
IdleOutcome idlePeriodPassed();

}  // namespace warden::runtime
