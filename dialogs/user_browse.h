// The user browse, WD_OPERATORBROWSE: a supervisor's window for maintaining the users of one
// application. It lists every user of the operator table in surname order with his first name,
// surname, plain login, level and workgroup in that application, and runs the user form to add,
// change or delete one. The list is the browse-list machinery (browse_list.h).
//
// Only a Supervisor of the application may open it: anybody else gets the "AccessRestricted"
// message (and, with the security-event audit on, an AccessDenied entry), and nothing opens.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kUserBrowseSection = "wd_operatorbrowse";

// The window as defined, with its default texts.
runtime::WindowDefinition userBrowseWindow();

// `WD_OPERATORBROWSE`: runs the browse for application `app` until it is closed.
void operatorBrowse(security::SecurityCore& core, std::int32_t app);

}  // namespace warden::dialogs
