// The lock-out of the security policy (policy.h): N failed logins within W minutes lock the typed
// login for M minutes, counted from the N-th failure; attempts while it is locked are refused
// without a verification and do not extend it.
//
// The count is kept per typed login, known or not, in upper case, under a keyed hash (the failure
// table), so that the table tells nobody which logins exist nor what was typed. Each attempt is
// counted, and checked, in one short committed write transaction before its password is
// verified, and the verification runs outside it (an Argon2id verification inside a write
// transaction would hold every other writer of the table set): parallel guesses from several
// programs are all counted, so none gets past the N-th; a count that cannot be written refuses
// the attempt; a password proved clears the count.
//
// A user whose lock would leave an area (in which he is a Supervisor) without a Supervisor whose
// login is not locked is never locked: from the N-th failure on each failure gives his login a
// "not before" time instead, 1, 2, 4 ... up to 60 seconds later, and attempts before it are
// refused as a locked login's are. The lock screen never locks (its session is logged in): its
// own failures give the same growing wait (GrowingDelay) and add nothing to the count.
//
// Invariants: without the lock-out rule nothing is read or written; times are the table set's
// clock's (AccountPolicy::now); a refused attempt changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "security/authority.h"
#include "security/library_state.h"
#include "security/policy.h"
#include "store/standard_message.h"

namespace warden::security {

// The growing "not before": the first wait, doubled after each failure, up to the last.
inline constexpr std::int32_t kFirstWaitSeconds = 1;
inline constexpr std::int32_t kLongestWaitSeconds = 60;

// One attempt as the lock-out saw it before the verification.
struct LoginAttempt {
    bool counted = false;    // the attempt was counted (the rule is on)
    bool refused = false;    // locked, or before its "not before": not to be verified
    bool lockBegan = false;  // this attempt locked the login
    std::string who;         // the failure table's row of the typed login
    // The table whose failure kept the attempt from being counted.
    store::SecurityTable failedTable = store::SecurityTable::LoginFailures;
};

class LockOut {
  public:
    LockOut(LibraryState& library, AccountPolicy& policy);

    // Before the verification of `typedLogin`, whose operator is `op` (kNoOperator for a login
    // nobody has): counts the attempt under `rules`, or refuses it. The caller holds the
    // operator and access tables.
    store::Reading<LoginAttempt> begin(const PasswordRules& rules, std::string_view typedLogin,
                                       std::int16_t op);
    // After the verification: a proved password clears the count of its login (a clear that
    // fails leaves the count, the safe way).
    void end(const LoginAttempt& attempt, bool proved);

    // When the lock of `typedLogin` ends (UTC seconds); 0 when it is not locked now.
    store::Reading<std::int64_t> lockedUntil(std::string_view typedLogin);
    // Unlocks `typedLogin`: its count goes. False with the failure when it cannot be removed.
    bool unlock(std::string_view typedLogin, store::TableError& failure);

  private:
    // The failure table's row of a typed login, with the policy's key.
    store::Reading<std::string> rowOf(std::string_view typedLogin);
    // Whether a lock of `op` would leave one of his areas without a Supervisor whose login is
    // not locked at `now`.
    store::Reading<bool> lastUnlockedSupervisor(std::int16_t op, std::int64_t now,
                                                std::string_view key);

    LibraryState& library_;
    AccountPolicy& policy_;
};

// The lock screen's wait after its failures: once `threshold` failures are reached, each failure
// makes the next attempt wait, 1, 2, 4 ... 60 seconds. Kept by one lock screen in memory.
class GrowingDelay {
  public:
    explicit GrowingDelay(std::int32_t threshold) : threshold_(threshold) {}
    // True when an attempt may be verified at `now`.
    bool mayTry(std::int64_t now) const { return now >= notBefore_; }
    void failed(std::int64_t now);
    void succeeded();
    std::int64_t notBefore() const { return notBefore_; }

  private:
    std::int32_t threshold_;
    std::int32_t failures_ = 0;
    std::int32_t wait_ = 0;
    std::int64_t notBefore_ = 0;
};

// The next wait of the growing "not before" after `wait` seconds.
std::int32_t nextWait(std::int32_t wait);

}  // namespace warden::security
