// Regional settings from the user's locale: the entries ICU's patterns give for each locale, the
// pictures and texts made from them, the locale's categories, and that an entry present in the
// settings, the language and the names of days and months never come from the locale. Each case
// sets the environment itself; ICU brings its own data, so no system locale is needed. The
// expectations are those of ICU 72 (Debian 12): another ICU's patterns may differ.
#include "intl/regional_locale.h"

#include <gtest/gtest.h>
#include <unicode/uversion.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "intl/date_display.h"
#include "intl/language_file.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/regional_pictures.h"
#include "runtime/text/calendar.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr int kExpectedIcu = 72;

using Variables = std::map<std::string, std::string>;

// Every locale variable cleared, then LANG and the others as a case gives them.
class LocaleEnvironment {
  public:
    explicit LocaleEnvironment(const Variables& variables) {
        for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MONETARY", "LANG"}) {
            const auto given = variables.find(name);
            set_.emplace_back(name, given == variables.end() ? std::string() : given->second);
        }
    }

  private:
    std::deque<ScopedEnv> set_;
};

class RegionalLocaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (U_ICU_VERSION_MAJOR_NUM != kExpectedIcu) {
            GTEST_SKIP() << "the expectations are ICU " << kExpectedIcu << "'s; this is ICU "
                         << U_ICU_VERSION;
        }
    }
    void writeWinIni(const std::string& intl) const {
        dir_.write("WIN.INI", "[Intl]\nsLanguage=enu\n" + intl);
    }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    ScopedEnv windir_{"WINDIR", dir_.path().string()};
};

