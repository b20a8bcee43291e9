// The demo's text and date conversions; see host_text.h.
#include "host_text.h"

#include <lingo.h>

#include <array>
#include <charconv>
#include <chrono>

namespace demo {
namespace {

// Code page 1252 0x80 to 0x9F; the rest of the code page is Latin-1. 0 marks an unused code.
constexpr std::array<char16_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The language file's own regional settings and language (the options the libraries use).
constexpr std::uint32_t kFromTheFile = LINGO_PROJECT_LANGUAGE;

}  // namespace

// Each byte becomes one QChar, so the reserved size is exact. Bytes 0x80 to 0x9F go through
// kHighControls, the others keep their value: 0x80 takes entry 0 and becomes U+20AC, 0xFC stays
// U+00FC.
QString fromCp1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        // Where char is signed, byte 0x80 is negative; without this cast it would miss the range
        // test below and turn into a wrong character.
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x80 && code < 0xA0) {
            const char16_t mapped = kHighControls[code - 0x80];
            text.append(mapped != 0 ? QChar(mapped) : QChar(u'?'));
        } else {
            text.append(QChar(static_cast<char16_t>(code)));
        }
    }
    return text;
}

// GETTEXT takes the key before the section, the reverse of this function's own order. Its result
// is converted from code page 1252, so a default text has to be in that code page too; plain ASCII
// is.
QString text(const char* section, const char* key, const char* defaultText) {
    return fromCp1252(
        GETTEXT(key, defaultText, section, LINGO_PROJECT_LANGUAGE | LINGO_OEM_TEXT, 0, 0));
}

QString formatDate(std::string_view picture, std::int32_t date) {
    // The length test comes first because it guards the two index accesses and leaves at least one
    // character for the number.
    if (picture.size() < 3 || picture[0] != '@' || (picture[1] != 'D' && picture[1] != 'd')) {
        return {};
    }
    int number = 0;
    const char* begin = picture.data() + 2;
    const char* end = picture.data() + picture.size();
    // Stops at the first character that is no digit: "@D6." gives 6 with `after` on the point. A
    // string_view need not end in a null, so `after` is compared with `end` before it is read.
    const auto [after, error] = std::from_chars(begin, end, number);
    if (error != std::errc{} || date <= 0) {
        return {};
    }
    QString separator = QStringLiteral("/");
    if (after != end) {
        switch (*after) {
            case '.':
                separator = QStringLiteral(".");
                break;
            case '-':
                separator = QStringLiteral("-");
                break;
            case '_':
                separator = QStringLiteral(" ");
                break;
            case '`':
                separator = QStringLiteral(",");
                break;
            default:
                break;
        }
    }
    // Day numbers count from 28 December 1800 (day 0).
    using namespace std::chrono;
    // Calendar arithmetic takes care of month lengths and leap years: day 4 is 1 January 1801.
    const year_month_day day{sys_days{year{1800} / December / 28} + days{date}};
    const int y = static_cast<int>(day.year());
    const auto m = static_cast<unsigned>(day.month());
    const auto d = static_cast<unsigned>(day.day());
    const QString dd = QStringLiteral("%1").arg(d, 2, 10, QChar(u'0'));
    const QString mm = QStringLiteral("%1").arg(m, 2, 10, QChar(u'0'));
    const QString yy = QStringLiteral("%1").arg(y % 100, 2, 10, QChar(u'0'));
    const QString yyyy = QString::number(y);
    // The leading day or month has no zero in front, the later parts do. 5 January 2026 is 1/05/26
    // for 1, 5/01/2026 for 6 and 26/01/05 for 9.
    switch (number) {
        case 1:
            return QString::number(m) + separator + dd + separator + yy;
        case 2:
            return QString::number(m) + separator + dd + separator + yyyy;
        case 5:
            return QString::number(d) + separator + mm + separator + yy;
        case 6:
            return QString::number(d) + separator + mm + separator + yyyy;
        case 9:
            return yy + separator + mm + separator + dd;
        case 10:
            return yyyy + separator + mm + separator + dd;
        default:
            return {};
    }
}

QString shortDate(std::int32_t date) {
    return formatDate(SHORTDATEPIC(LINGO_FOUR_DIGIT_YEAR | kFromTheFile), date);
}

// Unlike shortDate, the library does the formatting here; the result just needs converting.
QString timeOfDay(std::int32_t time) {
    return fromCp1252(TIMEDISPLAY(time, LINGO_TIME_WITH_SECONDS | kFromTheFile));
}

}  // namespace demo
