// The check of a typed login and password; see login_check.h.
#include "security/login_check.h"

#include "security/credentials.h"
#include "security/lockout.h"

namespace warden::security {
namespace {

// How the account audit names the login of an attempt.
std::string whoTried(SecurityCore& core, std::string_view typedLogin, std::int16_t op) {
    if (op != store::kNoOperator) {
        return "user " + std::to_string(op);
    }
    const store::Reading<std::string> key = core.policy().loginHashKey();
    return "unknown " + shortHex(typedLoginHash(key.value, typedLogin));
}

}  // namespace

PasswordCheck checkTypedPassword(SecurityCore& core, std::int32_t app, const PasswordRules& rules,
                                 std::string_view typedLogin, std::int16_t op,
                                 const std::optional<std::string>& verifier,
                                 std::string_view password, std::int32_t options) {
    PasswordCheck check;
    const store::Reading<LoginAttempt> attempt = core.lockOut().begin(rules, typedLogin, op);
    // Nothing is verified on this path: `proved` stays false, and no audit entry is written for
    // the attempt.
    if (attempt.failed()) {
        check.error = attempt.error;
        check.failedTable = attempt.value.failedTable;
        return check;
    }
    if (attempt.value.refused) {
        // Refused unverified; the answer takes the time a verification takes.
        passwordMatches(std::nullopt, password, options);
        // `proved` stays false here, so a refused attempt is also recorded below as a failed
        // login.
        core.policy().setReason(PolicyReason::LoginRefused);
    } else {
        check.proved = passwordMatches(verifier, password, options);
    }
    // Does nothing for an attempt that was refused or, with the lock-out rule off, not counted.
    core.lockOut().end(attempt.value, check.proved);
    if (!check.proved) {
        const std::string who = whoTried(core, typedLogin, op);
        core.audit().record(app, AuditKind::Account, "login failed: " + who, 0,
                            store::kLoginFailed);
        // The failed attempt that reaches the limit gets two entries, the failure and then the
        // lock. If its password was right, `lockBegan` is set too, but end() was told to clear the
        // row and neither entry is written.
        if (attempt.value.lockBegan) {
            core.audit().record(app, AuditKind::Account, "login locked: " + who, 0,
                                store::kAccountLocked);
        }
    }
    return check;
}

void recordLoginSucceeded(SecurityCore& core, std::int32_t app) {
    // The operator's number is read from the area's session, so the session must already hold it
    // when this is called.
    core.audit().record(app, AuditKind::Account,
                        "login: user " + std::to_string(core.sessions().find(app).operatorNumber),
                        0, store::kLoginSucceeded);
}

}  // namespace warden::security
