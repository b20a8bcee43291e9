// C exports of the caller's errors and of the settings file: thin shims over caller_errors.h and
// LibraryState::setSettingsFile. WD_LASTERROR and WD_ERRORTEXT read without an export's frame,
// so that neither changes the number they tell.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "runtime/program/c_export.h"
#include "security/caller_errors.h"
#include "security/library_state.h"

extern "C" {

int32_t WD_LASTERROR(void) {
    return warden::security::lastCallerError();
}

const char* WD_ERRORTEXT(int32_t number) {
    return warden::security::callerErrorText(number).data();
}

void WD_SETINI(const char* path) {
    warden::runtime::exportCall(warden::security::exports(), [&] {
        warden::security::library().setSettingsFile(warden::runtime::cText(path));
    });
}

}  // extern "C"
