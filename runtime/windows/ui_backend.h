// Which backend serves the user interface (message boxes, the font dialog, the progress window
// and windows) at this moment. The choice is made afresh on every call, so a test that installs
// or removes a script, or changes the environment, sees the new backend at once.
//
// Order: a thread other than the UI thread (user_wait.h) has none; then a script (installed
// in-process by a test, or named by WARDEN_UI_SCRIPT) wins; then Qt when a display is available
// (QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set and not empty) and the Qt module loads
// (qt_backend.h: asking for the backend with a display loads it); otherwise none, and each UI
// piece falls back to standard error and the terminal.
//
// The Qt platforms "offscreen" and "minimal" show nobody anything: a window there would wait for
// ever for a user who cannot see it. They count as no display, unless WARDEN_SNAPSHOT_DIR is set
// (the windows' pictures are saved, window.h) or WARDEN_OFFSCREEN_DRIVEN is (the program drives
// the widgets itself, as a Qt test does).
#pragma once

namespace warden::runtime {

enum class UiBackend {
    Qt,        // real widgets
    Scripted,  // answers and actions come from a script; everything shown is recorded
    None,      // no display and no script
};

// The environment setting that names a script file for a host application's own tests.
inline constexpr const char* kUiScriptVariable = "WARDEN_UI_SCRIPT";

// The environment setting of a program that drives the widgets itself on the offscreen platform.
inline constexpr const char* kOffscreenDrivenVariable = "WARDEN_OFFSCREEN_DRIVEN";

// True when QT_QPA_PLATFORM names the offscreen or the minimal platform.
bool invisiblePlatform();

// True when QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set to a non-empty value, and the
// platform is not an invisible one (or it is, and WARDEN_SNAPSHOT_DIR or WARDEN_OFFSCREEN_DRIVEN
// is set).
bool displayAvailable();

// The backend that serves the next UI request.
UiBackend currentUiBackend();

// "qt", "scripted" or "none", for messages.
const char* uiBackendName(UiBackend backend);

}  // namespace warden::runtime
