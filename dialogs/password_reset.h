// The password reset of the user form: the Supervisor types a one-time password twice, or lets
// the window make a random one, which is then shown once. A reset password is exempt from the
// quality rules (the user must change it at his next login) but it is never the user's login,
// nor blank.
//
// Invariants: typed passwords are wiped after each check; a made password is drawn from
// libsodium's random source, from letters and digits that cannot be mistaken for one another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kResetPasswordSection = "wd_ResetPassword";
// How many characters a made password has.
inline constexpr std::size_t kMadePasswordLength = 10;

// The window, its masked entries taking `passwordLength` characters.
runtime::WindowDefinition resetPasswordWindow(
    std::int32_t passwordLength = security::kShortPasswordLength);

// The new password the Supervisor chose for the user of `plainLogin`, and whether the window
// made it; nothing when he cancelled.
struct ResetChoice {
    std::string password;
    bool made = false;
};
std::optional<ResetChoice> askResetPassword(security::SecurityCore& core,
                                            std::string_view plainLogin,
                                            std::int32_t passwordLength);

// A random password of kMadePasswordLength characters.
std::string makePassword();

}  // namespace warden::dialogs
