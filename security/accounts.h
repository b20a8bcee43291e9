// The state of each operator's password that the security policy keeps (policy.h): when it was
// set and whether he must change it (the credential table), the hashes of his last passwords
// (the password history), and the rules a new password must keep.
//
// A table set without the policy's tables keeps none of it: nothing is recorded, nothing is
// due, nothing is remembered. A table set that has the policy table but not one of these is
// damaged: its reads fail (error 2), so the login refuses.
//
// Invariants: a password is recorded in the same write transaction as the verifier it goes
// with (the caller's); the history keeps at most the number of passwords the rule asks for, and
// nothing when the rule is off; its hashes compare with letter case, in constant time; typed
// passwords are never stored, only their hashes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "security/library_state.h"
#include "security/policy.h"
#include "store/standard_message.h"

namespace warden::security {

struct CredentialState {
    bool recorded = false;   // the credential table holds a record for the operator
    std::int64_t setAt = 0;  // when his password was set (UTC seconds)
    std::int16_t mark = store::kNoMark;
};

// What a login must do about the password it has just proved.
enum class PasswordDue { Fine, ExpiresSoon, Expired, FirstPassword, Reset };
struct DueState {
    PasswordDue due = PasswordDue::Fine;
    std::int32_t daysLeft = 0;  // for ExpiresSoon: the days until it expires, rounded up
};

// The rule a new password breaks, the first in this order.
enum class RuleBroken { None, TooShort, TooFewClasses, SameAsLogin, Remembered, Unchanged };

// The length, character classes and login rules (the history is the book's): `password` as
// typed (trailing blanks do not count), `plainLogin` the user's login.
RuleBroken checkQuality(const PasswordRules& rules, std::string_view password,
                        std::string_view plainLogin);
// How many of the four classes (lower case, upper case, digits, others, by liblingo's character
// classes) `password` mixes.
std::int32_t characterClasses(std::string_view password);

class CredentialBook {
  public:
    CredentialBook(LibraryState& library, AccountPolicy& policy);

    // Opens the credential and history tables before a write transaction that records a
    // password: true when the table set keeps credentials, false (no error) when it has no
    // policy tables; the error when it has the policy table but these cannot be opened.
    store::Reading<bool> prepare();

    // The state of operator `op`'s password.
    store::Reading<CredentialState> state(std::int16_t op);
    // What the login of `op` must do now under `rules`. Under the expiry rule a password the
    // table set has no record of counts from now on: the record is made.
    store::Reading<DueState> due(const PasswordRules& rules, std::int16_t op);
    // True when `password` is one of `op`'s last `count` passwords.
    store::Reading<bool> remembers(std::int16_t op, std::string_view password, std::int32_t count);

    // Inside the caller's write transaction (after prepare()): `op`'s password was set to
    // `password` at `now`, with `mark`; the history keeps his last `keep` passwords. True when
    // recorded, also when the table set keeps no credentials; false with the failure.
    bool recordPasswordSet(std::int16_t op, std::string_view password, std::int16_t mark,
                           std::int32_t keep, std::int64_t now, store::TableError& failure);
    // Removes what the book keeps of `op` (his user is gone); failures are not reported.
    void forget(std::int16_t op);

  private:
    LibraryState& library_;
    AccountPolicy& policy_;
};

}  // namespace warden::security
