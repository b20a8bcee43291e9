// Change password; see change_password.h.
#include "dialogs/change_password.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/text.h"
#include "security/credentials.h"
#include "security/password_verifier.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::dialogs {
namespace {

using store::SecurityTable;

constexpr std::string_view kPromptOldPassword = "?pOldPassword";
constexpr std::string_view kOldPassword = "?OldPassword";
constexpr std::string_view kPromptNewPassword = "?pNewPassword";
constexpr std::string_view kNewPassword = "?NewPassword";
constexpr std::string_view kPromptNewPasswordAgain = "?pNewPasswordAgain";
constexpr std::string_view kNewPasswordAgain = "?NewPasswordAgain";

constexpr std::string_view kBadOldPasswordKey = "BadOldPassword";
constexpr std::string_view kBadOldPasswordDefault = "Incorrect Old Password";
constexpr std::string_view kMustMatchKey = "PasswordsMustMatch";
constexpr std::string_view kMustMatchDefault = "New passwords must match.  Please try again.";
constexpr std::string_view kCantBeBlankKey = "CantBeBlank";
constexpr std::string_view kCantBeBlankDefault = "Password cannot be blank";

constexpr std::string_view kChangedElsewhere = "Record Changed by Another Station";
constexpr std::string_view kOperatorsText = "wd_operators";

// The record the old-password check fetched: where it is, whose it is, and the verifier whose
// password the user proved he knows.
struct ProvedRecord {
    std::int32_t recordNumber = 0;
    std::int16_t operatorNumber = 0;
    std::string verifier;
};

runtime::ControlDefinition passwordEntry(std::string_view name, runtime::DialogRect rect,
                                         bool disabled) {
    auto control = runtime::maskedEntry(std::string(name), rect, "@s12");
    control.maxLength = static_cast<int>(store::kPasswordWidth);
    control.disabled = disabled;
    return control;
}

runtime::ControlDefinition disabledPrompt(std::string_view name, std::string text,
                                          runtime::DialogRect rect) {
    auto control = runtime::prompt(std::string(name), std::move(text), rect);
    control.disabled = true;
    return control;
}

// The old-password check: the session's operator and login options read afresh, his record
// fetched by its record number. The record when `typed` is his password.
std::optional<ProvedRecord> proveOldPassword(security::SecurityCore& core, std::int32_t app,
                                             std::string_view typed) {
    const security::Session& session = core.sessions().find(app);
    const std::int32_t operatorNumber = session.operatorNumber;
    const std::int32_t options = session.loginOptions;
    tables::Table& table = core.library().tables()[SecurityTable::Operators].table();
    const tables::Record& record = table.record();
    std::optional<std::string> verifier;
    if (operatorNumber != store::kNoOperator &&
        table.getRecord(operatorNumber) == tables::kNoError &&
        record.int16("NUMBER") == operatorNumber) {
        verifier = record.text("PASSWORD");
    }
    if (!security::passwordMatches(verifier, typed, options)) {
        return std::nullopt;
    }
    return ProvedRecord{operatorNumber, static_cast<std::int16_t>(operatorNumber), *verifier};
}

// Writes a verifier of `password` into the proved record, inside one write transaction and
// only while the record still holds the proved verifier. A failure shows standard message 15;
// false then.
bool writeNewPassword(security::LibraryState& library, const ProvedRecord& proved,
                      std::string_view password) {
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
    const bool written = security::inWriteTransaction(table, [&] {
        if (table.getRecord(proved.recordNumber) != tables::kNoError) {
            return failed(store::lastErrorOf(table));
        }
        if (record.int16("NUMBER") != proved.operatorNumber ||
            record.text("PASSWORD") != proved.verifier) {
            return failed(store::TableError{tables::kRecordChanged, {}, 0});
        }
        record.setText("PASSWORD", verifier);
        return table.put() == tables::kNoError || failed(store::lastErrorOf(table));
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

runtime::WindowDefinition changePasswordWindow() {
    runtime::WindowDefinition window;
    window.name = "WD_CHANGEPASSWORD$WINDOW";
    window.title = "Change User Password";
    window.rect = {0, 0, 214, 101};
    auto ok = runtime::defaultButton(std::string(kOkControl), "OK", {44, 78, 50, 15});
    ok.disabled = true;
    window.controls = {
        ok,
        runtime::prompt(std::string(kPromptOldPassword), "Old password", {8, 10, 82, 10}),
        passwordEntry(kOldPassword, {94, 9, 72, 12}, false),
        runtime::clickRegion(std::string(kLogoRegionControl), {178, 8, 26, 26}),
        runtime::button(std::string(kCancelControl), "Cancel", {110, 78, 50, 15}),
        runtime::image(std::string(kLogoControl), {178, 8, 26, 26}, std::string(kProductIcon)),
        disabledPrompt(kPromptNewPassword, "New password", {8, 32, 82, 10}),
        passwordEntry(kNewPassword, {94, 31, 72, 12}, true),
        disabledPrompt(kPromptNewPasswordAgain, "New password again", {8, 52, 82, 10}),
        passwordEntry(kNewPasswordAgain, {94, 51, 72, 12}, true),
    };
    return window;
}

void changePassword(security::SecurityCore& core, std::int32_t app) {
    security::LibraryState& library = core.library();
    const security::TableHold operators(library, SecurityTable::Operators);

    runtime::Window window(changePasswordWindow());
    window.setTitle(library.text(kChangePasswordSection, kTitleKey, window.definition().title));
    for (const std::string_view control :
         {kPromptOldPassword, kPromptNewPassword, kPromptNewPasswordAgain}) {
        lookUpText(window, library, control, kChangePasswordSection, control);
    }
    lookUpCaption(window, library, kOkControl, security::kRuntimeCaptionSection,
                  security::kRuntimeCaptionKey, security::kOkCaptionItem);
    lookUpCaption(window, library, kCancelControl, security::kRuntimeCaptionSection,
                  security::kRuntimeCaptionKey, security::kCancelCaptionItem);
    if (core.audit().activity()) {
        core.audit().write(app, kChangePasswordAudit, 0, store::kWindowOpened);
    }
    applyAppearance(window, core);
    window.setFocus(kOldPassword);

    std::optional<ProvedRecord> proved;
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
            } else if (writeNewPassword(library, *proved, password)) {
                window.close();
            }
            security::wipe(password);
        }
    }
}

}  // namespace warden::dialogs
