// The security policy window (WD_SECURITYPOLICY): shows and changes the rules of passwords and
// of the lock-out of the whole table set, and the audit settings of the application (area).
//
// Who may change what: the whole set's rules only a Supervisor of every area that has users
// (anyone can make a new area and become its first Supervisor, so a Supervisor of one area must
// not set the rules for another's users); the area's audit settings a Supervisor of the area,
// who sees the whole set's rules without changing them. Anybody else gets the restricted-access
// message and no window, as the user browse refuses him. A table set made before the policy has
// no policy tables: the window is not shown, and a message says how to add them.
//
// Invariants: nothing is decided from a read that failed (the window then ends after the read
// failure); OK writes only what changed, in one write transaction together with one audit entry
// per value changed, so that no change goes unrecorded; the session of this program takes the
// area's new audit settings at once, other programs at their next login.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kSecurityPolicySection = "wd_SecurityPolicy";
// The description of the audit entries of the window opened and refused.
inline constexpr std::string_view kSecurityPolicyAudit = "wd_SecurityPolicy";

runtime::WindowDefinition securityPolicyWindow();

// Shows the policy for the session of `app`.
void securityPolicy(security::SecurityCore& core, std::int32_t app);

}  // namespace warden::dialogs
