// The regional picture builders: every token of the date, time and number tables, the separator
// marks, the option bits and their precedence, and the small readers of section "Intl".
#include "intl/regional_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "intl/library.h"
#include "intl/options.h"
#include "runtime/settings/directories.h"
#include "tests/intl/fixed_settings.h"

namespace warden::lingo {
namespace {

using test::Entries;
using test::fixedSettings;
namespace bit = option;

// One row of the table-driven tests for the date and time builders: the settings and option bits
// go in, and the whole token must come out. The number builder has its own row type because it
// takes a request instead of bare option bits.
struct PictureCase {
    // Becomes part of the GoogleTest case name through caseName, so it has to be unique within its
    // instantiation and made of letters, digits or underscores. That is why marks are spelled out
    // as "Dot" or "Comma".
    std::string name;
    // The entries of section "Intl" that the case provides. An entry left out here is absent,
    // which is not the same as present with no text: an absent "sDate" gives no mark, an empty one
    // gives "_".
    Entries settings;
    uint32_t options;
    // Compared as a whole, separator mark and trailing "B" included, so a stray mark fails the
    // case just as a wrong number does.
    std::string token;
};

// Replaces GoogleTest's numbered names, so that a failure shows the row by its own name and a
// filter can select it.
std::string caseName(const ::testing::TestParamInfo<PictureCase>& info) {
    return info.param.name;
}

// "@d14" is the one token written with a small "d".
std::string withCapitalD(std::string text) {
    // Changes each "d" in the text, not just the one after "@". The caller passes the first two
    // characters of a token, so nothing else is touched, and the by-value parameter leaves the
    // caller's string alone.
    for (char& c : text) {
        c = c == 'd' ? 'D' : c;
    }
    return text;
}

// --- SHORTDATEPIC -------------------------------------------------------------------------------

class ShortDatePictureTest : public ::testing::TestWithParam<PictureCase> {};

// The entries come from the case through the second argument, so these rows need no settings file.
// The overload without that argument, which reads the files, is covered by SettingsFileTest
// further down.
TEST_P(ShortDatePictureTest, BuildsTheToken) {
    const PictureCase& c = GetParam();
    EXPECT_EQ(shortDatePicture(c.options, fixedSettings(c.settings)), c.token);
}

// Base settings for the date rows, one pair for each order, with a two-digit and a four-digit
// year. They use "/" because it adds no mark, which leaves the bare token visible. Rows change one
// entry through with(), so an edit here shifts the expectation of many cases.
const Entries kMdyShort = {{"iDate", "0"}, {"sDate", "/"}, {"sShortDate", "M/d/yy"}};
const Entries kMdyLong = {{"iDate", "0"}, {"sDate", "/"}, {"sShortDate", "M/d/yyyy"}};
const Entries kDmyShort = {{"iDate", "1"}, {"sDate", "/"}, {"sShortDate", "d/M/yy"}};
const Entries kDmyLong = {{"iDate", "1"}, {"sDate", "/"}, {"sShortDate", "dd/MM/yyyy"}};
const Entries kYmdShort = {{"iDate", "2"}, {"sDate", "/"}, {"sShortDate", "yy/MM/dd"}};
const Entries kYmdLong = {{"iDate", "2"}, {"sDate", "/"}, {"sShortDate", "yyyy/MM/dd"}};

// Takes the entries by value, so the shared base constants stay as they are while the copy is
// changed. The entry is added when absent and replaced when present, and calls can be nested to
// change two entries.
Entries with(Entries entries, const std::string& entry, const std::string& value) {
    entries[entry] = value;
    return entries;
}

// The order picks a pair of tokens and the year's length picks within it: 1 or 2 for
// month-day-year, 5 or 6 for day-month-year, 9 or 10 for year-month-day. kMonthAndYear swaps in 13
// or 14 for the first two orders and 15 or 16 for the third. So kYmdShort with that bit has
// "iDate" 2 and a two-digit year, which gives "@D15". The order "x1" is no number, reads as 0 and
// so means month-day-year.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ShortDatePictureTest,
    ::testing::Values(
        PictureCase{"MdyTwoDigit", kMdyShort, 0, "@D1"},
        PictureCase{"MdyFourDigit", kMdyLong, 0, "@D2"},
        PictureCase{"MdyMonthYearTwoDigit", kMdyShort, bit::kMonthAndYear, "@D13"},
        PictureCase{"MdyMonthYearFourDigit", kMdyLong, bit::kMonthAndYear, "@d14"},
        PictureCase{"DmyTwoDigit", kDmyShort, 0, "@D5"},
        PictureCase{"DmyFourDigit", kDmyLong, 0, "@D6"},
        PictureCase{"DmyMonthYearTwoDigit", kDmyShort, bit::kMonthAndYear, "@D13"},
        PictureCase{"DmyMonthYearFourDigit", kDmyLong, bit::kMonthAndYear, "@d14"},
        PictureCase{"YmdTwoDigit", kYmdShort, 0, "@D9"},
        PictureCase{"YmdFourDigit", kYmdLong, 0, "@D10"},
        PictureCase{"YmdMonthYearTwoDigit", kYmdShort, bit::kMonthAndYear, "@D15"},
        PictureCase{"YmdMonthYearFourDigit", kYmdLong, bit::kMonthAndYear, "@D16"},
        // An unknown order gives the month-day-year four-digit tokens whatever the year says.
        PictureCase{"OtherOrderTwoDigit", with(kMdyShort, "iDate", "3"), 0, "@D2"},
        PictureCase{"OtherOrderFourDigit", with(kMdyLong, "iDate", "3"), 0, "@D2"},
        PictureCase{"OtherOrderTwoDigitBit", with(kMdyLong, "iDate", "3"), bit::kTwoDigitYear,
                    "@D2"},
        PictureCase{"OtherOrderMonthYear", with(kMdyShort, "iDate", "-1"), bit::kMonthAndYear,
                    "@d14"},
        PictureCase{"NotANumberOrderIsMdy", with(kDmyLong, "iDate", "x1"), 0, "@D2"}),
    caseName);

// A comma is written as a grave accent and a blank as "_", while "." and "-" stand for themselves.
// Other characters, such as "/", ":" or a byte above 0x7F, add nothing. Just the first character
// counts: ".-" gives "@D6." with the dash dropped.
INSTANTIATE_TEST_SUITE_P(
    SeparatorMarks, ShortDatePictureTest,
    ::testing::Values(PictureCase{"Comma", with(kDmyLong, "sDate", ","), 0, "@D6`"},
                      PictureCase{"Space", with(kDmyLong, "sDate", " "), 0, "@D6_"},
                      PictureCase{"Empty", with(kDmyLong, "sDate", ""), 0, "@D6_"},
                      PictureCase{"Dot", with(kDmyLong, "sDate", "."), 0, "@D6."},
                      PictureCase{"Dash", with(kDmyLong, "sDate", "-"), 0, "@D6-"},
                      PictureCase{"Slash", with(kDmyLong, "sDate", "/"), 0, "@D6"},
                      PictureCase{"Underscore", with(kDmyLong, "sDate", "_"), 0, "@D6"},
                      PictureCase{"Colon", with(kDmyLong, "sDate", ":"), 0, "@D6"},
                      PictureCase{"OnlyFirstCharacter", with(kDmyLong, "sDate", ".-"), 0, "@D6."},
                      PictureCase{"HighByte", with(kDmyLong, "sDate", "\xB7"), 0, "@D6"}),
    caseName);

// Option bits override the entries, and when bits conflict a fixed precedence decides:
// month-day-year before day-month-year before year-month-day, and two digits before four. The
// ten-character row works like this: the first ten characters of "dd / MM / yyyy" are "dd / MM /
// ", which hold no year at all, so the year counts as two-digit and the token is "@D5". The "B"
// comes last, after the separator mark if there is one.
INSTANTIATE_TEST_SUITE_P(
    Options, ShortDatePictureTest,
    ::testing::Values(
        PictureCase{"OrderBitMdyReplacesIDate", kDmyLong, bit::kOrderMonthDayYear, "@D2"},
        PictureCase{"OrderBitDmy", kMdyLong, bit::kOrderDayMonthYear, "@D6"},
        PictureCase{"OrderBitYmd", kMdyLong, bit::kOrderYearMonthDay, "@D10"},
        PictureCase{"MdyBitWinsOverDmy", kYmdLong,
                    bit::kOrderMonthDayYear | bit::kOrderDayMonthYear, "@D2"},
        PictureCase{"DmyBitWinsOverYmd", kYmdLong,
                    bit::kOrderDayMonthYear | bit::kOrderYearMonthDay, "@D6"},
        PictureCase{"OrderBitOverUnknownIDate", with(kMdyLong, "iDate", "7"),
                    bit::kOrderYearMonthDay, "@D10"},
        PictureCase{"FourDigitBit", kDmyShort, bit::kFourDigitYear, "@D6"},
        PictureCase{"TwoDigitBit", kDmyLong, bit::kTwoDigitYear, "@D5"},
        PictureCase{"TwoDigitWinsOverFourDigit", kDmyLong, bit::kTwoDigitYear | bit::kFourDigitYear,
                    "@D5"},
        PictureCase{"YearInAnyLetterCase", with(kDmyShort, "sShortDate", "d/M/YyYy"), 0, "@D6"},
        PictureCase{"OnlyTenCharactersOfTheFormat", with(kDmyShort, "sShortDate", "dd / MM / yyyy"),
                    0, "@D5"},
        PictureCase{"MarkB", with(kDmyLong, "sDate", "."), bit::kPictureMarkB, "@D6.B"},
        PictureCase{"MarkBWithoutMark", kMdyShort, bit::kPictureMarkB, "@D1B"},
        PictureCase{"MonthYearWithMark", with(kMdyShort, "sDate", "-"),
                    bit::kMonthAndYear | bit::kTwoDigitYear, "@D13-"},
        PictureCase{"IgnoresBitsOfOtherBuilders", kDmyLong,
                    bit::kFullMonthName | bit::kTimeWithSeconds | bit::kCurrency | bit::kNoGrouping,
                    "@D6"}),
    caseName);

// With no entries at all the builder falls back to month-day-year with a four-digit year and no
// mark, hence "@D2". The German rows show the order of the parts: token number, separator mark,
// then "B".
INSTANTIATE_TEST_SUITE_P(
    Examples, ShortDatePictureTest,
    ::testing::Values(PictureCase{"NoSettings", {}, 0, "@D2"},
                      PictureCase{"German",
                                  {{"iDate", "1"}, {"sDate", "."}, {"sShortDate", "dd.MM.yyyy"}},
                                  0,
                                  "@D6."},
                      PictureCase{"GermanWithB",
                                  {{"iDate", "1"}, {"sDate", "."}, {"sShortDate", "dd.MM.yyyy"}},
                                  bit::kPictureMarkB,
                                  "@D6.B"}),
    caseName);

// --- LONGDATEPIC --------------------------------------------------------------------------------

class LongDatePictureTest : public ::testing::TestWithParam<PictureCase> {};

// The same scheme as for the short date, but "sLongDate" is the one entry these rows set, since
// the order, the month's length and the year's length are all worked out from that picture.
TEST_P(LongDatePictureTest, BuildsTheToken) {
    const PictureCase& c = GetParam();
    EXPECT_EQ(longDatePicture(c.options, fixedSettings(c.settings)), c.token);
}

// Settings holding the long format alone. Rows that pass {} instead leave the entry absent, which
// tests the built-in default format.
Entries longDate(const std::string& format) {
    return {{"sLongDate", format}};
}

// After the leading run of "d", whichever of "d" and "M" comes first decides the order.
// Month-first tokens then differ by the month's name (3 abbreviated, 4 full) and day-first ones by
// the year (7 two digits, 8 four). The limits sit on exact positions: "dddd, " plus 24 fillers
// fills 30 characters, so the "d" is the 31st and goes unseen, giving "@D4"; with 23 fillers it is
// the 30th and counts. In the last row "yyyy" starts at character 41, past the 40 read, so the
// year counts as two-digit.
INSTANTIATE_TEST_SUITE_P(
    Tokens, LongDatePictureTest,
    ::testing::Values(
        PictureCase{"Default", {}, 0, "@D4"},
        PictureCase{"DayFirstFourDigit", longDate("dddd d MMMM yyyy"), 0, "@D8"},
        PictureCase{"DayFirstTwoDigit", longDate("dddd d MMMM yy"), 0, "@D7"},
        PictureCase{"MonthFirstFull", longDate("MMMM d, yyyy"), 0, "@D4"},
        PictureCase{"MonthFirstAbbreviated", longDate("dddd, MMM dd, yyyy"), 0, "@D3"},
        PictureCase{"MonthLettersInAnyCase", longDate("ddd mmmm d yy"), 0, "@D4"},
        // The leading run of "d" is the day-of-week name, even when it is the day itself.
        PictureCase{"LeadingDayRunSkipped", longDate("d. MMMM yyyy"), 0, "@D4"},
        PictureCase{"YearBeforeMonth", longDate("yyyy MMM d"), 0, "@D3"},
        PictureCase{"NoDayNorMonthIsUndetermined", longDate("yyyy"), 0, "@D4"},
        PictureCase{"UndeterminedIgnoresMonthLength", longDate("dddd yy"),
                    bit::kAbbreviatedMonthName, "@D4"},
        PictureCase{"EmptyFormat", longDate(""), 0, "@D4"},
        PictureCase{"OnlyThirtyCharactersExamined",
                    longDate("dddd, " + std::string(24, 'x') + "d MMMM yyyy"), 0, "@D4"},
        PictureCase{"ThirtiethCharacterExamined",
                    longDate("dddd, " + std::string(23, 'x') + "d MMMM yyyy"), 0, "@D8"},
        PictureCase{"OnlyFortyCharactersRead",
                    longDate("dddd d MMM " + std::string(29, 'x') + "yyyy"), 0, "@D7"}),
    caseName);

// The bits replace what the format would say, one property at a time: order, month's name or
// year's length. For example, "dddd d MMMM yy" is "@D7" by itself and "@D8" with kFourDigitYear.
// Two bits that matter to the short date have no effect here: the year-month-day order, which has
// no long token, and the "B" mark.
INSTANTIATE_TEST_SUITE_P(
    Options, LongDatePictureTest,
    ::testing::Values(
        PictureCase{"MonthFirstBit", longDate("dddd d MMMM yyyy"), bit::kOrderMonthDayYear, "@D4"},
        PictureCase{"DayFirstBit", {}, bit::kOrderDayMonthYear, "@D8"},
        PictureCase{
            "MonthFirstBitWins", {}, bit::kOrderMonthDayYear | bit::kOrderDayMonthYear, "@D4"},
        PictureCase{"YearMonthDayBitNotRead", longDate("dddd d MMMM yyyy"), bit::kOrderYearMonthDay,
                    "@D8"},
        PictureCase{"AbbreviatedBit", {}, bit::kAbbreviatedMonthName, "@D3"},
        PictureCase{
            "AbbreviatedWinsOverFull", {}, bit::kAbbreviatedMonthName | bit::kFullMonthName, "@D3"},
        PictureCase{"FullBit", longDate("MMM d yy"), bit::kFullMonthName, "@D4"},
        PictureCase{"TwoDigitBit", longDate("d MMMM yyyy"),
                    bit::kOrderDayMonthYear | bit::kTwoDigitYear, "@D7"},
        PictureCase{"FourDigitBit", longDate("dddd d MMMM yy"), bit::kFourDigitYear, "@D8"},
        PictureCase{"TwoDigitWins", longDate("dddd d MMMM yy"),
                    bit::kFourDigitYear | bit::kTwoDigitYear, "@D7"},
        PictureCase{"NoMarkNoB", longDate("dddd d MMMM yyyy"), bit::kPictureMarkB, "@D8"}),
    caseName);

// --- TIMEPIC ------------------------------------------------------------------------------------

class TimePictureTest : public ::testing::TestWithParam<PictureCase> {};

// Both the clock and the separator decide the token, so most rows build their settings with
// clock(), which sets the two entries together.
TEST_P(TimePictureTest, BuildsTheToken) {
    const PictureCase& c = GetParam();
    EXPECT_EQ(timePicture(c.options, fixedSettings(c.settings)), c.token);
}

// Takes both values as text, as a settings file would hold them, so that rows can also pass
// something that is not a number, such as "x".
Entries clock(const std::string& iTime, const std::string& sTime) {
    return {{"iTime", iTime}, {"sTime", sTime}};
}

// A 24-hour clock uses token 1 when the separator is ":" or has a mark of its own, and token 2 for
// others such as "h" or "/"; a 12-hour clock uses 3 in either case. Seconds or hundredths add 3 to
// the number, so "h" on a 24-hour clock goes from "@T2" to "@T5". An "iTime" other than 0 means 24
// hours, -1 included, and text that is no number reads as 0. An absent separator counts as a
// blank, which explains "@T3_" without settings.
INSTANTIATE_TEST_SUITE_P(
    Tokens, TimePictureTest,
    ::testing::Values(
        PictureCase{"H24Colon", clock("1", ":"), 0, "@T1"},
        PictureCase{"H24ColonSeconds", clock("1", ":"), bit::kTimeWithSeconds, "@T4"},
        PictureCase{"H24ColonHundredths", clock("1", ":"), bit::kTimeWithHundredths, "@T4"},
        PictureCase{"H24Other", clock("1", "h"), 0, "@T2"},
        PictureCase{"H24OtherSeconds", clock("1", "h"), bit::kTimeWithSeconds, "@T5"},
        PictureCase{"H24Dot", clock("1", "."), 0, "@T1."},
        PictureCase{"H24DotSeconds", clock("1", "."), bit::kTimeWithHundredths, "@T4."},
        PictureCase{"H24Comma", clock("2", ","), 0, "@T1`"},
        PictureCase{"H24Dash", clock("-1", "-"), 0, "@T1-"},
        PictureCase{"H24Empty", clock("1", ""), 0, "@T1_"},
        PictureCase{"H24Space", clock("1", " "), bit::kTimeWithSeconds, "@T4_"},
        PictureCase{"H24Slash", clock("1", "/"), 0, "@T2"},
        PictureCase{"H12Colon", clock("0", ":"), 0, "@T3"},
        PictureCase{"H12ColonSeconds", clock("0", ":"), bit::kTimeWithSeconds, "@T6"},
        PictureCase{"H12Other", clock("0", "h"), 0, "@T3"},
        PictureCase{"H12OtherSeconds", clock("0", "h"), bit::kTimeWithSeconds, "@T6"},
        PictureCase{"H12Dot", clock("0", "."), 0, "@T3."},
        PictureCase{"H12DotSeconds", clock("0", "."), bit::kTimeWithSeconds, "@T6."},
        PictureCase{"H12Comma", clock("0", ","), bit::kTimeWithSeconds, "@T6`"},
        PictureCase{"NotANumberIsTwelveHour", clock("x", ":"), 0, "@T3"},
        PictureCase{"NoSettings", {}, 0, "@T3_"},
        PictureCase{"NoSettings24", {{"iTime", "1"}}, 0, "@T1_"},
        PictureCase{"OtherBitsIgnored", clock("1", ":"), bit::kPictureMarkB | bit::kTwoDigitYear,
                    "@T1"}),
    caseName);

// --- NUMBERPIC ----------------------------------------------------------------------------------

struct NumberCase {
    // Follows the same naming rules as in PictureCase, because numberCaseName hands it to
    // GoogleTest.
    std::string name;
    Entries settings;
    // Digits, decimals, fill character and option bits, in that order. The first three may be
    // std::nullopt, meaning the caller omitted them; the builder then takes a value from the
    // settings or a default.
    NumberPictureRequest request;
    std::string token;
};

class NumberPictureTest : public ::testing::TestWithParam<NumberCase> {};

// Each row also checks the error number, so rows that expect a refusal do not belong in this
// table; they are in the RefusesMoreThan32Digits test.
TEST_P(NumberPictureTest, BuildsTheToken) {
    const NumberCase& c = GetParam();
    // Leaves an earlier error behind on purpose. The check for 0 after the call then proves that a
    // successful numberPicture resets the number itself, which it could not show if the number
    // were 0 from the start.
    setLingoError(7);
    EXPECT_EQ(numberPicture(c.request, fixedSettings(c.settings)), c.token);
    EXPECT_EQ(lingoError(), 0);
}

// Does the same as caseName, but GoogleTest's parameter info is typed by the row, so the number
// rows need a function of their own.
std::string numberCaseName(const ::testing::TestParamInfo<NumberCase>& info) {
    return info.param.name;
}

// No sign marks and "." for both separators unless a case says otherwise.
const Entries kPlain = {{"iNegCurr", "11"}, {"sThousand", ","}, {"sDecimal", "."}};

// Passes both digits and decimals as given values and omits the fill. Rows that test omitted
// digits or decimals therefore write the request out in braces.
NumberPictureRequest number(int32_t digits, int32_t decimals, uint32_t options = 0) {
    return {digits, decimals, std::nullopt, options};
}

// Fixes the digits at 9 and the decimals at 2, so that the fill character and the grouping are the
// parts that vary.
NumberPictureRequest filled(char fill, uint32_t options = 0) {
    return {9, 2, fill, options};
}

// "iNegCurr" gives only the place of the sign: 0 and 4 mean parentheses, 1, 2, 5, 8 and 9 a minus
// before, 3, 6, 7 and 10 a minus after, and the values outside 0 to 10 tried here no sign at all.
// Text that is no number reads as 0 and so gives parentheses, not the absence of a sign. Among the
// bits kNoSignMark comes first, then parentheses, then minus before, then minus after, and each of
// them overrides the entry.
INSTANTIATE_TEST_SUITE_P(
    SignMarks, NumberPictureTest,
    ::testing::Values(
        NumberCase{"NegCurr0", with(kPlain, "iNegCurr", "0"), number(9, 2), "@N(9.2)"},
        NumberCase{"NegCurr1", with(kPlain, "iNegCurr", "1"), number(9, 2), "@N-9.2"},
        NumberCase{"NegCurr2", with(kPlain, "iNegCurr", "2"), number(9, 2), "@N-9.2"},
        NumberCase{"NegCurr3", with(kPlain, "iNegCurr", "3"), number(9, 2), "@N9.2-"},
        NumberCase{"NegCurr4", with(kPlain, "iNegCurr", "4"), number(9, 2), "@N(9.2)"},
        NumberCase{"NegCurr5", with(kPlain, "iNegCurr", "5"), number(9, 2), "@N-9.2"},
        NumberCase{"NegCurr6", with(kPlain, "iNegCurr", "6"), number(9, 2), "@N9.2-"},
        NumberCase{"NegCurr7", with(kPlain, "iNegCurr", "7"), number(9, 2), "@N9.2-"},
        NumberCase{"NegCurr8", with(kPlain, "iNegCurr", "8"), number(9, 2), "@N-9.2"},
        NumberCase{"NegCurr9", with(kPlain, "iNegCurr", "9"), number(9, 2), "@N-9.2"},
        NumberCase{"NegCurr10", with(kPlain, "iNegCurr", "10"), number(9, 2), "@N9.2-"},
        NumberCase{"NegCurr11", kPlain, number(9, 2), "@N9.2"},
        NumberCase{"NegCurr15", with(kPlain, "iNegCurr", "15"), number(9, 2), "@N9.2"},
        NumberCase{"NegCurrNegative", with(kPlain, "iNegCurr", "-1"), number(9, 2), "@N9.2"},
        NumberCase{"NegCurrNotANumberIs0", with(kPlain, "iNegCurr", "one"), number(9, 2),
                   "@N(9.2)"},
        NumberCase{"ParenthesesBit", kPlain, number(9, 2, bit::kNegativeInParentheses), "@N(9.2)"},
        NumberCase{"MinusBeforeBit", kPlain, number(9, 2, bit::kMinusBefore), "@N-9.2"},
        NumberCase{"MinusAfterBit", kPlain, number(9, 2, bit::kMinusAfter), "@N9.2-"},
        NumberCase{"ParenthesesWinOverMinus", kPlain,
                   number(9, 2, bit::kNegativeInParentheses | bit::kMinusBefore | bit::kMinusAfter),
                   "@N(9.2)"},
        NumberCase{"MinusBeforeWinsOverAfter", kPlain,
                   number(9, 2, bit::kMinusBefore | bit::kMinusAfter), "@N-9.2"},
        NumberCase{"SignBitWinsOverNegCurr", with(kPlain, "iNegCurr", "0"),
                   number(9, 2, bit::kMinusAfter), "@N9.2-"},
        NumberCase{"NoSignMarkWinsOverAll", with(kPlain, "iNegCurr", "0"),
                   number(9, 2, bit::kNoSignMark | bit::kNegativeInParentheses), "@N9.2"}),
    numberCaseName);

// The fill stands before the digits and the grouping mark after them, so "@N*9..2" reads as fill
// "*", 9 digits, grouping ".", decimal point and 2 decimals. Comma grouping needs no mark. Turning
// grouping off puts "_" in the fill's place when the fill is blank or omitted, but an unsupported
// fill such as "x" leaves that place empty: compare "@N_9.2" with "@N9.2".
INSTANTIATE_TEST_SUITE_P(
    FillAndGrouping, NumberPictureTest,
    ::testing::Values(
        NumberCase{"FillZero", kPlain, filled('0'), "@N09.2"},
        NumberCase{"FillUnderscore", kPlain, filled('_'), "@N_9.2"},
        NumberCase{"FillStar", kPlain, filled('*'), "@N*9.2"},
        NumberCase{"OtherFillIsNone", kPlain, filled('x'), "@N9.2"},
        NumberCase{"OtherFillIsNoneWithoutGrouping", kPlain, filled('x', bit::kNoGrouping),
                   "@N9.2"},
        NumberCase{"BlankFill", kPlain, filled(' '), "@N9.2"},
        NumberCase{"BlankFillWithoutGrouping", kPlain, filled(' ', bit::kNoGrouping), "@N_9.2"},
        NumberCase{"OmittedFillWithoutGrouping", kPlain, number(9, 2, bit::kNoGrouping), "@N_9.2"},
        NumberCase{"GroupingSpace", with(kPlain, "sThousand", " "), number(9, 2), "@N9_.2"},
        NumberCase{"GroupingEmpty", with(kPlain, "sThousand", ""), number(9, 2), "@N9_.2"},
        NumberCase{"GroupingQuote", with(kPlain, "sThousand", "\""), number(9, 2), "@N9_.2"},
        NumberCase{"GroupingDot", with(kPlain, "sThousand", "."), number(9, 2), "@N9..2"},
        NumberCase{"GroupingDash", with(kPlain, "sThousand", "-"), number(9, 2), "@N9-.2"},
        NumberCase{"GroupingApostropheIsNone", with(kPlain, "sThousand", "'"), number(9, 2),
                   "@N9.2"},
        NumberCase{"NoGroupingBit", with(kPlain, "sThousand", "."), number(9, 2, bit::kNoGrouping),
                   "@N_9.2"},
        NumberCase{"FillBeforeGrouping", with(kPlain, "sThousand", "."), filled('*'), "@N*9..2"}),
    numberCaseName);

// Without settings the grouping is "." and so is the decimal separator, hence the two dots in
// "@N9..2". Decimals given in the request win over "iDigits"; either way a negative count becomes
// 0, and 0 drops the separator too. Counts above 255 are held at 255 and do not wrap, so 1000
// gives "@N4.255". Digits have no such clamp: the builder refuses a number out of range.
INSTANTIATE_TEST_SUITE_P(
    DigitsAndDecimals, NumberPictureTest,
    ::testing::Values(
        NumberCase{"NoSettings", {}, number(9, 2), "@N9..2"},
        NumberCase{"DecimalComma", with(kPlain, "sDecimal", ","), number(9, 2), "@N9`2"},
        NumberCase{"DecimalOther", with(kPlain, "sDecimal", "'"), number(9, 2), "@N9.2"},
        NumberCase{"NoDecimals", kPlain, number(9, 0), "@N9"},
        NumberCase{"DecimalsFromIDigits",
                   with(kPlain, "iDigits", "3"),
                   {9, std::nullopt, std::nullopt, 0},
                   "@N9.3"},
        NumberCase{"GivenDecimalsWinOverIDigits", with(kPlain, "iDigits", "3"), number(9, 1),
                   "@N9.1"},
        NumberCase{"NoIDigits", kPlain, {12, std::nullopt, std::nullopt, 0}, "@N12"},
        NumberCase{"NegativeIDigitsCountsAs0",
                   with(kPlain, "iDigits", "-2"),
                   {12, std::nullopt, std::nullopt, 0},
                   "@N12"},
        NumberCase{"ManyDecimals", kPlain, number(4, 255), "@N4.255"},
        NumberCase{"DecimalsHeldToAByte", kPlain, number(4, 1000), "@N4.255"},
        NumberCase{"NegativeDecimalsCountAs0", kPlain, number(4, -3), "@N4"},
        NumberCase{"ZeroDigits", kPlain, number(0, 2), "@N0.2"},
        NumberCase{"OmittedDigitsCountAs0", kPlain, {std::nullopt, 2, std::nullopt, 0}, "@N0.2"},
        NumberCase{"ThirtyTwoDigits", kPlain, number(32, 2), "@N32.2"},
        NumberCase{"MarkB", with(kPlain, "iNegCurr", "3"), number(9, 2, bit::kPictureMarkB),
                   "@N9.2-B"},
        NumberCase{"ExampleMinusBefore",
                   {{"iNegCurr", "1"}, {"sThousand", ","}, {"sDecimal", "."}},
                   number(9, 2),
                   "@N-9.2"}),
    numberCaseName);

// The base for the currency rows. The symbol is deliberately not "$", because a "$" directly
// before the number is written bare while other symbols are enclosed in "~".
const Entries kCrowns = {{"iNegCurr", "1"},   {"sThousand", ","}, {"sDecimal", "."},
                         {"sCurrency", "kr"}, {"iCurrency", "3"}, {"iCurrDigits", "2"}};

// Unlike number(), accepts omitted digits and decimals, since both have special defaults for
// currency: 15 digits, and the decimals of "iCurrDigits".
NumberPictureRequest amount(std::optional<int32_t> digits, std::optional<int32_t> decimals,
                            uint32_t options = 0) {
    // Sets kCurrency here, so rows name just the bits they add to it.
    return {digits, decimals, std::nullopt, bit::kCurrency | options};
}

// "iCurrency" places the symbol: 0 before, 1 after, 2 before with a blank, and 3 or an unknown
// value after with a blank. The decimals are the smaller of the request's and "iCurrDigits", cut
// to their first digit: 25 against 40 leaves 25, written as "2". When "iCurrDigits" is absent it
// counts as 0, so the dot in "@N9.~ kr~" is the default grouping mark and not a decimal point. The
// symbol is cut to six characters before the blank is added.
INSTANTIATE_TEST_SUITE_P(
    Currency, NumberPictureTest,
    ::testing::Values(
        NumberCase{"AfterSpaced", kCrowns, amount(9, 2), "@N-9.2~ kr~"},
        NumberCase{"BeforeDollar", with(with(kCrowns, "sCurrency", "$"), "iCurrency", "0"),
                   amount(9, 2), "@N$-9.2"},
        NumberCase{"BeforeOther", with(kCrowns, "iCurrency", "0"), amount(9, 2), "@N~kr~-9.2"},
        NumberCase{"AfterDollar", with(with(kCrowns, "sCurrency", "$"), "iCurrency", "1"),
                   amount(9, 2), "@N-9.2~$~"},
        NumberCase{"BeforeSpaced", with(kCrowns, "iCurrency", "2"), amount(9, 2), "@N~kr ~-9.2"},
        NumberCase{"BeforeSpacedDollar", with(with(kCrowns, "sCurrency", "$"), "iCurrency", "2"),
                   amount(9, 2), "@N~$ ~-9.2"},
        NumberCase{"OtherPositionIsAfterSpaced", with(kCrowns, "iCurrency", "7"), amount(9, 2),
                   "@N-9.2~ kr~"},
        NumberCase{"WithoutSymbol", kCrowns, amount(9, 2, bit::kCurrencyWithoutSymbol), "@N-9.2"},
        NumberCase{"WithoutSymbolBefore", with(kCrowns, "iCurrency", "0"),
                   amount(9, 2, bit::kCurrencyWithoutSymbol), "@N-9.2"},
        NumberCase{"OmittedDigitsAre15", kCrowns, amount(std::nullopt, 2), "@N-15.2~ kr~"},
        NumberCase{"FewerGivenDecimals", kCrowns, amount(9, 1), "@N-9.1~ kr~"},
        NumberCase{"CurrDigitsLimitDecimals", kCrowns, amount(9, 5), "@N-9.2~ kr~"},
        NumberCase{"OmittedDecimalsTakeCurrDigits", kCrowns, amount(9, std::nullopt),
                   "@N-9.2~ kr~"},
        NumberCase{"CurrencyPlacesAreOneDigit", with(kCrowns, "iCurrDigits", "12"),
                   amount(9, std::nullopt), "@N-9.1~ kr~"},
        NumberCase{"SmallerGivenPlacesAreOneDigitToo", with(kCrowns, "iCurrDigits", "40"),
                   amount(9, 25), "@N-9.2~ kr~"},
        NumberCase{"NoCurrDigitsNoDecimalPart", with(kCrowns, "iCurrDigits", "0"), amount(9, 2),
                   "@N-9~ kr~"},
        NumberCase{"NoCurrDigitsSetting",
                   {{"sCurrency", "kr"}, {"iCurrency", "3"}},
                   amount(9, 2),
                   "@N9.~ kr~"},
        NumberCase{"CurrencyDecimalComma", with(kCrowns, "sDecimal", ","), amount(9, 2),
                   "@N-9`2~ kr~"},
        NumberCase{"SymbolCutToSix", with(kCrowns, "sCurrency", "abcdefgh"), amount(9, 2),
                   "@N-9.2~ abcdef~"},
        NumberCase{
            "DefaultSymbolBefore", {{"iNegCurr", "11"}, {"sThousand", ","}}, amount(9, 2), "@N$9"},
        NumberCase{"CurrencyMarkB", kCrowns, amount(9, 2, bit::kPictureMarkB), "@N-9.2~ kr~B"}),
    numberCaseName);

// The limit is checked on the full 32-bit value: 256 is refused although its low byte is 0, and
// negative digits are refused too, whereas negative decimals merely count as 0. A refusal gives an
// empty picture and sets the error number, so a caller can tell it from a token.
TEST(NumberPicture, RefusesMoreThan32Digits) {
    for (const int32_t digits : {33, 99, 255, 256, -1, INT32_MIN + 1}) {
        // Reset for each value, so that the error seen afterwards comes from this call and not
        // from the round before.
        setLingoError(0);
        EXPECT_EQ(numberPicture({digits, 2, std::nullopt, 0}, fixedSettings({})), "") << digits;
        EXPECT_EQ(lingoError(), kTooManyPictureDigits) << digits;
    }
    // 32 is the largest count accepted. The error of the last refusal is still set at this point,
    // so the 0 on the next line shows that success clears it.
    EXPECT_EQ(numberPicture({32, 2, std::nullopt, 0}, fixedSettings({})), "@N32..2");
    EXPECT_EQ(lingoError(), 0);
}

// Each thread has its own LingoError: a worker's refused picture leaves this thread's number as
// it was, and this thread's picture leaves the worker's.
TEST(NumberPicture, EachThreadKeepsItsOwnError) {
    // The two promises fix the order: the worker is refused, this thread looks and then builds a
    // picture of its own, and only then does the worker read its number. Without them the checks
    // could run before the calls they are about, and a shared error number might pass unnoticed.
    setLingoError(0);
    std::int32_t workerAfter = -1;
    std::promise<void> refused;
    std::promise<void> looked;
    std::thread worker([&] {
        // 40 digits are over the limit of 32, so this sets the worker's error number. The empty
        // result does not matter here.
        numberPicture({40, 2, std::nullopt, 0}, fixedSettings({}));
        refused.set_value();
        looked.get_future().wait();
        workerAfter = lingoError();
    });
    // Waits until the worker's refusal has happened. The 0 checked next would otherwise prove
    // nothing.
    refused.get_future().wait();
    EXPECT_EQ(lingoError(), 0);
    // A successful call resets the error number, which would wipe out the worker's error too if
    // the two threads shared one.
    numberPicture({9, 2, std::nullopt, 0}, fixedSettings({}));
    looked.set_value();
    // The join must come before workerAfter is read: the worker writes that plain variable without
    // a lock, and joining makes the write visible here.
    worker.join();
    EXPECT_EQ(workerAfter, kTooManyPictureDigits);
}

// --- numbers in the settings --------------------------------------------------------------------

TEST(SettingNumber, ReadsIntegersAndTreatsOtherTextsAs0) {
    // Blanks around the number and a leading sign are accepted, and a fraction is cut off, so
    // "2.9" gives 2. Anything else unreadable makes the whole text 0 instead of keeping its
    // leading digits: "12abc" is 0, not 12. Values beyond 32 bits stop at the nearest limit. The
    // last text is built with an explicit length so that its NUL byte belongs to it; it must give
    // 0, not the 1 that reading up to the NUL would give.
    const std::pair<std::string, int32_t> cases[] = {{"0", 0},
                                                     {"12", 12},
                                                     {" 7 ", 7},
                                                     {"-3", -3},
                                                     {"+4", 4},
                                                     {"2.9", 2},
                                                     {"", 0},
                                                     {"x", 0},
                                                     {"12abc", 0},
                                                     {"1.2.3", 0},
                                                     {"-", 0},
                                                     {".5", 0},
                                                     {"99999999999", INT32_MAX},
                                                     {"-99999999999", INT32_MIN},
                                                     {std::string("1\0", 2), 0}};
    for (const auto& [text, number] : cases) {
        EXPECT_EQ(settingNumber(text), number) << text;
    }
}

TEST(IntlNumber, MissingEntryTakesTheDefaultAndAPresentOneIsRead) {
    // The default stands in for a missing entry, not for an unreadable one. With a default of 11,
    // an entry that is there but holds no number gives 0, which for "iNegCurr" means parentheses
    // instead of no sign.
    EXPECT_EQ(intlNumber(fixedSettings({}), "iNegCurr", 11), 11);
    EXPECT_EQ(intlNumber(fixedSettings({{"iNegCurr", ""}}), "iNegCurr", 11), 0);
    EXPECT_EQ(intlNumber(fixedSettings({{"iNegCurr", "\x01"}}), "iNegCurr", 11), 0);
    EXPECT_EQ(intlNumber(fixedSettings({{"iNegCurr", "\x02"}}), "iNegCurr", 11), 0);
    EXPECT_EQ(intlNumber(fixedSettings({{"iNegCurr", "4"}}), "iNegCurr", 11), 4);
}

// --- language names -----------------------------------------------------------------------------

TEST(LanguageName, NamesTheFifteenCodesInAnyCase) {
    // The whole code has to match: "deut" is unknown although it begins with "deu". The last row
    // is built with its length so that the NUL byte is part of the code; a comparison that stopped
    // at the NUL would wrongly find German.
    const std::pair<std::string, std::string> cases[] = {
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
        {"DEU", "German"},
        {"Sve", "Swedish"},
        {"xyz", "Unknown"},
        {"deut", "Unknown"},
        {"", "Unknown"},
        {std::string("deu\0", 4), "Unknown"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(languageNameOf(code), name) << code;
    }
}

// --- the settings file --------------------------------------------------------------------------

// Writes WIN.INI in the test program's own system directory.
void writeWinIni(const std::string& contents) {
    // The stream is a temporary, so the file is closed and its contents written out by the end of
    // this statement, before a builder can read it. Opening it this way replaces earlier contents,
    // and binary mode keeps line ends exactly as the test gives them.
    std::ofstream(runtime::joinPath(runtime::systemDirectory(), "WIN.INI"), std::ios::binary)
        << contents;
}

// For the tests that go through real files. These call the overloads without a settings argument,
// which pick WIN.INI or, with kProjectLanguage, the language file.
class SettingsFileTest : public ::testing::Test {
  protected:
    // Both the file on disk and the path given to setProjectIni outlive the test object, so they
    // are reset here. Entries left behind would change the results of a later test that expects
    // defaults.
    void TearDown() override {
        writeWinIni("");
        setProjectIni("");
    }
};

TEST_F(SettingsFileTest, WithoutAnyIntlEntriesEveryOperationGivesItsDefault) {
    // "sCountry" is present but in another section, so it must not be found: countryName still
    // gives its default text.
    writeWinIni("[Other]\nsCountry=Nowhere\n");
    EXPECT_EQ(shortDatePicture(0), "@D2");
    EXPECT_EQ(longDatePicture(0), "@D4");
    EXPECT_EQ(timePicture(0), "@T3_");
    EXPECT_EQ(numberPicture({9, 2, std::nullopt, 0}), "@N9..2");
    EXPECT_EQ(countryName(0), "Country not found");
    EXPECT_EQ(currencySymbol(0), "$");
    EXPECT_EQ(languageName(0), "English (American)");
}

TEST_F(SettingsFileTest, ReadsWinIniAfreshOnEveryCall) {
    // The section name in small letters, the "\r\n" line ends and the language code in capitals
    // must all be accepted. Of "EUR-Euro" the first six characters remain, giving "EUR-Eu".
    writeWinIni(
        "[intl]\r\niDate=1\r\nsDate=.\r\nsShortDate=dd.MM.yyyy\r\nsCountry=Deutschland\r\n"
        "sCurrency=EUR-Euro\r\nsLanguage=DEU\r\niTime=1\r\nsTime=:\r\n");
    EXPECT_EQ(shortDatePicture(0), "@D6.");
    EXPECT_EQ(timePicture(bit::kTimeWithSeconds), "@T4");
    EXPECT_EQ(countryName(0), "Deutschland");
    EXPECT_EQ(currencySymbol(0), "EUR-Eu");
    EXPECT_EQ(languageName(0), "German");

    // Replaces the file within the same test. A value kept from the first reading would show up
    // here: the country is gone from the new file, so its default must return.
    writeWinIni("[Intl]\niDate=2\nsDate=-\nsShortDate=yy-MM-dd\nsLanguage=xyz\n");
    EXPECT_EQ(shortDatePicture(0), "@D9-");
    EXPECT_EQ(languageName(0), "Unknown");
    EXPECT_EQ(countryName(0), "Country not found");
}

TEST_F(SettingsFileTest, ProjectLanguageReadsTheLanguageFile) {
    // The two files differ in order and country, so each result shows which file was read. Neither
    // has "sShortDate", so the year takes its four-digit default: order 1 gives "@D6" and order 2
    // gives "@D10".
    writeWinIni("[Intl]\niDate=1\nsCountry=Windows\n");
    const std::string project = runtime::joinPath(runtime::systemDirectory(), "Project.ini");
    std::ofstream(project) << "[Intl]\niDate=2\nsCountry=Project\niCurrency=1\n";
    setProjectIni(project);
    EXPECT_EQ(countryName(bit::kProjectLanguage), "Project");
    EXPECT_EQ(countryName(0), "Windows");
    EXPECT_EQ(shortDatePicture(bit::kProjectLanguage), "@D10");
    EXPECT_EQ(shortDatePicture(0), "@D6");
    // The language file sets just the symbol's place, 1 for directly after. Grouping "." and the
    // symbol "$" are defaults, and 0 decimals leave no decimal part, so the dot in the token is
    // the grouping mark.
    EXPECT_EQ(numberPicture({5, 0, std::nullopt, bit::kProjectLanguage | bit::kCurrency}),
              "@N5.~$~");
}

TEST_F(SettingsFileTest, MissingOrBinaryFilesGiveTheDefaults) {
    // A language file that cannot be opened counts as one without entries: the builders give their
    // defaults and report nothing.
    setProjectIni("/nonexistent/dir/lang.ini");
    EXPECT_EQ(shortDatePicture(bit::kProjectLanguage), "@D2");
    EXPECT_EQ(countryName(bit::kProjectLanguage), "Country not found");
    // The length is passed because the contents begin with a NUL byte, at which a plain literal
    // would end. What follows has a section header without its closing bracket, an entry without a
    // name and a long run of high bytes, and none of it may count as an entry.
    writeWinIni(std::string("\0\xFF[Intl\n=\n\x01\x02\x03", 11) + std::string(5000, '\xFE'));
    EXPECT_EQ(shortDatePicture(0), "@D2");
    EXPECT_EQ(numberPicture({9, 2, std::nullopt, 0}), "@N9..2");
    EXPECT_EQ(languageName(0), "English (American)");
}

// Checks that no option bit, known or not, makes a builder fail or return an empty text. Just the
// first two characters are compared, since the rest depends on the bits.
TEST_F(SettingsFileTest, AnyOptionsGiveAToken) {
    writeWinIni("[Intl]\niDate=1\nsDate=.\niTime=1\nsTime=:\niCurrency=2\n");
    for (int shift = 0; shift < 32; ++shift) {
        // The shift is done on an unsigned value because the loop reaches bit 31, which a signed 1
        // could not hold.
        const uint32_t single = uint32_t{1} << shift;
        // Each bit is tried alone, as the only one missing, and together with kCurrency, then all
        // bits at once. The sets that contain kProjectLanguage read the language file instead of
        // the WIN.INI written above, and the check holds for either source.
        for (const uint32_t options : {single, ~single, single | bit::kCurrency, ~0u}) {
            // The capital is needed for the sets with kMonthAndYear, where a four-digit year gives
            // the token with the small "d".
            EXPECT_EQ(withCapitalD(shortDatePicture(options).substr(0, 2)), "@D") << options;
            EXPECT_EQ(longDatePicture(options).substr(0, 2), "@D") << options;
            EXPECT_EQ(timePicture(options).substr(0, 2), "@T") << options;
            // 9 digits are within the limit, so a refusal, which would give an empty text, cannot
            // come from the request itself.
            EXPECT_EQ(numberPicture({9, 2, '*', options}).substr(0, 2), "@N") << options;
        }
    }
}

}  // namespace
}  // namespace warden::lingo
