// Picture conversion and list formats: every picture number of the date and time tables, the
// reading of number pictures, the list-format elements (pictures, headings, column markers,
// held spaces), the limits, the look-up through the language resource file, and the flag
// helpers.
#include "intl/picture_conversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "intl/library.h"
#include "intl/options.h"
#include "runtime/settings/directories.h"
#include "tests/intl/fixed_settings.h"

namespace warden::lingo {
namespace {

using test::Entries;
using test::fixedSettings;
namespace bit = option;

// The settings of the worked examples: German dates, a 24-hour clock with ":", a space for
// grouping, Swedish crowns after the amount.
const Entries kExample = {{"iDate", "1"},      {"sDate", "."},      {"sShortDate", "dd.MM.yyyy"},
                          {"iTime", "1"},      {"sTime", ":"},      {"sThousand", " "},
                          {"sDecimal", "."},   {"sCurrency", "kr"}, {"iCurrency", "3"},
                          {"iCurrDigits", "2"}};

// Works on a copy, so kExample stays as it is for the other cases. The day standing before the
// month in sLongDate is what moves the long date pictures: "@D4" becomes "@D8" with these settings
// and stays "@D4" with kExample, which has no sLongDate.
Entries withDayFirstLongDate() {
    Entries entries = kExample;
    entries["sLongDate"] = "dddd d MMMM yyyy";
    return entries;
}

// One conversion: the picture and the caller's option bits go in, the expected picture comes out.
// The settings come last so that a row can leave them out and get kExample. The name becomes part
// of the test name, so it may hold letters and digits but no blanks or punctuation.
struct ConversionCase {
    std::string name;
    std::string picture;
    uint32_t options;
    std::string result;
    Entries settings = kExample;
};

class ConvertPictureTest : public ::testing::TestWithParam<ConversionCase> {};

// The settings are handed over as a reader, so these cases do not depend on the settings file. The
// overload without them is tested with ListFormatFileTest.
TEST_P(ConvertPictureTest, ConvertsThePicture) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(convertPicture(c.picture, c.options, fixedSettings(c.settings)), c.result);
}

// GoogleTest wants these names unique within one instantiation. "D2" can stand in both Examples
// and DateNumbers because the instantiation name goes before it.
std::string caseName(const ::testing::TestParamInfo<ConversionCase>& info) {
    return info.param.name;
}

// The year digits come from the picture number and not from sShortDate: "@D1" gives "@D5."
// although the settings say yyyy. The "." at the end is sDate. In numbers "_" after the digit
// count stands for the blank in sThousand, and "$" is replaced by the currency text of the
// settings, placed after the amount with a blank: "@N$9.2" becomes "@N9_.2~ kr~". A picture
// without "@" gets one.
INSTANTIATE_TEST_SUITE_P(
    Examples, ConvertPictureTest,
    ::testing::Values(ConversionCase{"D2", "@D2", 0, "@D6."},
                      ConversionCase{"D1", "@D1", 0, "@D5."}, ConversionCase{"T3", "@T3", 0, "@T1"},
                      ConversionCase{"T6", "@T6", 0, "@T4"},
                      ConversionCase{"NumberLeadingMinus", "@N-10.2", 0, "@N-10_.2"},
                      ConversionCase{"NumberB", "@N9.2B", 0, "@N9_.2B"},
                      ConversionCase{"NumberDollar", "@N$9.2", 0, "@N9_.2~ kr~"},
                      ConversionCase{"String", "@s20", 0, "@s20"},
                      ConversionCase{"WithoutAt", "S20", 0, "@S20"}),
    caseName);

// Every picture number of the date table, with month-first and day-first long dates.
INSTANTIATE_TEST_SUITE_P(
    DateNumbers, ConvertPictureTest,
    ::testing::Values(
        ConversionCase{"D1", "@D1", 0, "@D5."}, ConversionCase{"D5", "@D5", 0, "@D5."},
        ConversionCase{"D9", "@D9", 0, "@D5."}, ConversionCase{"D13", "@D13", 0, "@D13."},
        ConversionCase{"D15", "@D15", 0, "@D13."}, ConversionCase{"D2", "@D2", 0, "@D6."},
        ConversionCase{"D6", "@D6", 0, "@D6."}, ConversionCase{"D10", "@D10", 0, "@D6."},
        ConversionCase{"D14", "@D14", 0, "@d14."}, ConversionCase{"D16", "@D16", 0, "@d14."},
        ConversionCase{"D3MonthFirst", "@D3", 0, "@D3"},
        ConversionCase{"D4MonthFirst", "@D4", 0, "@D4"},
        ConversionCase{"D7MonthFirst", "@D7", 0, "@D3"},
        ConversionCase{"D8MonthFirst", "@D8", 0, "@D3"},
        ConversionCase{"D3DayFirst", "@D3", 0, "@D8", withDayFirstLongDate()},
        ConversionCase{"D4DayFirst", "@D4", 0, "@D8", withDayFirstLongDate()},
        ConversionCase{"D7DayFirst", "@D7", 0, "@D7", withDayFirstLongDate()},
        ConversionCase{"D8DayFirst", "@D8", 0, "@D8", withDayFirstLongDate()},
        ConversionCase{"D0Unchanged", "@D", 0, "@D"},
        ConversionCase{"D11Unchanged", "@D11", 0, "@D11"},
        ConversionCase{"D12Unchanged", "@D12", 0, "@D12"},
        ConversionCase{"D17Unchanged", "@D17", 0, "@D17"},
        ConversionCase{"D99Unchanged", "@D99B", 0, "@D99B"},
        ConversionCase{"HugeNumberUnchanged", "@D" + std::string(30, '9'), 0,
                       "@D" + std::string(30, '9')},
        ConversionCase{"SmallLetter", "@d2", 0, "@D6."},
        ConversionCase{"MarkB", "@D2B", 0, "@D6.B"},
        ConversionCase{"SmallMarkB", "@D1b", 0, "@D5.B"},
        ConversionCase{"SeparatorOfThePictureDropped", "@D6-", 0, "@D6."},
        ConversionCase{"LongDateLosesB", "@D4B", 0, "@D4"},
        ConversionCase{"TrailingBlanks", "@D2   ", 0, "@D6."}),
    caseName);

// Bits set by the caller go before what the picture number says. "@D2" asks for four year digits,
// but with kTwoDigitYear it becomes "@D5.", and "@D1" with kFourDigitYear becomes "@D6.". The
// order bit likewise wins over iDate and gives "@D10.". For long dates the two steps combine:
// "@D8" with day-first settings would stay "@D8", and the two-digit bit turns it into "@D7".
INSTANTIATE_TEST_SUITE_P(
    DateCallerBits, ConvertPictureTest,
    ::testing::Values(
        ConversionCase{"TwoDigitBitWinsOnD2", "@D2", bit::kTwoDigitYear, "@D5."},
        ConversionCase{"FourDigitBitWinsOnD1", "@D1", bit::kFourDigitYear, "@D6."},
        ConversionCase{"FourDigitBitOnMonthYear", "@D13", bit::kFourDigitYear, "@d14."},
        ConversionCase{"WardenOptions", "@D1", 0x00800002, "@D6."},
        ConversionCase{"OrderBitKept", "@D2", bit::kOrderYearMonthDay, "@D10."},
        ConversionCase{"AbbreviatedBitWinsOnD4", "@D4", bit::kAbbreviatedMonthName, "@D3"},
        ConversionCase{"TwoDigitBitOnD8", "@D8", bit::kTwoDigitYear, "@D7", withDayFirstLongDate()},
        ConversionCase{"CallerMarkBKept", "@D2", bit::kPictureMarkB, "@D6.B"}),
    caseName);

// The number decides about the seconds and iTime about the clock. Without seconds the result is T1
// or, on a 12-hour clock, T3; with seconds it is T4 or T6. T2, T5, T7 and T8 pass through with no
// change but capitals, so "@t5b" keeps its B while "@T4B" loses it. A ":" in sTime is not written
// out, but "." is, as in "@T6.".
INSTANTIATE_TEST_SUITE_P(
    TimeNumbers, ConvertPictureTest,
    ::testing::Values(
        ConversionCase{"T0", "@T", 0, "@T1"}, ConversionCase{"T1", "@T1", 0, "@T1"},
        ConversionCase{"T3", "@T3", 0, "@T1"}, ConversionCase{"T4", "@T4", 0, "@T4"},
        ConversionCase{"T6", "@T6", 0, "@T4"}, ConversionCase{"T9", "@T9", 0, "@T1"},
        ConversionCase{"T2Kept", "@T2", 0, "@T2"},
        ConversionCase{"T5KeptInCapitals", "@t5b", 0, "@T5B"},
        ConversionCase{"T7Kept", "@T7", 0, "@T7"}, ConversionCase{"T8Kept", "@t8.", 0, "@T8."},
        ConversionCase{"T4LosesB", "@T4B", 0, "@T4"},
        ConversionCase{"SecondsBitOfTheCaller", "@T1", bit::kTimeWithSeconds, "@T4"},
        ConversionCase{"TwelveHourClock", "@T1", 0, "@T3", {{"iTime", "0"}, {"sTime", ":"}}},
        ConversionCase{
            "TwelveHourWithSeconds", "@T4", 0, "@T6.", {{"iTime", "0"}, {"sTime", "."}}}),
    caseName);

// A picture is read from left to right: sign or currency, fill character, digit count, decimals.
// The count takes two digits at most, so "@N123" is 12 digits with 3 decimals. Characters between
// count and decimals are skipped, which is why "@N9-.2" has no minus, while the one ending
// "@N9.2-" counts, unless a leading sign was read. An unclosed "~" swallows the rest, so "@N~9.2"
// has a count of 0. With a currency, iCurrDigits caps the decimals: the 5 in "@N$9.5" becomes 2.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ConvertPictureTest,
    ::testing::Values(
        ConversionCase{"Plain", "@N9.2", 0, "@N9_.2"},
        ConversionCase{"NoDecimals", "@N12", 0, "@N12_"},
        ConversionCase{"SmallLetter", "@n9.2", 0, "@N9_.2"},
        ConversionCase{"BAfterDigitsIsASeparator", "@N9B", 0, "@N9_"},
        ConversionCase{"DollarAfterDigitsIsASeparator", "@N9$", 0, "@N9_"},
        ConversionCase{"CurrencyTextAfterDigits", "@N9~kr~", 0, "@N9_~ kr~"},
        ConversionCase{"CurrencyTextBefore", "@N~DM~9.2", 0, "@N9_.2~ kr~"},
        ConversionCase{"UnclosedCurrencyText", "@N~9.2", 0, "@N0_~ kr~"},
        ConversionCase{"TrailingMinus", "@N9-", 0, "@N9_-"},
        ConversionCase{"TrailingMinusWithDecimals", "@N9.2-", 0, "@N9_.2-"},
        ConversionCase{"TrailingMinusBeforeB", "@N9-B", 0, "@N9_-B"},
        ConversionCase{"OnlyTheLeadingMinus", "@N-9-", 0, "@N-9_"},
        ConversionCase{"InnerMinusIsASeparator", "@N9-.2", 0, "@N9_.2"},
        ConversionCase{"Parentheses", "@N(9.2)", 0, "@N(9_.2)"},
        ConversionCase{"FillZero", "@N09.2", 0, "@N09_.2"},
        ConversionCase{"FillUnderscore", "@N_9.2", 0, "@N_9_.2"},
        ConversionCase{"FillStar", "@N*12", 0, "@N*12_"},
        ConversionCase{"TwoDigitCount", "@N15`2", 0, "@N15_.2"},
        ConversionCase{"ThirdDigitIsDecimals", "@N123", 0, "@N12_.3"},
        ConversionCase{"SeparatorsSkipped", "@N9_V.x2", 0, "@N9_.2"},
        ConversionCase{"NoDigitCount", "@N", 0, "@N0_"},
        ConversionCase{"LetterForDigitCount", "@Nx.2", 0, "@N0_.2"},
        ConversionCase{"ThirtyTwoDigits", "@N32.2", 0, "@N32_.2"},
        ConversionCase{"TooManyDigitsUnchanged", "@N33.2", 0, "@N33.2"},
        ConversionCase{"CurrencyDecimalsLimited", "@N$9.5", 0, "@N9_.2~ kr~"},
        ConversionCase{"CurrencyWithoutDecimals", "@N$9", 0, "@N9_~ kr~"},
        ConversionCase{"TwoDecimalsBit", "@N$9", bit::kCurrencyTwoDecimals, "@N9_.2~ kr~"},
        ConversionCase{"TwoDecimalsBitNeedsCurrency", "@N9", bit::kCurrencyTwoDecimals, "@N9_"},
        ConversionCase{"TwoDecimalsBitLimitedByCurrDigits", "@N$9.5", bit::kCurrencyTwoDecimals,
                       "@N9_.1~ kr~",
                       [] {
                           // Built by a lambda called on the spot, because a changed copy of
                           // kExample is needed inside an initializer. With iCurrDigits at 1, both
                           // the 5 of the picture and the two-decimals bit are held down to one
                           // decimal.
                           Entries entries = kExample;
                           entries["iCurrDigits"] = "1";
                           return entries;
                       }()},
        ConversionCase{"CallerSignBitsClearedWithoutLeadingSign", "@N9.2",
                       bit::kNegativeInParentheses | bit::kMinusBefore | bit::kMinusAfter,
                       "@N9_.2"},
        ConversionCase{"CallerParenthesesKeptWithLeadingMinus", "@N-9.2",
                       bit::kNegativeInParentheses, "@N(9_.2)"},
        ConversionCase{"CallerNoGrouping", "@N9.2", bit::kNoGrouping, "@N_9.2"},
        ConversionCase{"CallerCurrency", "@N9.2", bit::kCurrency, "@N9_.2~ kr~"},
        ConversionCase{"SignFromSettingsNeverUsed", "@N9.2", 0, "@N9_.2",
                       [] {
                           // iNegCurr asks for a sign on negative amounts, but the picture has
                           // none, so the result has none either. A sign has to come from the
                           // picture itself.
                           Entries entries = kExample;
                           entries["iNegCurr"] = "1";
                           return entries;
                       }()}),
    caseName);