// What one locale gives: the entries (absent: nullopt) and what the builders make of them.
struct LocaleCase {
    std::string name;
    std::string lang;
    std::map<std::string, std::optional<std::string>> entries;
    std::string shortDate;
    std::string longDatePicture;
    std::string time;
    std::string number;
    std::string currency;
    std::string longDate;   // Sunday, 5 January 1997, with the English names of "sLanguage"
    std::string morning;    // 9:05
    std::string afternoon;  // 14:05
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<std::string> kEntries = {
    "iDate",     "sDate",       "sShortDate", "sLongDate", "iTime",     "sTime",
    "sTLZero",   "s1159",       "s2359",      "sDecimal",  "sThousand", "iDigits",
    "sCurrency", "iCurrDigits", "iCurrency",  "iNegCurr",  "sCountry"};

const std::map<std::string, std::optional<std::string>> kNothing = [] {
    std::map<std::string, std::optional<std::string>> none;
    for (const std::string& entry : kEntries) {
        none[entry] = std::nullopt;
    }
    return none;
}();

const LocaleCase kLocaleCases[] = {
    {"German",
     "de_DE.UTF-8",
     {{"iDate", "1"},
      {"sDate", "."},
      {"sShortDate", "dd.MM.yy"},
      {"sLongDate", "dddd, d. MMMM yyyy"},
      {"iTime", "1"},
      {"sTime", ":"},
      {"sTLZero", "1"},
      {"s1159", "AM"},
      {"s2359", "PM"},
      {"sDecimal", ","},
      {"sThousand", "."},
      {"iDigits", "3"},
      {"sCurrency", "\x80"},
      {"iCurrDigits", "2"},
      {"iCurrency", "3"},
      {"iNegCurr", "8"},
      {"sCountry", "Deutschland"}},
     "@D5.",
     "@D8",
     "@T1",
     "@N-9.`2",
     "@N-9.`2~ \x80~",
     "Sunday, 5. January 1997",
     "09:05",
     "14:05"},
    // French groups with U+202F, a narrow no-break space: a blank.
    {"French",
     "fr_FR.UTF-8",
     {{"iDate", "1"},
      {"sDate", "/"},
      {"sShortDate", "dd/MM/yyyy"},
      {"sLongDate", "dddd d MMMM yyyy"},
      {"iTime", "1"},
      {"sTime", ":"},
      {"sTLZero", "1"},
      {"s1159", "AM"},
      {"s2359", "PM"},
      {"sDecimal", ","},
      {"sThousand", " "},
      {"iDigits", "3"},
      {"sCurrency", "\x80"},
      {"iCurrDigits", "2"},
      {"iCurrency", "3"},
      {"iNegCurr", "8"},
      {"sCountry", "France"}},
     "@D6",
     "@D8",
     "@T1",
     "@N-9_`2",
     "@N-9_`2~ \x80~",
     "Sunday 5 January 1997",
     "09:05",
     "14:05"},
    // "h:mm a" with U+202F before the mark: a 12-hour clock.
    {"American",
     "en_US.UTF-8",
     {{"iDate", "0"},
      {"sDate", "/"},
      {"sShortDate", "M/d/yy"},
      {"sLongDate", "dddd, MMMM d, yyyy"},
      {"iTime", "0"},
      {"sTime", ":"},
      {"sTLZero", "0"},
      {"s1159", "AM"},
      {"s2359", "PM"},
      {"sDecimal", "."},
      {"sThousand", ","},
      {"iDigits", "3"},
      {"sCurrency", "$"},
      {"iCurrDigits", "2"},
      {"iCurrency", "0"},
      {"iNegCurr", "1"},
      {"sCountry", "United States"}},
     "@D1",
     "@D4",
     "@T3",
     "@N-9.2",
     "@N$-9.2",
     "Sunday, January 5, 1997",
     "9:05AM",
     "2:05PM"},
    // The zloty's sign "zł" is not in code page 1252: its ISO code. Grouping with U+00A0.
    {"Polish",
     "pl_PL.UTF-8",
     {{"iDate", "1"},
      {"sDate", "."},
      {"sShortDate", "d.MM.yyyy"},
      {"sLongDate", "dddd, d MMMM yyyy"},
      {"iTime", "1"},
      {"sTime", ":"},
      {"sTLZero", "1"},
      {"s1159", "AM"},
      {"s2359", "PM"},
      {"sDecimal", ","},
      {"sThousand", " "},
      {"iDigits", "3"},
      {"sCurrency", "PLN"},
      {"iCurrDigits", "2"},
      {"iCurrency", "3"},
      {"iNegCurr", "8"},
      {"sCountry", "Polska"}},
     "@D6.",
     "@D8",
     "@T1",
     "@N-9_`2",
     "@N-9_`2~ PLN~",
     "Sunday, 5 January 1997",
     "09:05",
     "14:05"},
    // "C" and "POSIX" mean the built-in defaults, and so does a locale ICU has no data for.
    {"C", "C", kNothing, "@D2", "@D4", "@T3_", "@N9..2", "@N$9.", "Sunday, January 5, 1997",
     "9:05AM", "2:05PM"},
    {"POSIX", "POSIX", kNothing, "@D2", "@D4", "@T3_", "@N9..2", "@N$9.", "Sunday, January 5, 1997",
     "9:05AM", "2:05PM"},
    {"UnknownToIcu", "xx_YY.UTF-8", kNothing, "@D2", "@D4", "@T3_", "@N9..2", "@N$9.",
     "Sunday, January 5, 1997", "9:05AM", "2:05PM"},
    {"Unset", "", kNothing, "@D2", "@D4", "@T3_", "@N9..2", "@N$9.", "Sunday, January 5, 1997",
     "9:05AM", "2:05PM"},
};

class LocaleCaseTest : public RegionalLocaleTest,
                       public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleCaseTest, GivesTheAbsentEntriesAndTheirPictures) {
    const LocaleCase& c = GetParam();
    const LocaleEnvironment environment(Variables{{"LANG", c.lang}});
    writeWinIni("RegionalFromLocale=1\n");
    for (const std::string& entry : kEntries) {
        EXPECT_EQ(localeSetting(entry), c.entries.at(entry)) << entry;
    }
    EXPECT_EQ(shortDatePicture(0), c.shortDate);
    EXPECT_EQ(longDatePicture(0), c.longDatePicture);
    EXPECT_EQ(timePicture(0), c.time);
    EXPECT_EQ(numberPicture({9, 2, std::nullopt, 0}), c.number);
    EXPECT_EQ(numberPicture({9, 2, std::nullopt, option::kCurrency}), c.currency);
    EXPECT_EQ(longDate(runtime::dateNumber(1997, 1, 5), {}, {}, 0), c.longDate);
    EXPECT_EQ(timeDisplay((9 * 3600 + 5 * 60) * 100, 0), c.morning);
    EXPECT_EQ(timeDisplay((14 * 3600 + 5 * 60) * 100, 0), c.afternoon);
}

INSTANTIATE_TEST_SUITE_P(Icu72, LocaleCaseTest, ::testing::ValuesIn(kLocaleCases),
                         [](const auto& locale) { return locale.param.name; });

