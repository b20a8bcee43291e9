// The login; see login.h.
#include "dialogs/login.h"

#include <optional>
#include <vector>

#include "dialogs/change_password.h"
#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "dialogs/user_form.h"
#include "dialogs/user_picker.h"
#include "runtime/program/caller_error.h"
#include "runtime/program/command_line.h"
#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/window.h"
#include "security/credentials.h"
#include "security/login_check.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "store/security_tables.h"
#include "store/table_opening.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using security::WindowResponse;
using store::SecurityTable;

constexpr std::string_view kInvalidPinKey = "InvalidPIN";
constexpr std::string_view kInvalidPinDefault = "Invalid Security file : PIN missing.";
constexpr std::string_view kGrantKey = "NoUsersExistGrant";
constexpr std::string_view kGrantDefault =
    "No users exist for this Application / Security Area. Do you want to grant access to an "
    "existing user ?";
constexpr std::string_view kAddKey = "NoUsersExistAdd";
constexpr std::string_view kAddDefault =
    "No users exist for this Application / Security Area. Do you want to add a new user ?";

// The mark of the automatic-login token on a command line, and the most attempts option 0x0040
// allows.
constexpr std::string_view kTokenMark = "AL=";
constexpr int kMostAttempts = 3;

class Login {
  public:
    Login(security::SecurityCore& core, const LoginRequest& request, std::int32_t app)
        : core_(core), library_(core.library()), request_(request), app_(app) {}

    // Steps 3 to 13; the session is the caller's to remove when the answer is 0.
    std::int32_t run() {
        const security::TableHold operators(library_, SecurityTable::Operators);
        // The security policy first: a policy that cannot be read lets nobody in.
        const store::Reading<security::PasswordRules> rules = core_.policy().rules();
        const store::Reading<security::AreaAudit> areaAudit = core_.policy().areaAudit(app_);
        if (rules.failed() || areaAudit.failed()) {
            return endForReadFailure(library_.tables()[SecurityTable::Policy].table(),
                                     rules.failed() ? rules.error : areaAudit.error);
        }
        rules_ = rules.value;
        runtime::Window window(loginWindow(rules_.maxLength));
        prepare(window);
        core_.logout(app_);
        core_.sessions().startLogin(app_, request_.options);
        core_.sessions().setAreaAudit(app_, areaAudit.value);
        library_.acquireAccessTable();
        const store::Reading<bool> pin = core_.pins().check();
        if (pin.failed()) {
            return endForReadFailure(accessTable(), pin.error);
        }
        if (!pin.value) {
            runtime::noteCallerError(security::kPinMissing);
            showSecurityMessage(library_, kInvalidPinKey, kInvalidPinDefault);
            return 0;
        }
        const std::optional<bool> someoneMayUseIt = areaHasUsers();
        if (!someoneMayUseIt) {
            return 0;
        }
        if (!*someoneMayUseIt) {
            if ((request_.options & security::kOpenAreaOptions) != 0) {
                return kOpenAreaAnswer;
            }
            if (!setUpFirstUser()) {
                return 0;
            }
        }
        operatorRecord().clear();
        switch (automaticLogin()) {
            case Automatic::Admitted:
                return app_;
            case Automatic::NoAccess:
                return 0;
            case Automatic::Failed:
                if ((request_.options & security::kEndAfterFailedAutomatic) != 0) {
                    runtime::noteCallerError(refusalNumber());
                    return 0;
                }
                break;
            case Automatic::NotTried:
                break;
        }
        return askInWindow(window);
    }

  private:
    // Why an automatic attempt was refused: the lock-out's reason when it refused the attempt
    // unverified, else the one number of every other refusal.
    std::int32_t refusalNumber() {
        return core_.policy().lastReason() == security::PolicyReason::LoginRefused
                   ? static_cast<std::int32_t>(security::PolicyReason::LoginRefused)
                   : security::kLoginRefused;
    }

    tables::Table& operatorTable() { return library_.tables()[SecurityTable::Operators].table(); }
    tables::Table& accessTable() { return library_.tables()[SecurityTable::Access].table(); }
    tables::Record& operatorRecord() { return operatorTable().record(); }

    // A read that a decision of the login needs failed: nothing may be decided from it, so the
    // login ends, with the table's error. The answer of the login then: 0.
    std::int32_t endForReadFailure(const tables::Table& table, const store::TableError& error) {
        showReadFailure(library_, table, error);
        return 0;
    }

