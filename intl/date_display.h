// Dates and times in words: the name of a date's day or month, a whole date after the regional
// long-date format, and a time after the regional time settings.
//
// Names come from a caller's table or from the built-in tables of twelve languages, chosen by the
// first two letters of the regional language code ("sLanguage"; English for any other code).
// A table holds 13-character names, blank-padded: seven day names from Sunday (91 characters) or
// twelve month names from January (156 characters); a caller's table that is shorter yields blank
// names for the missing places. Every setting is read afresh on every call from section "Intl"
// of the settings file (intl/language_file.h); an absent setting takes its default. Every result
// comes back without trailing blanks, and nothing here touches `LingoError`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace warden::lingo {

inline constexpr std::size_t kNameWidth = 13;
inline constexpr std::size_t kDayTableLength = 7 * kNameWidth;
inline constexpr std::size_t kMonthTableLength = 12 * kNameWidth;

// The long-date format used when "sLongDate" is absent.
inline constexpr std::string_view kDefaultLongDateFormat = "dddd, MMMM d, yyyy";

// The built-in day table (Sunday first) and month table (January first) of the language whose
// code starts with `language`: its first two letters, in any letter case, choose the table.
std::string builtInDayTable(std::string_view language);
std::string builtInMonthTable(std::string_view language);

// The day of the week of any day number: 0 Sunday to 6 Saturday.
int32_t dayOfWeek(int32_t date);

// DAYNAME: the day name of `date` from `dayNames` (when not blank) or the built-in table, cut
// and cased as the options say (full name, 2 or 3 characters, proper case). With the option
// "day names from the resource file" and no table of the caller's, a settings file other than
// WIN.INI may replace each name in its section "Day Names" (entries "1" Sunday to "7").
std::string dayName(int32_t date, std::string_view dayNames, uint32_t options);

// MONTHNAME: the month name of `date` from `monthNames` (when not blank) or the built-in table,
// or from the runtime's own date formatting; cut and cased as the options say. An invalid date
// has no month: the result is empty.
std::string monthName(int32_t date, std::string_view monthNames, uint32_t options);

// LONGDATE: `date` written after the long-date format "sLongDate" (at most 40 characters). An
// invalid date gives an empty text.
std::string longDate(int32_t date, std::string_view monthNames, std::string_view dayNames,
                     uint32_t options);

// LONGDATE after `format` instead of "sLongDate". Only its first 30 characters count:
// - a leading run of three or more "d" (any case) is the day of the week: dayName with the
//   caller's options (so its cuts to 2 or 3 characters apply), kept whole for exactly four
//   letters or the option "full day name", otherwise cut to its first three characters; the
//   option "long date without day-of-week name" leaves it out;
// - then at most three date elements follow, each after one blank: a run of "d" the day (two
//   digits for "dd" or with the option "two-digit day"), a run of "M" the month (number, two
//   digits, abbreviated name, full name for 1 to 4 letters, nothing for more; the month-name
//   options turn every month element into that name), a run of "y" the year (two digits for
//   exactly "yy", otherwise in full; the year options win);
// - text between single quotes is copied, each run of blanks in it kept as one blank before the
//   next character; "," and "." are copied when the text is not empty; anything else is skipped.
std::string longDateWithFormat(std::string_view format, int32_t date, std::string_view monthNames,
                               std::string_view dayNames, uint32_t options);

// TIMEDISPLAY: `time` after the regional time settings, on the 12- or 24-hour clock that TIMEPIC
// chooses, with seconds and hundredths as the options say. A time outside the day gives an
// empty text.
std::string timeDisplay(int32_t time, uint32_t options);

// The regional settings that TIMEDISPLAY applies, as read from section "Intl".
struct TimeSettings {
    std::string separator = ":";       // "sTime"
    int32_t leadingZero = 0;           // "sTLZero": 1 = hours always with two digits
    std::string morningMark = "AM";    // "s1159"
    std::string afternoonMark = "PM";  // "s2359"
    std::string decimal = ".";         // "sDecimal", before the hundredths
};

// The runtime's text of a time formatted with `picture` ("@T1" to "@T6"; its "AM" or "PM"
// straight after the digits) rewritten with `settings`: the first two ":" become the separator
// (its first character, a blank when it is empty); a one-digit hour gets a leading "0" when the
// separator is not blank and "sTLZero" is 1 or the option "two-digit hour" is set; the morning or
// afternoon mark (first two characters) replaces "AM" or "PM"; with the option "time with
// hundredths", the decimal separator and the hundredths of `time` go before the mark, or at the
// end of a time with seconds.
std::string rewriteTime(std::string_view runtimeText, std::string_view picture,
                        const TimeSettings& settings, int32_t time, uint32_t options);

}  // namespace warden::lingo