// The rules of the translation, one entry each: quoted literals dropped, U+2019 an apostrophe,
// a symbol outside code page 1252 its ISO code, bidirectional marks dropped, Latin digits' own
// separators, a mark the code page cannot hold absent, a country name in English when its own
// cannot be held.
struct EntryCase {
    std::string locale;
    std::string entry;
    std::optional<std::string> value;
};

class LocaleEntryTest : public RegionalLocaleTest,
                        public ::testing::WithParamInterface<EntryCase> {};

TEST_P(LocaleEntryTest, FollowsTheRules) {
    const EntryCase& c = GetParam();
    const LocaleEnvironment environment(Variables{{"LANG", c.locale}});
    EXPECT_EQ(localeSetting(c.entry), c.value) << c.locale << " " << c.entry;
}

INSTANTIATE_TEST_SUITE_P(
    Icu72, LocaleEntryTest,
    ::testing::Values(
        // "EEEE, d 'de' MMMM 'de' y"
        EntryCase{"es_ES", "sLongDate", "dddd, d MMMM yyyy"}, EntryCase{"es_ES", "s1159", "a. m."},
        EntryCase{"es_ES", "sTLZero", "0"}, EntryCase{"de_CH", "sThousand", "'"},
        EntryCase{"de_CH", "sCurrency", "CHF"}, EntryCase{"de_CH", "iCurrency", "2"},
        EntryCase{"de_CH", "iNegCurr", "2"}, EntryCase{"ja_JP", "sCurrency", "JPY"},
        EntryCase{"ja_JP", "iCurrDigits", "0"}, EntryCase{"ja_JP", "iDate", "2"},
        EntryCase{"ja_JP", "sLongDate", "yyyy M d dddd"}, EntryCase{"ja_JP", "s1159", std::nullopt},
        EntryCase{"ja_JP", "sCountry", "Japan"}, EntryCase{"ar_EG", "sDate", "/"},
        EntryCase{"ar_EG", "sDecimal", "."}, EntryCase{"fi_FI", "sTime", "."},
        EntryCase{"fi_FI", "sLongDate", "dddd d. MMMM yyyy"},
        EntryCase{"hu_HU", "sShortDate", "yyyy. MM. dd."}),
    [](const auto& entry) { return entry.param.locale + "_" + entry.param.entry; });

TEST_F(RegionalLocaleTest, WithoutTheSwitchTheBuiltInDefaultsStay) {
    const LocaleEnvironment environment(Variables{{"LANG", "de_DE.UTF-8"}});
    for (const std::string switchLine : {"", "RegionalFromLocale=0\n", "RegionalFromLocale=no\n"}) {
        writeWinIni(switchLine);
        EXPECT_EQ(shortDatePicture(0), "@D2") << switchLine;
        EXPECT_EQ(numberPicture({9, 2, std::nullopt, 0}), "@N9..2") << switchLine;
    }
}

TEST_F(RegionalLocaleTest, AnEntryThatIsThereAlwaysWins) {
    const LocaleEnvironment environment(Variables{{"LANG", "de_DE.UTF-8"}});
    writeWinIni("RegionalFromLocale=1\nsDate=-\nsThousand=\niNegCurr=0\nsCurrency=EUR\n");
    EXPECT_EQ(shortDatePicture(0), "@D5-");
    EXPECT_EQ(numberPicture({9, 2, std::nullopt, 0}), "@N(9_`2)");
    EXPECT_EQ(currencySymbol(0), "EUR");
    EXPECT_EQ(intlSetting(0, "sDecimal", "."), ",") << "an absent one still comes from there";
}

// The language and the names of days and months follow "sLanguage" alone.
TEST_F(RegionalLocaleTest, TheLanguageAndTheNamesNeverComeFromTheLocale) {
    const LocaleEnvironment environment(Variables{{"LANG", "de_DE.UTF-8"}});
    dir().write("WIN.INI", "[Intl]\nRegionalFromLocale=1\n");
    EXPECT_EQ(languageName(0), "English (American)");
    EXPECT_EQ(dayName(runtime::dateNumber(1997, 1, 5), {}, 0), "Sunday");
    EXPECT_EQ(longDate(runtime::dateNumber(1997, 1, 5), {}, {}, 0), "Sunday, 5. January 1997");
    EXPECT_FALSE(isLocaleEntry("sLanguage"));
    EXPECT_EQ(localeSetting("sLanguage"), std::nullopt);
}

struct CategoryCase {
    std::string name;
    Variables environment;
    std::string shortDate;
    std::string number;
    std::string symbol;
};

