// The lock screen (WD_LOCKSCREEN): a black cover over every screen and, above it, a small
// window that asks the user who is logged in for his password. It returns when he gives it, or
// when the application quits; nothing else ends it. Nothing is written to any table or to the
// audit trail.
//
// Invariants: the lock window refuses every close request the user can make (Escape, the close
// box, Alt+F4); only a shutdown request (the end of the session, the application quitting) ends
// the lock without the password. With nobody logged in no password unlocks. Attempts are
// unlimited; under the security policy's lock-out the lock never locks out (its session is
// logged in), but from the policy's number of failures on each failure makes the next attempt
// wait, 1, 2, 4 ... 60 seconds (an attempt before it is refused unverified, in the time a
// verification takes), and the entry takes the passphrase length the policy allows. A typed
// password is wiped after each check and the entry cleared after a failed one. The operator table
// is held while the lock is up and released on every way out. The lock reads the operator table
// through a view and a look-up of its own, never through the shared record buffer, so that it may
// come up over another dialog of the library (the idle lock, idle_lock.h) and leave the record that
// dialog holds, and the record it read last, as they were.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kLockScreenSection = "wd_LockScreen";
inline constexpr std::string_view kBlackWindowName = "WD_LOCKSCREEN$BLACKWINDOW";
// Every minute the lock window moves to a place drawn from this range.
inline constexpr runtime::PositionRange kLockWindowPlaces{1, 185, 1, 140};

// The lock window as defined, with its default texts; its password entry takes `passwordLength`
// characters.
runtime::WindowDefinition lockScreenWindow(
    std::int32_t passwordLength = security::kShortPasswordLength);

// Locks the screen for the session of `app` until its user gives his password.
void lockScreen(security::SecurityCore& core, std::int32_t app);

// True while a lock screen of the library is up.
bool lockScreenUp();

}  // namespace warden::dialogs
