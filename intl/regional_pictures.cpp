// Regional pictures; see regional_pictures.h. Each builder turns the settings it reads into its
// token by fixed tables; separators become one-character marks ("," is written "`", a blank or
// empty separator "_"), since the tokens cannot hold every character.
#include "intl/regional_pictures.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/library.h"
#include "intl/options.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

using runtime::trimRight;

// The mark a separator setting is written as inside a token; kNoMark for a separator that has
// none (the token's own separator "/" or ":", or any character that has no mark).
constexpr char kNoMark = '\0';

// Only the first character of the setting counts, and an empty setting is written the same way as
// a blank one. The caller has to handle kNoMark itself: the date builder then appends nothing,
// while the time builder may switch to another token.
char separatorMark(std::string_view setting) {
    if (setting.empty()) {
        return '_';
    }
    switch (const char separator = setting.front()) {
        case ',':
            return '`';
        case ' ':
            return '_';
        case '.':
        case '-':
            return separator;
        default:
            return kNoMark;
    }
}

// Only the setting is folded to upper case, so upperRun must be passed in upper case or it will
// not be found. "dd.MM.yyyy" is searched as "DD.MM.YYYY" and so contains "YYYY".
bool containsRun(std::string_view settingText, std::string_view upperRun) {
    return upperCase(settingText).find(upperRun) != std::string::npos;
}

// Whether a date has a four-digit year: so the format says, or the four-digit bit; the two-digit
// bit wins over both.
bool fourDigitYear(uint32_t options, bool fromSetting) {
    return (fromSetting || option::has(options, option::kFourDigitYear)) &&
           !option::has(options, option::kTwoDigitYear);
}

// Trailing blanks of each part are dropped before it joins the token. A blank that has to survive
// must therefore stand before another character, as in "~kr ~", where the closing tilde protects
// it.
void appendPart(std::string& token, std::string_view part) {
    token += trimRight(part);
}

enum class DateOrder { kMonthDayYear, kDayMonthYear, kYearMonthDay, kOther };

// The option bits outrank the settings, and when several are set the first one tested here wins.
// "iDate" is read only when none of the three is set.
DateOrder shortDateOrder(uint32_t options, const IntlReader& settings) {
    if (option::has(options, option::kOrderMonthDayYear)) {
        return DateOrder::kMonthDayYear;
    }
    if (option::has(options, option::kOrderDayMonthYear)) {
        return DateOrder::kDayMonthYear;
    }
    if (option::has(options, option::kOrderYearMonthDay)) {
        return DateOrder::kYearMonthDay;
    }
    // A missing "iDate" and one that is not a number both count as 0, so month first. A number
    // outside 0 to 2, such as 3, gives kOther.
    switch (intlNumber(settings, "iDate", 0)) {
        case 0:
            return DateOrder::kMonthDayYear;
        case 1:
            return DateOrder::kDayMonthYear;
        case 2:
            return DateOrder::kYearMonthDay;
        default:
            return DateOrder::kOther;
    }
}

// Without the day, month-day-year and day-month-year look the same, so they share their
// month-and-year tokens; only year first has its own pair there.
std::string_view shortDateToken(DateOrder order, bool fourDigits, bool monthAndYear) {
    switch (order) {
        case DateOrder::kMonthDayYear:
            return monthAndYear ? (fourDigits ? "@d14" : "@D13") : (fourDigits ? "@D2" : "@D1");
        case DateOrder::kDayMonthYear:
            return monthAndYear ? (fourDigits ? "@d14" : "@D13") : (fourDigits ? "@D6" : "@D5");
        case DateOrder::kYearMonthDay:
            return monthAndYear ? (fourDigits ? "@D16" : "@D15") : (fourDigits ? "@D10" : "@D9");
        case DateOrder::kOther:
            break;
    }
    // For kOther the result does not depend on fourDigits.
    return monthAndYear ? "@d14" : "@D2";
}

// The order of a long-date format: after a leading run of "d" (the day-of-week name), the first
// "M" means month first and the first "d" day first; only the first 30 characters count.
enum class LongDateOrder { kMonthFirst, kDayFirst, kUndetermined };

