// The idle lock (WD_IDLELOCK): once armed for an application, the lock screen of lock_screen.h
// comes up by itself when the user has used neither the keyboard nor the mouse in any window of
// the program for the chosen number of minutes, exactly as WD_LOCKSCREEN brings it up; after the
// unlock the idle time counts afresh. The window layer notices the idleness
// (runtime/windows/idle_watch.h); this module arms and disarms the watch and runs the lock.
//
// Rules: one idle lock per loaded library, so a later arming replaces the earlier, whatever the
// application. Minutes of 0 or less turn it off; WD_OMITTED takes them from the IdleLockMinutes
// setting of the configuration (read first when nothing has read it); more than
// kMostIdleLockMinutes are cut to that. It never comes up over a lock screen of the library, nor
// while nobody is logged in for the application (a login still in progress included): such a
// lock could be opened by nobody, and the only way out would be to end the program and lose what
// it holds. Over another dialog of the library it comes up on top and goes back to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "security/security_core.h"

namespace warden::dialogs {

// The longest idle time the lock waits for: a day. A longer time protects nothing a day does
// not, and a wish for more still gets a lock (sooner), where refusing it would leave the screen
// unlocked for good.
inline constexpr std::int32_t kMostIdleLockMinutes = 24 * 60;

// The minutes the idle lock waits for when asked for `minutes` (a setting's value for
// WD_OMITTED): nothing when that turns it off.
std::optional<std::int32_t> idleLockMinutes(std::int32_t minutes);

// `WD_IDLELOCK`: arms the idle lock for `app` with `minutes` (WD_OMITTED: the configured
// minutes), or turns it off.
void setIdleLock(security::SecurityCore& core, std::int32_t app, std::int32_t minutes);

// Arms the idle lock of `app` with any period (tests use short ones); it runs over `core`,
// which must outlive the arming.
void armIdleLock(security::SecurityCore& core, std::int32_t app, std::chrono::milliseconds period);
void disarmIdleLock();

}  // namespace warden::dialogs