// One "@" is taken off and the rest is examined. In " @D2" the blank comes first, so the text is
// no date picture and gets an "@" in front; in "@@D2" the rest already starts with "@" and comes
// back unconverted. The limit of 40 includes the "@": "@s" and 38 nines. In the last row the cut
// leaves 39 characters and one blank, and the blank is then trimmed. The binary picture needs its
// length of 5, or the string would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    OtherPictures, ConvertPictureTest,
    ::testing::Values(
        ConversionCase{"Empty", "", 0, "@"}, ConversionCase{"OnlyAt", "@", 0, "@"},
        ConversionCase{"Blank", "     ", 0, "@"}, ConversionCase{"Pattern", "@P<<#P", 0, "@P<<#P"},
        ConversionCase{"LeadingBlank", " @D2", 0, "@ @D2"},
        ConversionCase{"DoubleAtKeepsOne", "@@D2", 0, "@D2"},
        ConversionCase{"Binary", std::string("@\x01\xFF\0x", 5), 0, std::string("@\x01\xFF\0x", 5)},
        ConversionCase{"CutTo40", "@s" + std::string(100, '9'), 0, "@s" + std::string(38, '9')},
        ConversionCase{"UnchangedTimeCutTo40", "@T2" + std::string(100, 'x'), 0,
                       "@T2" + std::string(37, 'X')},
        ConversionCase{"CutThenTrimmed", "@s" + std::string(37, 'x') + "   y", 0,
                       "@s" + std::string(37, 'x')}),
    caseName);

