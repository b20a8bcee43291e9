// C exports of the session queries and settings: thin shims over SecurityCore (the queries that
// only read through export_calls.h).
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include <optional>

#include "runtime/program/c_export.h"
#include "security/export_calls.h"
#include "security/security_core.h"

namespace {

using warden::runtime::cText;
using warden::runtime::exportCall;
using warden::runtime::exportText;
using warden::runtime::exportValue;
using warden::security::core;
using warden::security::exports;

// Turns the C interface's marker for a left-out number into an empty optional; other values, 0
// included, count as given.
std::optional<std::int32_t> given(std::int32_t value) {
    return value == WD_OMITTED ? std::nullopt : std::optional<std::int32_t>(value);
}

}  // namespace

extern "C" {

int32_t WD_LOGOUT(int32_t app) {
    // The 1 passed here is also what logout() answers when there was no session.
    return exportValue(exports(), 1, [&] { return core().logout(app); });
}

const char* WD_CURRENTLOGIN(int32_t app) {
    // One buffer per thread and per export: the text outlives the call, another thread's call
    // cannot overwrite it, and asking for the name leaves the login's text alone. The next call on
    // the same thread reuses it.
    thread_local std::string result;
    return warden::security::exported::currentLogin(core(), app, result);
}

const char* WD_CURRENTNAME(int32_t app) {
    thread_local std::string result;
    return warden::security::exported::currentName(core(), app, result);
}

int32_t WD_CURRENTLEVEL(int32_t app) {
    return warden::security::exported::currentLevel(core(), app);
}

int32_t WD_WARDENVERSION(void) {
    // A constant, answered without touching the core or the library state.
    return warden::security::kWardenVersion;
}

void WD_SETLOGO(const char* file) {
    exportCall(exports(), [&] { core().appearance().setLogo(cText(file)); });
}

void WD_SETDEFAULTFONT(const char* name, int32_t size, int32_t colour, int32_t style) {
    exportCall(exports(), [&] {
        warden::security::Appearance& appearance = core().appearance();
        // With all four left out, the user is asked through chooseFont(). One given argument is
        // enough to go to setFont() instead: size 12 alone passes 12 and three empty optionals.
        if (!name && size == WD_OMITTED && colour == WD_OMITTED && style == WD_OMITTED) {
            appearance.chooseFont();
            return;
        }
        appearance.setFont(name ? std::optional<std::string_view>(name) : std::nullopt, given(size),
                           given(colour), given(style));
    });
}

const char* WD_RUN(int32_t app) {
    thread_local std::string result;
    return exportText(exports(), result, [&] { return core().run(app); });
}

}  // extern "C"
