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
#include <vector>

#include "security/library_state.h"
#include "warden.h"

namespace warden::security {

// The options of a login, kept in its session: the WD_LOGIN_* bits that warden.h publishes.
inline constexpr std::int32_t kOpenAreaOptions = WD_LOGIN_OPEN_AREA | WD_LOGIN_OPEN_AREA_ALT;
inline constexpr std::int32_t kCaseInsensitivePasswords = WD_LOGIN_CASE_BLIND_PASSWORDS;
inline constexpr std::int32_t kThreeAttempts = WD_LOGIN_THREE_ATTEMPTS;
inline constexpr std::int32_t kAutomaticLogin = WD_LOGIN_FROM_COMMAND_LINE;
inline constexpr std::int32_t kGivenCredentials = WD_LOGIN_GIVEN;
inline constexpr std::int32_t kEndAfterFailedAutomatic = WD_LOGIN_NO_WINDOW;

// True when `typed` is the password `verifier` was made from, without regard to letter case
// when `loginOptions` hold kCaseInsensitivePasswords. Without a verifier (nobody to check
// against) it costs one verification all the same and answers false; a verification that cannot
// run (no memory for the hash) answers false too.
bool passwordMatches(const std::optional<std::string>& verifier, std::string_view typed,
                     std::int32_t loginOptions);

// A typed login as logins compare: cut to 8 bytes, blank-padded, in upper case.
std::string comparableLogin(std::string_view login);
// `text` in upper case, as liblingo converts code page 1252 (byte by byte).
std::string upperCaseText(std::string_view text);

// Compares stored logins with one typed login (cut to 8 bytes): in plain form, without regard
// to letter case or trailing blanks.
class LoginMatcher {
  public:
    LoginMatcher(std::string_view login, std::uint32_t fieldKey);
    // True when `storedLogin` (an OPE:LOGIN field) is the typed login.
    bool matches(std::string_view storedLogin) const;

  private:
    std::string wanted_;
    std::uint32_t fieldKey_;
};

// Reads the operator table, which the caller holds, in physical order until the first record
// whose plain login equals `login` (cut to 8 bytes) without regard to letter case or trailing
// blanks; true with that record in the operator record buffer. False when none matches; a
// failing read is the reading's error (and false), never "not found".
store::Reading<bool> findOperatorByLogin(LibraryState& library, std::string_view login);

// What one read of the whole operator table in physical order found: every operator number,
// and the record number of the first record of `login` (when a login was given and a record has
// it). A read that failed leaves its error, and nothing else.
struct OperatorScan {
    std::vector<std::int16_t> numbers;
    std::optional<std::int32_t> match;
    store::TableError error;
};
// Reads the operator table, which the caller holds, once in physical order and in one read
// snapshot: only the logins and numbers, the operator record buffer left alone. A failing read
// ends the scan with its error.
OperatorScan scanOperators(LibraryState& library, std::string_view login);

}  // namespace warden::security