    // Step 4: the window's texts and logo.
    void prepare(runtime::Window& window) {
        window.setTitle(library_.text(kLoginSection, kTitleKey, window.definition().title));
        for (const std::string_view control : {kPromptLoginControl, kPromptPasswordControl}) {
            lookUpText(window, library_, control, kLoginSection, control);
        }
        lookUpCaption(window, library_, kOkControl, security::kRuntimeCaptionSection,
                      security::kRuntimeCaptionKey, security::kOkCaptionItem);
        lookUpCaption(window, library_, kCancelControl, security::kRuntimeCaptionSection,
                      security::kRuntimeCaptionKey, security::kCancelCaptionItem);
    }

    // Step 8: true when an operator has a level above No Access in the area. Every operator's
    // level is read (the missing level records created) in one pass. The area counts as empty
    // only when every operator and every level was read: after a failed read the login ends
    // (nothing).
    // The same read looks for the given login, so that the check of given credentials right
    // after it need not read the table again.
    std::optional<bool> areaHasUsers() {
        security::OperatorScan scan =
            security::scanOperators(library_, givenCredentials() ? request_.login : "");
        if (scan.error.number != tables::kNoError) {
            endForReadFailure(operatorTable(), scan.error);
            return std::nullopt;
        }
        givenLoginAt_ = std::move(scan.match);
        scanServesGivenCheck_ = givenCredentials();
        const store::Reading<std::vector<std::int32_t>> levels =
            core_.access().levels(app_, scan.numbers);
        if (levels.failed()) {
            endForReadFailure(accessTable(), levels.error);
            return std::nullopt;
        }
        for (const std::int32_t level : levels.value) {
            if (level != store::kNoAccess) {
                return true;
            }
        }
        return false;
    }

    // The first-user questions, again after a cancelled picker or form: true once a user was
    // granted access or added, false when both questions were answered No, or when the picker
    // or the form was closed because the system session ended or nobody could see it (asking
    // again would never end).
    bool setUpFirstUser() {
        scanServesGivenCheck_ = false;  // the picker or the form may change the operators
        security::WindowHandover& handover = library_.handover();
        const std::uint64_t unseenBefore = runtime::windowsShownToNobody();
        while (true) {
            const std::int32_t operators = operatorTable().records();
            if (operators < 0) {
                endForReadFailure(operatorTable(), store::lastErrorOf(operatorTable()));
                return false;
            }
            const bool someoneExists = operators > 0;
            const std::uint64_t systemClosesBefore = runtime::systemCloseRequests();
            if (someoneExists && askSecurityQuestion(library_, kGrantKey, kGrantDefault)) {
                handover.request = WindowRequest::Select;
                runUserPicker(core_, app_);
            } else if (askSecurityQuestion(library_, kAddKey, kAddDefault)) {
                handover.request = WindowRequest::Insert;
                runUserForm(core_, app_);
            } else {
                runtime::noteCallerError(security::kNoUsers);
                return false;
            }
            if (handover.response == WindowResponse::Completed) {
                return true;
            }
            if (runtime::systemCloseRequests() != systemClosesBefore) {
                runtime::noteCallerError(runtime::windowsShownToNobody() != unseenBefore
                                             ? security::kNoWindow
                                             : security::kLoginCancelled);
                return false;
            }
        }
    }

    enum class Automatic { NotTried, Admitted, NoAccess, Failed };

    // Step 10 with the ticket of the command line. The redeemed ticket itself proves who its
    // operator is (he has no password to give); his level decides. A token that redeems no
    // ticket, or one whose operator is gone, is a failed automatic attempt. Given credentials
    // (step 11) take precedence, and then the ticket is not used up.
    Automatic automaticLogin() {
        if ((request_.options & security::kAutomaticLogin) == 0 || givenCredentials()) {
            return Automatic::NotTried;
        }
        const std::string_view line =
            std::string_view(request_.commandLine).substr(0, kCommandLineWidth);
        const std::size_t mark = line.find(kTokenMark);
        if (mark == std::string_view::npos) {
            return Automatic::NotTried;
        }
        ++attempts_;
        const std::string_view token =
            line.substr(mark + kTokenMark.size(), security::kTicketDigits);
        const auto number = core_.tickets().redeem(token, app_);
        if (!number) {
            return Automatic::Failed;
        }
        const int error = operatorTable().getRecord(*number);
        if (error != tables::kNoError && error != tables::kRecordNotFound) {
            endForReadFailure(operatorTable(), store::lastErrorOf(operatorTable()));
            return Automatic::NoAccess;
        }
        if (error != tables::kNoError || operatorRecord().int16("NUMBER") != *number) {
            return Automatic::Failed;
        }
        return admit(*number, false) ? Automatic::Admitted : Automatic::NoAccess;
    }

