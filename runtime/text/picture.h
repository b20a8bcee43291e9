// Value formatting by picture token: the small formatting language in which hosted programs
// say how a number, date, time or text is shown ("@N-9.2", "@D6.", "@T3", "@s20"). The type
// letter after '@' and the letters B and V may be written in either case. Every function takes
// any text as a picture and any value, and never throws for bad input.
//
// Number pictures: @N [currency] [sign] [fill] size [grouping] [places] [sign] [currency] [B]
//   currency  "$", or any text between two '~' ("~kr~", "~ kr~"). Written before the sign and
//             fill it floats to just left of the first digit when there is no fill, and stays in
//             the leftmost position with a fill; written after the number it is appended.
//   sign      '-' before the size: a leading minus for negative values; '-' after the number:
//             a trailing minus; '(' before and ')' after: parentheses. Without a sign mark a
//             negative value is shown without its sign. A '-' right after the size is a trailing
//             sign when nothing but the currency or "B" follows it and no leading sign is given;
//             otherwise it is the grouping mark.
//   fill      '0' leading zeros, '_' leading blanks, '*' leading asterisks; a fill turns the
//             default grouping off. Without a fill, leading positions are blank.
//   size      one or two digits: the width of the result, counting every digit, grouping mark,
//             decimal mark, sign and currency character.
//   grouping  a mark after the size: '.' periods, '-' hyphens, '_' blanks; without one, commas
//             group the thousands, unless a fill is given.
//   places    a decimal mark and the number of decimals: '.' a period, '`' a comma (grouping
//             then defaults to periods), 'V' no mark at all.
//   B         the result is blank when the value is zero.
//   The result is exactly `size` characters, the number right-aligned; a value that does not
//   fit shows `size` '#' characters. Values are rounded half away from zero to the decimals.
//   Examples with 1234.5: "@N9.2" " 1,234.50", "@N-10.2" and -1234.5 " -1,234.50",
//   "@N(11.2)" and -1234.5 " (1,234.50)", "@N_9`2" "  1234,50", "@N$10.2" " $1,234.50",
//   "@N9.`2" " 1.234,50", "@N09" "000001235", "@N10.2~ kr~" with 5 "  5.00 kr".
//
// Date pictures: @Dn [s] [B], for a day number (calendar.h). n is the picture number below; a
// leading '0' (as in "@D01") writes the first number of the date with two digits too, which it
// otherwise is not. s is the separator between numbers: none '/', '.' '.', '`' ',', '-' '-',
// '_' a blank. Examples are for 5 January 1997.
//   @D1  m/dd/yy       1/05/97        @D9   yy/mm/dd     97/01/05
//   @D2  m/dd/yyyy     1/05/1997      @D10  yyyy/mm/dd   1997/01/05
//   @D3  mmm d, yyyy   Jan 5, 1997    @D11  yymmdd       970105
//   @D4  mmmm d, yyyy  January 5, 1997 @D12 yyyymmdd     19970105
//   @D5  d/mm/yy       5/01/97        @D13  m/yy         1/97
//   @D6  d/mm/yyyy     5/01/1997      @D14  m/yyyy       1/1997
//   @D7  d mmm yy      5 Jan 97       @D15  yy/mm        97/01
//   @D8  d mmm yyyy    5 Jan 1997     @D16  yyyy/mm      1997/01
//   Month names are English. In @D7 and @D8 the separator (default a blank) stands between the
//   parts; @D3, @D4, @D11 and @D12 take no separator. Date 0 and every invalid day number give
//   an empty text, and so do other picture numbers.
//
// Time pictures: @Tn [s] [B], for hundredths of a second since midnight (calendar.h). Hours
// have no leading zero (a leading '0' in the picture number, as in "@T01", gives two digits);
// minutes and seconds have two digits. s is the separator, as for dates but ':' by default.
//   @T1  h:mm       9:05        @T4  h:mm:ss     9:05:07
//   @T2  hmm        905         @T5  hmmss       90507
//   @T3  h:mmAM     9:05AM      @T6  h:mm:ssAM   9:05:07AM
//   The 12-hour pictures @T3 and @T6 show hours 1 to 12 followed directly by "AM" (midnight to
//   11:59) or "PM" (noon to 23:59). With B, time 0 gives a blank text. A time outside one day
//   (negative, or 8 640 000 and more) and other picture numbers give an empty text.
//
// String pictures: @Sn (or @sn): the text cut or blank-padded to n characters (n up to 9999).
//
// B in a date, time or number picture makes a zero value blank: the number pictures give
// `size` blanks, the date and time pictures an empty text. A picture of another
// type letter or without a number gives the value in its plain form (a number as its shortest
// decimal text, a date or time as its number, a text unchanged). The leading '@' may be left
// out ("n-6" is "@n-6").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace warden::runtime {

// A number shown by a number picture; other pictures show it as a date (dates), a time (times)
// or a text (string pictures, where it is first written in plain form).
std::string format(std::string_view picture, double value);

// A text shown by a string picture; with a number, date or time picture the text is read as a
// decimal number first (a text that is not one counts as 0).
std::string format(std::string_view picture, std::string_view text);

std::string formatNumber(std::string_view picture, double value);
std::string formatDate(std::string_view picture, int32_t date);
std::string formatTime(std::string_view picture, int32_t time);
std::string formatString(std::string_view picture, std::string_view text);

// Reads a number typed into an entry with a number picture: blanks, fill characters, grouping
// marks and the currency text are ignored, the decimal mark is the picture's; a leading or
// trailing '-' or enclosing parentheses make it negative. nullopt when the text is not a
// number, has more decimals than the picture allows, or does not fit the picture's size.
// A blank text reads as 0.
std::optional<double> parseNumber(std::string_view picture, std::string_view text);

}  // namespace warden::runtime
