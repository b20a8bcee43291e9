// The UI backend choice; see ui_backend.h.
#include "runtime/windows/ui_backend.h"

#include <cstdlib>
#include <string_view>

#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/user_wait.h"
#include "runtime/windows/window.h"

namespace warden::runtime {

namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// The platform QT_QPA_PLATFORM names, without its options ("offscreen:configfile=..."). Empty
// when it is not set.
std::string_view qtPlatform() {
    const char* value = std::getenv("QT_QPA_PLATFORM");
    const std::string_view platform = value == nullptr ? std::string_view{} : value;
    return platform.substr(0, platform.find(':'));
}

}  // namespace

bool invisiblePlatform() {
    const std::string_view platform = qtPlatform();
    return platform == "offscreen" || platform == "minimal";
}

bool displayAvailable() {
    if (invisiblePlatform()) {
        return environmentSet(kSnapshotDirectoryVariable) ||
               environmentSet(kOffscreenDrivenVariable);
    }
    return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") ||
           environmentSet("WAYLAND_DISPLAY");
}

UiBackend currentUiBackend() {
    if (!onUiThread()) {
        return UiBackend::None;
    }
    if (uiScriptActive()) {
        return UiBackend::Scripted;
    }
    return displayAvailable() && qtBackend() != nullptr ? UiBackend::Qt : UiBackend::None;
}

const char* uiBackendName(UiBackend backend) {
    switch (backend) {
        case UiBackend::Qt:
            return "qt";
        case UiBackend::Scripted:
            return "scripted";
        case UiBackend::None:
            break;
    }
    return "none";
}

}  // namespace warden::runtime