class LocaleCategoryTest : public RegionalLocaleTest,
                           public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(LocaleCategoryTest, EachPartFollowsItsCategory) {
    const CategoryCase& c = GetParam();
    const LocaleEnvironment environment(c.environment);
    writeWinIni("RegionalFromLocale=1\n");
    EXPECT_EQ(shortDatePicture(0), c.shortDate);
    EXPECT_EQ(numberPicture({9, 2, std::nullopt, 0}), c.number);
    EXPECT_EQ(currencySymbol(0), c.symbol);
}

INSTANTIATE_TEST_SUITE_P(
    Icu72, LocaleCategoryTest,
    ::testing::Values(
        CategoryCase{"LangAlone", {{"LANG", "de_DE.UTF-8"}}, "@D5.", "@N-9.`2", "\x80"},
        CategoryCase{"LcAllWinsOverEverything",
                     {{"LC_ALL", "en_US.UTF-8"},
                      {"LC_TIME", "de_DE.UTF-8"},
                      {"LC_NUMERIC", "de_DE.UTF-8"},
                      {"LC_MONETARY", "pl_PL.UTF-8"},
                      {"LANG", "fr_FR.UTF-8"}},
                     "@D1",
                     "@N-9.2",
                     "$"},
        CategoryCase{"LcAllCMeansTheDefaults",
                     {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}},
                     "@D2",
                     "@N9..2",
                     "$"},
        // The sign of numbers is "iNegCurr", a monetary entry.
        CategoryCase{"EachCategoryItsOwn",
                     {{"LC_TIME", "fr_FR.UTF-8"},
                      {"LC_NUMERIC", "en_US.UTF-8"},
                      {"LC_MONETARY", "pl_PL.UTF-8"},
                      {"LANG", "de_DE.UTF-8"}},
                     "@D6",
                     "@N-9.2",
                     "PLN"},
        CategoryCase{"ACategoryInC",
                     {{"LC_NUMERIC", "POSIX"}, {"LANG", "de_DE.UTF-8"}},
                     "@D5.",
                     "@N-9..2",
                     "\x80"},
        CategoryCase{
            "AModifierIsDropped", {{"LANG", "de_DE.UTF-8@euro"}}, "@D5.", "@N-9.`2", "\x80"}),
    [](const auto& category) { return category.param.name; });

// With ProjectLanguage the switch is the language file's: WIN.INI's does not count.
TEST_F(RegionalLocaleTest, TheSwitchBelongsToTheSettingsFileRead) {
    const LocaleEnvironment environment(Variables{{"LANG", "de_DE.UTF-8"}});
    writeWinIni("RegionalFromLocale=1\n");
    setProjectIni(dir().write("lang.ini", "[Intl]\nsLanguage=deu\n"));
    EXPECT_EQ(shortDatePicture(option::kProjectLanguage), "@D2");
    setProjectIni(dir().write("lang.ini", "[Intl]\nsLanguage=deu\nRegionalFromLocale=1\n"));
    EXPECT_EQ(shortDatePicture(option::kProjectLanguage), "@D5.");
    EXPECT_EQ(dayName(runtime::dateNumber(1997, 1, 5), {}, option::kProjectLanguage), "Sonntag");
    setProjectIni("");
}

// The values follow the environment as it is at each call.
TEST_F(RegionalLocaleTest, AChangedEnvironmentShowsAtTheNextCall) {
    writeWinIni("RegionalFromLocale=1\n");
    for (int round = 0; round < 2; ++round) {
        {
            const LocaleEnvironment environment(Variables{{"LANG", "de_DE.UTF-8"}});
            EXPECT_EQ(shortDatePicture(0), "@D5.");
        }
        {
            const LocaleEnvironment environment(Variables{{"LANG", "en_US.UTF-8"}});
            EXPECT_EQ(shortDatePicture(0), "@D1");
        }
    }
}

TEST(UserLocaleName, TakesTheFirstVariableSetWithoutCodeSetOrModifier) {
    const LocaleEnvironment environment(
        Variables{{"LC_TIME", "sr_RS.UTF-8@latin"}, {"LANG", "de_DE.ISO-8859-1"}});
    EXPECT_EQ(userLocaleName("LC_TIME"), "sr_RS");
    EXPECT_EQ(userLocaleName("LC_NUMERIC"), "de_DE");
    const LocaleEnvironment cleared(Variables{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}});
    EXPECT_EQ(userLocaleName("LC_TIME"), "");
}

}  // namespace
}  // namespace warden::lingo
