// The Qt 6 backend of the user interface lives in a module of its own, libwarden-qt.so.2 beside
// libwarden-runtime.so.2, that is loaded the first time a message box, the font dialog, the
// progress window, the screen cover or a window needs a display. A program that only looks texts
// up, formats values or reads settings never loads Qt.
//
// The module's one entry point, kQtModuleEntry, hands out the backend below. When the module
// cannot be loaded, the reason is said once on standard error and the user interface goes on
// without a display (ui_backend.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/windows/font_dialog.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/progress_window.h"
#include "runtime/windows/screen_cover.h"
#include "runtime/windows/window.h"

namespace warden::runtime {

class QtBackend {
  public:
    virtual ~QtBackend() = default;

    virtual std::int32_t showMessageBox(const MessageBoxRequest& request) = 0;
    virtual std::optional<FontSpec> chooseFont(const FontSpec& initial, std::string_view title) = 0;
    virtual std::unique_ptr<ProgressWindow::Backend> makeProgressWindow(std::string_view title) = 0;
    virtual std::unique_ptr<ScreenCover::Backend> makeScreenCover(std::string_view title) = 0;
    virtual std::unique_ptr<WindowView> makeWindowView(Window& window) = 0;

    // The Qt side of the idle watch (idle_watch.h): from now on every key and mouse use in any
    // window of the application restarts the period, and once `period` has passed without one
    // the watch calls idlePeriodPassed() from the event loop. Replaces an earlier watch. With no
    // QApplication yet, the watch starts when one is made; it goes on in every one made later.
    virtual void watchIdle(std::chrono::milliseconds period) = 0;
    virtual void stopWatchingIdle() = 0;
};

// The file name of the module, looked for in the directory of libwarden-runtime.so.2.
inline constexpr const char* kQtModuleName = "libwarden-qt.so.2";
// Its entry point: extern "C" QtBackend* warden_qt_backend(void).
inline constexpr const char* kQtModuleEntry = "warden_qt_backend";

// The backend, loading the module on the first call; nullptr when it cannot be loaded.
QtBackend* qtBackend();

}  // namespace warden::runtime