    bool givenCredentials() const {
        return (request_.options & security::kGivenCredentials) != 0 &&
               !runtime::trimRight(request_.login).empty();
    }

    // Operator `number` proved who he is: his level in the area decides, then what the policy
    // asks of his password (`windowShown`: the login window has been shown). True when he is let
    // in; a level that cannot be read lets nobody in.
    bool admit(std::int16_t number, bool windowShown) {
        const store::Reading<std::int32_t> level =
            core_.access().read(app_, number, store::kLevelSlot);
        if (level.failed()) {
            endForReadFailure(accessTable(), level.error);
            return false;
        }
        if (level.value == store::kNoAccess) {
            runtime::noteCallerError(
                security::kLoginRefused);  // not said why: the password was right
            return false;
        }
        const std::string login =
            security::plainLogin(operatorRecord().text("LOGIN"), library_.configuration().fieldKey);
        core_.sessions().completeLogin(app_, number, level.value, login);
        const bool mayShowWindows =
            windowShown || (request_.options & security::kEndAfterFailedAutomatic) == 0;
        return settleLoginPassword(core_, app_, rules_, number, mayShowWindows);
    }

    // Steps 11 to 13: the login window, hidden and confirmed at once for given credentials.
    std::int32_t askInWindow(runtime::Window& window) {
        window.setValue(kLoginControl, "");
        window.setValue(kPasswordControl, "");
        const bool given = givenCredentials();
        if (given) {
            window.setValue(kLoginControl, request_.login);
            // Cut to 12 whatever the passphrase length: the callers of WD_LOGINTEXT rely on it.
            window.setValue(kPasswordControl,
                            request_.password.substr(
                                0, static_cast<std::size_t>(security::kShortPasswordLength)));
            window.setWindowHidden(true);
        }
        applyAppearance(window, core_);
        window.setFocus(kLoginControl);
        window.open();
        if (given) {
            window.pressButton(kOkControl);
        }
        std::int32_t answer = 0;
        bool decided = false;  // OK or Cancel ended it, not a close request
        while (const auto event = window.nextEvent()) {
            if (showAboutOnLogoClick(window, *event, core_) ||
                event->kind != runtime::EventKind::Accepted) {
                continue;  // a close request closes the window: the login is cancelled
            }
            if (event->control == kCancelControl) {
                decided = true;
                runtime::noteCallerError(security::kLoginCancelled);
                window.close();
            } else if (event->control == kOkControl) {
                const std::optional<bool> admitted = check(window);
                if (admitted) {
                    decided = true;
                    answer = *admitted ? app_ : 0;
                    window.close();
                }
            }
        }
        if (!decided) {
            runtime::noteCallerError(window.shownToNobody() ? security::kNoWindow
                                                            : security::kLoginCancelled);
        }
        return answer;
    }

    // Step 13, the check of OK: whether the user is let in, or nothing while he may try again.
    std::optional<bool> check(runtime::Window& window) {
        if (attempts_ < 255) {
            ++attempts_;
        }
        std::string password = window.value(kPasswordControl);
        std::optional<std::string> verifier;
        std::int16_t number = 0;
        const store::Reading<bool> candidate = findCandidate(window.value(kLoginControl));
        if (candidate.failed()) {
            security::wipe(password);
            window.setValue(kPasswordControl, "");
            endForReadFailure(operatorTable(), candidate.error);
            return false;
        }
        if (candidate.value) {
            verifier = operatorRecord().text("PASSWORD");
            number = operatorRecord().int16("NUMBER");
        }
        const security::PasswordCheck checked =
            security::checkTypedPassword(core_, app_, rules_, window.value(kLoginControl), number,
                                         verifier, password, request_.options);
        security::wipe(password);
        window.setValue(kPasswordControl, "");
        if (checked.failed()) {
            endForReadFailure(library_.tables()[checked.failedTable].table(), checked.error);
            return false;
        }
        if (checked.proved) {
            return admit(number, !window.windowHidden());
        }
        if (window.windowHidden()) {
            // A failed automatic attempt: no message.
            if ((request_.options & security::kEndAfterFailedAutomatic) != 0) {
                runtime::noteCallerError(refusalNumber());
                return false;
            }
            window.setWindowHidden(false);
            return std::nullopt;
        }
        showSecurityMessage(library_, kInvalidLoginKey, kInvalidLoginDefault);
        if ((request_.options & security::kThreeAttempts) != 0 && attempts_ >= kMostAttempts) {
            runtime::noteCallerError(security::kLoginAttemptsUsedUp);
            return false;
        }
        window.setValue(kLoginControl, "");
        window.setFocus(kLoginControl);
        return std::nullopt;
    }

