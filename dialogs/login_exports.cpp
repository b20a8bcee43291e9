// C exports of the login: thin shims over the login dialog.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include "dialogs/login.h"
#include "runtime/program/c_export.h"
#include "security/security_core.h"

namespace {

using warden::runtime::cText;
using warden::runtime::exportValue;
using warden::security::core;
using warden::security::exports;

}  // namespace

extern "C" {

// Answers C callers by running the login dialog's loginText on core(), each export filling in
// whatever its caller leaves out. exportValue is given 0 as its fallback, the same answer as a
// failed or cancelled login.
int32_t WD_LOGINTEXT(const char* application, const char* login, const char* password,
                     int32_t options) {
    return exportValue(exports(), 0, [&] {
        return warden::dialogs::loginText(core(), cText(application), cText(login), cText(password),
                                          options);
    });
}

// Login and password go in empty. The answer is narrowed to 16 bits, so application numbers up to
// 32767 come through unchanged.
int16_t WD_LOGINOPT(const char* application, int32_t options) {
    return exportValue(exports(), static_cast<int16_t>(0), [&] {
        return static_cast<int16_t>(
            warden::dialogs::loginText(core(), cText(application), {}, {}, options));
    });
}

// With options 0, no option bit is set.
int16_t WD_LOGIN(void) {
    return exportValue(exports(), static_cast<int16_t>(0), [&] {
        return static_cast<int16_t>(
            warden::dialogs::loginText(core(), warden::dialogs::kDefaultArea, {}, {}, 0));
    });
}

}  // extern "C"