// The order of the calls is the test. "@N33" sets the error, the date, time and string pictures
// after it must leave it standing, and the valid "@N9" clears it. A caller can therefore trust
// lingoError() after a number picture, but after another picture it may still hold an older error.
TEST(ConvertPicture, LeavesLingoErrorToTheNumberPictures) {
    const IntlReader settings = fixedSettings(kExample);
    setLingoError(0);
    EXPECT_EQ(convertPicture("@N33", 0, settings), "@N33");
    EXPECT_EQ(lingoError(), kTooManyPictureDigits);
    EXPECT_EQ(convertPicture("@D2", 0, settings), "@D6.");
    EXPECT_EQ(convertPicture("@T1", 0, settings), "@T1");
    EXPECT_EQ(convertPicture("@s20", 0, settings), "@s20");
    EXPECT_EQ(lingoError(), kTooManyPictureDigits);
    EXPECT_EQ(convertPicture("@N9", 0, settings), "@N9_");
    EXPECT_EQ(lingoError(), 0);
}

// No exact results here, just what must hold for odd input: 19 pictures with 64 option values
// each, 1216 conversions. The pictures stop in the middle of an element, repeat signs or run to
// thousands of characters.
TEST(ConvertPicture, AnyPictureAndOptionsGiveAPictureWithinTheLimit) {
    const IntlReader settings = fixedSettings(kExample);
    const std::vector<std::string> pictures = {"@N",
                                               "@N-",
                                               "@N(",
                                               "@N~",
                                               "@N$",
                                               "@N--",
                                               "@N9-b",
                                               "@N~~~",
                                               "@D",
                                               "@T",
                                               "@Nb",
                                               "@N)",
                                               "@N(9-",
                                               "@N-(9",
                                               "@N99999999",
                                               std::string(5000, '@'),
                                               "@N" + std::string(3000, '~'),
                                               "@D" + std::string(3000, '1'),
                                               "@N" + std::string(3000, '9')};
    for (const std::string& picture : pictures) {
        for (int shift = 0; shift < 32; ++shift) {
            // The unsigned type matters, as the shift reaches bit 31.
            const uint32_t single = uint32_t{1} << shift;
            // Tries the bit alone and then all the others without it, so contradicting options
            // such as two-digit and four-digit year also come together.
            for (const uint32_t options : {single, ~single}) {
                const std::string result = convertPicture(picture, options, settings);
                // Stops the test before front() and back(), which have no meaning on an empty
                // string.
                ASSERT_FALSE(result.empty());
                EXPECT_EQ(result.front(), '@');
                EXPECT_LE(result.size(), kConvertedPictureLimit);
                EXPECT_NE(result.back(), ' ');
            }
        }
    }
}

