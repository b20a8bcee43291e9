// Value formatting by picture token and reading numbers typed under a number picture.
#include "runtime/text/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/text/calendar.h"

namespace warden::runtime {
namespace {

// Checks how values are turned into text by a picture and how typed text is read back as a number.
// The table tests share one pattern: an array of cases pairs a picture and an input with the exact
// result, blanks included, and a loop reports the picture of a failing case. Times, dates, numbers
// and strings are first formatted through their own functions, then through format(), which
// chooses by the picture's letter. The parseNumber() table goes the other way and uses the same
// number pictures.
struct TimeCase {
    const char* picture;
    int32_t time;
    const char* expected;
};

// Builds a time in hundredths of a second since midnight, so midnight is 0 and at(9, 5) is 545
// minutes * 6,000 = 3,270,000.
int32_t at(int hours, int minutes, int seconds = 0, int hundredths = 0) {
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

TEST(TimePicture, Table) {
    // Parts that a picture leaves out are cut, not rounded: 17:30:59.99 is "17:30" under @T1. A 0
    // before the type number pads the hour, and a mark after it replaces the colon, with _ giving
    // a blank and ` a comma. Midnight is a real time, "0:00:00", and turns empty only with B.
    // Times outside the day and unknown types such as @T7 give an empty text, while @T without a
    // number shows the plain value.
    const TimeCase cases[] = {
        {"@T1", at(9, 5), "9:05"},
        {"@T1", at(17, 30, 59, 99), "17:30"},
        {"@T1", at(0, 0), "0:00"},
        {"@T01", at(9, 5), "09:05"},
        {"@T2", at(9, 5), "905"},
        {"@T2", at(17, 30), "1730"},
        {"@T3", at(9, 5), "9:05AM"},
        {"@T3", at(0, 0), "12:00AM"},
        {"@T3", at(0, 59), "12:59AM"},
        {"@T3", at(11, 59), "11:59AM"},
        {"@T3", at(12, 0), "12:00PM"},
        {"@T3", at(13, 1), "1:01PM"},
        {"@T3", at(23, 59, 59, 99), "11:59PM"},
        {"@T4", at(9, 5, 7), "9:05:07"},
        {"@T4", at(23, 59, 59, 99), "23:59:59"},
        {"@T5", at(9, 5, 7), "90507"},
        {"@T6", at(9, 5, 7), "9:05:07AM"},
        {"@T6", at(14, 5, 9), "2:05:09PM"},
        {"@T1.", at(14, 5), "14.05"},
        {"@T1`", at(14, 5), "14,05"},
        {"@T1-", at(14, 5), "14-05"},
        {"@T3_", at(9, 5), "9 05AM"},
        {"@T6_", at(21, 5, 7), "9 05 07PM"},
        {"@T2.", at(14, 5), "1405"},
        {"@t4", at(1, 2, 3), "1:02:03"},
        {"T4", at(1, 2, 3), "1:02:03"},
        {"@T4B", at(1, 2, 3), "1:02:03"},
        {"@T4B", 0, ""},
        {"@T4", 0, "0:00:00"},
        {"@T1", -1, ""},
        {"@T1", kHundredthsPerDay, ""},
        {"@T7", at(9, 5), ""},
        {"@T9", at(9, 5), ""},
        {"@T", at(9, 5), "3270000"},
    };
    for (const TimeCase& c : cases) {
        EXPECT_EQ(formatTime(c.picture, c.time), c.expected) << c.picture << " " << c.time;
    }
}

// The day is kept as year, month and day so the table stays readable; the loop turns it into a day
// number before formatting.
struct DateCase {
    const char* picture;
    int32_t year, month, day;
    const char* expected;
};

TEST(DatePicture, Table) {
    // The leading part loses its zero unless the picture has a 0 before the type number, so 5
    // January is "1/05/97" under @D1 and "01/05/97" under @D01. Types that begin with the year pad
    // the month and day regardless. Types outside 1 to 16 give an empty text.
    const DateCase cases[] = {
        {"@D1", 1997, 1, 5, "1/05/97"},
        {"@D01", 1997, 1, 5, "01/05/97"},
        {"@D1", 1959, 10, 31, "10/31/59"},
        {"@D2", 1997, 1, 5, "1/05/1997"},
        {"@D3", 1997, 1, 5, "Jan 5, 1997"},
        {"@D03", 1997, 1, 5, "Jan 05, 1997"},
        {"@D3", 1959, 10, 31, "Oct 31, 1959"},
        {"@D4", 1997, 1, 5, "January 5, 1997"},
        {"@D4", 2000, 9, 15, "September 15, 2000"},
        {"@D5", 1997, 1, 5, "5/01/97"},
        {"@D6", 1997, 1, 5, "5/01/1997"},
        {"@D6.", 1997, 1, 5, "5.01.1997"},
        {"@D06.", 1997, 1, 5, "05.01.1997"},
        {"@D6-", 1997, 1, 5, "5-01-1997"},
        {"@D6_", 1997, 1, 5, "5 01 1997"},
        {"@D6`", 1997, 1, 5, "5,01,1997"},
        {"@D6.B", 1997, 1, 5, "5.01.1997"},
        {"@D7", 1997, 1, 5, "5 Jan 97"},
        {"@D8", 1997, 1, 5, "5 Jan 1997"},
        {"@D8-", 1997, 1, 5, "5-Jan-1997"},
        {"@D9", 1997, 1, 5, "97/01/05"},
        {"@D10", 1997, 1, 5, "1997/01/05"},
        {"@D10-", 1997, 1, 5, "1997-01-05"},
        {"@D11", 1997, 1, 5, "970105"},
        {"@D12", 1997, 1, 5, "19970105"},
        {"@D13", 1997, 1, 5, "1/97"},
        {"@D13-", 1997, 1, 5, "1-97"},
        {"@d14", 1997, 1, 5, "1/1997"},
        {"@D15", 1997, 1, 5, "97/01"},
        {"@D16", 1997, 1, 5, "1997/01"},
        {"@D1", 2005, 12, 25, "12/25/05"},
        {"@D2", 1801, 1, 1, "1/01/1801"},
        {"@D17", 1997, 1, 5, ""},
        {"@D0", 1997, 1, 5, ""},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(formatDate(c.picture, dateNumber(c.year, c.month, c.day)), c.expected)
            << c.picture;
    }
}

TEST(DatePicture, NoDateAndInvalidDatesAreEmpty) {
    // These lie outside the valid day numbers, and unlike a zero time they are empty with or
    // without B.
    for (const int32_t date : {0, 1, -7, kLastDate + 1}) {
        EXPECT_EQ(formatDate("@D2", date), "") << date;
        EXPECT_EQ(formatDate("@D2B", date), "") << date;
    }
    // 5 is a valid day number, yet with a letter other than D it is shown as a plain number.
    EXPECT_EQ(formatDate("@X2", 5), "5");
}

struct NumberCase {
    const char* picture;
    double value;
    const char* expected;
};

TEST(NumberPicture, Table) {
    // The width counts the whole text, including separators, sign and currency. 4,550,000 just
    // fills @N9, while 45,500,000 needs ten places and becomes nine # marks. Rounding comes before
    // the fit check: 9.999 under @N4.2 turns into 10.00, which is five places wide. A picture
    // without a sign place drops the minus, so -12.5 shows as 12.50. In @N(11.2) a positive value
    // keeps a blank where the closing parenthesis would stand, which lines up the digits.
    const NumberCase cases[] = {
        // widths, grouping and fills
        {"@N9", 4550000, "4,550,000"},
        {"@N9", 5, "        5"},
        {"@N9", 0, "        0"},
        {"@N_9B", 4550000, "  4550000"},
        {"@N_9B", 0, "         "},
        {"@N09", 4550000, "004550000"},
        {"@N*9", 45000, "****45000"},
        {"@N9_", 4550000, "4 550 000"},
        {"@N9.", 4550000, "4.550.000"},
        {"@N9-", -4550, "   4,550-"},
        {"@N9", 45500000, "#########"},
        {"@n6", 123, "   123"},
        // decimals
        {"@N9.2", 4550.75, " 4,550.75"},
        {"@N9.2", 1234.5, " 1,234.50"},
        {"@N_9.2B", 4550.75, "  4550.75"},
        {"@N_9`2", 4550.75, "  4550,75"},
        {"@N9`2", 4550.75, " 4.550,75"},
        {"@N9.`2", 4550.75, " 4.550,75"},
        {"@N9_`2", 4550.75, " 4 550,75"},
        {"@N9..2", 4550.75, " 4.550.75"},
        {"@N9v2", 45.75, "     4575"},
        {"@N9.2", 2.675, "     2.68"},
        {"@N9.2", 0.005, "     0.01"},
        {"@N9.2", 0.004, "     0.00"},
        {"@N9.2", 999.995, " 1,000.00"},
        {"@N4.2", 9.999, "####"},
        {"@N9.1", -0.04, "      0.0"},
        // signs
        {"@N-9.2", -2347.25, "-2,347.25"},
        {"@N-9.2", 2347.25, " 2,347.25"},
        {"@N-10.2", -1234.5, " -1,234.50"},
        {"@N9.2-", -2347.25, "2,347.25-"},
        {"@N9.2-", 2347.25, "2,347.25 "},
        {"@N(11.2)", -1234.5, " (1,234.50)"},
        {"@N(11.2)", 1234.5, "  1,234.50 "},
        {"@N9.2", -12.5, "    12.50"},
        {"@N-06", -42, "-00042"},
        {"@N-9-", -4550, "   -4-550"},
        {"@N-6", -1234, "-1,234"},
        {"@N-6", -12345, "######"},
        {"@N-_6", -12345, "-12345"},
        // currency
        {"@N$10.2", 1234.5, " $1,234.50"},
        {"@N$-10.2", -5, "    -$5.00"},
        {"@N$*10.2", 5, "$*****5.00"},
        {"@N10.2~ kr~", 5, "   5.00 kr"},
        {"@N-9.2~ kr~", -5, " -5.00 kr"},
        {"@N~kr ~10.2", 5, "   kr 5.00"},
        {"@N9.2~$~", 5, "    5.00$"},
        // plain forms
        {"@N", 12.5, "12.5"},
        {"@Nx", 12.5, "12.5"},
        {"@N$", 12.5, "12.5"},
        {"", 12.5, "12.5"},
    };
    for (const NumberCase& c : cases) {
        // 2.675 has no exact binary form and is stored slightly below that value, so rounding the
        // stored bits would give 2.67; the table expects 2.68, the rounding of the decimal as
        // written.
        EXPECT_EQ(formatNumber(c.picture, c.value), c.expected) << c.picture << " " << c.value;
    }
}

TEST(NumberPicture, NonFiniteValuesDoNotFit) {
    // Infinity, NaN and huge values take the same path as a number that is too wide.
    EXPECT_EQ(formatNumber("@N5", std::numeric_limits<double>::infinity()), "#####");
    EXPECT_EQ(formatNumber("@N5", std::nan("")), "#####");
    EXPECT_EQ(formatNumber("@N5", 1e300), "#####");
    EXPECT_EQ(formatNumber("@N9.2", 1e-300), "     0.00");
}

TEST(StringPicture, CutsOrPads) {
    EXPECT_EQ(formatString("@s5", "abc"), "abc  ");
    EXPECT_EQ(formatString("@S5", "abcdefg"), "abcde");
    EXPECT_EQ(formatString("@s0", "abc"), "");
    EXPECT_EQ(formatString("@s20", ""), std::string(20, ' '));
    EXPECT_EQ(formatString("S3", "abcdef"), "abc");
    // A string picture without a length, with an oversized one or with trailing characters leaves
    // the text as it is, neither cut nor padded.
    EXPECT_EQ(formatString("@S", "abc"), "abc");
    EXPECT_EQ(formatString("@S99999", "abc"), "abc");
    EXPECT_EQ(formatString("@S5x", "abc"), "abc");
}

TEST(Format, DispatchesOnTheTypeLetter) {
    EXPECT_EQ(format("@D4", static_cast<double>(dateNumber(1997, 1, 5))), "January 5, 1997");
    EXPECT_EQ(format("@T1", 5'430'000.0), "15:05");
    // 3.25 is exact in binary, so this pins that a half rounds up to 3.3 and not to the even digit
    // 3.2.
    EXPECT_EQ(format("@N6.1", 3.25), "   3.3");
    EXPECT_EQ(format("@s6", 3.25), "3.25  ");
    EXPECT_EQ(format("@s6", std::string_view("abc")), "abc   ");
    EXPECT_EQ(format("@N6.1", std::string_view(" 3.25")), "   3.3");
    // Text is converted to a number first for number and date pictures, and text that is no number
    // counts as 0.
    EXPECT_EQ(format("@N6.1", std::string_view("junk")), "   0.0");
    EXPECT_EQ(format("@D2", std::string_view("4")), "1/01/1801");
    EXPECT_EQ(format("@P###P", std::string_view("abc")), "abc");
    // 1e12 does not fit in an int32_t, so it must be refused as a date before any narrowing.
    EXPECT_EQ(format("@D2", 1e12), "");
}

struct ParseCase {
    const char* picture;
    const char* text;
    // An empty optional means the text is refused, which keeps it apart from a real 0.
    std::optional<double> expected;
};

TEST(ParseNumber, Table) {
    // Blank text reads as 0. The number must also fit when shown again: "12345" passes under @n-6
    // because "12,345" has six places, but "-12345" would need seven. Separators may be left out,
    // and a sign or decimals that the picture does not provide are refused. With V the point is
    // implied, so "1250" under @N9V2 is 12.5, "5" is 0.05 and a typed point is refused. In "**1
    // 0000" the fill and the blank are skipped, and 10000 with one implied decimal gives 1000.
    const ParseCase cases[] = {
        {"@n-6", "42", 42},
        {"@n-6", "-42", -42},
        {"@n-6", "  -42  ", -42},
        {"@n-6", "", 0},
        {"@n-6", "   ", 0},
        {"@n-6", "12345", 12345},
        {"@n-6", "-1,234", -1234},
        {"@n-6", "-12345", std::nullopt},
        {"@n-6", "12,345", 12345},
        {"@n-6", "123456", std::nullopt},
        {"@n-6", "1234567", std::nullopt},
        {"@n-6", "-123456", std::nullopt},
        {"@n-6", "4x", std::nullopt},
        {"@n-6", "1.5", std::nullopt},
        {"@n6", "-5", std::nullopt},
        {"@N9.2", "1,234.5", 1234.5},
        {"@N9.2", "1,234.567", std::nullopt},
        {"@N9`2", "1.234,5", 1234.5},
        {"@N9..2", "1.234.50", 1234.5},
        {"@N9.2-", "12.50-", -12.5},
        {"@N(11.2)", "(1,234.50)", -1234.5},
        {"@N$-10.2", "-$5.00", -5},
        {"@N$10.2", "$5", 5},
        {"@N10.2~ kr~", "5.00 kr", 5},
        {"@N*9", "****45000", 45000},
        {"@N9_", "4 550 000", 4550000},
        {"@N9V2", "     1250", 12.5},
        {"@N9V2", "5", 0.05},
        {"@N*8_V1", "**1 0000", 1000},
        {"@N9V2", "12.50", std::nullopt},
        {"@s5", "12", std::nullopt},
    };
    for (const ParseCase& c : cases) {
        // The values are compared exactly, without a tolerance, so parsing must arrive at the same
        // double as the literal in the table.
        EXPECT_EQ(parseNumber(c.picture, c.text), c.expected) << c.picture << " '" << c.text << "'";
    }
}

}  // namespace
}  // namespace warden::runtime
