// A worker's WD_ALLOWED while a window of the library waits for its user on the UI thread,
// against the same call with no window open, as the export runs it (the lock, the caller's error
// frame, the call), for an Operator on a procedure whose number and access record the library
// has met before. With no window the call takes the library whole; beside the waiting window it
// is let in for reading and reads through a look-up of its own. Both make exactly one access
// look-up, so the anchor does all the work the measured call must do: the ratio is the cost of
// going on beside the window instead of waiting for it (before, it waited as long as the window
// stayed open).
//
// The window is the change-password dialog, run as WD_CHANGEPASSWORD runs it on a thread that
// is the UI thread for the benchmark (ScopedUiThread), its scripted wait held until the timed
// loop has ended. The measured calls run on the benchmark's own thread, a worker then. Both run
// in this process, on a table set of their own with this process's Operator session (the host
// benchmarks' sets stay closed here).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/support/figures.h"
#include "bench/warden/table_set.h"
#include "dialogs/change_password.h"
#include "runtime/program/c_export.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/user_wait.h"
#include "runtime/windows/window_scripted.h"
#include "security/export_calls.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
namespace runtime = warden::runtime;
namespace security = warden::security;
namespace store = warden::store;

constexpr const char* kProcedure = "PROC50";

// About 100 records, as the small set holds them, and operator 1 logged in as an Operator.
BenchTableSet& sessionSet() {
    static BenchTableSet& set = []() -> BenchTableSet& {
        static BenchTableSet made("warden-bench-threads",
                                  {.procedures = 98, .operators = 1, .slotsPerOperator = 100});
        made.logIn(1, store::kOperator);
        return made;
    }();
    return set;
}

// The change-password window of the table set's session, open and waiting on a UI thread of
// its own for the life of the object.
class WaitingWindow {
  public:
    explicit WaitingWindow(BenchTableSet& set)
        : uiThread_([this, &set] {
              const runtime::ScopedUiThread naming;
              runtime::installUiScript("escape\n");
              runtime::setScriptedWaitHook([this](runtime::Window&) {
                  std::unique_lock guard(mutex_);
                  waiting_ = true;
                  changed_.notify_all();
                  changed_.wait(guard, [this] { return released_; });
              });
              runtime::exportCall(security::exports(), [&] {
                  warden::dialogs::changePassword(set.core(), BenchTableSet::kApplication);
              });
              runtime::setScriptedWaitHook({});
              runtime::removeUiScript();
          }) {
        std::unique_lock guard(mutex_);
        changed_.wait(guard, [this] { return waiting_; });
    }
    ~WaitingWindow() {
        {
            const std::lock_guard guard(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        uiThread_.join();
    }
    WaitingWindow(const WaitingWindow&) = delete;
    WaitingWindow& operator=(const WaitingWindow&) = delete;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool released_ = false;
    std::thread uiThread_;
};

void allowedAsExported(benchmark::State& state, BenchTableSet& set) {
    security::exported::allowed(set.core(), kProcedure, BenchTableSet::kApplication, 0);
    for (auto _ : state) {
        if (security::exported::allowed(set.core(), kProcedure, BenchTableSet::kApplication, 0) !=
            store::kAllRights) {
            state.SkipWithError("wrong answer");
        }
    }
}

void AllowedBesideAWaitingWindow(benchmark::State& state) {
    BenchTableSet& set = sessionSet();
    security::exported::allowed(set.core(), kProcedure, BenchTableSet::kApplication, 0);
    const WaitingWindow window(set);
    allowedAsExported(state, set);
}
BENCHMARK(AllowedBesideAWaitingWindow);

// Anchor of AllowedBesideAWaitingWindow: the same call with no window open.
void AllowedWithNoWindowOpen(benchmark::State& state) {
    allowedAsExported(state, sessionSet());
}
BENCHMARK(AllowedWithNoWindowOpen);

WARDEN_FIGURE(Figure("WD_ALLOWED of a worker while a window waits on the UI thread",
                     "AllowedBesideAWaitingWindow")
                  .against("AllowedWithNoWindowOpen", "the same call with no window open")
                  .atMost(1.2));

}  // namespace
