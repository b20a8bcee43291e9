// Which backend serves the user interface (message boxes, the font dialog, the progress window
// and windows) at this moment. The choice is made afresh on every call, so a test that installs
// or removes a script, or changes the environment, sees the new backend at once.
//
// Order: a script (installed in-process by a test, or named by WARDEN_UI_SCRIPT) wins; then Qt
// when a display is available (QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set and not empty)
// and the Qt module loads (qt_backend.h: asking for the backend with a display loads it);
// otherwise none, and each UI piece falls back to standard error and the terminal.
#pragma once

namespace warden::runtime {

enum class UiBackend {
    Qt,        // real widgets
    Scripted,  // answers and actions come from a script; everything shown is recorded
    None,      // no display and no script
};

// The environment setting that names a script file for a host application's own tests.
inline constexpr const char* kUiScriptVariable = "WARDEN_UI_SCRIPT";

// True when QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set to a non-empty value.
bool displayAvailable();

// The backend that serves the next UI request.
UiBackend currentUiBackend();

// "qt", "scripted" or "none", for messages.
const char* uiBackendName(UiBackend backend);

}  // namespace warden::runtime
