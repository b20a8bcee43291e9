// The user picker: lists every user of the operator table in surname order, and the user chosen
// with Select becomes a Supervisor of the application. The login runs it when an application
// has nobody who may use it yet, to grant access to a user who exists already (for another
// application).
//
// The caller sets the library-wide request to select immediately before the call and reads the
// library-wide response afterwards: completed when a user was made Supervisor, cancelled when
// the picker was cancelled or closed. The list opens at the user whose name the operator record
// buffer holds. Select with an empty list (the table emptied while the picker was open) writes
// nothing, and the picker stays open.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kUserPickerSection = "wd_PickOperator";

// The window as defined, with its default texts.
runtime::WindowDefinition userPickerWindow();

// Runs the picker for application `app`.
void runUserPicker(security::SecurityCore& core, std::int32_t app);

}  // namespace warden::dialogs
