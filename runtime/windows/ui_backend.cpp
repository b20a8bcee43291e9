// The UI backend choice; see ui_backend.h.
#include "runtime/windows/ui_backend.h"

#include <cstdlib>

#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_script.h"

namespace warden::runtime {

namespace {

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool displayAvailable() {
    return environmentSet("QT_QPA_PLATFORM") || environmentSet("DISPLAY") ||
           environmentSet("WAYLAND_DISPLAY");
}

UiBackend currentUiBackend() {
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
