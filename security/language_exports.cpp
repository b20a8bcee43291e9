// C export of the language choice: a thin shim over LibraryState::setLanguage.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "runtime/program/c_export.h"
#include "security/library_state.h"

extern "C" {

void WD_SETLANGUAGE(const char* name) {
    warden::runtime::exportCall(warden::security::exports(), [&] {
        warden::security::library().setLanguage(warden::runtime::cText(name));
    });
}

}  // extern "C"
