// C exports of the access decisions: thin shims over AccessRights (the two that only read through
// export_calls.h).
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "runtime/program/c_export.h"
#include "security/export_calls.h"
#include "security/security_core.h"

using warden::runtime::cText;
using warden::security::core;
using warden::security::exports;

extern "C" {

int32_t WD_ALLOWED(const char* procedure, int32_t app, int32_t flags) {
    return warden::security::exported::allowed(core(), cText(procedure), app, flags);
}

void WD_COPYACCESS(int32_t app, int32_t target, int32_t source) {
    warden::runtime::exportCall(exports(), [&] { core().access().copy(app, target, source); });
}

int32_t WD_CURRENTWORKGROUP(int32_t app) {
    return warden::security::exported::currentWorkgroup(core(), app);
}

}  // extern "C"
