// The user form: adds, changes or deletes one user of the operator table for one application,
// with his level, default access and workgroup in that application. The user browse runs it for
// its Insert, Change and Delete buttons, and the login runs it in insert mode to create an
// application's first user.
//
// The caller sets the library-wide request (insert, change or delete) immediately before the
// call; for change and delete the operator record buffer holds the user, read last (the form
// re-reads it by its position). The form leaves the library-wide response: completed when it
// added, changed or deleted the user, cancelled otherwise. Delete shows no window.
//
// Rules it keeps: an application's first user is a supervisor (the level is fixed); the last
// supervisor of an application can neither be deleted nor lose his level while other users of
// it exist. A new user's first password is his login, stored as a verifier; his number is his
// record number, which the table never gives twice, and a number beyond 32767 is refused.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kUserFormSection = "wd_operatorform";

// The window as defined, with its default texts.
runtime::WindowDefinition userFormWindow();

// Runs the form for application `app` with the request the caller set.
void runUserForm(security::SecurityCore& core, std::int32_t app);

}  // namespace warden::dialogs
