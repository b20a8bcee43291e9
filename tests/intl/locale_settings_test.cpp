// The runtime's locale settings: built values (collating sequence in the user's locale, case
// pairs, month names), fixed values, and the entries of section "ClaEnv" of the language file.
#include "intl/locale_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "intl/charset.h"
#include "intl/library.h"
#include "intl/messages.h"
#include "intl/options.h"
#include "intl/text_lookup.h"
#include "runtime/text/text.h"
#include "tests/intl/date_text_support.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo {
namespace {

using option::kEnvironmentSettings;
using option::kProjectLanguage;
using option::kTableFile;
using test::cp1252;

// Checks the functions that supply locale settings as text, each with its source chosen by option
// bits: a value built in code, a fixed word, or an entry of the language file. The fixture writes
// that file and names it as the project's file, and undoes this after each test, because the
// project file, the error number and WIN.INI outlive a single test. Tests often set the error
// number to 99 before a call, which tells a call that resets it to 0 from one that leaves it
// alone. When an entry is missing, the functions report a number of their own and return a
// fallback or an empty text.
constexpr std::string_view kEnglishMonths =
    "January,February,March,April,May,June,July,August,September,October,November,December";

class LocaleSettingsTest : public ::testing::Test {
  protected:
    // Without this, the sLanguage=deu that one test writes to WIN.INI would give later tests
    // German month names, and a leftover project file would answer their look-ups.
    void TearDown() override {
        setProjectIni("");
        setLingoError(0);
        test::removeWinIni();
    }

    // A language file in INI form holding `entries` in section "enuClaEnv".
    void languageFile(const std::string& entries) {
        // Each call replaces the file of the call before. With an empty text the section is there
        // but holds no entry, which is how the tests reach the "not found" error numbers.
        setProjectIni(dir_.write("lang.ini", "[Intl]\nsLanguage=enu\n[enuClaEnv]\n" + entries));
    }