    // Step 13.2: the first operator of `login` into the operator record buffer. The check of
    // given credentials right after step 8 takes the record that step's read found (read again
    // by its record number); every other check reads the table. A read that fails is its error,
    // never "not found".
    store::Reading<bool> findCandidate(const std::string& login) {
        if (scanServesGivenCheck_) {
            scanServesGivenCheck_ = false;
            if (!givenLoginAt_) {
                return {false, {}};
            }
            const int error = operatorTable().getRecord(*givenLoginAt_);
            if (error == tables::kRecordNotFound) {
                return {false, {}};  // deleted since the scan
            }
            if (error != tables::kNoError) {
                return {false, store::lastErrorOf(operatorTable())};
            }
            const security::LoginMatcher matcher(login, library_.configuration().fieldKey);
            return {matcher.matches(operatorRecord().text("LOGIN")), {}};
        }
        return security::findOperatorByLogin(library_, login);
    }

    security::SecurityCore& core_;
    security::LibraryState& library_;
    const LoginRequest& request_;
    std::int32_t app_;
    int attempts_ = 0;
    security::PasswordRules rules_;
    std::optional<std::int32_t> givenLoginAt_;
    bool scanServesGivenCheck_ = false;
};

}  // namespace

runtime::WindowDefinition loginWindow(std::int32_t passwordLength) {
    using namespace runtime;
    WindowDefinition window;
    window.name = "WD_LOGIN$WINDOW";
    window.title = "User Login";
    window.rect = {0, 0, 160, 78};
    auto password = maskedEntry(std::string(kPasswordControl), {58, 27, 64, 12},
                                "@s" + std::to_string(passwordLength));
    password.maxLength = passwordLength;
    window.controls = {
        clickRegion(std::string(kLogoRegionControl), {128, 8, 24, 24}),
        prompt(std::string(kPromptLoginControl), "Login", {8, 10, 48, 10}),
        entry(std::string(kLoginControl), {58, 9, 50, 12}, "@s8"),
        prompt(std::string(kPromptPasswordControl), "Password", {8, 28, 48, 10}),
        password,
        defaultButton(std::string(kOkControl), "OK", {22, 54, 50, 15}),
        button(std::string(kCancelControl), "Cancel", {86, 54, 50, 15}),
        image(std::string(kLogoControl), {128, 8, 24, 24}, std::string(kProductIcon)),
    };
    return window;
}

std::int32_t logIn(security::SecurityCore& core, const LoginRequest& request) {
    security::Appearance& appearance = core.appearance();
    if (runtime::trimRight(appearance.logoFile()).empty()) {
        appearance.setLogo(kProductIcon);
    }
    core.policy().setReason(security::PolicyReason::None);
    try {
        core.library().loadConfiguration();
    } catch (const security::UnusableKey& unusable) {
        core.library().showUnusableKey(unusable);
        return 0;
    } catch (const security::UnreadableSettings&) {
        core.library().showUnreadableSettings();
        return 0;
    }
    const std::int32_t app = core.names().registerName(request.application);
    if (app == 0) {
        // The names table can be neither read nor written. An open that failed has said so.
        const tables::Table& names = core.library().tables()[SecurityTable::Names].table();
        if (names.isOpen()) {
            showReadFailure(core.library(), names, core.names().lastFailure());
        }
        // A login that fails ends the area's session, also when the area's number is known
        // only from an earlier registration.
        if (const auto known = core.names().registeredNumber(request.application)) {
            core.sessions().remove(*known);
        }
        return 0;
    }
    std::int32_t answer = 0;
    try {
        answer = Login(core, request, app).run();
    } catch (...) {
        core.sessions().remove(app);  // a login ended by an error did not succeed either
        throw;
    }
    if (answer == 0) {
        core.sessions().remove(app);
    }
    return answer;
}

std::int32_t loginText(security::SecurityCore& core, std::string_view application,
                       std::string_view login, std::string_view password, std::int32_t options) {
    return logIn(core, LoginRequest{application, login, password, options, runtime::commandLine()});
}

}  // namespace warden::dialogs
