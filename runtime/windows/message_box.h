// Message boxes: a text, a caption, an icon, a set of buttons and a default button; the box
// returns the button pressed. Served by the backend of ui_backend.h: a QMessageBox, the script
// (verb "answer"), or, with neither, standard error and the terminal (when standard input is
// not a terminal, the default button answers).
//
// Buttons are bit values (the LINGO_BUTTON_* numbers that lingo.h publishes for IMESSAGE); a
// set of them is their sum. A button may carry a caption of the caller's language; a script and
// the terminal still name buttons by their names. An empty set means OK alone. A default
// that is not in the set is replaced by the lowest button of the set. The result is always one
// button of the set.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "lingo.h"

namespace warden::runtime {

enum class MessageIcon { None, Information, Exclamation, Question, Stop };

namespace message_button {
inline constexpr std::int32_t Ok = LINGO_BUTTON_OK;
inline constexpr std::int32_t Yes = LINGO_BUTTON_YES;
inline constexpr std::int32_t No = LINGO_BUTTON_NO;
inline constexpr std::int32_t Abort = LINGO_BUTTON_ABORT;
inline constexpr std::int32_t Retry = LINGO_BUTTON_RETRY;
inline constexpr std::int32_t Ignore = LINGO_BUTTON_IGNORE;
inline constexpr std::int32_t Cancel = LINGO_BUTTON_CANCEL;
inline constexpr std::int32_t Help = LINGO_BUTTON_HELP;
inline constexpr std::int32_t All = 255;
}  // namespace message_button

struct MessageBoxRequest {
    std::string text;  // code page 1252
    std::string caption;
    MessageIcon icon = MessageIcon::None;
    std::int32_t buttons = message_button::Ok;
    std::int32_t defaultButton = 0;
    bool barBreaksLine = false;  // when true, every "|" in `text` starts a new line
    // The captions the buttons show, by button bit ("&" marks the access letter); a button
    // without one shows its name (messageButtonName) in the backend's own words.
    std::map<std::int32_t, std::string> buttonCaptions;
};

// Shows the box and returns the button pressed. Its thread waits for its user meanwhile
// (user_wait.h). Off the UI thread nothing is shown and nobody answers: NobodyToShow is thrown.
std::int32_t showMessageBox(const MessageBoxRequest& request);

// The text as it is shown: "|" replaced by a line feed when the request says so.
std::string messageBoxShownText(const MessageBoxRequest& request);
// The button set actually offered (OK alone for an empty set; bits above Help dropped).
std::int32_t messageBoxButtons(const MessageBoxRequest& request);
// The default button actually used (see the top of this file).
std::int32_t messageBoxDefault(const MessageBoxRequest& request);

// "OK", "Yes", "No", "Abort", "Retry", "Ignore", "Cancel", "Help" for one button bit.
std::string_view messageButtonName(std::int32_t button);
// What a button of the box shows: its caption without "&" marks, else its name.
std::string messageButtonCaption(const MessageBoxRequest& request, std::int32_t button);
// The button named (any letter case), or nothing.
std::optional<std::int32_t> messageButtonFromName(std::string_view name);
// "none", "information", "exclamation", "question", "stop".
std::string_view messageIconName(MessageIcon icon);
// The icon named: the names above, or the Windows names "asterisk" (information) and "hand"
// (stop), in any letter case, with an optional "ICON:" prefix; blank gives none. Unknown
// names give nothing.
std::optional<MessageIcon> messageIconFromName(std::string_view name);

// The terminal form of a box: writes it to `out` and reads answers from `in` until one names a
// button of the set (by name or first letter, any letter case); an empty line or the end of
// input gives the default button.
std::int32_t askOnTerminal(const MessageBoxRequest& request, std::istream& in, std::ostream& out);

}  // namespace warden::runtime
