// The About window; see about.h.
#include "dialogs/about.h"

#include <string>

#include "dialogs/dialog_window.h"
#include "dialogs/shared_names.h"
#include "runtime/windows/window.h"

namespace warden::dialogs {
namespace {

// These control names double as keys: showAbout() looks each text up in the language file under
// the control's own name, so renaming one also changes the key it is looked up by.
constexpr std::string_view kProduct = "?Product";
constexpr std::string_view kVersion = "?Version";

}  // namespace

runtime::WindowDefinition aboutWindow() {
    runtime::WindowDefinition window;
    window.name = "WD_ABOUT$WINDOW";
    window.title = "About";
    window.rect = {0, 0, 160, 72};
    window.controls = {
        runtime::image(std::string(kLogoControl), {8, 8, 18, 16}, ""),
        runtime::textString(std::string(kProduct), "Warden Security", {34, 10, 118, 10}),
        runtime::textString(std::string(kVersion), "Version 2.0", {34, 24, 118, 10}),
        runtime::defaultButton(std::string(kOkControl), "&OK", {58, 50, 45, 14}),
    };
    return window;
}

void showAbout(security::SecurityCore& core) {
    const runtime::WindowDefinition definition = aboutWindow();
    const security::LibraryState& library = core.library();
    runtime::Window window(definition);
    window.setTitle(library.text(kAboutSection, kTitleKey, definition.title));
    // The default handed to each look-up is the control's text in `definition`, so a name added to
    // this list must also be a control of aboutWindow().
    for (const std::string_view control : {kProduct, kVersion, kOkControl}) {
        window.setText(control,
                       library.text(kAboutSection, control, definition.control(control).text));
    }
    applyAppearance(window, core);
    window.open();
    // The loop ends when nextEvent() yields nothing more. OK closes the window; other events are
    // read and dropped.
    while (const auto event = window.nextEvent()) {
        if (event->kind == runtime::EventKind::Accepted && event->control == kOkControl) {
            window.close();
        }
    }
}

}  // namespace warden::dialogs
