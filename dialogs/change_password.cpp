// Change password; see change_password.h.
#include "dialogs/change_password.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/text.h"
#include "security/accounts.h"
#include "security/credentials.h"
#include "security/login_check.h"
#include "security/password_verifier.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::dialogs {
namespace {

using store::SecurityTable;

// The prompts' names double as their keys in the dialog's language section; changing one here
// loses its translation and the definition's text is shown.
constexpr std::string_view kPromptOldPassword = "?pOldPassword";
constexpr std::string_view kOldPassword = "?OldPassword";
constexpr std::string_view kPromptNewPassword = "?pNewPassword";
constexpr std::string_view kNewPassword = "?NewPassword";
constexpr std::string_view kPromptNewPasswordAgain = "?pNewPasswordAgain";
constexpr std::string_view kNewPasswordAgain = "?NewPasswordAgain";

// Each key is looked up among the library's messages, and the default beside it is what the user
// sees when the language file has no such text.
constexpr std::string_view kBadOldPasswordKey = "BadOldPassword";
constexpr std::string_view kBadOldPasswordDefault = "Incorrect Old Password";
constexpr std::string_view kMustMatchKey = "PasswordsMustMatch";
constexpr std::string_view kMustMatchDefault = "New passwords must match.  Please try again.";
constexpr std::string_view kCantBeBlankKey = "CantBeBlank";
constexpr std::string_view kCantBeBlankDefault = "Password cannot be blank";

// One of these two goes into standard message 15: the first when the record no longer matches the
// proved one, the table's name for other failures.
constexpr std::string_view kChangedElsewhere = "Record Changed by Another Station";
constexpr std::string_view kOperatorsText = "wd_operators";

// The rule a new password breaks, named in the message that refuses it ("%1": the rule's
// number).
struct RuleMessage {
    security::RuleBroken rule;
    std::string_view key;
    std::string_view text;
};
constexpr RuleMessage kRuleMessages[] = {
    {security::RuleBroken::TooShort, "PasswordTooShort",
     "The password must have at least %1 characters."},
    {security::RuleBroken::TooFewClasses, "PasswordClasses",
     "The password must mix at least %1 of these: lower case letters, upper case letters, "
     "digits, other characters."},
    {security::RuleBroken::SameAsLogin, "PasswordIsLogin", "The password must not be the login."},
    {security::RuleBroken::Remembered, "PasswordRemembered",
     "The password must not be one of the last %1 passwords."},
    {security::RuleBroken::Unchanged, "PasswordUnchanged",
     "The new password must differ from the old one."},
};

// Why the login makes the user change his password, said before the window opens.
constexpr std::string_view kExpiredKey = "PasswordExpired";
constexpr std::string_view kExpiredDefault = "Your password has expired. Please choose a new one.";
constexpr std::string_view kFirstKey = "FirstPasswordChange";
constexpr std::string_view kFirstDefault =
    "You are still using the first password you were given. Please choose your own.";
constexpr std::string_view kWasResetKey = "PasswordWasReset";
constexpr std::string_view kWasResetDefault = "Your password was reset. Please choose a new one.";
constexpr std::string_view kExpiresSoonKey = "PasswordExpiresSoon";
constexpr std::string_view kExpiresSoonDefault =
    "Your password expires in %1 days. Do you want to change it now?";

// The record the old-password check fetched: where it is, whose it is, and the verifier whose
// password the user proved he knows.
struct ProvedRecord {
    std::int32_t recordNumber = 0;
    std::int16_t operatorNumber = 0;
    // Compared with the record's PASSWORD again at the moment of writing, which is how a change
    // made since the check is noticed.
    std::string verifier;
};

runtime::ControlDefinition passwordEntry(std::string_view name, runtime::DialogRect rect,
                                         bool disabled, std::int32_t length) {
    auto control = runtime::maskedEntry(std::string(name), rect, "@s" + std::to_string(length));
    control.maxLength = length;
    control.disabled = disabled;
    return control;
}

runtime::ControlDefinition disabledPrompt(std::string_view name, std::string text,
                                          runtime::DialogRect rect) {
    auto control = runtime::prompt(std::string(name), std::move(text), rect);
    // The new-password controls start out disabled; openNewPasswords enables them once the old
    // password is proved.
    control.disabled = true;
    return control;
}

// The record of the session's operator of `app` with its verifier, read afresh by its record
// number; nothing when there is none (or it is another's now).
std::optional<ProvedRecord> sessionRecord(security::SecurityCore& core, std::int32_t app) {
    const std::int32_t operatorNumber = core.sessions().find(app).operatorNumber;
    tables::Table& table = core.library().tables()[SecurityTable::Operators].table();
    const tables::Record& record = table.record();
    if (operatorNumber == store::kNoOperator ||
        table.getRecord(operatorNumber) != tables::kNoError ||
        record.int16("NUMBER") != operatorNumber) {
        return std::nullopt;
    }
    return ProvedRecord{operatorNumber, static_cast<std::int16_t>(operatorNumber),
                        record.text("PASSWORD")};
}

// The old-password check: the session's operator and login options read afresh, his record
// fetched by its record number. The record when `typed` is his password.
std::optional<ProvedRecord> proveOldPassword(security::SecurityCore& core, std::int32_t app,
                                             std::string_view typed) {
    const std::int32_t options = core.sessions().find(app).loginOptions;
    const std::optional<ProvedRecord> record = sessionRecord(core, app);
    const std::optional<std::string> verifier =
        record ? std::optional<std::string>(record->verifier) : std::nullopt;
    if (!security::passwordMatches(verifier, typed, options)) {
        return std::nullopt;
    }
    return record;
}

// Writes a verifier of `password` into the proved record, inside one write transaction and
// only while the record still holds the proved verifier. A failure shows standard message 15;
// false then.
bool writeNewPassword(security::SecurityCore& core, const ProvedRecord& proved,
                      std::string_view password, std::int32_t keep) {
    security::LibraryState& library = core.library();
    tables::Table& table = library.tables()[SecurityTable::Operators].table();
    tables::Record& record = table.record();
    std::string verifier;
    try {
        verifier = security::createVerifier(password);
    } catch (const std::system_error& error) {
        // No verifier of the new password could be made: nothing can be written.
        store::showStandardMessage(store::StandardMessage::UpdateOperationError,
                                   store::systemErrorOf(error), kOperatorsText);
        return false;
    }
    store::TableError failure;
    const auto failed = [&](store::TableError error) {
        failure = std::move(error);
        return false;
    };
    const std::int64_t now = core.policy().now();
    const bool written = security::inWriteTransaction(table, [&] {
        if (table.getRecord(proved.recordNumber) != tables::kNoError) {
            return failed(store::lastErrorOf(table));
        }
        if (record.int16("NUMBER") != proved.operatorNumber ||
            record.text("PASSWORD") != proved.verifier) {
            return failed(store::TableError{tables::kRecordChanged, {}, 0});
        }
        record.setText("PASSWORD", verifier);
        if (table.put() != tables::kNoError) {
            return failed(store::lastErrorOf(table));
        }
        // The password's state, in the same transaction: a change clears a mark that forced it.
        return core.credentials().recordPasswordSet(proved.operatorNumber, password, store::kNoMark,
                                                    keep, now, failure);
    });
    if (written) {
        return true;
    }
    if (failure.number == tables::kNoError) {
        failure = store::lastErrorOf(table);
    }
    store::showStandardMessage(
        store::StandardMessage::UpdateOperationError, failure,
        failure.number == tables::kRecordChanged ? kChangedElsewhere : kOperatorsText);
    return false;
}

// The controls of the new passwords open, those of the old one locked (or the other way).
void openNewPasswords(runtime::Window& window, bool open) {
    for (const std::string_view control :
         {kPromptNewPassword, kNewPassword, kPromptNewPasswordAgain, kNewPasswordAgain}) {
        window.setEnabled(control, open);
    }
    window.setEnabled(kPromptOldPassword, !open);
    window.setEnabled(kOldPassword, !open);
}

}  // namespace

