// C exports of the dialogs a logged-in user runs on his own session: the lock screen (and the
// idle lock that brings it up by itself), change password and change login. Thin shims over the
// dialogs and the security core.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "dialogs/change_login.h"
#include "dialogs/change_password.h"
#include "dialogs/idle_lock.h"
#include "dialogs/lock_screen.h"
#include "runtime/program/c_export.h"
#include "security/security_core.h"

namespace {

using warden::runtime::exportCall;
using warden::security::core;
using warden::security::exports;

}  // namespace

extern "C" {

void WD_LOCKSCREEN(int32_t app) {
    exportCall(exports(), [&] { warden::dialogs::lockScreen(core(), app); });
}

void WD_IDLELOCK(int32_t app, int32_t minutes) {
    exportCall(exports(), [&] { warden::dialogs::setIdleLock(core(), app, minutes); });
}

void WD_CHANGEPASSWORD(int32_t app) {
    exportCall(exports(), [&] { warden::dialogs::changePassword(core(), app); });
}

void WD_CHANGELOGIN(int32_t app) {
    exportCall(exports(), [&] { warden::dialogs::changeLogin(core(), app); });
}

}  // extern "C"