// --- list formats -------------------------------------------------------------------------------

// Looks headings up in a table of keys and records every key asked for.
class HeadingTable {
  public:
    // Without texts the table hands each heading back as it came but still records the key, which
    // suits tests that look just at the keys.
    explicit HeadingTable(std::map<std::string, std::string> texts = {})
        : texts_(std::move(texts)) {}

    // The function returned holds a pointer to this table, so the table must outlive it. Calls
    // made through several lookUp() results of one table add to the same lists; a test that
    // rewrites more than one format finds the keys of all of them, in order.
    HeadingLookup lookUp() {
        return [this](std::string_view key, std::string_view heading) {
            // The key is copied before the search, so a key without a text is recorded too. Copies
            // are kept because the views need not stay valid after the call.
            keys_.emplace_back(key);
            headings_.emplace_back(heading);
            const auto found = texts_.find(std::string(key));
            // A missing key and an empty text are different things: the first keeps the heading,
            // the second empties it, so "~A~x" becomes "~~x".
            return found == texts_.end() ? std::string(heading) : found->second;
        };
    }
    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::string>& headings() const { return headings_; }

  private:
    std::map<std::string, std::string> texts_;
    // Runs in step with headings_: the same index in both lists belongs to the same look-up.
    std::vector<std::string> keys_;
    std::vector<std::string> headings_;
};

