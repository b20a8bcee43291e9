// Value formatting by picture token; see picture.h for the language. Each picture is first read
// into a small description (NumberPicture, DatePicture, ...) and the value is then laid out from
// that description, so the reading rules live in one place per type.
#include "runtime/text/picture.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "runtime/text/calendar.h"
#include "runtime/text/text.h"

namespace warden::runtime {
namespace {

// Lays out numbers, dates, times and strings as a picture token asks, and reads number text back
// into a value. The typed functions split the token with readToken, parse its body and fall back
// to the plain value when the type or body does not fit. The two format overloads pick a typed
// function by the type letter, the text one first turning text into a number where the type needs
// it. parseNumber shares the number description with formatNumber and ends by laying the value out
// again, so it accepts only what the picture can show. Nothing is kept between calls.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// Changes ASCII letters only, whatever the locale, so other code page 1252 bytes pass unchanged.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The picture without its '@' and trailing blanks, and its type letter in upper case.
struct Token {
    // Stays 0 for an empty picture, which matches no type and so leads callers to their plain
    // fallback.
    char type = 0;
    // A view into the caller's picture, valid only as long as that text is.
    std::string_view body;  // after the type letter
};

Token readToken(std::string_view picture) {
    picture = trimRight(picture);
    if (!picture.empty() && picture.front() == '@') {
        picture.remove_prefix(1);
    }
    if (picture.empty()) {
        return {};
    }
    return {upper(picture.front()), picture.substr(1)};
}

// Reads up to `maxDigits` decimal digits at `pos`; nullopt when there is none.
std::optional<int> readNumber(std::string_view body, std::size_t& pos, std::size_t maxDigits) {
    int number = 0;
    std::size_t count = 0;
    // The digit limit, 2 or 4 at the calls here, also keeps the int from overflowing. Digits
    // beyond it are left at `pos` for the caller: "123" read with a limit of 2 gives 12 and leaves
    // the 3.
    while (pos < body.size() && isDigit(body[pos]) && count < maxDigits) {
        number = number * 10 + (body[pos] - '0');
        ++pos;
        ++count;
    }
    return count == 0 ? std::nullopt : std::optional<int>(number);
}

// The shortest decimal text that reads back as `value` ("12.5", "1e+300" style for large ones).
std::string plainNumber(double value) {
    // The shortest form of a double takes far fewer than 64 characters, so the conversion cannot
    // run out of room.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// Text that does not start with a number, or whose number is out of range or not finite, gives 0.
// Characters after the number are ignored: "12 pcs" gives 12.
double readPlainNumber(std::string_view text) {
    text = trim(text);
    // std::from_chars does not accept a plus sign.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && std::isfinite(value) ? value : 0.0;
}

// Keeps the last two digits of a value that must not be negative: 5 gives "05", 123 gives "23".
std::string twoDigits(int value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// ---- numbers ------------------------------------------------------------------------------

struct NumberPicture {
    std::string currencyBefore;
    std::string currencyAfter;
    bool leadingMinus = false;
    // Set only when neither leadingMinus nor parentheses is, so a picture has at most one way to
    // show a sign.
    bool trailingMinus = false;
    bool parentheses = false;
    // With 0 the padding is still blanks, but sign and currency then stand next to the digits
    // instead of at the left edge.
    char fill = 0;  // 0: none
    // The whole width in characters, 1 to 99, including signs, marks and currency.
    int size = 0;
    char grouping = 0;     // 0: none
    // Stays 0 with places above 0 for a "V" picture: the decimals are shown, but no mark before
    // them.
    char decimalMark = 0;  // 0: none shown
    // Less than size; readNumberPicture rejects other pictures.
    int places = 0;
    bool blankWhenZero = false;
};

bool isGroupingMark(char c) {
    return c == '.' || c == '-' || c == '_';
}
bool isDecimalMark(char c) {
    return c == '.' || c == '`' || c == 'v' || c == 'V';
}

// A currency text at `pos` ("$" or "~text~"); advances past it.
std::optional<std::string> readCurrency(std::string_view body, std::size_t& pos) {
    if (pos < body.size() && body[pos] == '$') {
        ++pos;
        return "$";
    }
    if (pos < body.size() && body[pos] == '~') {
        const auto close = body.find('~', pos + 1);
        // An unclosed "~" is no currency, and `pos` stays where it was.
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string text(body.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        return text;
    }
    return std::nullopt;
}

// True when only a currency mark and a "B" (or nothing) stand at and after `pos`.
bool onlyEndMarksFrom(std::string_view body, std::size_t pos) {
    // Looks ahead on a copy, so the caller's position does not move.
    std::size_t at = pos;
    readCurrency(body, at);
    if (at < body.size() && upper(body[at]) == 'B') {
        ++at;
    }
    return at >= body.size();
}

// Reads the parts in their fixed order: currency, sign, fill, size, grouping, decimals, trailing
// sign, currency, B. The body "-10.2" gives a leading minus, size 10, decimal mark ".", 2 places
// and, by default, grouping by ",".
std::optional<NumberPicture> readNumberPicture(std::string_view body) {
    NumberPicture picture;
    std::size_t pos = 0;
    if (auto currency = readCurrency(body, pos)) {
        picture.currencyBefore = std::move(*currency);
    }
    if (pos < body.size() && (body[pos] == '-' || body[pos] == '(')) {
        (body[pos] == '-' ? picture.leadingMinus : picture.parentheses) = true;
        ++pos;
    }
    // A fill character counts only before a digit: "010" is size 10 filled with zeros, while a
    // lone "0" is read as a size and rejected below.
    if (pos + 1 < body.size() && (body[pos] == '0' || body[pos] == '_' || body[pos] == '*') &&
        isDigit(body[pos + 1])) {
        picture.fill = body[pos] == '_' ? ' ' : body[pos];
        ++pos;
    }
    const std::optional<int> size = readNumber(body, pos, 2);
    if (!size || *size == 0) {
        return std::nullopt;
    }
    picture.size = *size;

    // "." can group or mark decimals, and the digit after it decides. In "10.2" it is the decimal
    // mark; in "10.`2" it groups, and the "`" marks the decimals.
    const auto decimalsAt = [&](std::size_t at) {
        return at + 1 < body.size() && isDecimalMark(body[at]) && isDigit(body[at + 1]);
    };
    bool groupingGiven = false;
    if (pos < body.size() && isGroupingMark(body[pos]) && !decimalsAt(pos)) {
        // A "-" after the size is a trailing sign only if nothing but end marks follow and no sign
        // was given before: "10-" and "10-B" have a trailing minus, "10-.2" groups by "-".
        const bool trailingSign = body[pos] == '-' && !picture.leadingMinus &&
                                  !picture.parentheses && onlyEndMarksFrom(body, pos + 1);
        if (!trailingSign) {
            picture.grouping = body[pos] == '_' ? ' ' : body[pos];
            groupingGiven = true;
            ++pos;
        }
    }
    if (decimalsAt(pos)) {
        const char mark = body[pos];
        // "`" shows a comma; "v" and "V" show no mark.
        picture.decimalMark = mark == '`' ? ',' : (mark == '.' ? '.' : 0);
        ++pos;
        picture.places = readNumber(body, pos, 2).value_or(0);
        if (picture.places >= picture.size) {
            return std::nullopt;
        }
    }
    // Grouping by default applies only without a fill character, and takes "." when the comma
    // already marks decimals. "010" therefore shows 1234 as "0000001234".
    if (!groupingGiven && picture.fill == 0) {
        picture.grouping = picture.decimalMark == ',' ? '.' : ',';
    }
    if (pos < body.size() && body[pos] == '-') {
        // After an earlier sign mark this "-" is still consumed, so that the currency and B behind
        // it are read, but it adds no second sign.
        picture.trailingMinus = !picture.leadingMinus && !picture.parentheses;
        ++pos;
    } else if (pos < body.size() && body[pos] == ')') {
        ++pos;
    }
    if (auto currency = readCurrency(body, pos)) {
        picture.currencyAfter = std::move(*currency);
    }
    if (pos < body.size() && upper(body[pos]) == 'B') {
        // Text after this point is not examined and does not make the picture invalid.
        picture.blankWhenZero = true;
    }
    return picture;
}

// |value| rounded half away from zero to `places` decimals, as integer and fraction digits.
struct Digits {
    std::string integer;
    std::string fraction;
    // Judged after rounding: 0.001 with 2 places counts as zero.
    bool zero = true;
};

// Rounds the shortest decimal text, not the binary value, so halves behave as they are written.
// 1.005 with 2 places gives fraction "005"; the final 5 rounds "100" up to "101", split into "1"
// and "01". `magnitude` must be finite and not negative.
Digits roundedDigits(double magnitude, int places) {
    // Large enough for any finite double in fixed notation, including the long run of zeros in the
    // smallest ones.
    std::array<char, 512> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    const auto point = text.find('.');
    Digits digits;
    digits.integer = std::string(text.substr(0, point));
    std::string fraction =
        point == std::string_view::npos ? "" : std::string(text.substr(point + 1));
    // Pads or cuts to one digit more than shown; that extra digit alone decides the rounding.
    fraction.resize(static_cast<std::size_t>(places) + 1, '0');
    const bool roundUp = fraction.back() >= '5';
    fraction.pop_back();
    std::string all = digits.integer + fraction;
    if (roundUp) {
        // Carries through trailing nines. 9.995 with 2 places has "999" here, which becomes "000"
        // and then, with the inserted 1, "1000".
        std::size_t at = all.size();
        while (at > 0 && all[at - 1] == '9') {
            all[--at] = '0';
        }
        if (at == 0) {
            all.insert(all.begin(), '1');
        } else {
            ++all[at - 1];
        }
    }
    // Measured from the end, since a carry may have made the integer part longer: "1000" with 2
    // places splits into "10" and "00".
    const std::size_t integerLength = all.size() - static_cast<std::size_t>(places);
    digits.integer = all.substr(0, integerLength);
    digits.fraction = all.substr(integerLength);
    digits.zero = all.find_first_not_of('0') == std::string::npos;
    return digits;
}

std::string grouped(const std::string& integer, char mark) {
    if (mark == 0) {
        return integer;
    }
    std::string result;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // Puts a mark where the digits still to come are a multiple of three, but not in front of
        // the first: "1234567" gives "1,234,567".
        if (i > 0 && (integer.size() - i) % 3 == 0) {
            result += mark;
        }
        result += integer[i];
    }
    return result;
}

// The result is exactly `size` characters long, filled with "#" when the value is not finite or
// does not fit. -12.5 under "-10.2" gives "    -12.50"; under "-010.2" it gives "-000012.50".
std::string layOutNumber(const NumberPicture& picture, double value) {
    const auto width = static_cast<std::size_t>(picture.size);
    if (!std::isfinite(value)) {
        return std::string(width, '#');
    }
    const Digits digits = roundedDigits(std::fabs(value), picture.places);
    if (digits.zero && picture.blankWhenZero) {
        return std::string(width, ' ');
    }
    // A negative value that rounds to zero shows no sign.
    const bool negative = value < 0 && !digits.zero;
    std::string body = grouped(digits.integer, picture.grouping);
    if (picture.places > 0) {
        if (picture.decimalMark != 0) {
            body += picture.decimalMark;
        }
        body += digits.fraction;
    }
    std::string leadingSign;
    std::string trailingSign;
    if (picture.parentheses) {
        leadingSign = negative ? "(" : "";
        // A blank stands in for the missing ")" or trailing "-", so positive and negative numbers
        // keep their digits aligned.
        trailingSign = negative ? ")" : " ";
    } else if (picture.leadingMinus && negative) {
        leadingSign = "-";
    } else if (picture.trailingMinus) {
        trailingSign = negative ? "-" : " ";
    }
    std::string prefix;
    std::string core;
    // Without a fill, sign and currency move with the number and the padding goes to their left.
    // With a fill they stay at the left edge and the fill runs between them and the digits.
    if (picture.fill == 0) {
        core = leadingSign + picture.currencyBefore + body;
    } else {
        prefix = picture.currencyBefore + leadingSign;
        core = body;
    }
    const std::string suffix = trailingSign + picture.currencyAfter;
    const std::size_t used = prefix.size() + core.size() + suffix.size();
    // Digits are not cut off to make a number fit. The test also keeps the subtraction below from
    // wrapping.
    if (used > width) {
        return std::string(width, '#');
    }
    return prefix + std::string(width - used, picture.fill == 0 ? ' ' : picture.fill) + core +
           suffix;
}

// ---- dates and times ----------------------------------------------------------------------

// "@Dn[s][B]" or "@Tn[s][B]": picture number, zero-fill flag, separator and B.
struct DateTimePicture {
    int number = 0;
    bool zeroFilled = false;
    char separator = 0;  // 0: the type's own
    bool blankWhenZero = false;
};

std::optional<DateTimePicture> readDateTimePicture(std::string_view body) {
    DateTimePicture picture;
    std::size_t pos = 0;
    // The zero is a flag only if another digit follows: "01" is picture 1 zero-filled, "010" is
    // picture 10 zero-filled.
    if (body.size() >= 2 && body[0] == '0' && isDigit(body[1])) {
        picture.zeroFilled = true;
        ++pos;
    }
    const std::optional<int> number = readNumber(body, pos, 2);
    if (!number) {
        return std::nullopt;
    }
    picture.number = *number;
    for (; pos < body.size(); ++pos) {
        const char c = body[pos];
        if (upper(c) == 'B') {
            picture.blankWhenZero = true;
        } else if (picture.separator == 0 && (c == '.' || c == '`' || c == '-' || c == '_')) {
            picture.separator = c == '`' ? ',' : (c == '_' ? ' ' : c);
        }
    }
    return picture;
}

// Needs a month from 1 to 12, because it indexes the month names. An unknown picture number gives
// an empty text.
std::string dateText(const DateTimePicture& picture, const CalendarDate& date) {
    const char separator = picture.separator != 0 ? picture.separator : '/';
    const std::string sep(1, separator);
    // Only the first month, or a day in first place or after a month name, depends on the zero
    // flag; other days and months take two digits. 3 July 2024 in picture 1 is "7/03/24",
    // zero-filled "07/03/24".
    const auto first = [&](int value) {
        return picture.zeroFilled ? twoDigits(value) : std::to_string(value);
    };
    const std::string month2 = twoDigits(date.month);
    const std::string day2 = twoDigits(date.day);
    const std::string year4 = std::to_string(date.year);
    const std::string year2 = twoDigits(date.year % 100);
    const std::string_view monthName = kMonthNames[static_cast<std::size_t>(date.month - 1)];
    // Pictures 7 and 8, with the month as letters, default to a blank where the numeric ones take
    // "/".
    const std::string textSep(1, picture.separator != 0 ? picture.separator : ' ');
    switch (picture.number) {
        case 1:
            return first(date.month) + sep + day2 + sep + year2;
        case 2:
            return first(date.month) + sep + day2 + sep + year4;
        case 3:
            return std::string(monthName.substr(0, 3)) + " " + first(date.day) + ", " + year4;
        case 4:
            return std::string(monthName) + " " + first(date.day) + ", " + year4;
        case 5:
            return first(date.day) + sep + month2 + sep + year2;
        case 6:
            return first(date.day) + sep + month2 + sep + year4;
        case 7:
            return first(date.day) + textSep + std::string(monthName.substr(0, 3)) + textSep +
                   year2;
        case 8:
            return first(date.day) + textSep + std::string(monthName.substr(0, 3)) + textSep +
                   year4;
        case 9:
            return year2 + sep + month2 + sep + day2;
        case 10:
            return year4 + sep + month2 + sep + day2;
        case 11:
            return year2 + month2 + day2;
        case 12:
            return year4 + month2 + day2;
        case 13:
            return first(date.month) + sep + year2;
        case 14:
            return first(date.month) + sep + year4;
        case 15:
            return year2 + sep + month2;
        case 16:
            return year4 + sep + month2;
        default:
            return {};
    }
}

// `time` counts hundredths of a second from midnight, and formatTime has already checked that it
// lies within a day. The fraction of a second is dropped, not rounded.
std::string timeText(const DateTimePicture& picture, int32_t time) {
    if (picture.number < 1 || picture.number > 6) {
        return {};
    }
    const int seconds = time / 100;
    int hours = seconds / 3600;
    const int minutes = seconds / 60 % 60;
    const bool twelveHour = picture.number == 3 || picture.number == 6;
    const bool withSeconds = picture.number >= 4;
    // Pictures 2 and 5 run the digits together even when the picture names a separator.
    const bool separated = picture.number != 2 && picture.number != 5;
    std::string suffix;
    if (twelveHour) {
        suffix = hours < 12 ? "AM" : "PM";
        // Hours 0 and 12 both show as 12: 4530000 is 45300 seconds, so picture 3 gives "12:35PM".
        hours = hours % 12 == 0 ? 12 : hours % 12;
    }
    const std::string sep =
        separated ? std::string(1, picture.separator != 0 ? picture.separator : ':') : "";
    std::string text = picture.zeroFilled ? twoDigits(hours) : std::to_string(hours);
    text += sep + twoDigits(minutes);
    if (withSeconds) {
        text += sep + twoDigits(seconds % 60);
    }
    return text + suffix;
}

// ---- strings ------------------------------------------------------------------------------

std::optional<std::size_t> stringWidth(std::string_view body) {
    std::size_t pos = 0;
    const std::optional<int> width = readNumber(body, pos, 4);
    // The width must be the whole body, so "20x" and a five-digit width are rejected and the text
    // is shown unpadded.
    if (!width || pos != body.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(*width);
}

}  // namespace

std::string formatNumber(std::string_view picture, double value) {
    const Token token = readToken(picture);
    const std::optional<NumberPicture> number =
        token.type == 'N' ? readNumberPicture(token.body) : std::nullopt;
    return number ? layOutNumber(*number, value) : plainNumber(value);
}

std::string formatDate(std::string_view picture, int32_t date) {
    const Token token = readToken(picture);
    const std::optional<DateTimePicture> parsed =
        token.type == 'D' ? readDateTimePicture(token.body) : std::nullopt;
    // With a picture it cannot read, the date shows as its raw number; a readable picture with a
    // number that is no calendar date gives an empty text.
    if (!parsed) {
        return std::to_string(date);
    }
    const std::optional<CalendarDate> day = calendarDate(date);
    return day ? dateText(*parsed, *day) : std::string{};
}

std::string formatTime(std::string_view picture, int32_t time) {
    const Token token = readToken(picture);
    const std::optional<DateTimePicture> parsed =
        token.type == 'T' ? readDateTimePicture(token.body) : std::nullopt;
    if (!parsed) {
        return std::to_string(time);
    }
    // Times outside the day are blank with or without "B", while 0 is blank only with it.
    if (time < 0 || time >= kHundredthsPerDay || (time == 0 && parsed->blankWhenZero)) {
        return {};
    }
    return timeText(*parsed, time);
}

std::string formatString(std::string_view picture, std::string_view text) {
    const Token token = readToken(picture);
    const std::optional<std::size_t> width =
        token.type == 'S' ? stringWidth(token.body) : std::nullopt;
    return width ? padRight(text, *width) : std::string(text);
}

std::string format(std::string_view picture, double value) {
    const auto asInteger = [&]() -> std::optional<int32_t> {
        const double rounded = std::round(value);
        // Converting a double outside the int32_t range is undefined, so the range is checked
        // before the cast. Such values, infinities and NaN show as blank dates and times.
        if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
            rounded > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(rounded);
    };
    switch (readToken(picture).type) {
        case 'N':
            return formatNumber(picture, value);
        case 'D': {
            const auto date = asInteger();
            return date ? formatDate(picture, *date) : std::string{};
        }
        case 'T': {
            const auto time = asInteger();
            return time ? formatTime(picture, *time) : std::string{};
        }
        case 'S':
            return formatString(picture, plainNumber(value));
        default:
            return plainNumber(value);
    }
}

std::string format(std::string_view picture, std::string_view text) {
    switch (readToken(picture).type) {
        case 'N':
        case 'D':
        case 'T':
            // Text that holds no number is formatted as 0.
            return format(picture, readPlainNumber(text));
        case 'S':
            return formatString(picture, text);
        default:
            return std::string(text);
    }
}

// Undoes formatNumber: removes currency, sign, fill and grouping, then rebuilds a plain number
// with "." for std::from_chars. Gives nullopt for an invalid picture or for text the picture does
// not allow.
std::optional<double> parseNumber(std::string_view picture, std::string_view text) {
    const Token token = readToken(picture);
    const std::optional<NumberPicture> number =
        token.type == 'N' ? readNumberPicture(token.body) : std::nullopt;
    if (!number) {
        return std::nullopt;
    }
    std::string_view rest = trim(text);
    const auto dropCurrency = [&](const std::string& currency) {
        if (currency.empty()) {
            return;
        }
        // Blanks around the picture's currency do not have to be typed, and the mark is accepted
        // at either end of the text.
        const std::string_view mark = trim(currency);
        if (!mark.empty() && rest.substr(0, mark.size()) == mark) {
            rest = trim(rest.substr(mark.size()));
        } else if (!mark.empty() && rest.size() >= mark.size() &&
                   rest.substr(rest.size() - mark.size()) == mark) {
            rest = trim(rest.substr(0, rest.size() - mark.size()));
        }
    };
    dropCurrency(number->currencyBefore);
    dropCurrency(number->currencyAfter);
    bool negative = false;
    const std::size_t lengthWithSign = rest.size();
    if (!rest.empty() && rest.front() == '(' && rest.back() == ')' && rest.size() >= 2) {
        negative = true;
        rest = trim(rest.substr(1, rest.size() - 2));
    } else if (!rest.empty() && rest.front() == '-') {
        negative = true;
        rest = trim(rest.substr(1));
    } else if (!rest.empty() && rest.back() == '-') {
        negative = true;
        rest = trim(rest.substr(0, rest.size() - 1));
    }
    // In "-$5" the "$" comes to the front only once the "-" is gone, so the currency is tried
    // again, but only if a sign was removed.
    if (rest.size() != lengthWithSign) {  // a currency mark may stand inside the sign
        dropCurrency(number->currencyBefore);
        dropCurrency(number->currencyAfter);
    }
    const bool signAllowed = number->leadingMinus || number->trailingMinus || number->parentheses;
    if (negative && !signAllowed) {
        return std::nullopt;
    }
    // The decimal mark is the last one when grouping uses the same character. Without a mark
    // ("V"), the last `places` digits are the decimals.
    const bool impliedDecimals = number->places > 0 && number->decimalMark == 0;
    const std::size_t decimalAt = number->places > 0 && !impliedDecimals
                                      ? rest.rfind(number->decimalMark)
                                      : std::string::npos;
    std::string digits;
    int decimals = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        if (isDigit(c)) {
            digits += c;
            decimals += decimalAt != std::string::npos && i > decimalAt ? 1 : 0;
        } else if (i == decimalAt) {
            // Whatever mark the picture uses becomes ".": under "10`2", "1.234,50" loses its
            // grouping point and turns into "1234.50".
            digits += '.';
        } else if (!(c == ' ' || c == '*' || c == number->grouping || c == ',')) {
            return std::nullopt;
        }
    }
    // Surplus decimals are refused, not rounded away.
    if (decimals > number->places) {
        return std::nullopt;
    }
    if (impliedDecimals && !digits.empty()) {
        const auto places = static_cast<std::size_t>(number->places);
        // Zeros in front make room for the implied point: with 2 places "5" becomes "05" and then
        // ".05", while "1250" becomes "12.50".
        if (digits.size() < places) {
            digits.insert(0, places - digits.size(), '0');
        }
        digits.insert(digits.size() - places, 1, '.');
    }
    double value = 0;
    // Text without any digits, such as blanks or the currency alone, is read as 0.
    if (!digits.empty() && digits != ".") {
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (result.ec != std::errc{} || result.ptr != digits.data() + digits.size()) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    // Laying the value out is the size check: a row of "#" means that it does not fit the picture
    // with its signs, grouping and currency.
    if (layOutNumber(*number, value) == std::string(static_cast<std::size_t>(number->size), '#')) {
        return std::nullopt;
    }
    return value;
}

}  // namespace warden::runtime