// In "dddd, d. MMMM yyyy" the run "dddd" is skipped, and the next letter of interest is the single
// "d", so the day comes first. In "dddd, MMMM dd, yyyy" it is the "M", so the month does.
LongDateOrder longDateOrderOf(std::string_view format) {
    constexpr std::size_t kExamined = 30;
    format = format.substr(0, std::min(format.size(), kExamined));
    std::size_t position = 0;
    while (position < format.size() && (format[position] == 'd' || format[position] == 'D')) {
        ++position;
    }
    for (; position < format.size(); ++position) {
        const char c = format[position];
        if (c == 'M' || c == 'm') {
            return LongDateOrder::kMonthFirst;
        }
        if (c == 'd' || c == 'D') {
            return LongDateOrder::kDayFirst;
        }
    }
    return LongDateOrder::kUndetermined;
}

// The sign marks of a number picture, leading and trailing.
std::pair<std::string_view, std::string_view> signMarks(uint32_t options,
                                                        const IntlReader& settings) {
    // The bits are tested in order of precedence, and "iNegCurr" is read only when none of them is
    // set. The setting applies to plain numbers as well as to currency amounts, since
    // numberPicture calls this for both. The returned views refer to string literals, so they stay
    // valid after the return.
    if (option::has(options, option::kNoSignMark)) {
        return {};
    }
    if (option::has(options, option::kNegativeInParentheses)) {
        return {"(", ")"};
    }
    if (option::has(options, option::kMinusBefore)) {
        return {"-", ""};
    }
    if (option::has(options, option::kMinusAfter)) {
        return {"", "-"};
    }
    // A missing entry takes the default 11 and so gives no sign marks, but an entry that is there
    // and is not a number reads as 0 and gives parentheses.
    switch (intlNumber(settings, "iNegCurr", 11)) {
        case 0:
        case 4:
            return {"(", ")"};
        // The marks go directly around the number, inside the currency symbol, so forms that
        // differ only in where the minus stands relative to the symbol share one result.
        case 1:
        case 2:
        case 5:
        case 8:
        case 9:
            return {"-", ""};
        case 3:
        case 6:
        case 7:
        case 10:
            return {"", "-"};
        default:
            return {};
    }
}

// Each result is a literal, not a view of the local separator string, which ends with the call. A
// comma, like any other character not listed, adds nothing to the token.
std::string_view groupingMark(uint32_t options, const IntlReader& settings) {
    if (option::has(options, option::kNoGrouping)) {
        return {};
    }
    const std::string separator = settings("sThousand", ".");
    if (separator.empty()) {
        return "_";
    }
    switch (separator.front()) {
        case ' ':
        case '"':
            return "_";
        case '.':
            return ".";
        case '-':
            return "-";
        default:
            return {};
    }
}

// Only a leading comma is told apart; an empty setting or any other character counts as a point.
std::string_view decimalMark(const IntlReader& settings) {
    const std::string separator = settings("sDecimal", ".");
    return !separator.empty() && separator.front() == ',' ? "`" : ".";
}

std::string fillPart(const NumberPictureRequest& request) {
    // The presence test must come first, because the fill is dereferenced after it. No fill and a
    // blank fill are treated alike, and give "_" only when grouping is switched off. Characters
    // other than "0", "_" and "*" are dropped without an error.
    const bool blank = !request.fill || *request.fill == ' ';
    if (blank) {
        return option::has(request.options, option::kNoGrouping) ? "_" : "";
    }
    const char fill = *request.fill;
    return fill == '0' || fill == '_' || fill == '*' ? std::string(1, fill) : std::string{};
}

// The length is cut before any trimming, so leading blanks use up part of the limit. Trailing
// blanks are still there on return; symbolPart and currencySymbol remove them.
std::string currencySymbolFrom(const IntlReader& settings) {
    std::string symbol = settings("sCurrency", "$");
    symbol.resize(std::min(symbol.size(), kCurrencySymbolLimit));
    return symbol;
}

// The symbol part of a currency amount: "$", "~kr~", "~kr ~" before the number, "~kr~" or
// "~ kr~" after it.
std::string symbolPart(std::string_view symbol, bool before, bool spaced) {
    // The setting's own trailing blanks go first, so the blank between symbol and number comes
    // from `spaced` alone. The bare "$" is kept for the unspaced form before the number; with a
    // blank it becomes "~$ ~", and after the number "~$~".
    const std::string text(trimRight(symbol));
    if (before) {
        if (!spaced && text == "$") {
            return text;
        }
        return "~" + text + (spaced ? " ~" : "~");
    }
    return (spaced ? "~ " : "~") + text + "~";
}

