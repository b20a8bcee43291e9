// Regional settings from the user's locale: with RegionalFromLocale=1 in section "Intl" of the
// settings file, each regional entry that the file lacks is taken from the user's locale through
// ICU instead of its built-in default (intl/language_file.h, intlSetting); an entry that is there
// always wins.
//
// The locale is that of the environment, per category: LC_ALL, else LC_TIME for the date and
// time entries, LC_NUMERIC for the number entries, LC_MONETARY for the currency entries, else
// LANG (the country's name follows LC_ALL, else LANG). Its character set and modifier are
// dropped ("de_DE.UTF-8" is de_DE); unset, "C", "POSIX" and a locale ICU has no data for give no
// value, so the built-in defaults stay. Neither the C library's locale nor ICU's default locale
// is read or changed: the host's own settings stay as they are.
//
// ICU's patterns are translated into the settings' forms: a date's "y" is a four-digit year,
// "EEEE" the day's name, quoted literals are dropped, "a" or "h" means a 12-hour clock; spaces
// (U+00A0, U+202F) become a blank, U+2019 an apostrophe, bidirectional marks are dropped and any
// other character code page 1252 lacks becomes a blank; a currency symbol outside code page 1252
// is given as its ISO code; numbers are Latin digits. The language ("sLanguage") and the names
// of days and months are never taken from the locale. The values are worked out once per
// locale and category and kept for the life of the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace warden::lingo {

// The entry of section "Intl" that takes the absent regional entries from the locale.
inline constexpr std::string_view kRegionalFromLocaleEntry = "RegionalFromLocale";

// Whether the locale can give `entry`: "iDate", "sDate", "sShortDate", "sLongDate", "iTime",
// "sTime", "sTLZero", "s1159", "s2359", "sDecimal", "sThousand", "iDigits", "sCurrency",
// "iCurrDigits", "iCurrency", "iNegCurr" or "sCountry", in any letter case.
bool isLocaleEntry(std::string_view entry);

// The value of `entry` as the user's locale gives it, in code page 1252; nothing when the locale
// gives none (no locale, "C", "POSIX", one ICU does not know, or an entry isLocaleEntry refuses).
std::optional<std::string> localeSetting(std::string_view entry);

// The locale name the environment sets for the category whose variable is `categoryVariable`
// ("LC_TIME"): the first of LC_ALL, that variable and LANG that is set and not empty, without its
// character set and modifier; empty for none, "C" and "POSIX".
std::string userLocaleName(const char* categoryVariable);

}  // namespace warden::lingo
