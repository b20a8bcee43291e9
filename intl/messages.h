// Messages and errors of liblingo.so: a message box whose text marks line breaks with "<10>",
// warning texts from the section "Warn" of the language resource file, filling the markers %1 to
// %4 of a template, and the report of the last error (`LingoError`) through the runtime's stop
// prompt, with the texts of the error numbers 1 to 11.
//
// The module keeps one piece of state: the text of the error last reported by showLingoError
// (at most kErrorTextLength characters, empty when the library is loaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lingo.h"

namespace warden::lingo {

// The `LingoError` numbers of the runtime locale settings (1 to 4 are the look-up's,
// intl/text_lookup.h; 10 is the number picture's, intl/regional_pictures.h).
inline constexpr int32_t kCollatingSequenceNotFound = LINGO_ERR_COLLATING_SEQUENCE_NOT_FOUND;
inline constexpr int32_t kCaseStringNotFound = LINGO_ERR_CASE_STRING_NOT_FOUND;
inline constexpr int32_t kMonthNamesNotFound = LINGO_ERR_MONTH_NAMES_NOT_FOUND;
inline constexpr int32_t kAbbreviatedMonthNamesNotFound =
    LINGO_ERR_ABBREVIATED_MONTH_NAMES_NOT_FOUND;
inline constexpr int32_t kAmPmNamesNotFound = LINGO_ERR_AMPM_NAMES_NOT_FOUND;

inline constexpr std::size_t kErrorTextLength = 64;

// The longest text that showMessage takes; the rest is cut.
inline constexpr std::size_t kMessageTextLength = 255;

// The section of the language resource file that holds warning texts.
inline constexpr std::string_view kWarningSection = "Warn";

// The text of error `number` (1 to 11); nothing for any other number.
std::optional<std::string_view> errorTextOf(int32_t number);

// IMESSAGE: shows the runtime's message box with `text` (cut to kMessageTextLength characters,
// every "<10>" replaced by a line feed, trailing blanks removed), two line feeds and `moreText`
// without trailing blanks. `icon` names the icon ("Information", "ICON:Exclamation", "hand",
// ...; blank or unknown: none). Returns the button pressed. The box has no styles, so `style`
// is accepted and has no effect.
int32_t showMessage(std::string_view text, std::string_view moreText, std::string_view caption,
                    std::string_view icon, int32_t buttons, int32_t defaultButton, int32_t style);

// The text IMESSAGE shows for `text` and `moreText`.
std::string messageText(std::string_view text, std::string_view moreText);

// GETWRNTEXT: the look-up of `key` in section "Warn" with `defaultText`, `options` and
// `userCode` (0: none) and no item number; `LingoError` as the look-up leaves it.
std::string warningText(std::string_view key, std::string_view defaultText, uint32_t options,
                        int32_t userCode);

// MERGE: for n = 1 to 4 in turn, the first "%n" in the text as it stands is replaced by text n
// without trailing blanks (an omitted text is blank), so a marker brought in by an earlier
// replacement counts too. The result is cut to the length `templ` has, and comes back without
// trailing blanks.
std::string mergeTexts(std::string_view templ, std::string_view text1 = {},
                       std::string_view text2 = {}, std::string_view text3 = {},
                       std::string_view text4 = {});

// SHOWLINGOERROR: nothing when `LingoError` is 0; otherwise the error text becomes the text of
// `LingoError` (a number without a text keeps the previous one) and the runtime's stop prompt
// shows `text`, a blank, the number in decimal, a blank and the error text. `LingoError` stays.
void showLingoError(std::string_view text);

// The text of the error last reported by showLingoError; empty before the first report.
const std::string& reportedErrorText();

}  // namespace warden::lingo