// Decimal places are an unsigned 8-bit value.
int32_t heldToByte(int32_t value) {
    // Values are held at the ends of the range rather than wrapped: 300 becomes 255 and -1 becomes
    // 0.
    return std::clamp(value, 0, 255);
}

// Codes must be in lower case, because languageNameOf lowers its input before comparing. The array
// size must match the number of rows: a larger size would leave an empty pair that an empty code
// matches, giving an empty name instead of "Unknown".
const std::array<std::pair<std::string_view, std::string_view>, 15> kLanguageNames = {{
    {"dan", "Danish"},
    {"nld", "Dutch"},
    {"enu", "English (American)"},
    {"eng", "English (International)"},
    {"fin", "Finish"},
    {"fra", "French"},
    {"frc", "French Canadian"},
    {"isl", "Icelandic"},
    {"esp", "Spanish"},
    {"esn", "Spanish (Modern)"},
    {"deu", "German"},
    {"ita", "Italian"},
    {"nor", "Norwegian"},
    {"ptg", "Portuguese"},
    {"sve", "Swedish"},
}};

}  // namespace

// The options are captured by value, so the reader can be kept after this call returns.
IntlReader intlSettingsFile(uint32_t options) {
    return [options](std::string_view entry, std::string_view defaultValue) {
        return intlSetting(options, entry, defaultValue);
    };
}

