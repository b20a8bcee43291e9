// What every window of the library does besides its own work: its texts looked up in its
// section of the language file (button captions with their own options and item), its list
// formats and entry pictures adapted to the user's language, the library's default font on the
// window and every control, the logo in its logo picture, the About window when the logo's
// click region is pressed, and the "Security" message boxes.
//
// Invariants: a text that the language file does not hold is the definition's own; the font is
// the one the library stores for dialogs ("Arial" when none is set).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/windows/message_box.h"
#include "runtime/windows/window.h"
#include "security/security_core.h"
#include "store/standard_message.h"

namespace warden::dialogs {

// The key of a window's title in its section.
inline constexpr std::string_view kTitleKey = "window";
// The logo picture and the click region over it, in every window that shows the logo.
inline constexpr std::string_view kLogoControl = "?Logo";
inline constexpr std::string_view kLogoRegionControl = "?LogoRegion";
// The product icon a window shows while no logo file is set.
inline constexpr std::string_view kProductIcon = "~Warden2.Ico";

// `format` through LISTFORMAT with the library's list settings: headings looked up under
// `keyPrefix` and the column number in `section`, pictures converted for the user's language.
std::string localListFormat(std::string_view format, std::string_view section,
                            std::string_view keyPrefix);

// `picture` through CONVERTPIC with the options of the library's list settings.
std::string localPicture(std::string_view picture);

// Gives `control` the text of `key` in `section`, its definition's text when there is none.
void lookUpText(runtime::Window& window, const security::LibraryState& library,
                std::string_view control, std::string_view section, std::string_view key);
// The same for a button caption: item `item` of the captions of `key`.
void lookUpCaption(runtime::Window& window, const security::LibraryState& library,
                   std::string_view control, std::string_view section, std::string_view key,
                   std::int32_t item);

// The library's appearance: the logo file (or the product icon) in the logo picture, when the
// window has one, and the default font on the window and every control.
void applyAppearance(runtime::Window& window, security::SecurityCore& core);

// A message box of caption "Security": the text of `key` in section "Messages"
// (`defaultText` when there is none), "|" starting a new line. As a message it has one OK
// button; as a question, Yes and No with Yes the default, and the exclamation icon. Its caption
// and buttons are the user's language's (LibraryState::securityCaption, labelButtons). True
// when OK or Yes was pressed.
enum class SecurityBox { Message, Question };
bool showSecurityMessage(const security::LibraryState& library, std::string_view key,
                         std::string_view defaultText,
                         runtime::MessageIcon icon = runtime::MessageIcon::Information,
                         SecurityBox form = SecurityBox::Message);
// The question form of showSecurityMessage: true when Yes was pressed.
bool askSecurityQuestion(const security::LibraryState& library, std::string_view key,
                         std::string_view defaultText);

// A standard message (store/standard_message.h) as the windows show it: its buttons with the
// captions of the user's language (its text stays the table layer's). Answers the button
// pressed; a message that ends the application ends it as store::showStandardMessage does.
std::int32_t showStandardMessage(const security::LibraryState& library,
                                 store::StandardMessage message, const store::TableError& error,
                                 std::string_view t1 = {});

// `templ` with its first marker "%1" replaced by `first`, whole (MERGE would cut the result to
// the template's length).
std::string mergeText(std::string_view templ, std::string_view first);

// A read of `table` that failed, as the windows report it: standard message 35, "Record
// Retrieval Error", naming the table by its name.
void showReadFailure(const security::LibraryState& library, const tables::Table& table,
                     const store::TableError& error);

// When `event` is a press of the logo's click region, shows the About window and answers true.
// `window` does not count the About window's closing as the focus coming back from elsewhere.
bool showAboutOnLogoClick(runtime::Window& window, const runtime::WindowEvent& event,
                          security::SecurityCore& core);

}  // namespace warden::dialogs
