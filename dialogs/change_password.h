// Change password (WD_CHANGEPASSWORD): the user who is logged in proves his old password, types
// the new one twice, and OK writes a verifier of it into his operator record. The dialog goes
// through four states: old password required (only the old password, the logo and Cancel
// usable) → new password being entered (the old password locked, the new ones open, OK
// disabled) → confirmed (OK enabled) → closed. Accepting the new password again, or a
// repetition that differs, goes back from confirmed to being entered.
//
// Invariants: the record OK writes is the one the old-password check fetched, and it is written
// only while it still holds the password that was proved (another program's change in between
// is reported as a change by another station, and nothing is overwritten); a failed write is
// reported with standard message 15 and the dialog stays open with the new password kept. Only
// the password field changes. Typed passwords are wiped after each check. When the activity
// audit is on, opening the dialog writes one entry; the change itself writes none.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kChangePasswordSection = "wd_changepassword";
// The description of the audit entry written when the dialog opens.
inline constexpr std::string_view kChangePasswordAudit = "wd_ChangePassword";

// The window, its masked entries taking `passwordLength` characters.
runtime::WindowDefinition changePasswordWindow(
    std::int32_t passwordLength = security::kShortPasswordLength);

// Lets the user logged in for `app` change his password.
void changePassword(security::SecurityCore& core, std::int32_t app);

// How a change begins: with the old password asked, or proved already by the login that has
// just run.
enum class ChangeStart { AskOldPassword, OldPasswordProved };
// Runs the window for the user logged in for `app`; `forced`: the policy forces the change (the
// new password must then differ from the old). True when a new password was written.
bool runChangePassword(security::SecurityCore& core, std::int32_t app, ChangeStart start,
                       bool forced);

// After a login proved the password of `op`, now the session's user of `app`: the warning in the
// last days before it expires (with the change offered), and the forced change of a password that
// expired, is still the first one, or was reset. `mayShowWindows`: false for a login that shows
// no window, which then ends instead, with the reason kept (AccountPolicy::lastReason). True
// when the login stands; then the account audit records it.
bool settleLoginPassword(security::SecurityCore& core, std::int32_t app,
                         const security::PasswordRules& rules, std::int16_t op,
                         bool mayShowWindows);

}  // namespace warden::dialogs