// The list format passes the picture without its "@", as in "N9.2", and convertPicture() puts one
// in front. Options are 0, so the results match those of the Examples above.
const PictureConverter kExampleConverter = [](std::string_view picture) {
    return convertPicture(picture, 0, fixedSettings(kExample));
};

// The texts are filed under the full key, such as "?ListFormat2". The keys are the look-ups
// expected, in the order in which they must happen.
struct ListCase {
    std::string name;
    std::string format;
    std::map<std::string, std::string> texts;
    std::string result;
    std::vector<std::string> keys;
};

class ListFormatTest : public ::testing::TestWithParam<ListCase> {};

// Both the result and the keys are compared. A heading looked up under a wrong key would often go
// unnoticed in the result, because a missing text leaves the heading unchanged.
TEST_P(ListFormatTest, RewritesTheFormat) {
    const ListCase& c = GetParam();
    HeadingTable table(c.texts);
    EXPECT_EQ(rewriteListFormat(c.format, false, "?ListFormat", kExampleConverter, table.lookUp()),
              c.result);
    EXPECT_EQ(table.keys(), c.keys);
}

std::string listCaseName(const ::testing::TestParamInfo<ListCase>& info) {
    return info.param.name;
}

// Two columns, each with a heading and a string picture, so nothing in it changes unless a text is
// found.
const std::string kNames = "91L~First Name~@s20@80L~Surname~@S20@";
// The first column, 40L, has no heading, so "Operator Name" gets number 1 and "Access" number 2. A
// count of columns would give other keys.
const std::string kGroup = "[40L@s40@](107)|_M~Operator Name~S(160)[27L|~Access~@s5@";

