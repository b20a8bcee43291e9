// C exports of the PIN: thin shims over PinList.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "runtime/program/c_export.h"
#include "security/security_core.h"

using warden::runtime::cText;
using warden::security::core;
using warden::security::exports;

extern "C" {

// C callers reach the PinList of core() here; each call runs inside exportCall() with the text
// passed through cText(), and the lambda borrows the arguments by reference.
void WD_SETPIN(const char* pin, int32_t value) {
    warden::runtime::exportCall(exports(), [&] { core().pins().setPin(cText(pin), value); });
}

void WD_USEPIN(const char* pin, int32_t value) {
    warden::runtime::exportCall(exports(), [&] { core().pins().usePin(cText(pin), value); });
}

}  // extern "C"