    test::TempDir dir_;
};

// A character that does not occur gives npos, which is greater than any place.
std::size_t placeOf(const std::string& sequence, char c) {
    return sequence.find(c);
}

TEST(CollatingSequence, HoldsEveryCharacterOnceWithTheBlankFirst) {
    const test::ScopedEnv lcAll("LC_ALL", "en_US.UTF-8");
    const std::string sequence = builtCollatingSequence();
    // One place for each code from 32 to 255: 255 - 32 + 1 = 224.
    ASSERT_EQ(sequence.size(), 224U);
    EXPECT_EQ(sequence.front(), ' ');
    std::string sorted = sequence;
    // Where char is signed, a plain comparison would put the codes from 128 up before the blank.
    std::sort(sorted.begin(), sorted.end(), [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
    // With the right length and every code found at its own place after sorting, no character can
    // be missing or doubled. For example, "A" with code 65 must be at place 33.
    for (int code = 32; code <= 255; ++code) {
        EXPECT_EQ(static_cast<unsigned char>(sorted[static_cast<std::size_t>(code - 32)]), code);
    }
    // Letters in dictionary order, each lower-case letter before its capital; digits first.
    EXPECT_LT(placeOf(sequence, 'a'), placeOf(sequence, 'A'));
    EXPECT_LT(placeOf(sequence, 'A'), placeOf(sequence, 'b'));
    EXPECT_LT(placeOf(sequence, '9'), placeOf(sequence, 'a'));
    // An accented letter sorts with its base letter and not by its code: E9 comes between e and f,
    // and C4 before B.
    EXPECT_LT(placeOf(sequence, 'e'), placeOf(sequence, '\xE9'));
    EXPECT_LT(placeOf(sequence, '\xE9'), placeOf(sequence, 'f'));
    EXPECT_LT(placeOf(sequence, '\xC4'), placeOf(sequence, 'B'));
}

// Characters that compare equal need a rule for ties, such as a stable sort; std::sort alone may
// put them in any order.
TEST(CollatingSequence, EqualCharactersKeepTheOrderOfTheirCodes) {
    const test::ScopedEnv lcAll("LC_ALL", "en_US.UTF-8");
    const std::string sequence = builtCollatingSequence();
    // The bytes that code page 1252 leaves undefined compare equal to one another.
    EXPECT_LT(placeOf(sequence, '\x81'), placeOf(sequence, '\x8D'));
    EXPECT_LT(placeOf(sequence, '\x8D'), placeOf(sequence, '\x8F'));
    EXPECT_LT(placeOf(sequence, '\x90'), placeOf(sequence, '\x9D'));
}

TEST(CollatingSequence, FollowsTheUsersLocale) {
    const test::ScopedEnv collate("LC_COLLATE", "sv_SE.UTF-8");
    // LC_ALL outranks LC_COLLATE, so it is emptied here; otherwise a value from the surrounding
    // environment would hide the locales set in this test.
    const test::ScopedEnv lcAll("LC_ALL", "");
    const std::string swedish = builtCollatingSequence();
    // Swedish places these letters at the end of the alphabet, Ä before Ö, while German, checked
    // below, sorts Ä near A.
    EXPECT_GT(placeOf(swedish, '\xC4'), placeOf(swedish, 'Z'));
    EXPECT_GT(placeOf(swedish, '\xD6'), placeOf(swedish, '\xC4'));
    const test::ScopedEnv german("LC_COLLATE", "de_DE");
    const std::string germanSequence = builtCollatingSequence();
    EXPECT_LT(placeOf(germanSequence, '\xC4'), placeOf(germanSequence, 'Z'));
    const test::ScopedEnv posix("LC_COLLATE", "C");
    const test::ScopedEnv lang("LANG", "");
    EXPECT_EQ(builtCollatingSequence().size(), 224U);
}

TEST_F(LocaleSettingsTest, CollatingSequenceSources) {
    setLingoError(99);
    EXPECT_EQ(collatingSequence(kEnvironmentSettings), "WINDOWS");
    EXPECT_EQ(lingoError(), 0);
    EXPECT_EQ(collatingSequence(0), builtCollatingSequence());
    // The blank after the equals sign is not part of the value, as the expected text shows.
    languageFile("CLACOLSEQ= ABCabc\n");
    EXPECT_EQ(collatingSequence(kProjectLanguage), "ABCabc");
    EXPECT_EQ(lingoError(), 0);
    // With both bits set, the environment bit wins and the entry in the file is not used.
    EXPECT_EQ(collatingSequence(kProjectLanguage | kEnvironmentSettings), "WINDOWS");
    languageFile("");
    // A missing entry still gives a usable sequence, the built one; only the error number tells
    // the caller that the look-up failed.
    EXPECT_EQ(collatingSequence(kProjectLanguage), builtCollatingSequence());
    EXPECT_EQ(lingoError(), kCollatingSequenceNotFound);
}

TEST(CasePairs, PairEveryLowerCaseLetterWithItsCapital) {
    const std::string pairs = builtCasePairs();
    // The capitals stand before the comma and the small letters after it, matched by place, so a
    // second comma would make the split ambiguous.
    ASSERT_EQ(std::count(pairs.begin(), pairs.end(), ','), 1);
    const std::string upper = pairs.substr(0, pairs.find(','));
    const std::string lower = pairs.substr(pairs.find(',') + 1);
    EXPECT_EQ(upper.substr(0, 26), "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(lower.substr(0, 26), "abcdefghijklmnopqrstuvwxyz");
    ASSERT_EQ(upper.size(), lower.size());
    EXPECT_LE(lower.size(), 65U);
    for (std::size_t i = 0; i < lower.size(); ++i) {
        EXPECT_TRUE(isLowerLetter(lower[i]));
        EXPECT_EQ(upper[i], upperCase(lower[i]));
        // Strictly rising codes also mean that no letter occurs twice.
        if (i > 0) {
            EXPECT_LT(static_cast<unsigned char>(lower[i - 1]),
                      static_cast<unsigned char>(lower[i]));
        }
    }
    EXPECT_NE(lower.find(cp1252("é")), std::string::npos);
    EXPECT_EQ(upper[lower.find(cp1252("é"))], cp1252("É")[0]);
    // This pair shows that the capital has to be looked up: é and É are 32 codes apart (E9 and
    // C9), but ÿ is FF and its capital is 9F.
    EXPECT_EQ(upper[lower.find(cp1252("ÿ"))], cp1252("Ÿ")[0]);
}

TEST_F(LocaleSettingsTest, CaseSources) {
    setLingoError(99);
    EXPECT_EQ(caseSetting(0), builtCasePairs());
    EXPECT_EQ(lingoError(), 0);
    EXPECT_EQ(caseSetting(kEnvironmentSettings | kProjectLanguage), "WINDOWS");
    // The table form without a file: empty, with the error number 6.
    setProjectIni(dir_.file("missing.irf"));
    EXPECT_EQ(caseSetting(kTableFile), "");
    EXPECT_EQ(lingoError(), kCaseStringNotFound);
    languageFile("CLACASE=AB,ab\n");
    EXPECT_EQ(caseSetting(kProjectLanguage), "AB,ab");
    EXPECT_EQ(lingoError(), 0);
    languageFile("");
    // Unlike the collating sequence, the case setting has no built fallback for a missing entry:
    // the text is empty.
    EXPECT_EQ(caseSetting(kProjectLanguage), "");
    EXPECT_EQ(lingoError(), kCaseStringNotFound);
}

// Twelve fields of 13 characters, 156 in all. "Mon1abc" is followed by six blanks and "Mon10abc"
// by five, so the names have to be cut out by place and their trailing blanks dropped.
std::string callerMonthTable() {
    std::string table;
    for (int month = 1; month <= 12; ++month) {
        table += runtime::padRight("Mon" + std::to_string(month) + "abc", 13);
    }
    return table;
}

TEST_F(LocaleSettingsTest, MonthNames) {
    EXPECT_EQ(monthNameList("", 0), kEnglishMonths);
    // A table of blanks counts as no table, so the built names are used here too.
    EXPECT_EQ(monthNameList("   ", option::kUpperCaseMonthName),
              "JANUARY,FEBRUARY,MARCH,APRIL,MAY,JUNE,JULY,AUGUST,SEPTEMBER,OCTOBER,NOVEMBER,"
              "DECEMBER");
    test::writeWinIni("sLanguage=deu");
    EXPECT_EQ(monthNameList("", 0), cp1252("Januar,Februar,März,April,Mai,Juni,Juli,August,"
                                           "September,Oktober,November,Dezember"));
    // The names are cut in code page 1252, where ä is a single byte, so three characters of "März"
    // give "Mär".
    EXPECT_EQ(monthNameList("", option::kAbbreviatedMonthName),
              cp1252("Jan,Feb,Mär,Apr,Mai,Jun,Jul,Aug,Sep,Okt,Nov,Dez"));
}

TEST_F(LocaleSettingsTest, MonthNamesFromTheLanguageFile) {
    // The entry is returned as it stands: nothing checks that it holds twelve names.
    languageFile("CLAMONTH=Jan,Feb,...\n");
    EXPECT_EQ(monthNameList("", kProjectLanguage), "Jan,Feb,...");
    // The environment bit does not stop the look-up.
    EXPECT_EQ(monthNameList("", kProjectLanguage | kEnvironmentSettings), "Jan,Feb,...");
    // A caller's table is used without a look-up; the error number stays.
    setLingoError(99);
    EXPECT_EQ(monthNameList(callerMonthTable(), kProjectLanguage),
              "Mon1abc,Mon2abc,Mon3abc,Mon4abc,Mon5abc,Mon6abc,Mon7abc,Mon8abc,Mon9abc,Mon10abc,"
              "Mon11abc,Mon12abc");
    EXPECT_EQ(lingoError(), 99);
    languageFile("");
    EXPECT_EQ(monthNameList("", kProjectLanguage), kEnglishMonths);
    EXPECT_EQ(lingoError(), kMonthNamesNotFound);
}

struct AbbreviationCase {
    // No value means the default length, which gives the same names as 3.
    std::optional<int32_t> length;
    std::string expected;
};

class AbbreviationTest : public LocaleSettingsTest,
                         public ::testing::WithParamInterface<AbbreviationCase> {};

TEST_P(AbbreviationTest, CutsEveryName) {
    EXPECT_EQ(abbreviatedMonthNameList("", GetParam().length, 0), GetParam().expected);
}

// A length of 5 cuts "January" to "Janua" and leaves "March" whole. The longest name, "September",
// has 9 characters, so 20, 30 and INT32_MAX change nothing. Zero and negative lengths leave twelve
// empty names, which is 11 commas.
INSTANTIATE_TEST_SUITE_P(
    Lengths, AbbreviationTest,
    ::testing::Values(
        AbbreviationCase{std::nullopt, "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec"},
        AbbreviationCase{3, "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec"},
        AbbreviationCase{5, "Janua,Febru,March,April,May,June,July,Augus,Septe,Octob,Novem,Decem"},
        AbbreviationCase{30, std::string(kEnglishMonths)},
        AbbreviationCase{20, std::string(kEnglishMonths)},
        AbbreviationCase{1, "J,F,M,A,M,J,J,A,S,O,N,D"}, AbbreviationCase{0, ",,,,,,,,,,,"},
        AbbreviationCase{-7, ",,,,,,,,,,,"},
        AbbreviationCase{INT32_MAX, std::string(kEnglishMonths)}));

TEST_F(LocaleSettingsTest, AbbreviationSources) {
    languageFile("CLAMON=jan,feb\n");
    setLingoError(99);
    EXPECT_EQ(abbreviatedMonthNameList("", std::nullopt, kProjectLanguage), "jan,feb");
    EXPECT_EQ(lingoError(), 0);
    // Here the environment bit does stop the look-up, in contrast to the full month names.
    EXPECT_EQ(abbreviatedMonthNameList("", std::nullopt, kProjectLanguage | kEnvironmentSettings),
              "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec");
    // The caller's table wins over the entry in the file. Cut to 4 characters, "Mon10abc",
    // "Mon11abc" and "Mon12abc" all become "Mon1"; names that become equal are kept.
    EXPECT_EQ(abbreviatedMonthNameList(callerMonthTable(), 4, kProjectLanguage),
              "Mon1,Mon2,Mon3,Mon4,Mon5,Mon6,Mon7,Mon8,Mon9,Mon1,Mon1,Mon1");
    EXPECT_EQ(lingoError(), 0);
    languageFile("");
    EXPECT_EQ(abbreviatedMonthNameList("", std::nullopt, kProjectLanguage),
              "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec");
    EXPECT_EQ(lingoError(), kAbbreviatedMonthNamesNotFound);
}

TEST_F(LocaleSettingsTest, AmPmNames) {
    setLingoError(99);
    EXPECT_EQ(amPmSetting(0), "WINDOWS");
    EXPECT_EQ(lingoError(), 0);
    languageFile("CLAAMPM=a.m.,p.m.\n");
    EXPECT_EQ(amPmSetting(kProjectLanguage), "a.m.,p.m.");
    EXPECT_EQ(amPmSetting(kProjectLanguage | kEnvironmentSettings), "WINDOWS");
    EXPECT_EQ(amPmSetting(0), "WINDOWS");
    languageFile("CLAAMPM=morning hours,afternoon hours\n");
    // The value is cut to 20 characters: "morning hours," takes 14 of them and leaves 6 for
    // "aftern".
    EXPECT_EQ(amPmSetting(kProjectLanguage), "morning hours,aftern");
    languageFile("CLAAMPM=morning hours       x\n");
    // The first 20 characters are the 13 of "morning hours" and seven blanks. The x falls away,
    // and the blanks then at the end are dropped, so trimming has to come after the cut.
    EXPECT_EQ(amPmSetting(kProjectLanguage), "morning hours");
    languageFile("");
    EXPECT_EQ(amPmSetting(kProjectLanguage), "WINDOWS");
    EXPECT_EQ(lingoError(), kAmPmNamesNotFound);
}

TEST_F(LocaleSettingsTest, ButtonCaptionsAndDigraphs) {
    EXPECT_EQ(buttonCaptions(0), "OK,&Yes,&No,&Abort,&Ignore,&Retry,Cancel,&Help");
    EXPECT_EQ(digraphSetting(0), "");
    languageFile("CLABUTTON=OK,&Ja,&Nein\nCLADIGRAPH=AEÄ\n");
    EXPECT_EQ(buttonCaptions(kProjectLanguage), "OK,&Ja,&Nein");
    EXPECT_EQ(buttonCaptions(kEnvironmentSettings), kDefaultButtonCaptions);
    EXPECT_EQ(digraphSetting(kProjectLanguage), "AEÄ");
    // The environment bit makes no difference to the digraphs, while for the button captions it
    // leads to the default.
    EXPECT_EQ(digraphSetting(kProjectLanguage | kEnvironmentSettings), "AEÄ");
    languageFile("");
    EXPECT_EQ(buttonCaptions(kProjectLanguage), kDefaultButtonCaptions);
    EXPECT_EQ(digraphSetting(kProjectLanguage), "");
}

// Every options value gives a result without a crash, and never a text with trailing blanks.
TEST_F(LocaleSettingsTest, AnyOptionsAreSafe) {
    languageFile("CLAMON=  \nCLAAMPM=x\n");
    // Zero, all bits, each of the 32 bits alone and all bits but one: 66 values, so unknown bits
    // are tried as well.
    std::vector<uint32_t> optionValues{0, 0xFFFFFFFF};
    for (int bit = 0; bit < 32; ++bit) {
        optionValues.push_back(uint32_t{1} << bit);
        optionValues.push_back(~(uint32_t{1} << bit));
    }
    // Every byte value except zero. Together with the empty table and the one of 4000 letters, far
    // longer than twelve fields of 13, this covers tables of unusual length and content.
    std::string binary;
    for (int byte = 1; byte < 256; ++byte) {
        binary += static_cast<char>(byte);
    }
    for (const uint32_t options : optionValues) {
        for (const std::string& table : {std::string(), std::string(4000, 'M'), binary}) {
            for (const std::string& text :
                 {caseSetting(options), monthNameList(table, options),
                  abbreviatedMonthNameList(table, 7, options), amPmSetting(options),
                  buttonCaptions(options), digraphSetting(options)}) {
                // The test for an empty text comes first because back() must not be called on an
                // empty string.
                EXPECT_TRUE(text.empty() || text.back() != ' ') << options;
            }
        }
    }
}

}  // namespace
}  // namespace warden::lingo