// Headings are numbered from 1. A marker such as "#4#" renumbers the heading before it, even
// across a picture, and counting goes on from there: "~A~@s5@#4#~B~" asks for 4 and 5. So a key is
// settled only after looking ahead to the next heading. Numbers are cut to three characters:
// "#1234#" gives 123, and the 1000 that follows 999 becomes "100". Date, time and number pictures
// lose their inner spaces and are converted, others are copied. Spaces right before a heading go,
// those before a picture stay.
INSTANTIATE_TEST_SUITE_P(
    Formats, ListFormatTest,
    ::testing::Values(
        ListCase{"Empty", "", {}, "", {}},
        ListCase{"NoHeadingsNoPictures", "91L|M(20)", {}, "91L|M(20)", {}},
        ListCase{"TrailingSpacesDropped", "80L  M   ", {}, "80L  M", {}},
        ListCase{"NamesUnchanged", kNames, {}, kNames, {"?ListFormat1", "?ListFormat2"}},
        ListCase{"SecondHeadingLookedUp",
                 kNames,
                 {{"?ListFormat2", "Nachname"}},
                 "91L~First Name~@s20@80L~Nachname~@S20@",
                 {"?ListFormat1", "?ListFormat2"}},
        ListCase{
            "SpaceBeforeHeadingDropped", "80L ~Name~@s20@", {}, "80L~Name~@s20@", {"?ListFormat1"}},
        ListCase{"SpacesEndingTheHeadingStay",
                 "~Name  ~",
                 {{"?ListFormat1", "Nom"}},
                 "~Nom  ~",
                 {"?ListFormat1"}},
        ListCase{
            "SpacesInsideTheHeadingStay", "~First  Name~", {}, "~First  Name~", {"?ListFormat1"}},
        ListCase{"SpacesAfterAHeadingStay", "~A~  80L", {}, "~A~  80L", {"?ListFormat1"}},
        ListCase{"MarkerAfterPicture",
                 "~A~@s5@#4#~B~",
                 {},
                 "~A~@s5@#4#~B~",
                 {"?ListFormat4", "?ListFormat5"}},
        ListCase{"MarkerBelongsToTheNextHeading",
                 "~A~@s5@~B~#4#",
                 {},
                 "~A~@s5@~B~#4#",
                 {"?ListFormat1", "?ListFormat4"}},
        ListCase{"MarkerInsideAPictureIsNone",
                 "~A~@#5#@~B~",
                 {},
                 "~A~@#5#@~B~",
                 {"?ListFormat1", "?ListFormat2"}},
        ListCase{"MarkerAmongTheLastTwoCharactersIsNone", "~A~x#4", {}, "~A~x#4", {"?ListFormat1"}},
        ListCase{"MarkerWithoutClosingHashIsNone", "~A~#45", {}, "~A~#45", {"?ListFormat1"}},
        ListCase{"MarkerNumberCutTo3",
                 "~A~#1234#~B~",
                 {},
                 "~A~#1234#~B~",
                 {"?ListFormat123", "?ListFormat124"}},
        ListCase{"MarkerNotANumber", "~A~#x#", {}, "~A~#x#", {"?ListFormat0"}},
        ListCase{"ColumnCutTo3",
                 "~A~#998#~B~~C~",
                 {},
                 "~A~#998#~B~~C~",
                 {"?ListFormat998", "?ListFormat999", "?ListFormat100"}},
        ListCase{
            "HeadingsNotColumnsAreCounted", kGroup, {}, kGroup, {"?ListFormat1", "?ListFormat2"}},
        ListCase{
            "UnclosedHeading", "80L~Name", {{"?ListFormat1", "Nom"}}, "80L~Nom", {"?ListFormat1"}},
        ListCase{"EmptyHeading", "~~", {}, "~~", {"?ListFormat1"}},
        ListCase{"EmptyLookedUpText", "~A~x", {{"?ListFormat1", ""}}, "~~x", {"?ListFormat1"}},
        ListCase{"DatePictureConverted", "80L~Date~@D2@", {}, "80L~Date~@D6.@", {"?ListFormat1"}},
        ListCase{"SpacesLeftOutOfAConvertedPicture", "@n 9 . 2@|", {}, "@N9_.2@|", {}},
        ListCase{"TimeAndNumberConverted", "@T3@@N-10.2@", {}, "@T1@@N-10_.2@", {}},
        ListCase{"UnclosedPicture", "20L@D2", {}, "20L@D6.", {}},
        ListCase{"OtherPictureCopied", "@s 20@", {}, "@s 20@", {}},
        ListCase{"SpacesBeforeAPictureStay", "80L @D2@ 5L @s5@", {}, "80L @D6.@ 5L @s5@", {}},
        ListCase{"AtAsLastCharacter", "abc@", {}, "abc@", {}},
        ListCase{"EmptyPicture", "@@x", {}, "@@x", {}},
        ListCase{"HeadingMarkInsideAPicture", "@s~5@~A~", {}, "@s~5@~A~", {"?ListFormat1"}}),
    listCaseName);

// Keeping the headings also keeps the space before one, which is otherwise dropped: "80L ~Name"
// stays as it is. Pictures are still converted, hence the separate result for the one format with
// "@D2@".
TEST(ListFormat, KeptHeadingsAreCopiedWithoutLookUp) {
    for (const std::string& format :
         {kNames, kGroup, std::string("80L ~Name ~@D2@"), std::string("~A~#4#~B~")}) {
        HeadingTable table;
        const std::string result =
            rewriteListFormat(format, true, "?ListFormat", kExampleConverter, table.lookUp());
        EXPECT_TRUE(table.keys().empty()) << format;
        if (format.find("@D2@") != std::string::npos) {
            EXPECT_EQ(result, "80L ~Name ~@D6.@");
        } else {
            EXPECT_EQ(result, format);
        }
    }
}

// The prefix is trimmed before the number is added, so keys from a fixed-length field still match.
// The second call asks for "1" again although it shares the table, since numbering starts anew
// with each call.
TEST(ListFormat, KeyPrefixLosesItsTrailingBlanks) {
    HeadingTable table;
    rewriteListFormat("~A~", false, "listFormat   ", kExampleConverter, table.lookUp());
    EXPECT_EQ(table.keys(), std::vector<std::string>{"listFormat1"});
    rewriteListFormat("~B~", false, "", kExampleConverter, table.lookUp());
    EXPECT_EQ(table.keys().back(), "1");
}