// Reads a whole number with an optional sign and drops a decimal fraction: "12.7" gives 12, "-3"
// gives -3 and "5." gives 5. Text that does not fit this form as a whole, such as "", ".5", "1,5"
// or "12a", gives 0, so callers cannot tell it from a real zero.
int32_t settingNumber(std::string_view text) {
    text = runtime::trim(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    constexpr std::string_view kDigits = "0123456789";
    // When the text is digits to its end the search returns npos, and the minimum turns that into
    // the text's length.
    const std::size_t digits = std::min(text.find_first_not_of(kDigits), text.size());
    const std::string_view fraction = text.substr(digits);
    const bool wellFormed =
        digits > 0 &&
        (fraction.empty() || (fraction.front() == '.' &&
                              fraction.find_first_not_of(kDigits, 1) == std::string_view::npos));
    if (!wellFormed) {
        return 0;
    }
    int64_t magnitude = 0;
    for (const char c : text.substr(0, digits)) {
        // Capping at every step keeps a digit string of any length from overflowing 64 bits. The
        // cap lies beyond the 32-bit range for both signs, so the final clamp still yields the
        // limit: "9999999999" gives 2147483647.
        magnitude = std::min<int64_t>(magnitude * 10 + (c - '0'), int64_t{1} << 32);
    }
    const int64_t number = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(number, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The default is used only for a missing entry; one that is there but is not a number gives 0
// through settingNumber.
int32_t intlNumber(const IntlReader& settings, std::string_view entry, int32_t defaultValue) {
    // An entry is missing when two different defaults both come back.
    constexpr std::string_view kMissing = "\x01";
    constexpr std::string_view kAlsoMissing = "\x02";
    const std::string value = settings(entry, kMissing);
    // An entry that really held the first probe text would return it again here instead of the
    // second, and so count as present. The second read is made only after the first probe came
    // back.
    if (value == kMissing && settings(entry, kAlsoMissing) == kAlsoMissing) {
        return defaultValue;
    }
    return settingNumber(value);
}

// With no option bits, "iDate" 1, "sDate" "." and "sShortDate" "dd.MM.yyyy", the order is day
// first and the year has four digits, which gives "@D6" and then the mark: "@D6.".
std::string shortDatePicture(uint32_t options, const IntlReader& settings) {
    const DateOrder order = shortDateOrder(options, settings);
    // The default "_" has no mark in separatorMark, so a missing "sDate" adds nothing to the
    // token, just like "/".
    const std::string separator = settings("sDate", "_").substr(0, 1);
    std::string format = settings("sShortDate", "M/d/yyyy");
    // Only the first 10 characters decide the year's length: "dd. MM. yyyy" is cut to "dd. MM. yy"
    // and counts as a two-digit year.
    format.resize(std::min<std::size_t>(format.size(), 10));
    const bool fourDigits = fourDigitYear(options, containsRun(format, "YYYY"));
    std::string token(
        shortDateToken(order, fourDigits, option::has(options, option::kMonthAndYear)));
    if (const char mark = separatorMark(separator); mark != kNoMark) {
        token += mark;
    }
    // The "B" has to follow the separator mark, as the last character of the token.
    if (option::has(options, option::kPictureMarkB)) {
        token += 'B';
    }
    return token;
}

std::string shortDatePicture(uint32_t options) {
    // The scope must be a named object declared before the reads, so that it lasts until the
    // return; an unnamed temporary would end with its own statement.
    const runtime::profile::ReadScope oneCheckOfTheFiles;
    return shortDatePicture(options, intlSettingsFile(options));
}

std::string longDatePicture(uint32_t options, const IntlReader& settings) {
    std::string format = settings("sLongDate", "dddd, MMMM dd, yyyy");
    format.resize(std::min<std::size_t>(format.size(), 40));
    const bool fourDigits = fourDigitYear(options, containsRun(format, "YYYY"));
    // The abbreviated-name bit wins over both the format and the full-name bit.
    const bool fullMonthName =
        (containsRun(format, "MMMM") || option::has(options, option::kFullMonthName)) &&
        !option::has(options, option::kAbbreviatedMonthName);
    LongDateOrder order = LongDateOrder::kUndetermined;
    if (option::has(options, option::kOrderMonthDayYear)) {
        order = LongDateOrder::kMonthFirst;
    } else if (option::has(options, option::kOrderDayMonthYear)) {
        order = LongDateOrder::kDayFirst;
    } else {
        order = longDateOrderOf(format);
    }
    // Month-first tokens differ only by the length of the month's name, and day-first tokens only
    // by the year's digits, so the other flag has no effect in each case. "dddd, d. MMMM yyyy"
    // gives "@D8", and the default format gives "@D4".
    switch (order) {
        case LongDateOrder::kMonthFirst:
            return fullMonthName ? "@D4" : "@D3";
        case LongDateOrder::kDayFirst:
            return fourDigits ? "@D8" : "@D7";
        case LongDateOrder::kUndetermined:
            break;
    }
    return "@D4";
}

std::string longDatePicture(uint32_t options) {
    const runtime::profile::ReadScope oneCheckOfTheFiles;
    return longDatePicture(options, intlSettingsFile(options));
}

std::string timePicture(uint32_t options, const IntlReader& settings) {
    const std::string separator = settings("sTime", "").substr(0, 1);
    const bool twentyFourHour = intlNumber(settings, "iTime", 0) != 0;
    // Hundredths have no token of their own here; asking for them gives the form with seconds.
    const bool seconds = option::has(options, option::kTimeWithSeconds) ||
                         option::has(options, option::kTimeWithHundredths);
    const std::string_view withColon =
        twentyFourHour ? (seconds ? "@T4" : "@T1") : (seconds ? "@T6" : "@T3");
    // The colon must be handled before separatorMark, which has no mark for it; a 24-hour time
    // would otherwise get "@T2" or "@T5".
    if (separator == ":") {
        return std::string(withColon);
    }
    const char mark = separatorMark(separator);
    if (mark == kNoMark) {
        // For a separator without a mark, a 24-hour time changes to a different token, while a
        // 12-hour time keeps the one it would have with a colon.
        return twentyFourHour ? (seconds ? "@T5" : "@T2") : std::string(withColon);
    }
    return std::string(withColon) + mark;
}

std::string timePicture(uint32_t options) {
    const runtime::profile::ReadScope oneCheckOfTheFiles;
    return timePicture(options, intlSettingsFile(options));
}

// With 10 digits, 2 decimals, no fill and no option bits, "sThousand" ".", "sDecimal" "," and
// "iNegCurr" 8, the parts are "@N", "-", "10", ".", "`" and "2", giving "@N-10.`2".
std::string numberPicture(const NumberPictureRequest& request, const IntlReader& settings) {
    // The error is cleared first, so that after an empty result the caller finds the error of this
    // call and not of an earlier one.
    setLingoError(0);
    const uint32_t options = request.options;
    // An absent digit count passes the range check as 0. A plain number is then written with 0,
    // while a currency amount uses 15 instead.
    const int32_t digitCount = request.digits.value_or(0);
    if (digitCount < 0 || digitCount > kMaxPictureDigits) {
        setLingoError(kTooManyPictureDigits);
        return {};
    }
    const std::string fill = fillPart(request);
    const std::pair<std::string_view, std::string_view> signs = signMarks(options, settings);
    const std::string_view grouping = groupingMark(options, settings);

    // Decimals in the request replace "iDigits" entirely here, unlike in the currency branch. With
    // 0 places the mark and the places text both stay empty.
    const int32_t places =
        heldToByte(request.decimals ? *request.decimals : intlNumber(settings, "iDigits", 0));
    std::string_view mark;
    std::string placesText;
    if (places != 0) {
        mark = decimalMark(settings);
        placesText = std::to_string(places);
    }

    std::string token = "@N";
    // The captures are by reference, so the currency branch can still replace the mark and places
    // text before it calls this. The order of the calls inside is the order of the parts in the
    // token.
    const auto appendNumber = [&](int32_t digits) {
        appendPart(token, signs.first);
        appendPart(token, fill);
        appendPart(token, std::to_string(digits));
        appendPart(token, grouping);
        appendPart(token, mark);
        appendPart(token, placesText);
        appendPart(token, signs.second);
    };

    if (!option::has(options, option::kCurrency)) {
        appendNumber(digitCount);
    } else {
        const bool withSymbol = !option::has(options, option::kCurrencyWithoutSymbol);
        int32_t currencyPlaces = std::max(intlNumber(settings, "iCurrDigits", 0), 0);
        // For an amount the request can only lower the places: with "iCurrDigits" 2, a request for
        // 4 still gives 2 and one for 0 gives none.
        if (request.decimals) {
            currencyPlaces = std::min(currencyPlaces, heldToByte(*request.decimals));
        }
        // The places of an amount are written as one digit: "iCurrDigits" 12 gives "1".
        if (currencyPlaces != 0) {
            mark = decimalMark(settings);
            placesText = std::to_string(currencyPlaces).substr(0, 1);
        } else {
            // Both may still hold the plain number's places worked out above, so they must be
            // cleared for an amount without decimals.
            mark = {};
            placesText.clear();
        }
        // 0 puts the symbol directly before the number, 1 directly after it and 2 before it with a
        // blank; every other value puts it after with a blank. With "iCurrency" 3, "kr", no digit
        // count, 2 places and the separators and sign of the example above, the token is
        // "@N-15.`2~ kr~".
        const int32_t position = intlNumber(settings, "iCurrency", 0);
        const bool before = position == 0 || position == 2;
        const bool spaced = position != 0 && position != 1;
        const std::string symbol =
            withSymbol ? symbolPart(currencySymbolFrom(settings), before, spaced) : std::string{};
        const int32_t digits = request.digits ? digitCount : 15;
        if (before) {
            appendPart(token, symbol);
            appendNumber(digits);
        } else {
            appendNumber(digits);
            appendPart(token, symbol);
        }
    }
    if (option::has(options, option::kPictureMarkB)) {
        token += 'B';
    }
    return token;
}

std::string numberPicture(const NumberPictureRequest& request) {
    const runtime::profile::ReadScope oneCheckOfTheFiles;
    return numberPicture(request, intlSettingsFile(request.options));
}

std::string countryName(uint32_t options) {
    return std::string(trimRight(intlSetting(options, "sCountry", "Country not found")));
}

std::string currencySymbol(uint32_t options) {
    // The trimmed text is copied into a new string while the temporary from currencySymbolFrom
    // still exists, so nothing refers to it after the return.
    return std::string(trimRight(currencySymbolFrom(intlSettingsFile(options))));
}

// Surrounding blanks and letter case do not matter: " ENU " gives "English (American)". An empty
// or unlisted code gives "Unknown".
std::string languageNameOf(std::string_view code) {
    const std::string lower = lowerCase(runtime::trim(code));
    for (const auto& [known, name] : kLanguageNames) {
        if (lower == known) {
            return std::string(name);
        }
    }
    return "Unknown";
}

std::string languageName(uint32_t options) {
    // With "enu" as the default, a language that is not set is named "English (American)";
    // "Unknown" is left for a code that is set but not listed.
    return languageNameOf(intlSetting(options, kLanguageEntry, "enu"));
}

}  // namespace warden::lingo