runtime::WindowDefinition changePasswordWindow(std::int32_t passwordLength) {
    runtime::WindowDefinition window;
    window.name = "WD_CHANGEPASSWORD$WINDOW";
    window.title = "Change User Password";
    window.rect = {0, 0, 214, 101};
    auto ok = runtime::defaultButton(std::string(kOkControl), "OK", {44, 78, 50, 15});
    ok.disabled = true;
    window.controls = {
        ok,
        runtime::prompt(std::string(kPromptOldPassword), "Old password", {8, 10, 82, 10}),
        passwordEntry(kOldPassword, {94, 9, 72, 12}, false, passwordLength),
        runtime::clickRegion(std::string(kLogoRegionControl), {178, 8, 26, 26}),
        runtime::button(std::string(kCancelControl), "Cancel", {110, 78, 50, 15}),
        runtime::image(std::string(kLogoControl), {178, 8, 26, 26}, std::string(kProductIcon)),
        disabledPrompt(kPromptNewPassword, "New password", {8, 32, 82, 10}),
        passwordEntry(kNewPassword, {94, 31, 72, 12}, true, passwordLength),
        disabledPrompt(kPromptNewPasswordAgain, "New password again", {8, 52, 82, 10}),
        passwordEntry(kNewPasswordAgain, {94, 51, 72, 12}, true, passwordLength),
    };
    return window;
}

