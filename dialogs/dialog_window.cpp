// What every window of the library does; see dialog_window.h.
#include "dialogs/dialog_window.h"

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "dialogs/about.h"
#include "runtime/text/text.h"
#include "store/product_logo.h"
#include "store/table_opening.h"

namespace warden::dialogs {

std::string localListFormat(std::string_view format, std::string_view section,
                            std::string_view keyPrefix) {
    // The C interface needs terminated strings, which a string_view does not promise, hence the
    // copies; they live until the call is over.
    const std::string formatText(format);
    const std::string sectionText(section);
    const std::string prefixText(keyPrefix);
    const char* local = LISTFORMAT(formatText.c_str(), sectionText.c_str(), prefixText.c_str(),
                                   security::kListOptions, 0, 0, security::kOwnTextOptions, 0);
    // The result is copied at once, so callers do not depend on the library's buffer. A null
    // result falls back to the format as given, unconverted.
    return local != nullptr ? std::string(local) : formatText;
}

std::string localPicture(std::string_view picture) {
    const std::string pictureText(picture);
    // Handled as in localListFormat: a null answer leaves the picture unchanged.
    const char* local = CONVERTPIC(pictureText.c_str(), security::kListOptions);
    return local != nullptr ? std::string(local) : pictureText;
}

void lookUpText(runtime::Window& window, const security::LibraryState& library,
                std::string_view control, std::string_view section, std::string_view key) {
    // The fallback comes from the window's definition and not from the text it shows now, so
    // repeating the look-up gives the same result.
    window.setText(control, library.text(section, key, window.definition().control(control).text));
}

void lookUpCaption(runtime::Window& window, const security::LibraryState& library,
                   std::string_view control, std::string_view section, std::string_view key,
                   std::int32_t item) {
    window.setText(control,
                   library.caption(section, key, window.definition().control(control).text, item));
}

void applyAppearance(runtime::Window& window, security::SecurityCore& core) {
    // Registered on first use and found by later windows. It has to come before the loop, which
    // may name the icon as the picture's value.
    if (!runtime::builtInImage(kProductIcon)) {
        runtime::registerBuiltInImage(kProductIcon, store::logoBitmap());
    }
    // Searching the definition, instead of setting the control directly, lets windows without a
    // logo picture pass through untouched.
    for (const auto& control : window.definition().controls) {
        if (runtime::equalsIgnoringAsciiCase(control.name, kLogoControl)) {
            const std::string& logo = core.appearance().logoFile();
            // A file name of blanks counts as not set. Both branches are made string_view so that
            // the choice has one type and copies no string.
            window.setValue(control.name, runtime::trimRight(logo).empty()
                                              ? std::string_view(kProductIcon)
                                              : std::string_view(logo));
        }
    }
    window.setFontEverywhere(core.appearance().dialogFont());
}

bool showSecurityMessage(const security::LibraryState& library, std::string_view key,
                         std::string_view defaultText, runtime::MessageIcon icon,
                         SecurityBox form) {
    const bool question = form == SecurityBox::Question;
    runtime::MessageBoxRequest request;
    request.text = library.text(store::kMessagesSection, key, defaultText);
    request.barBreaksLine = true;
    request.caption = library.securityCaption();
    request.icon = icon;
    request.buttons = question ? runtime::message_button::Yes | runtime::message_button::No
                               : runtime::message_button::Ok;
    request.defaultButton = question ? runtime::message_button::Yes : runtime::message_button::Ok;
    library.labelButtons(request);
    return runtime::showMessageBox(request) == request.defaultButton;
}

bool askSecurityQuestion(const security::LibraryState& library, std::string_view key,
                         std::string_view defaultText) {
    return showSecurityMessage(library, key, defaultText, runtime::MessageIcon::Exclamation,
                               SecurityBox::Question);
}

std::int32_t showStandardMessage(const security::LibraryState& library,
                                 store::StandardMessage message, const store::TableError& error,
                                 std::string_view t1) {
    if (!store::standardMessageHaltText(message).empty()) {
        return store::showStandardMessage(message, error, t1);
    }
    store::reportTableError(error);
    runtime::MessageBoxRequest request = store::standardMessageBox(message, error, t1);
    library.labelButtons(request);
    return runtime::showMessageBox(request);
}

std::string mergeText(std::string_view templ, std::string_view first) {
    std::string merged(templ);
    if (const std::size_t at = merged.find("%1"); at != std::string::npos) {
        merged.replace(at, 2, first);
    }
    return merged;
}

void showReadFailure(const security::LibraryState& library, const tables::Table& table,
                     const store::TableError& error) {
    showStandardMessage(library, store::StandardMessage::RecordRetrievalError, error, table.name());
}

bool showAboutOnLogoClick(runtime::Window& window, const runtime::WindowEvent& event,
                          security::SecurityCore& core) {
    // Other events are answered with false and left for the caller to handle.
    if (event.kind != runtime::EventKind::Accepted ||
        !runtime::equalsIgnoringAsciiCase(event.control, kLogoRegionControl)) {
        return false;
    }
    showAbout(core);
    // Has to follow showAbout, because it is the closing of the About window that brings the focus
    // back; a window that refreshes on regained focus would otherwise do so for nothing.
    window.forgetFocusRegained();
    return true;
}

}  // namespace warden::dialogs
