// Change login (WD_CHANGELOGIN): another user takes over the running application without a
// logout. He types his login and password; when they are right and he has some access to the
// application, he becomes the session's operator with his level. The dialog has no Cancel and
// Escape does nothing; any other close request (the end of the session) closes it and leaves
// the session as it was.
//
// Under the security policy an attempt counts toward the lock-out as a login's does (and the
// area's account audit records a failure, a lock and the take-over's login), the password entry
// takes the passphrase length the policy allows, and a password the policy wants changed is
// changed before the new user takes over. Without it nothing is written to the audit trail.
//
// Invariants: an unknown login, a wrong password and a locked login give the same message and
// take the same time; the session changes only after a successful check, and only when the
// application has a session; typed passwords are wiped after each check.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kChangeLoginSection = "wd_ChangeLogin";

runtime::WindowDefinition changeLoginWindow(
    std::int32_t passwordLength = security::kShortPasswordLength);

// Lets another user take over the session of `app`.
void changeLogin(security::SecurityCore& core, std::int32_t app);

}  // namespace warden::dialogs