void changePassword(security::SecurityCore& core, std::int32_t app) {
    runChangePassword(core, app, ChangeStart::AskOldPassword, false);
}

namespace {

// The rule `password`, a new password of the user `proved`, breaks; a failed read of the history
// is its error.
store::Reading<security::RuleBroken> brokenRule(security::SecurityCore& core, std::int32_t app,
                                                const security::PasswordRules& rules,
                                                const ProvedRecord& proved,
                                                std::string_view password, bool forced) {
    const security::RuleBroken quality =
        security::checkQuality(rules, password, core.sessions().find(app).login);
    if (quality != security::RuleBroken::None) {
        return {quality, {}};
    }
    if (rules.history > 0 || forced) {
        // Letter case counts: the stored verifier's case-sensitive half.
        bool same = false;
        try {
            same = security::verifyPassword(proved.verifier, password);
        } catch (const std::system_error& error) {
            return {security::RuleBroken::None, store::systemErrorOf(error)};
        }
        if (same) {
            return {rules.history > 0 ? security::RuleBroken::Remembered
                                      : security::RuleBroken::Unchanged,
                    {}};
        }
    }
    const store::Reading<bool> remembered =
        core.credentials().remembers(proved.operatorNumber, password, rules.history);
    if (remembered.failed()) {
        return {security::RuleBroken::None, remembered.error};
    }
    return {remembered.value ? security::RuleBroken::Remembered : security::RuleBroken::None, {}};
}

void refuseRule(const security::LibraryState& library, const security::PasswordRules& rules,
                security::RuleBroken rule) {
    for (const RuleMessage& message : kRuleMessages) {
        if (message.rule != rule) {
            continue;
        }
        const std::int32_t number = rule == security::RuleBroken::TooShort        ? rules.minLength
                                    : rule == security::RuleBroken::TooFewClasses ? rules.classes
                                                                                  : rules.history;
        runtime::MessageBoxRequest request;
        request.text = mergeText(library.text(store::kMessagesSection, message.key, message.text),
                                 std::to_string(number));
        request.barBreaksLine = true;
        request.caption = library.securityCaption();
        request.icon = runtime::MessageIcon::Information;
        library.labelButtons(request);
        runtime::showMessageBox(request);
    }
}

}  // namespace