TEST(ListFormat, CutsHeadingsPicturesAndTheResult) {
    HeadingTable table;
    const std::string longHeading(200, 'h');
    rewriteListFormat("~" + longHeading + "~", false, "?L", kExampleConverter, table.lookUp());
    // The look-up receives the first 80 characters of the 200.
    EXPECT_EQ(table.headings(), std::vector<std::string>{longHeading.substr(0, 80)});

    std::string collected;
    // Stands in for the real converter to show what the rewriting hands over. It writes to a local
    // variable by reference, so it must not be used beyond this test.
    const PictureConverter recordingConverter = [&](std::string_view picture) {
        collected = picture;
        return std::string("@X");
    };
    rewriteListFormat("@N" + std::string(200, '9') + "@", false, "?L", recordingConverter,
                      table.lookUp());
    // The limit of 80 counts the letter, which leaves 79 of the 200 nines. The "@" is not part of
    // what is passed.
    EXPECT_EQ(collected, "N" + std::string(79, '9'));

    EXPECT_EQ(
        rewriteListFormat(std::string(2000, 'x'), false, "?L", kExampleConverter, table.lookUp()),
        std::string(kListFormatLimit, 'x'));
    // A cut that ends in spaces loses them.
    const std::string spaced = std::string(548, 'x') + "  yyyy";
    // 548 letters, two spaces and "yyyy" make 554 characters. The limit removes the "yyyy", and
    // the spaces now at the end go as well.
    EXPECT_EQ(rewriteListFormat(spaced, false, "?L", kExampleConverter, table.lookUp()),
              std::string(548, 'x'));
}

// A format far beyond the limit, to show that the work ends with the output and not with the
// input.
TEST(ListFormat, ManyHeadingsStopAtTheLimit) {
    std::string format;
    for (int i = 0; i < 5000; ++i) {
        // One round adds 10 to 12 characters. The remainder keeps the marker at three digits or
        // fewer, so that it is a complete number.
        format += "~H~#" + std::to_string(i % 1000) + "#@s5@";
    }
    HeadingTable table;
    const std::string result =
        rewriteListFormat(format, false, "?L", kExampleConverter, table.lookUp());
    // Nothing in the format changes on its way, so the result must be its beginning.
    EXPECT_EQ(result, format.substr(0, kListFormatLimit));
    // 5000 headings are present, but those past the limit must not be looked up. The bound is
    // loose on purpose and does not fix the exact count.
    EXPECT_LT(table.keys().size(), 100u);
}

TEST(ListFormat, BinaryFormatsAreCopied) {
    // The length of 10 is given because the text holds zero bytes, at which a plain literal would
    // end.
    const std::string format("\x01\xFF\t\0~\x80~@\0@", 10);
    HeadingTable table;
    EXPECT_EQ(rewriteListFormat(format, false, "?L", kExampleConverter, table.lookUp()), format);
}

// --- through the language resource file ----------------------------------------------------------

class ListFormatFileTest : public ::testing::Test {
  protected:
    // Two files that disagree on the language: WIN.INI says deu, Lang.ini says fra. Which section
    // a text comes from therefore shows which file supplied the language. The section names differ
    // in case from some of the requests, so the tests also rely on names being matched without
    // regard to case. WIN.INI holds the date settings, Lang.ini has none.
    void SetUp() override {
        write("WIN.INI", "[Intl]\nsLanguage=deu\niDate=1\nsDate=.\nsShortDate=dd.MM.yyyy\n");
        languageFile_ = write("Lang.ini",
                              "[Intl]\nsLanguage=fra\n"
                              "[deuwd_operatorbrowse]\n?ListFormat2=Nachname\n12?ListFormat1=Vor\n"
                              "[fraWD_OperatorBrowse]\n?ListFormat1=Pr\x82nom\n");
        setProjectIni(languageFile_);
    }
    // WIN.INI is emptied rather than deleted, so no language or date setting reaches a later test.
    // Lang.ini may stay, as the project file no longer points to it.
    void TearDown() override {
        write("WIN.INI", "");
        setProjectIni("");
    }

