// The check of a typed login and password, as the login and change login make it under the
// security policy: the lock-out counts the attempt before the verification (lockout.h), the
// password is verified outside the count's transaction, a refused attempt costs one verification
// all the same (so that a locked login, an unknown one and a wrong password answer alike, in
// text and in time), and the account audit of the area records a failure (by the operator's
// number when the login is known, by a keyed hash of what was typed when it is not: people
// type passwords into login fields) and a lock that began.
//
// Invariants: nothing is proved when a table the check needs cannot be read or written; the
// typed password is only compared, never kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "security/policy.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "store/standard_message.h"

namespace warden::security {

struct PasswordCheck {
    bool proved = false;
    // A table the check needed failed: its error, and which table it was.
    store::TableError error;
    store::SecurityTable failedTable = store::SecurityTable::LoginFailures;
    bool failed() const { return error.number != tables::kNoError; }
};

// Checks `password` for `typedLogin`, whose operator is `op` with `verifier` (kNoOperator and
// nothing for a login nobody has), with the login options `options`, for area `app`.
PasswordCheck checkTypedPassword(SecurityCore& core, std::int32_t app, const PasswordRules& rules,
                                 std::string_view typedLogin, std::int16_t op,
                                 const std::optional<std::string>& verifier,
                                 std::string_view password, std::int32_t options);

// The account audit's entry of a login that succeeded, for the session of `app`.
void recordLoginSucceeded(SecurityCore& core, std::int32_t app);

}  // namespace warden::security
