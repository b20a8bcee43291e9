// Who someone is: the login options that decide how a login runs and how passwords compare, the
// search of the operator table for a typed login, and the check of a typed password against an
// operator's stored verifier (password_verifier.h).
//
// Invariants: logins are matched in plain form without regard to letter case, the first match
// in physical order winning; a password check costs one verification whether or not there is a
// verifier to check against, so its time does not tell whether a login exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "security/library_state.h"

namespace warden::security {

// The options of a login, kept in its session.
inline constexpr std::int32_t kOpenAreaOptions = 0x0001 | 0x0004;
inline constexpr std::int32_t kCaseInsensitivePasswords = 0x0020;
inline constexpr std::int32_t kThreeAttempts = 0x0040;
inline constexpr std::int32_t kAutomaticLogin = 0x0080;
inline constexpr std::int32_t kGivenCredentials = 0x0100;
inline constexpr std::int32_t kEndAfterFailedAutomatic = 0x0400;

// True when `typed` is the password `verifier` was made from, without regard to letter case
// when `loginOptions` hold kCaseInsensitivePasswords. Without a verifier (nobody to check
// against) it costs one verification all the same and answers false.
bool passwordMatches(const std::optional<std::string>& verifier, std::string_view typed,
                     std::int32_t loginOptions);

// Reads the operator table, which the caller holds, in physical order until the first record
// whose plain login equals `login` (cut to 8 bytes) without regard to letter case or trailing
// blanks; true with that record in the operator record buffer. False when none matches; a
// failing read ends the search as "not found".
bool findOperatorByLogin(LibraryState& library, std::string_view login);

}  // namespace warden::security