bool runChangePassword(security::SecurityCore& core, std::int32_t app, ChangeStart start,
                       bool forced) {
    security::LibraryState& library = core.library();
    const security::TableHold operators(library, SecurityTable::Operators);
    tables::Table& operatorTable = library.tables()[SecurityTable::Operators].table();
    const store::Reading<security::PasswordRules> readRules = core.policy().rules();
    const store::Reading<bool> kept = core.credentials().prepare();
    if (readRules.failed() || kept.failed()) {
        // No rule can be kept that cannot be read: no password is changed.
        showReadFailure(library, library.tables()[SecurityTable::Policy].table(),
                        readRules.failed() ? readRules.error : kept.error);
        return false;
    }
    const security::PasswordRules& rules = readRules.value;

    runtime::Window window(changePasswordWindow(rules.maxLength));
    window.setTitle(library.text(kChangePasswordSection, kTitleKey, window.definition().title));
    for (const std::string_view control :
         {kPromptOldPassword, kPromptNewPassword, kPromptNewPasswordAgain}) {
        lookUpText(window, library, control, kChangePasswordSection, control);
    }
    lookUpCaption(window, library, kOkControl, security::kRuntimeCaptionSection,
                  security::kRuntimeCaptionKey, security::kOkCaptionItem);
    lookUpCaption(window, library, kCancelControl, security::kRuntimeCaptionSection,
                  security::kRuntimeCaptionKey, security::kCancelCaptionItem);
    if (!core.audit().record(app, security::AuditKind::Activity, kChangePasswordAudit, 0,
                             store::kWindowOpened)) {
        return false;  // the area requires the entry, and it could not be written
    }
    applyAppearance(window, core);

    std::optional<ProvedRecord> proved;
    if (start == ChangeStart::OldPasswordProved) {
        proved = sessionRecord(core, app);
        if (!proved) {
            const store::TableError error = store::lastErrorOf(operatorTable);
            if (error.number != tables::kNoError && error.number != tables::kRecordNotFound) {
                showReadFailure(library, operatorTable, error);
            }
            return false;
        }
        openNewPasswords(window, true);
        window.setFocus(kNewPassword);
    } else {
        window.setFocus(kOldPassword);
    }
    bool changed = false;
    window.open();
    while (const auto event = window.nextEvent()) {
        if (showAboutOnLogoClick(window, *event, core) ||
            event->kind != runtime::EventKind::Accepted) {
            continue;  // a close request closes the window; nothing is written
        }
        const std::string_view control = event->control;
        if (control == kCancelControl) {
            window.close();
        } else if (control == kOldPassword && window.enabled(kOldPassword)) {
            std::string typed = window.value(kOldPassword);
            proved = proveOldPassword(core, app, typed);
            security::wipe(typed);
            if (proved) {
                openNewPasswords(window, true);
                window.setFocus(kNewPassword);
            } else {
                showSecurityMessage(library, kBadOldPasswordKey, kBadOldPasswordDefault);
                window.setFocus(kOldPassword);
            }
        } else if (control == kNewPassword && window.enabled(kNewPassword)) {
            // As after the old password: on to the next entry (a changed new password is
            // confirmed again before OK may write it).
            window.setEnabled(kOkControl, false);
            window.setFocus(kNewPasswordAgain);
        } else if (control == kNewPasswordAgain && window.enabled(kNewPasswordAgain)) {
            std::string first = window.value(kNewPassword);
            std::string again = window.value(kNewPasswordAgain);
            // Blank-padded to their 12 bytes, the two compare as they stand without blanks.
            const bool same = runtime::trimRight(first) == runtime::trimRight(again);
            security::wipe(first);
            security::wipe(again);
            if (same) {
                window.setEnabled(kOkControl, true);
                window.setFocus(kOkControl);
            } else {
                showSecurityMessage(library, kMustMatchKey, kMustMatchDefault);
                window.setValue(kNewPassword, "");
                window.setValue(kNewPasswordAgain, "");
                window.setEnabled(kOkControl, false);
                window.setFocus(kNewPassword);
            }
        } else if (control == kOkControl && window.enabled(kOkControl) && proved) {
            std::string password = window.value(kNewPassword);
            if (runtime::trimRight(password).empty()) {
                showSecurityMessage(library, kCantBeBlankKey, kCantBeBlankDefault,
                                    runtime::MessageIcon::None);
                window.setFocus(kNewPassword);
                security::wipe(password);
                continue;
            }
            const store::Reading<security::RuleBroken> rule =
                brokenRule(core, app, rules, *proved, password, forced);
            if (rule.failed()) {
                showReadFailure(library, library.tables()[SecurityTable::PasswordHistory].table(),
                                rule.error);
            } else if (rule.value != security::RuleBroken::None) {
                refuseRule(library, rules, rule.value);
                window.setValue(kNewPassword, "");
                window.setValue(kNewPasswordAgain, "");
                window.setEnabled(kOkControl, false);
                window.setFocus(kNewPassword);
            } else if (writeNewPassword(core, *proved, password, rules.history)) {
                changed = true;
                core.audit().record(
                    app, security::AuditKind::Account,
                    "password changed: user " + std::to_string(proved->operatorNumber), 0,
                    store::kPasswordChanged);
                window.close();
            }
            security::wipe(password);
        }
    }
    return changed;
}

