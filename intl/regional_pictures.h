// Regional pictures: the date, time and number picture tokens of the host runtime ("@D6.",
// "@T1", "@N-9_.2~ kr~") built from the regional settings, and the country, currency symbol and
// language name those settings hold.
//
// Every operation reads section "Intl" of the settings file languageIniFile(options) (the file
// in PROJECTINI with `ProjectLanguage`, otherwise WIN.INI) afresh on every call; nothing is
// cached. A missing file or entry gives the entry's default. Each builder also has a form that
// takes the settings as an IntlReader, so that the token rules can be used over any source.
// Every text handed back has no trailing blanks. Only numberPicture touches `LingoError`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lingo.h"

namespace warden::lingo {

// Reads one entry of section "Intl": its value, or `defaultValue` when the entry is missing.
using IntlReader =
    std::function<std::string(std::string_view entry, std::string_view defaultValue)>;

// The reader of section "Intl" of languageIniFile(options); every call reads the file afresh.
IntlReader intlSettingsFile(uint32_t options);

// A setting read as a number: blanks around it are ignored; an optional sign, digits and an
// optional fraction (which is dropped); 0 for a text that is not a number. Held to 32 bits.
int32_t settingNumber(std::string_view text);

// A numeric entry: `defaultValue` when missing, otherwise settingNumber of its value.
int32_t intlNumber(const IntlReader& settings, std::string_view entry, int32_t defaultValue);

// The largest digit count a number picture may have.
inline constexpr int32_t kMaxPictureDigits = 32;
// The most characters of "sCurrency" that are used.
inline constexpr std::size_t kCurrencySymbolLimit = 6;
// The `LingoError` number of a number picture with too many digits.
inline constexpr int32_t kTooManyPictureDigits = LINGO_ERR_TOO_MANY_PICTURE_DIGITS;
// The fixed version text of the library.
inline constexpr std::string_view kLingoVersion = "2200 - CW2.0 b3";

// SHORTDATEPIC: "@D1", "@D2", "@D5", "@D6", "@D9", "@D10", or the month-and-year tokens "@D13",
// "@d14", "@D15", "@D16", followed by the separator mark of "sDate" and, with the option
// `PictureMarkB`, a "B".
std::string shortDatePicture(uint32_t options, const IntlReader& settings);
std::string shortDatePicture(uint32_t options);

// LONGDATEPIC: "@D3", "@D4", "@D7" or "@D8", by the order, year length and month-name length of
// "sLongDate" and the options.
std::string longDatePicture(uint32_t options, const IntlReader& settings);
std::string longDatePicture(uint32_t options);

// TIMEPIC: "@T1" to "@T6" by the clock ("iTime") and seconds option, followed by the separator
// mark of "sTime" when it is one of the marked separators.
std::string timePicture(uint32_t options, const IntlReader& settings);
std::string timePicture(uint32_t options);

// What NUMBERPIC is asked to build. Omitted values are empty: no `digits` counts as 0 for a
// plain number and 15 for a currency amount; no `decimals` takes "iDigits" (or, for a
// currency amount, "iCurrDigits" alone); no `fill` behaves as a blank one.
struct NumberPictureRequest {
    std::optional<int32_t> digits;
    std::optional<int32_t> decimals;
    std::optional<char> fill;
    uint32_t options = 0;
};

// NUMBERPIC: "@N" followed by the currency symbol (when before), the leading sign mark, the fill,
// the digit count, the grouping mark, the decimal mark and places, the trailing sign mark, the
// currency symbol (when after) and "B". `LingoError` becomes 0; a digit count outside 0 to
// kMaxPictureDigits gives an empty text and `LingoError` kTooManyPictureDigits. Decimal places
// outside 0 to 255 are held to that range; those of a currency amount are written as one digit.
std::string numberPicture(const NumberPictureRequest& request, const IntlReader& settings);
std::string numberPicture(const NumberPictureRequest& request);

// GETCOUNTRY: "sCountry", or "Country not found".
std::string countryName(uint32_t options);

// GETCURRSYMBOL: "sCurrency" (at most kCurrencySymbolLimit characters), or "$".
std::string currencySymbol(uint32_t options);

// GETLANGUAGE: the name of the language whose code "sLanguage" holds ("enu" when missing; any
// letter case), or "Unknown" for a code outside the fifteen known ones.
std::string languageName(uint32_t options);
std::string languageNameOf(std::string_view code);

}  // namespace warden::lingo
