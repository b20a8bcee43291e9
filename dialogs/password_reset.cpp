// The password reset window; see password_reset.h.
#include "dialogs/password_reset.h"

#include <sodium.h>

#include <stdexcept>

#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/text/text.h"
#include "runtime/windows/window.h"
#include "security/credentials.h"
#include "security/password_verifier.h"

namespace warden::dialogs {
namespace {

// Defines the password reset window and runs it until it closes, answering with a typed password,
// a made one or nothing. askResetPassword looks up the texts, then handles one event at a time;
// the answer is held in one optional that is filled just before the window is closed, so a cancel
// leaves it empty. A typed password must be the same in both entries, must not be blank and must
// differ from the login, and a refusal empties both entries and starts again at the first.
constexpr std::string_view kPromptNewPassword = "?pNewPassword";
constexpr std::string_view kNewPassword = "?NewPassword";
constexpr std::string_view kPromptNewPasswordAgain = "?pNewPasswordAgain";
constexpr std::string_view kNewPasswordAgain = "?NewPasswordAgain";
constexpr std::string_view kMakePassword = "?MakePassword";

constexpr std::string_view kMustMatchKey = "PasswordsMustMatch";
constexpr std::string_view kMustMatchDefault = "New passwords must match.  Please try again.";
constexpr std::string_view kCantBeBlankKey = "CantBeBlank";
constexpr std::string_view kCantBeBlankDefault = "Password cannot be blank";
constexpr std::string_view kNotLoginKey = "ResetNotLogin";
constexpr std::string_view kNotLoginDefault = "The new password must not be the user's login.";

// Letters and digits without those that look alike (0 O o, 1 I l).
constexpr std::string_view kMadeCharacters =
    "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// The length goes into both the picture and maxLength, so the two limits agree: 12 gives "@s12"
// and 12.
runtime::ControlDefinition passwordEntry(std::string_view name, runtime::DialogRect rect,
                                         std::int32_t length) {
    auto control = runtime::maskedEntry(std::string(name), rect, "@s" + std::to_string(length));
    control.maxLength = length;
    return control;
}

}  // namespace

runtime::WindowDefinition resetPasswordWindow(std::int32_t passwordLength) {
    runtime::WindowDefinition window;
    window.name = "WD_RESETPASSWORD$WINDOW";
    window.title = "Reset Password";
    window.rect = {0, 0, 220, 84};
    window.controls = {
        runtime::prompt(std::string(kPromptNewPassword), "&New password", {8, 10, 86, 10}),
        passwordEntry(kNewPassword, {98, 9, 80, 12}, passwordLength),
        runtime::prompt(std::string(kPromptNewPasswordAgain), "New password &again",
                        {8, 28, 86, 10}),
        passwordEntry(kNewPasswordAgain, {98, 27, 80, 12}, passwordLength),
        runtime::defaultButton(std::string(kOkControl), "&OK", {8, 60, 50, 15}),
        runtime::button(std::string(kMakePassword), "&Make one", {64, 60, 70, 15}),
        runtime::button(std::string(kCancelControl), "&Cancel", {140, 60, 50, 15}),
        runtime::clickRegion(std::string(kLogoRegionControl), {192, 8, 20, 20}),
        runtime::image(std::string(kLogoControl), {192, 8, 20, 20}, std::string(kProductIcon)),
    };
    return window;
}

std::string makePassword() {
    // libsodium must be initialised before the first draw. sodium_init answers 1 when that is
    // already done, so calling it for each password does no harm; a negative answer alone is a
    // failure.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    std::string made(kMadePasswordLength, ' ');
    for (char& c : made) {
        // randombytes_uniform gives each index below the size the same chance, which a plain
        // remainder would not. Ten draws from these 56 characters make about 58 bits.
        c = kMadeCharacters[randombytes_uniform(
            static_cast<std::uint32_t>(kMadeCharacters.size()))];
    }
    return made;
}

// The typed copies are wiped here, but the password inside the returned choice is plain text and
// is the caller's to wipe.
std::optional<ResetChoice> askResetPassword(security::SecurityCore& core,
                                            std::string_view plainLogin,
                                            std::int32_t passwordLength) {
    security::LibraryState& library = core.library();
    runtime::Window window(resetPasswordWindow(passwordLength));
    window.setTitle(library.text(kResetPasswordSection, kTitleKey, window.definition().title));
    // Each control's name is also the key of its text in the section.
    for (const std::string_view control :
         {kPromptNewPassword, kPromptNewPasswordAgain, kOkControl, kMakePassword, kCancelControl}) {
        lookUpText(window, library, control, kResetPasswordSection, control);
    }
    applyAppearance(window, core);
    window.setFocus(kNewPassword);
    std::optional<ResetChoice> chosen;
    window.open();
    while (const auto event = window.nextEvent()) {
        if (showAboutOnLogoClick(window, *event, core) ||
            event->kind != runtime::EventKind::Accepted) {
            continue;  // a close request closes the window: nothing is reset
        }
        if (event->control == kCancelControl) {
            window.close();
        } else if (event->control == kMakePassword) {
            // Whatever stands in the entries is ignored. The flag tells the caller that the
            // Supervisor has not seen this password yet.
            chosen = ResetChoice{makePassword(), true};
            window.close();
        } else if (event->control == kNewPassword) {
            // Nothing is checked before the second entry is done, since there is nothing to
            // compare yet.
            window.setFocus(kNewPasswordAgain);
        } else if (event->control == kOkControl || event->control == kNewPasswordAgain) {
            std::string first = window.value(kNewPassword);
            std::string again = window.value(kNewPasswordAgain);
            // Trailing blanks do not count, so "abc" and "abc  " match; leading blanks do.
            const bool same = runtime::trimRight(first) == runtime::trimRight(again);
            const bool blank = runtime::trimRight(first).empty();
            // Case does not count here: "smith" is refused for the login SMITH.
            const bool login = security::upperCaseText(runtime::trimRight(first)) ==
                               security::upperCaseText(runtime::trimRight(plainLogin));
            // The three answers above are all that is still needed from the second copy, so it
            // goes before any branch is taken.
            security::wipe(again);
            // Finishing the second entry with a good pair only moves on to OK; the login test
            // waits for OK. A mismatch or a blank falls through and is reported at once.
            if (event->control == kNewPasswordAgain && same && !blank) {
                security::wipe(first);
                window.setFocus(kOkControl);
                continue;
            }
            // The order decides the message: "abc" against an empty entry is a mismatch, while two
            // empty entries are a blank password.
            if (!same) {
                showSecurityMessage(library, kMustMatchKey, kMustMatchDefault);
            } else if (blank) {
                showSecurityMessage(library, kCantBeBlankKey, kCantBeBlankDefault,
                                    runtime::MessageIcon::None);
            } else if (login) {
                showSecurityMessage(library, kNotLoginKey, kNotLoginDefault);
            } else {
                // The trimmed copy has to be taken before the wipe of the text it is made from.
                chosen = ResetChoice{std::string(runtime::trimRight(first)), false};
                security::wipe(first);
                window.close();
                continue;
            }
            security::wipe(first);
            window.setValue(kNewPassword, "");
            window.setValue(kNewPasswordAgain, "");
            window.setFocus(kNewPassword);
        }
    }
    return chosen;
}

}  // namespace warden::dialogs