    // Replaces the whole file, so settings from an earlier call are gone. Binary mode keeps bytes
    // and line ends as given, and the temporary stream closes at the end of its statement, which
    // completes the file before anything reads it.
    static std::string write(const std::string& name, const std::string& contents) {
        const std::string path = runtime::joinPath(runtime::systemDirectory(), name);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    std::string languageFile_;
};

TEST_F(ListFormatFileTest, LooksHeadingsUpUnderTheSectionAndKeyPrefix) {
    ListFormatRequest request{
        .format = kNames, .section = "wd_operatorbrowse   ", .keyPrefix = "?ListFormat"};
    // The trailing blanks of the section are ignored and the language deu leads to
    // [deuwd_operatorbrowse]. It has a text for key 2; key 1 exists there just with the prefix 12,
    // so the first heading stays.
    EXPECT_EQ(listFormat(request), "91L~First Name~@s20@80L~Nachname~@S20@");

    request.userCode = 12;
    // Leaves nothing but the language of user 12, so deu can come from no other entry.
    write("WIN.INI", "[Intl]\n12sLanguage=deu\n");
    // "12?ListFormat1" is now found. Key 2 has no entry with the prefix, so the plain
    // "?ListFormat2" serves as the fallback.
    EXPECT_EQ(listFormat(request), "91L~Vor~@s20@80L~Nachname~@S20@");
}

// With these text options the language is fra, from Lang.ini, so the first heading is found in the
// French section. That section has no key 2, and "Surname" stays instead of being taken from the
// German one. The picture options act apart from this: "@D1" becomes "@D6.", as in the
// WardenOptions case above.
TEST_F(ListFormatFileTest, WardenOptionsTakeTheLanguageFromTheResourceFile) {
    const ListFormatRequest request{.format = "~First Name~@D1@~Surname~",
                                    .section = "wd_operatorbrowse",
                                    .keyPrefix = "?ListFormat",
                                    .pictureOptions = 0x00800002,
                                    .textOptions = 0x00404000};
    // The file holds its texts in the OEM character set, where e with acute is 0x82.
    EXPECT_EQ(listFormat(request), "~Pr\xE9nom~@D6.@~Surname~");
}

// Without a project file the look-up finds nothing and the headings come back, the same result as
// with keepHeadings. The pictures of kNames are string pictures, so the whole format can be
// compared.
TEST_F(ListFormatFileTest, WithoutAResourceFileTheHeadingsStay) {
    setProjectIni("");
    const ListFormatRequest request{
        .format = kNames, .section = "wd_operatorbrowse", .keyPrefix = "?ListFormat"};
    EXPECT_EQ(listFormat(request), kNames);
    const ListFormatRequest kept{.format = kNames,
                                 .section = "wd_operatorbrowse",
                                 .keyPrefix = "?ListFormat",
                                 .keepHeadings = true};
    EXPECT_EQ(listFormat(kept), kNames);
}

// Uses the overload that reads the settings itself. By default they come from WIN.INI with its "."
// separator. With kProjectLanguage they come from Lang.ini, whose [Intl] section has no date
// entries, and the picture is returned as written.
TEST_F(ListFormatFileTest, ConvertPictureReadsTheSettingsFile) {
    EXPECT_EQ(convertPicture("@D2", 0), "@D6.");
    EXPECT_EQ(convertPicture("@D2", bit::kProjectLanguage), "@D2");
}

// --- flags ---------------------------------------------------------------------------------------

TEST(Flags, AddAndDropSetAndClearOnlyTheGivenBits) {
    // The last two fields are separate results, both reached from the same starting flags, and not
    // two steps of one sequence.
    struct Case {
        int32_t flags;
        int32_t bits;
        int32_t added;
        int32_t dropped;
    };
    // In the second row 0x0F and 0x30 share no bit, so adding gives 0x3F and dropping changes
    // nothing. The rows with -1 and INT32_MIN make sure that the sign bit is treated like the
    // others.
    const Case cases[] = {
        {0, 0, 0, 0},
        {0x0F, 0x30, 0x3F, 0x0F},
        {0x0F, 0x03, 0x0F, 0x0C},  // bits already set stay; dropped ones go
        {0x0C, 0x03, 0x0F, 0x0C},  // bits already clear stay clear
        {-1, 0x00404000, -1, ~0x00404000},
        {0, INT32_MIN, INT32_MIN, 0},
        {INT32_MIN, -1, -1, 0},
    };
    for (const Case& c : cases) {
        int32_t flags = c.flags;
        addFlags(flags, c.bits);
        EXPECT_EQ(flags, c.added) << c.flags << " " << c.bits;
        // addFlags() has changed the variable in place, so it is set back before the bits are
        // dropped.
        flags = c.flags;
        dropFlags(flags, c.bits);
        EXPECT_EQ(flags, c.dropped) << c.flags << " " << c.bits;
    }
}

}  // namespace
}  // namespace warden::lingo
