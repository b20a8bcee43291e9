// The login (WD_LOGINTEXT, WD_LOGINOPT, WD_LOGIN): registers the application (security area),
// checks the table set's PIN, helps to set up the area's first user when it has none, takes
// the login and password (typed in the login window, given by the caller, or replaced by an
// automatic-login ticket from the command line), and on success records the operator and his
// level in the area's session.
//
// Invariants: while the login runs, the area's session is provisional (operator 0, Supervisor),
// so that the first-user dialogs may work; a login that ends without success removes it, so no
// provisional rights outlive it (the open area keeps it, as its answer 3 says). Passwords are
// checked against the verifiers of the operator table in constant time and wiped after each
// check; an automatic-login ticket logs in once, on its day, the operator it was made for, and
// his level still decides. The operator table is held for the login and released on every way
// out; the access and names tables stay open for the life of the library.
//
// The security policy (security/policy.h) is read first, and a policy that cannot be read lets
// nobody in: the lock-out counts each typed attempt before its verification
// (security/login_check.h), and after a successful login the policy may ask for a change of
// password (change_password.h), which a login without window answers with 0 instead, keeping
// the reason for the caller (AccountPolicy::lastReason).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kLoginSection = "wd_LoginText";
// The answer of a login to an open area in which nobody has a level above No Access yet.
inline constexpr std::int32_t kOpenAreaAnswer = 3;
// The name of the area WD_LOGIN logs into.
inline constexpr std::string_view kDefaultArea = "0";
// How much of the program's command line the automatic login reads.
inline constexpr std::size_t kCommandLineWidth = 80;

// The login window as defined, with its default texts; its password entry takes
// `passwordLength` characters.
runtime::WindowDefinition loginWindow(std::int32_t passwordLength = security::kShortPasswordLength);

// What one login is given: the area's name, the login and password for option 0x0100, the
// options, and the program's command line (for option 0x0080).
struct LoginRequest {
    std::string_view application;
    std::string_view login;
    std::string_view password;
    std::int32_t options = 0;
    std::string commandLine;
};

// `WD_LOGINTEXT`: the application number on success, 0 on failure or cancel, 3 for an open
// area.
std::int32_t logIn(security::SecurityCore& core, const LoginRequest& request);

// `WD_LOGINTEXT` with the program's own command line.
std::int32_t loginText(security::SecurityCore& core, std::string_view application,
                       std::string_view login, std::string_view password, std::int32_t options);

}  // namespace warden::dialogs
