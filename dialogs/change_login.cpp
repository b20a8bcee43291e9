// Change login; see change_login.h.
#include "dialogs/change_login.h"

#include <optional>
#include <string>

#include "dialogs/change_password.h"
#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "security/credentials.h"
#include "security/login_check.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "store/security_tables.h"

namespace warden::dialogs {
namespace {

using store::SecurityTable;

// The operator whose login and password were typed.
struct Candidate {
    // Both fields are filled from the record before the password is compared, so they count only
    // when checkCredentials returns the candidate.
    std::int16_t number = 0;
    std::string plainLogin;
};

// The operator of the typed login when the typed password is his. The session's login options
// are read afresh before the comparison. A failed read of the operator table is the reading's
// error, never a refusal.
store::Reading<std::optional<Candidate>> checkCredentials(security::SecurityCore& core,
                                                          std::int32_t app,
                                                          const security::PasswordRules& rules,
                                                          std::string_view login,
                                                          std::string_view password) {
    security::LibraryState& library = core.library();
    const std::int32_t options = core.sessions().find(app).loginOptions;
    std::optional<std::string> verifier;
    Candidate candidate;
    const store::Reading<bool> found = security::findOperatorByLogin(library, login);
    if (found.failed()) {
        return {std::nullopt, found.error};
    }
    if (found.value) {
        const tables::Record& record = library.tables()[SecurityTable::Operators].table().record();
        verifier = record.text("PASSWORD");
        candidate.number = record.int16("NUMBER");
        candidate.plainLogin =
            security::plainLogin(record.text("LOGIN"), library.configuration().fieldKey);
    }
    const security::PasswordCheck checked = security::checkTypedPassword(
        core, app, rules, login, candidate.number, verifier, password, options);
    if (checked.failed()) {
        return {std::nullopt, checked.error};
    }
    if (!checked.proved) {
        return {std::nullopt, {}};
    }
    return {candidate, {}};
}

// The candidate's level in `app`; a missing level record is created first.
store::Reading<std::int32_t> levelOf(security::SecurityCore& core, std::int32_t app,
                                     std::int16_t number) {
    const security::TableHold access(core.library(), SecurityTable::Access);
    return core.access().read(app, number, store::kLevelSlot);
}

// Shared by both refusals, the failed check and the missing access, so that after either one the
// user types login and password again from the start.
void startAgain(runtime::Window& window) {
    window.setValue(kLoginControl, "");
    window.setValue(kPasswordControl, "");
    window.setFocus(kLoginControl);
}

}  // namespace

runtime::WindowDefinition changeLoginWindow(std::int32_t passwordLength) {
    runtime::WindowDefinition window;
    window.name = "WD_CHANGELOGIN$WINDOW";
    window.title = "Change User Login";
    window.rect = {0, 0, 160, 77};
    window.systemMenu = false;
    auto password = runtime::maskedEntry(std::string(kPasswordControl), {56, 27, 66, 12},
                                         "@s" + std::to_string(passwordLength));
    password.maxLength = passwordLength;
    window.controls = {
        runtime::clickRegion(std::string(kLogoRegionControl), {128, 46, 24, 24}),
        runtime::prompt(std::string(kPromptLoginControl), "Login", {8, 10, 44, 10}),
        runtime::entry(std::string(kLoginControl), {56, 9, 50, 12}, "@s8"),
        runtime::prompt(std::string(kPromptPasswordControl), "Password", {8, 28, 44, 10}),
        password,
        runtime::defaultButton(std::string(kOkControl), "OK", {56, 52, 50, 15}),
        runtime::image(std::string(kLogoControl), {128, 46, 24, 24}, std::string(kProductIcon)),
    };
    return window;
}

void changeLogin(security::SecurityCore& core, std::int32_t app) {
    security::LibraryState& library = core.library();
    const security::TableHold operators(library, SecurityTable::Operators);
    const store::Reading<security::PasswordRules> rules = core.policy().rules();
    if (rules.failed()) {
        // A policy that cannot be read lets nobody take over the session.
        showReadFailure(library, library.tables()[SecurityTable::Policy].table(), rules.error);
        return;
    }

    runtime::Window window(changeLoginWindow(rules.value.maxLength));
    window.setValue(kLoginControl, "");
    window.setValue(kPasswordControl, "");
    window.setTitle(library.text(kChangeLoginSection, kTitleKey, window.definition().title));
    for (const std::string_view control : {kPromptLoginControl, kPromptPasswordControl}) {
        lookUpText(window, library, control, kChangeLoginSection, control);
    }
    lookUpCaption(window, library, kOkControl, security::kRuntimeCaptionSection,
                  security::kRuntimeCaptionKey, security::kOkCaptionItem);
    applyAppearance(window, core);
    window.setFocus(kLoginControl);
    window.open();
    while (const auto event = window.nextEvent()) {
        if (showAboutOnLogoClick(window, *event, core)) {
            continue;
        }
        if (event->kind == runtime::EventKind::CloseRequest) {
            if (event->reason == runtime::CloseReason::Escape) {
                window.refuseClose();
            }
            continue;
        }
        if (event->kind != runtime::EventKind::Accepted) {
            continue;
        }
        if (event->control != kOkControl) {
            continue;
        }
        std::string password = window.value(kPasswordControl);
        const store::Reading<std::optional<Candidate>> checked =
            checkCredentials(core, app, rules.value, window.value(kLoginControl), password);
        security::wipe(password);
        if (checked.failed()) {
            showReadFailure(library, library.tables()[SecurityTable::Operators].table(),
                            checked.error);
            startAgain(window);
            continue;
        }
        const std::optional<Candidate>& candidate = checked.value;
        if (!candidate) {
            showSecurityMessage(library, kInvalidLoginKey, kInvalidLoginDefault);
            startAgain(window);
            continue;
        }
        const store::Reading<std::int32_t> read = levelOf(core, app, candidate->number);
        if (read.failed()) {
            showReadFailure(library, library.tables()[SecurityTable::Access].table(), read.error);
            startAgain(window);
            continue;
        }
        const std::int32_t level = read.value;
        if (level == store::kNoAccess) {
            security::showAccessRestricted(library);
            startAgain(window);
            continue;
        }
        if (core.sessions().contains(app)) {
            const security::Session before = core.sessions().find(app);
            core.sessions().completeLogin(app, candidate->number, level, candidate->plainLogin);
            // What the policy asks of his password comes before he takes over: a change he
            // cancels leaves the session to the user it had.
            if (!settleLoginPassword(core, app, rules.value, candidate->number, true)) {
                core.sessions().completeLogin(app, before.operatorNumber, before.level,
                                              before.login);
                startAgain(window);
                continue;
            }
        }
        window.close();
    }
}

}  // namespace warden::dialogs
