// The security policy of a table set: the rules of passwords and of the lock-out, one record for
// the whole set (a user has one password for every area), and per area its audit settings
// (area_audit.h). They live in the table set's policy table (store/security_tables.h), which only
// wardmk2 makes: a table set without it works with every rule off, as a table set did before it.
//
// Reading fails closed: a policy table that is there but cannot be opened or read is the
// reading's error, never "every rule off", and the login refuses on it. The policy's tables are
// opened once, shared, and kept open for the life of the library; the library never makes them.
//
// The policy also answers what the table set's clock says (UTC seconds; the database server's on
// PostgreSQL), through a seam tests set, and keeps the reason of the last refusal it caused
// (PolicyReason, numbers 110 to 129), for the host's error export.
//
// Invariants: every rule is off (0) until a Supervisor sets it; a value out of its range as
// stored is brought into it; the key of the typed logins' hashes is made with the first record
// the policy writes and never changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "security/area_audit.h"
#include "security/library_state.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "warden.h"

namespace warden::security {

// The password length of the fixed-width entries and of WD_LOGINTEXT's password argument, and
// the longest passphrase the policy may allow.
inline constexpr std::int32_t kShortPasswordLength = 12;
inline constexpr std::int32_t kLongestPassword = 64;
// The ranges of the rules.
inline constexpr std::int32_t kMostFailures = 99;
inline constexpr std::int32_t kMostMinutes = 1440;
inline constexpr std::int32_t kMostDays = 3650;
inline constexpr std::int32_t kMostClasses = 4;
inline constexpr std::int32_t kMostRemembered = 10;

// The rules of the whole table set. 0 (or false) turns a rule off.
struct PasswordRules {
    std::int32_t lockFailures = 0;       // failed logins within lockWindowMinutes that lock it
    std::int32_t lockWindowMinutes = 0;  // 0 with lockFailures: the failures never expire
    std::int32_t lockMinutes = 0;        // how long, from the failure that locked it
    std::int32_t minLength = 0;
    std::int32_t classes = 0;  // of lower case, upper case, digits, others
    bool notLogin = false;
    std::int32_t history = 0;  // the last passwords that may not come back
    std::int32_t maxLength = kShortPasswordLength;
    std::int32_t expiryDays = 0;
    std::int32_t warnDays = 0;
    bool firstChange = false;  // a user must change the first password the user form gave him

    bool lockOut() const { return lockFailures > 0 && lockMinutes > 0; }
    friend bool operator==(const PasswordRules&, const PasswordRules&) = default;
};

// Why the policy refused a login (or an access), for the host's error export: numbers 110 to
// 129 (docs/security.md lists them).
enum class PolicyReason : std::int32_t {
    None = 0,
    LoginRefused = WD_ERR_LOGIN_LOCKED,         // too many failed attempts: locked, or must wait
    PasswordExpired = WD_ERR_PASSWORD_EXPIRED,  // a login without window: change it first
    FirstPassword = WD_ERR_FIRST_PASSWORD,      // the same: still the user form's first password
    PasswordReset = WD_ERR_PASSWORD_RESET,      // the same: a password a Supervisor reset
    ChangeCancelled = WD_ERR_PASSWORD_CHANGE_CANCELLED,  // the forced change was cancelled
    AuditNotWritten = WD_ERR_AUDIT_NOT_WRITTEN,     // a required audit entry could not be written
    PolicyTablesMissing = WD_ERR_NO_POLICY_TABLES,  // the policy window: no policy tables
};

// What the policy window changes: the whole set's rules, the area's audit, or both.
struct PolicyChange {
    std::optional<PasswordRules> rules;
    std::optional<AreaAudit> audit;
};

class AccountPolicy {
  public:
    explicit AccountPolicy(LibraryState& library);

    // Opens one of the policy's tables when it is not open (it then stays open): true when it
    // is open; false without an error when the table set has none (error 2); the open's error
    // otherwise.
    store::Reading<bool> acquire(store::SecurityTable which);
    // True when the table set has the policy table.
    store::Reading<bool> present();

    // The rules of the whole set: every rule off without a policy table or record.
    store::Reading<PasswordRules> rules();
    // The audit settings of area `app`: none without a policy table or record.
    store::Reading<AreaAudit> areaAudit(std::int32_t app);
    // The key of the hashes of typed logins (kPolicyKeyWidth bytes); empty while the policy
    // has written nothing (then no rule that needs it is on).
    store::Reading<std::string> loginHashKey();

    // Writes the change for area `app` in one write transaction, making the whole set's record
    // (with a fresh key) when it is missing; `alsoInside` runs in the same transaction (the
    // change's audit entries), and its false undoes the change. False with the failure when it
    // cannot be written.
    bool save(std::int32_t app, const PolicyChange& change, store::TableError& failure,
              const std::function<bool(store::TableError&)>& alsoInside = {});

    // The time now by the table set's clock (UTC seconds since 1970), or the test clock; -1
    // when it cannot be read.
    std::int64_t now();
    // Test-only seam: the clock (an empty function: the table set's).
    void setClockForTests(std::function<std::int64_t()> clock);

    // The reason of the last refusal the policy caused; set by whoever refuses.
    PolicyReason lastReason() const { return lastReason_; }
    // Keeps the reason, and gives it to the caller of the export (WD_LASTERROR).
    void setReason(PolicyReason reason);

  private:
    tables::Table& table(store::SecurityTable which);
    // Reads the record of `area` into the policy table's buffer: found, not found, or failed.
    store::Reading<bool> readRecord(std::int16_t area);

    LibraryState& library_;
    std::function<std::int64_t()> clock_;
    PolicyReason lastReason_ = PolicyReason::None;
};

// The keyed hash of a typed login (cut to 8, trailing blanks dropped, in upper case) with the
// policy's key: the failure table's row of that login, and what the audit trail names an unknown
// login by. kLoginHashWidth bytes.
std::string typedLoginHash(std::string_view key, std::string_view typedLogin);
// The first bytes of such a hash in hexadecimal, as the audit trail shows it.
std::string shortHex(std::string_view hash);

}  // namespace warden::security
