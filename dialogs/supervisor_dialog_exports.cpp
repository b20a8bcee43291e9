// C exports of the dialogs a supervisor maintains his application with: the user browse, the
// access grid and the security policy. Thin shims over the dialogs and the security core.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "dialogs/access_grid.h"
#include "dialogs/security_policy.h"
#include "dialogs/user_browse.h"
#include "runtime/program/c_export.h"
#include "security/security_core.h"

namespace {

using warden::runtime::cText;
using warden::runtime::exportCall;
using warden::security::core;
using warden::security::exports;

}  // namespace

extern "C" {

void WD_OPERATORBROWSE(int32_t app) {
    exportCall(exports(), [&] { warden::dialogs::operatorBrowse(core(), app); });
}

void WD_SETACCESS(int32_t app, const char* procedure, const char* columnCodes) {
    exportCall(exports(), [&] {
        warden::dialogs::setAccess(core(), app, cText(procedure), cText(columnCodes));
    });
}

void WD_SECURITYPOLICY(int32_t app) {
    exportCall(exports(), [&] { warden::dialogs::securityPolicy(core(), app); });
}

}  // extern "C"
