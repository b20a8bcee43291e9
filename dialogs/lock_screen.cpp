// The lock screen; see lock_screen.h.
#include "dialogs/lock_screen.h"

#include <optional>
#include <string>

#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/text.h"
#include "runtime/windows/screen_cover.h"
#include "security/credentials.h"
#include "security/lockout.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "store/security_tables.h"

namespace warden::dialogs {
namespace {

using store::SecurityTable;

constexpr std::string_view kPromptCurrentLogin = "?pCurrentLogin";
constexpr std::string_view kCurrentLogin = "?CurrentLogin";

constexpr std::string_view kInvalidPasswordKey = "InvalidPassword";
constexpr std::string_view kInvalidPasswordDefault = "Invalid Password";

// A count rather than a flag, so if lock screens ever nest, the end of the inner one leaves
// lockScreenUp() true for the outer. The int has no synchronisation of its own; the idle lock
// holds the library lock when it reaches it.
int& locksUp() {
    static int up = 0;
    return up;
}

// One lock screen up for the life of the object.
class LockUp {
  public:
    LockUp() { ++locksUp(); }
    ~LockUp() { --locksUp(); }
    // A copy would count down in its destructor without ever having counted up.
    LockUp(const LockUp&) = delete;
    LockUp& operator=(const LockUp&) = delete;
};

tables::Table& operatorTable(security::SecurityCore& core) {
    return core.library().tables()[SecurityTable::Operators].table();
}

// What WD_CURRENTLOGIN answers for `app`, read into a record of its own: the lock screen may
// come up inside another window's wait, whose record buffer and position must stay as they are.
std::string currentLogin(security::SecurityCore& core, std::int32_t app) {
    tables::Record own(operatorTable(core).definition());
    return core.currentLogin(app, own);
}

// True when `typed` is the password of the user logged in for `app` now. His login is read
// afresh and his password fetched by it; the session's login options are read just before the
// comparison, since another program of the same application may have logged in meanwhile.
bool unlocks(security::SecurityCore& core, std::int32_t app, std::string_view typed) {
    const std::string login = currentLogin(core, app);
    std::optional<std::string> verifier;
    // A blank login skips the look-up and leaves `verifier` empty, as does a failed look-up below;
    // passwordMatches is still called and is told that there is no verifier.
    if (!runtime::trimRight(login).empty()) {
        tables::Table& table = operatorTable(core);
        tables::FieldLookup passwords(table, "LOGINKEY", {"PASSWORD"});
        tables::Record record(table.definition());
        // LOGIN is stored scrambled, so the plain login has to be scrambled and cut to the
        // column's width before it can serve as the key.
        record.setText("LOGIN", core.scrambleField(login).substr(0, store::kLoginWidth));
        if (passwords.get(record) == tables::kNoError) {
            verifier = record.text("PASSWORD");
        }
    }
    const std::int32_t options = core.sessions().find(app).loginOptions;
    return security::passwordMatches(verifier, typed, options);
}

}  // namespace

runtime::WindowDefinition lockScreenWindow(std::int32_t passwordLength) {
    runtime::WindowDefinition window;
    window.name = "WD_LOCKSCREEN$WINDOW";
    window.title = "User Screen Lock";
    window.rect = {0, 0, 145, 67};
    window.placement = runtime::WindowPlacement::AtPosition;
    window.systemMenu = false;
    window.timerHundredths = 6000;
    window.holdsInput = true;
    auto password = runtime::maskedEntry(std::string(kPasswordControl), {60, 23, 62, 12},
                                         "@s" + std::to_string(passwordLength));
    password.maxLength = passwordLength;
    window.controls = {
        runtime::clickRegion(std::string(kLogoRegionControl), {116, 38, 22, 22}),
        runtime::prompt(std::string(kPromptCurrentLogin), "Current Login", {6, 8, 52, 10}),
        runtime::display(std::string(kCurrentLogin), {60, 7, 50, 12}, "@s8"),
        runtime::prompt(std::string(kPromptPasswordControl), "Password", {6, 24, 52, 10}),
        password,
        runtime::defaultButton(std::string(kOkControl), "&OK", {40, 45, 45, 15}),
        runtime::image(std::string(kLogoControl), {116, 38, 22, 22}, std::string(kProductIcon)),
    };
    return window;
}

void lockScreen(security::SecurityCore& core, std::int32_t app) {
    security::LibraryState& library = core.library();
    const LockUp up;
    const security::TableHold operators(library, SecurityTable::Operators);
    // The lock comes up whatever the policy's table says: a policy that cannot be read lets the
    // longest passphrase be typed (the lock must open for its user), and adds no wait.
    const store::Reading<security::PasswordRules> rules = core.policy().rules();
    const std::int32_t passwordLength =
        rules.failed() ? security::kLongestPassword : rules.value.maxLength;
    security::GrowingDelay delay(rules.value.lockOut() ? rules.value.lockFailures : 0);
    const runtime::WindowDefinition definition = lockScreenWindow(passwordLength);
    // The covers carry the lock window's title: a task bar or window list may show it.
    const std::string title = library.text(kLockScreenSection, kTitleKey, definition.title);
    const runtime::ScreenCover cover(kBlackWindowName, title);
    const std::string login = currentLogin(core, app);

    runtime::Window window(definition);
    window.setTitle(title);
    for (const std::string_view control :
         {kPromptCurrentLogin, kPromptPasswordControl, kOkControl}) {
        lookUpText(window, library, control, kLockScreenSection, control);
    }
    window.setValue(kCurrentLogin, login);
    applyAppearance(window, core);
    window.setFocus(kPasswordControl);
    window.open();
    while (const auto event = window.nextEvent()) {
        if (showAboutOnLogoClick(window, *event, core)) {
            continue;
        }
        switch (event->kind) {
            case runtime::EventKind::Accepted:
                if (event->control == kOkControl) {
                    std::string typed = window.value(kPasswordControl);
                    const std::int64_t now = core.policy().now();
                    bool unlocked = false;
                    if (delay.mayTry(now)) {
                        unlocked = unlocks(core, app, typed);
                    } else {
                        // Before its "not before": refused unverified, in a verification's time.
                        security::passwordMatches(std::nullopt, typed, 0);
                    }
                    security::wipe(typed);
                    if (unlocked) {
                        window.close();
                        break;
                    }
                    if (delay.mayTry(now)) {
                        delay.failed(now);
                    }
                    showSecurityMessage(library, kInvalidPasswordKey, kInvalidPasswordDefault);
                    window.setValue(kPasswordControl, "");
                    window.setFocus(kPasswordControl);
                }
                break;
            case runtime::EventKind::Timer:
                window.moveToRandomPosition(kLockWindowPlaces);
                break;
            case runtime::EventKind::CloseRequest:
                // Only the end of the session gets past this: it cannot be refused.
                window.refuseClose();
                break;
            default:
                break;
        }
    }
}

// The idle lock asks this before it calls lockScreen(), and counts a screen that is already locked
// as done.
bool lockScreenUp() {
    return locksUp() > 0;
}

}  // namespace warden::dialogs