bool settleLoginPassword(security::SecurityCore& core, std::int32_t app,
                         const security::PasswordRules& rules, std::int16_t op,
                         bool mayShowWindows) {
    security::LibraryState& library = core.library();
    const store::Reading<security::DueState> due = core.credentials().due(rules, op);
    if (due.failed()) {
        showReadFailure(library, library.tables()[SecurityTable::Credentials].table(), due.error);
        return false;
    }
    struct Forced {
        security::PasswordDue due;
        security::PolicyReason reason;
        std::string_view key;
        std::string_view text;
    };
    constexpr Forced kForced[] = {
        {security::PasswordDue::Expired, security::PolicyReason::PasswordExpired, kExpiredKey,
         kExpiredDefault},
        {security::PasswordDue::FirstPassword, security::PolicyReason::FirstPassword, kFirstKey,
         kFirstDefault},
        {security::PasswordDue::Reset, security::PolicyReason::PasswordReset, kWasResetKey,
         kWasResetDefault},
    };
    for (const Forced& forced : kForced) {
        if (due.value.due != forced.due) {
            continue;
        }
        if (!mayShowWindows) {
            core.policy().setReason(forced.reason);
            return false;
        }
        showSecurityMessage(library, forced.key, forced.text);
        if (!runChangePassword(core, app, ChangeStart::OldPasswordProved, true)) {
            core.policy().setReason(security::PolicyReason::ChangeCancelled);
            return false;
        }
    }
    if (due.value.due == security::PasswordDue::ExpiresSoon && mayShowWindows) {
        runtime::MessageBoxRequest request;
        request.text =
            mergeText(library.text(store::kMessagesSection, kExpiresSoonKey, kExpiresSoonDefault),
                      std::to_string(due.value.daysLeft));
        request.barBreaksLine = true;
        request.caption = library.securityCaption();
        request.icon = runtime::MessageIcon::Exclamation;
        request.buttons = runtime::message_button::Yes | runtime::message_button::No;
        request.defaultButton = runtime::message_button::Yes;
        library.labelButtons(request);
        if (runtime::showMessageBox(request) == runtime::message_button::Yes) {
            runChangePassword(core, app, ChangeStart::OldPasswordProved, false);
        }
    }
    security::recordLoginSucceeded(core, app);
    return true;
}

}  // namespace warden::dialogs
