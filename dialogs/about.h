// The About window: the product name and its version with an OK button, opened when the user
// clicks the logo area of any of the library's dialogs. Its texts come from section "wd_About"
// of the language file; it shows the library's logo and default font like every dialog.
#pragma once

#include <string_view>

#include "runtime/windows/window_definition.h"
#include "security/security_core.h"

namespace warden::dialogs {

inline constexpr std::string_view kAboutSection = "wd_About";

// The window as defined, with its default texts.
runtime::WindowDefinition aboutWindow();

// Shows the About window until the user presses OK or closes it.
void showAbout(security::SecurityCore& core);

}  // namespace warden::dialogs
