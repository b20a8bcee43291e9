// Day and month names, long dates and times in words, driven by the regional settings in
// WIN.INI (or the language file) of the test's own system directory.
#include "intl/date_display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/library.h"
#include "intl/options.h"
#include "runtime/text/calendar.h"
#include "tests/intl/date_text_support.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo {
namespace {

using test::cp1252;
using test::writeWinIni;

// Sunday, 5 January 1997.
const int32_t kSunday = runtime::dateNumber(1997, 1, 5);

// Gives every test here the same starting point. The tests depend on process-wide settings,
// WIN.INI and the project language file, and write only the ones they need, so each must find both
// cleared.
class DateDisplayTest : public ::testing::Test {
  protected:
    // GoogleTest runs this after a failed check too, so one failing language case does not leave
    // its WIN.INI behind for the next test.
    void TearDown() override {
        test::removeWinIni();
        // By now the TempDir that a test body created is already destroyed, so a project path left
        // in place would point into a directory that the test no longer holds.
        setProjectIni("");
    }
};

// One language code with the names expected for it. Index 0 of days is Sunday and index 0 of
// months is January.
struct BuiltInNamesCase {
    std::string code;
    // Kept as UTF-8 because the source file is; cp1252() converts each name before the comparison,
    // since the names come back as single-byte text.
    std::array<std::string, 7> days;     // UTF-8
    std::array<std::string, 12> months;  // UTF-8
};

// Joins the clean-up of DateDisplayTest with GoogleTest's parameters, so WIN.INI is removed after
// every language.
class BuiltInNamesTest : public DateDisplayTest,
                         public ::testing::WithParamInterface<BuiltInNamesCase> {};

TEST_P(BuiltInNamesTest, NamesEveryDayAndMonthOfTheLanguage) {
    const BuiltInNamesCase& c = GetParam();
    writeWinIni("sLanguage=" + c.code);
    // kSunday has weekday 0, so kSunday + weekday runs from Sunday to Saturday, in the order of
    // the days array.
    for (int32_t weekday = 0; weekday < 7; ++weekday) {
        EXPECT_EQ(dayName(kSunday + weekday, "", option::kFullDayName),
                  cp1252(c.days[static_cast<std::size_t>(weekday)]))
            << c.code << " weekday " << weekday;
    }
    // Day 20 exists in every month, so each date is valid; month - 1 turns the calendar's 1 to 12
    // into the array's 0 to 11.
    for (int32_t month = 1; month <= 12; ++month) {
        EXPECT_EQ(monthName(runtime::dateNumber(1997, month, 20), "", 0),
                  cp1252(c.months[static_cast<std::size_t>(month - 1)]))
            << c.code << " month " << month;
    }
    // The code is reported as it was set, only in lower case, and not as the language it resolved
    // to: "DEU" gives "deu", while "xx" stays "xx" although its names are English.
    EXPECT_EQ(currentLanguage(), lowerCase(std::string_view(c.code)));
}

// Every code of the fifteen regional languages, with the names exactly as the tables hold them
// (French "Janvier" with its capital among lower-case months included).
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Languages, BuiltInNamesTest,
    ::testing::Values(
    BuiltInNamesCase{"dan", {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"},
                     {"januar", "februar", "marts", "april", "mai", "juni", "juli", "august", "september", "oktober", "november", "december"}},
    BuiltInNamesCase{"nld", {"zondag", "maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag"},
                     {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober", "november", "december"}},
    BuiltInNamesCase{"enu", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"}},
    BuiltInNamesCase{"eng", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"}},
    BuiltInNamesCase{"fin", {"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"},
                     {"tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu", "kesäkuu", "heinäkuu", "elokuu", "syyskuu", "lokauu", "marraskuu", "joulukuu"}},
    BuiltInNamesCase{"fra", {"dimanche", "lundi", "mardi", "mercedi", "jeudi", "vendredi", "samedi"},
                     {"Janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"}},
    BuiltInNamesCase{"frc", {"dimanche", "lundi", "mardi", "mercedi", "jeudi", "vendredi", "samedi"},
                     {"Janvier", "février", "mars", "avril", "mai", "juin", "juillet", "août", "septembre", "octobre", "novembre", "décembre"}},
    BuiltInNamesCase{"deu", {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
                     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"}},
    BuiltInNamesCase{"isl", {"sunnudagur", "mánudagur", "prõjudugur", "miõvikudagur", "fimmtudagur", "föstudagur", "laugardagur"},
                     {"janúar", "febrúar", "marz", "apríl", "maí", "júní", "júlí", "ágúst", "september", "október", "nóvember", "desémber"}},
    BuiltInNamesCase{"ita", {"domenica", "lunedì", "martedì", "mercoledì", "giovedì", "venerdì", "sabato"},
                     {"gennaio", "febbraio", "merzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre", "novembre", "dicembre"}},
    BuiltInNamesCase{"nor", {"søndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "lørdag"},
                     {"januar", "februar", "mars", "april", "mai", "juni", "juli", "august", "september", "oktober", "november", "desember"}},
    BuiltInNamesCase{"ptg", {"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"},
                     {"janeiro", "fevereio", "marco", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "decembro"}},
    BuiltInNamesCase{"esp", {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"},
                     {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Setiembre", "Octubre", "Noviembre", "Diciembre"}},
    BuiltInNamesCase{"esn", {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sábado"},
                     {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Setiembre", "Octubre", "Noviembre", "Diciembre"}},
    BuiltInNamesCase{"sve", {"Söndag", "Måndag", "Tisdag", "Onsdag", "Torsdag", "Fredag", "Lördag"},
                     {"Januari", "Februari", "Mars", "April", "Maj", "Juni", "Juli", "Augusti", "September", "Oktober", "November", "December"}},
        // The first two letters choose, in any letter case; anything else is English.
        BuiltInNamesCase{"DEU", {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
                         {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"}},
        BuiltInNamesCase{"xx", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                         {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"}},
        BuiltInNamesCase{"e", {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
                         {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"}}));
// clang-format on

TEST_F(DateDisplayTest, EnglishWithoutSettings) {
    // No WIN.INI is written in this test, so these are the names used when no language is set at
    // all.
    EXPECT_EQ(dayName(kSunday, "", 0), "Sunday");
    EXPECT_EQ(monthName(kSunday, "", 0), "January");
    // The fallback has a code of its own: with no sLanguage the answer is "enu", not an empty
    // text.
    EXPECT_EQ(currentLanguage(), "enu");
}

// Changes WIN.INI twice within one test. A language or name table kept from the first call would
// still give "Sonntag" at the second.
TEST_F(DateDisplayTest, ANewLanguageShowsAtTheNextCall) {
    writeWinIni("sLanguage=deu");
    EXPECT_EQ(dayName(kSunday, "", 0), "Sonntag");
    writeWinIni("sLanguage=ita");
    EXPECT_EQ(dayName(kSunday, "", 0), "domenica");
}

// kProjectLanguage decides which file the language comes from: with it the project's language file
// is read, without it WIN.INI.
TEST_F(DateDisplayTest, ProjectLanguageReadsTheLanguageFile) {
    // Must stay alive until the last dayName call, because the language file is read from this
    // directory.
    const test::TempDir dir;
    setProjectIni(dir.write("lang.ini", "[Intl]\nsLanguage=sve\n"));
    // WIN.INI gets a different language on purpose, so that the name returned shows which of the
    // two files was used.
    writeWinIni("sLanguage=deu");
    EXPECT_EQ(dayName(kSunday, "", option::kProjectLanguage), cp1252("Söndag"));
    EXPECT_EQ(dayName(kSunday, "", 0), "Sonntag");
}

// The tables are flat texts with a fixed 13 characters per name, 7 * 13 = 91 for the days and 12 *
// 13 = 156 for the months, so name n starts at n * 13.
TEST(BuiltInTables, AreThirteenCharacterNames) {
    EXPECT_EQ(builtInDayTable("en").size(), kDayTableLength);
    EXPECT_EQ(builtInMonthTable("en").size(), kMonthTableLength);
    // The second entry, at offset 13, is Monday. "segunda-feira" fills all 13 characters and
    // leaves no blank, so a narrower entry would cut it.
    EXPECT_EQ(builtInDayTable("pt").substr(kNameWidth, kNameWidth), "segunda-feira");
    // An empty code picks the English table. "January" has 7 letters and is padded with 6 blanks
    // to keep the next name at offset 13.
    EXPECT_EQ(builtInMonthTable("").substr(0, kNameWidth), "January      ");
}

// The weekday must lie between 0 and 6 for negative numbers as well, but the C++ remainder takes
// the sign of the dividend. INT32_MIN % 7 is -2, and adding 7 before the second remainder gives 5;
// -1 gives 6 in the same way. INT32_MAX leaves 1.
TEST(DayOfWeek, IsTheDayNumberModuloSevenForEveryNumber) {
    EXPECT_EQ(dayOfWeek(kSunday), 0);
    EXPECT_EQ(dayOfWeek(kSunday + 6), 6);
    EXPECT_EQ(dayOfWeek(0), 0);
    EXPECT_EQ(dayOfWeek(-1), 6);
    EXPECT_EQ(dayOfWeek(INT32_MIN), ((INT32_MIN % 7) + 7) % 7);
    EXPECT_EQ(dayOfWeek(INT32_MAX), INT32_MAX % 7);
}

// A caller's table of seven 13-character names.
std::string callerDays() {
    std::string table;
    for (const char* name : {"Sol", "Luna", "Mars", "Mercurius", "Jupiter", "Venus", "Saturnus"}) {
        // Pads each name to the full entry width. A name may have at most kNameWidth characters,
        // because the subtraction is unsigned and would wrap to a huge count; the longest here,
        // "Mercurius", has 9.
        table += std::string(name) + std::string(kNameWidth - std::string(name).size(), ' ');
    }
    return table;
}

// One row for both the day-name and the month-name suite: the regional language, the date, the
// caller's table, the options and the text wanted.
struct NameCase {
    std::string language;
    int32_t date;
    // Empty stands for no table from the caller, which leaves the choice to the language.
    std::string table;
    uint32_t options;
    std::string expected;  // UTF-8
};

// Runs the NameCase rows against dayName, with WIN.INI cleaned up after each row.
class DayNameTest : public DateDisplayTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DayNameTest, CutsAndCasesTheName) {
    const NameCase& c = GetParam();
    // Written for rows with a caller's table too, so that "Sol" under "deu" proves the table beats
    // the language rather than the language being unset.
    writeWinIni("sLanguage=" + c.language);
    EXPECT_EQ(dayName(c.date, c.table, c.options), cp1252(c.expected));
}

// When options conflict, the full name beats the cut to two, and the cut to two beats the cut to
// three. Proper case raises only the first letter, so "Segunda-feira" keeps its small f. A
// shortened caller's table is still used by position: 30 characters reach the "Mars" at offset 26,
// while 40 characters end before Saturday's entry at 6 * 13 = 78, which gives an empty name and
// not the German one.
INSTANTIATE_TEST_SUITE_P(
    Options, DayNameTest,
    ::testing::Values(
        NameCase{"deu", kSunday, "", option::kDayNameOf3, "Son"},
        NameCase{"deu", kSunday, "", option::kDayNameOf2, "So"},
        NameCase{"deu", kSunday, "", option::kDayNameOf2 | option::kDayNameOf3, "So"},
        NameCase{"deu", kSunday, "", option::kFullDayName | option::kDayNameOf2, "Sonntag"},
        NameCase{"deu", kSunday + 3, "", 0, "Mittwoch"}, NameCase{"dan", kSunday, "", 0, "søndag"},
        NameCase{"dan", kSunday, "", option::kProperCaseNames, "Søndag"},
        NameCase{"dan", kSunday + 6, "", option::kProperCaseNames | option::kDayNameOf3, "Lør"},
        NameCase{"ptg", kSunday + 1, "", option::kProperCaseNames, "Segunda-feira"},
        NameCase{"frc", kSunday + 3, "", 0, "mercedi"}, NameCase{"xx", kSunday, "", 0, "Sunday"},
        // A caller's table wins; a blank one falls back to the built-in table.
        NameCase{"deu", kSunday, callerDays(), 0, "Sol"},
        NameCase{"deu", kSunday + 3, callerDays(), option::kDayNameOf3, "Mer"},
        NameCase{"deu", kSunday, std::string(kDayTableLength, ' '), 0, "Sonntag"},
        // Only the first 91 characters are the table; a short table has blank places.
        NameCase{"deu", kSunday + 6, callerDays() + "Extra", 0, "Saturnus"},
        NameCase{"deu", kSunday + 6, callerDays().substr(0, 40), 0, ""},
        NameCase{"deu", kSunday + 2, callerDays().substr(0, 30), 0, "Mars"},
        // Any day number has a weekday, even one that is not a valid date.
        NameCase{"enu", 0, "", 0, "Sunday"}, NameCase{"enu", -1, "", 0, "Saturday"},
        NameCase{"enu", INT32_MAX, "", 0,
                 std::array<std::string, 7>{"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday",
                                            "Friday", "Saturday"}[INT32_MAX % 7]}));

// Names under [Day Names] replace entries of the built-in table one by one. The keys count from 1
// for Sunday, so 4 is Wednesday, which is kSunday + 3.
TEST_F(DateDisplayTest, DayNamesFromTheLanguageFile) {
    const test::TempDir dir;
    setProjectIni(
        dir.write("lang.ini", "[Intl]\nsLanguage=deu\n[Day Names]\n1=Sun-day\n4=Wodensday\n"));
    // WIN.INI differs in both language and day name, so a wrong source would show up as "Ignored"
    // or as an English name.
    writeWinIni("sLanguage=enu", "[Day Names]\n1=Ignored\n");
    // Both options are needed: one asks for names from a file, the other points at the project's
    // language file. The last check of this test leaves the second one out.
    const uint32_t fromFile = option::kDayNamesFromResourceFile | option::kProjectLanguage;
    EXPECT_EQ(dayName(kSunday, "", fromFile), "Sun-day");
    // The cut is made after the replacement, so it shortens the file's "Wodensday" and not the
    // German "Mittwoch".
    EXPECT_EQ(dayName(kSunday + 3, "", fromFile | option::kDayNameOf3), "Wod");
    // A missing entry keeps the table's name.
    EXPECT_EQ(dayName(kSunday + 1, "", fromFile), "Montag");
    // A caller's table is not replaced, and WIN.INI is never read for names.
    EXPECT_EQ(dayName(kSunday, callerDays(), fromFile), "Sol");
    // Without kProjectLanguage the language comes from WIN.INI, here English, and neither file's
    // [Day Names] entry is taken.
    EXPECT_EQ(dayName(kSunday, "", option::kDayNamesFromResourceFile), "Sunday");
}

// A caller's table of twelve 13-character names.
std::string callerMonths() {
    std::string table;
    for (int month = 1; month <= 12; ++month) {
        // Numbered names make a wrong offset visible, as the result tells which entry was read.
        // The longest, "Month12", has 7 characters and so fits the entry.
        const std::string name = "Month" + std::to_string(month);
        table += name + std::string(kNameWidth - name.size(), ' ');
    }
    return table;
}

// Uses the same row type as DayNameTest, but here only the month of the date matters.
class MonthNameTest : public DateDisplayTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(MonthNameTest, CutsAndCasesTheName) {
    const NameCase& c = GetParam();
    writeWinIni("sLanguage=" + c.language);
    // The expected text is converted first, so "FÉVRIER" also checks that the accented letter is
    // raised within the single-byte character set.
    EXPECT_EQ(monthName(c.date, c.table, c.options), cp1252(c.expected));
}

// February's names differ between English, French and German, so a name from the wrong language
// cannot pass unnoticed.
const int32_t kFebruary = runtime::dateNumber(1997, 2, 14);

// The full name beats the abbreviation and upper case beats proper case. An abbreviation is the
// first three characters of whichever name was chosen, so "Month2" becomes "Mon". A table of
// blanks counts as absent and gives "Februar", but one cut to 100 characters still counts:
// December would start at 11 * 13 = 143, so its name is empty.
INSTANTIATE_TEST_SUITE_P(
    Options, MonthNameTest,
    ::testing::Values(
        NameCase{"enu", kFebruary, "", 0, "February"},
        NameCase{"enu", kFebruary, "", option::kAbbreviatedMonthName, "Feb"},
        NameCase{"enu", kFebruary, "", option::kFullMonthName, "February"},
        NameCase{"enu", kFebruary, "", option::kFullMonthName | option::kAbbreviatedMonthName,
                 "February"},
        NameCase{"fra", kFebruary, "", 0, "février"},
        NameCase{"fra", kFebruary, "", option::kProperCaseNames, "Février"},
        NameCase{"fra", kFebruary, "", option::kUpperCaseMonthName, "FÉVRIER"},
        NameCase{"fra", kFebruary, "", option::kUpperCaseMonthName | option::kProperCaseNames,
                 "FÉVRIER"},
        NameCase{"deu", runtime::dateNumber(2024, 3, 31), "", option::kAbbreviatedMonthName, "Mär"},
        // The runtime's own formatting gives English names whatever the language.
        NameCase{"deu", kFebruary, "", option::kRuntimeMonthName, "February"},
        NameCase{"deu", kFebruary, "", option::kRuntimeMonthName | option::kAbbreviatedMonthName,
                 "Feb"},
        NameCase{"deu", kFebruary, "", option::kRuntimeMonthName | option::kUpperCaseMonthName,
                 "FEBRUARY"},
        // A caller's table wins, also over the runtime's formatting.
        NameCase{"deu", kFebruary, callerMonths(), 0, "Month2"},
        NameCase{"deu", kFebruary, callerMonths(), option::kRuntimeMonthName, "Month2"},
        NameCase{"deu", kFebruary, callerMonths(), option::kAbbreviatedMonthName, "Mon"},
        NameCase{"deu", kFebruary, std::string(200, ' '), 0, "Februar"},
        NameCase{"deu", runtime::dateNumber(1997, 12, 1), callerMonths().substr(0, 100), 0, ""},
        // An invalid date has no month.
        NameCase{"enu", 0, "", 0, ""}, NameCase{"enu", -5, "", 0, ""},
        NameCase{"enu", INT32_MAX, "", option::kRuntimeMonthName, ""}));

// One format with its options and result. There is no language field because the suite runs
// without WIN.INI and therefore with English names.
struct LongDateCase {
    // Either letter case works for the elements, so "D/M/Y" gives "5 1 1997": the slashes are
    // skipped, and every element after the first gets one blank before it.
    std::string format;
    // Options override what the run length asks for: "d yyyy" with kTwoDigitYear gives "5 97", and
    // "d M yy" with kFullMonthName gives "5 January 97".
    uint32_t options;
    // Plain ASCII in every row, so it is compared without a conversion from UTF-8.
    std::string expected;
};

class LongDateTest : public DateDisplayTest, public ::testing::WithParamInterface<LongDateCase> {};

// Passes the format straight to longDateWithFormat, so the rows do not depend on sLongDate. Both
// tables are empty, which selects the built-in names.
TEST_P(LongDateTest, FollowsTheFormat) {
    const LongDateCase& c = GetParam();
    EXPECT_EQ(longDateWithFormat(c.format, kSunday, "", "", c.options), c.expected)
        << "format " << c.format;
}

// A run of d's names the day only at the start: after quoted text, "'On 'dddd" gives "On 05". Five
// M's match no month form, so that element vanishes together with its blank. The limit of 30
// characters is tested from both sides: the quoted alphabet takes 28, so a "yy" right after it
// fits exactly and prints 97, while three blanks push "yyyy" past the limit and the year is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Elements, LongDateTest,
    ::testing::Values(
        LongDateCase{"dddd, MMMM d, yyyy", 0, "Sunday, January 5, 1997"},
        LongDateCase{"dddd, MMMM d, yyyy", option::kLongDateWithoutDayName, "January 5, 1997"},
        LongDateCase{"ddd, dd MMM yy", 0, "Sun, 05 Jan 97"},
        // The day of the week: four letters or the full-name option keep the whole name.
        LongDateCase{"ddd d", 0, "Sun 5"}, LongDateCase{"ddd d", option::kFullDayName, "Sunday 5"},
        LongDateCase{"ddddd d", 0, "Sun 5"},
        // The day name comes from DAYNAME with the caller's options, so its cuts apply too.
        LongDateCase{"DDDD d", option::kDayNameOf2, "Su 5"},
        LongDateCase{"dddd d", option::kDayNameOf3, "Sun 5"},
        LongDateCase{"dddd d", option::kDayNameOf2 | option::kFullDayName, "Sunday 5"},
        LongDateCase{"ddd d", option::kDayNameOf2, "Su 5"},
        LongDateCase{"dddd d", option::kProperCaseNames, "Sunday 5"},
        // A run of fewer than three is the day itself.
        LongDateCase{"dd MMMM", 0, "05 January"},
        LongDateCase{"d MMMM", option::kTwoDigitDayOrHour, "05 January"},
        LongDateCase{"D/M/Y", 0, "5 1 1997"},
        // Month elements by their length; the month-name options win over every length.
        LongDateCase{"d m yy", 0, "5 1 97"}, LongDateCase{"d MM yy", 0, "5 01 97"},
        LongDateCase{"d MMM yy", 0, "5 Jan 97"}, LongDateCase{"d MMMM yy", 0, "5 January 97"},
        LongDateCase{"dddd, MMMMM d, yyyy", 0, "Sunday, 5, 1997"},
        LongDateCase{"d M yy", option::kFullMonthName, "5 January 97"},
        LongDateCase{"d MMMM yy", option::kAbbreviatedMonthName, "5 Jan 97"},
        LongDateCase{"d MM yy", option::kFullMonthName | option::kAbbreviatedMonthName,
                     "5 January 97"},
        LongDateCase{"d MMMM", option::kUpperCaseMonthName, "5 JANUARY"},
        // Year elements: exactly two letters give two digits; the year options win.
        LongDateCase{"d y", 0, "5 1997"}, LongDateCase{"d yyy", 0, "5 1997"},
        LongDateCase{"d yyyy", option::kTwoDigitYear, "5 97"},
        LongDateCase{"d yy", option::kFourDigitYear, "5 1997"},
        LongDateCase{"d yy", option::kTwoDigitYear | option::kFourDigitYear, "5 1997"},
        // Quoted text: each run of blanks is one blank before the next character.
        LongDateCase{"d'  of  'MMMM", 0, "5 of January"},
        LongDateCase{"d' x  'MMMM", 0, "5 x January"}, LongDateCase{"d' de", 0, "5 de"},
        LongDateCase{"'On 'dddd", 0, "On 05"}, LongDateCase{"''d", 0, "5"},
        // A leading "," or "." goes.
        LongDateCase{"',' d MMMM", 0, "5 January"},
        LongDateCase{"dddd, d. MMMM yyyy", option::kLongDateWithoutDayName, "5. January 1997"},
        LongDateCase{"dd.MM.yyyy", 0, "05. 01. 1997"},
        // Only three date elements after the day name.
        LongDateCase{"dddd d MMMM yyyy d", 0, "Sunday 5 January 1997"},
        LongDateCase{"d M y 'tail'", 0, "5 1 1997"},
        // Other characters are skipped; only the first 30 characters count.
        LongDateCase{"dddd#! d", 0, "Sunday 5"},
        LongDateCase{"'abcdefghijklmnopqrstuvwxyz'   yyyy", 0, "abcdefghijklmnopqrstuvwxyz"},
        LongDateCase{"'abcdefghijklmnopqrstuvwxyz'yy", 0, "abcdefghijklmnopqrstuvwxyz 97"},
        LongDateCase{"", 0, ""}, LongDateCase{"   ", 0, ""},
        LongDateCase{"dddd", option::kLongDateWithoutDayName, ""}));

TEST_F(DateDisplayTest, LongDateInSpanishAfterTheRegionalFormat) {
    // The format has 26 characters and so stays within the 30 that are read. The blanks inside the
    // quotes become the single blanks around each "de".
    writeWinIni("sLanguage=esp\nsLongDate=dddd d' de 'MMMM' de 'yyyy");
    EXPECT_EQ(longDate(kSunday, "", "", 0), "Domingo 5 de Enero de 1997");
}

// With no sLongDate set, the result matches that of the format "dddd, MMMM d, yyyy". Leaving out
// the day name also drops the comma that followed it.
TEST_F(DateDisplayTest, LongDateWithTheDefaultFormat) {
    EXPECT_EQ(longDate(kSunday, "", "", 0), "Sunday, January 5, 1997");
    EXPECT_EQ(longDate(kSunday, "", "", option::kLongDateWithoutDayName), "January 5, 1997");
}

TEST_F(DateDisplayTest, LongDateUsesTheCallersTables) {
    // 28 days are four whole weeks, so the date is again a Sunday, 2 February 1997, and falls in
    // the second month of the caller's table. The month table is passed before the day table.
    EXPECT_EQ(longDate(kSunday + 28, callerMonths(), callerDays(), 0), "Sol, Month2 2, 1997");
}

// Found by fuzzing: a caller's day name that starts with a blank keeps it when no date element
// follows (only elements take the leading blanks away). The options hold the cut to 2
// characters, which the day name takes on.
TEST_F(DateDisplayTest, LongDateOfADayNameAloneKeepsItsLeadingBlank) {
    // Monday's name starts at offset 13, which is a blank followed by "yE,". The text has 33
    // characters, enough for two whole entries and part of a third.
    const std::string days = "ddd mEEdEM d, yE,MMMM d,(MyyyyMd ";
    // The two option values differ in the length of the cut, two characters here and three in the
    // next check. The E after the run of d's is not an element and is skipped, so nothing follows
    // the name.
    EXPECT_EQ(longDateWithFormat("dddddddE", kSunday + 1, "", days, 0x20205E20), " y");
    EXPECT_EQ(longDateWithFormat("dddddddE", kSunday + 1, "", days, 0x20205E10), " yE");
    // Seven d's without options cut the name to " yE", as any run other than four does. The day
    // element that follows then removes the leading blank before it adds " 6".
    EXPECT_EQ(longDateWithFormat("ddddddd d", kSunday + 1, "", days, 0), "yE 6");
}

TEST_F(DateDisplayTest, LongDateIsCutToFortyCharacters) {
    // Tables without a single blank make every name its full 13 characters, the longest a name can
    // be.
    const std::string days(kDayTableLength, 'D');
    const std::string months(kMonthTableLength, 'M');
    // Uncut, this format would give four names of 13 characters and three blanks, 55 in all.
    writeWinIni("sLongDate=dddd MMMM MMMM MMMM");
    // 13 + 1 + 13 + 1 leaves 12 of the 40 characters, so the cut falls inside the second month and
    // the third never appears.
    const std::string expected =
        std::string(13, 'D') + ' ' + std::string(13, 'M') + ' ' + std::string(12, 'M');
    EXPECT_EQ(longDate(kSunday, months, days, 0), expected);
}

// The whole text is empty, day name included, even though dayName alone still gives "Sunday" for
// day number 0.
TEST_F(DateDisplayTest, LongDateOfAnInvalidDateIsEmpty) {
    EXPECT_EQ(longDate(0, "", "", 0), "");
    EXPECT_EQ(longDate(INT32_MIN, "", "", 0), "");
}

// One call of rewriteTime: a time already formatted by the runtime, the picture it was formatted
// with, and the regional settings to apply to it.
struct RewriteTimeCase {
    std::string runtimeText;
    std::string picture;
    TimeSettings settings;
    // The time in hundredths of a second. In these rows it supplies only the hundredths: 5070907
    // adds "07", while hours, minutes and seconds come from runtimeText.
    int32_t time;
    uint32_t options;
    std::string expected;
};

// Builds settings from the separator alone, with defaults that leave the AM and PM marks and the
// decimal point as they are, so each row names only what it changes.
TimeSettings settingsWith(std::string separator, int32_t leadingZero = 0,
                          std::string morning = "AM", std::string afternoon = "PM",
                          std::string decimal = ".") {
    // The values are given by position, so their order must follow the fields of TimeSettings.
    return TimeSettings{std::move(separator), leadingZero, std::move(morning), std::move(afternoon),
                        std::move(decimal)};
}

// Needs no DateDisplayTest underneath, because all settings arrive as arguments and no file is
// written.
class RewriteTimeTest : public ::testing::TestWithParam<RewriteTimeCase> {};

TEST_P(RewriteTimeTest, AppliesTheRegionalSettings) {
    const RewriteTimeCase& c = GetParam();
    EXPECT_EQ(rewriteTime(c.runtimeText, c.picture, c.settings, c.time, c.options), c.expected);
}

// The leading zero only fills a one-digit hour, so "12:00AM" keeps its length. Hundredths need a
// time with seconds: "@T5" has them without separators and becomes "140509.07", while "@T1" has
// none and stays "14:05". An empty runtime text stays empty even when hundredths are asked for.
INSTANTIATE_TEST_SUITE_P(
    Settings, RewriteTimeTest,
    ::testing::Values(
        RewriteTimeCase{"14:05", "@T1", settingsWith("."), 0, 0, "14.05"},
        RewriteTimeCase{"9:05AM", "@T3", settingsWith(":", 1, "am"), 0, 0, "09:05am"},
        RewriteTimeCase{"9:05AM", "@T3", settingsWith(":", 0, "am"), 0, 0, "9:05am"},
        RewriteTimeCase{"9:05", "@T1", settingsWith(":"), 0, option::kTwoDigitDayOrHour, "09:05"},
        RewriteTimeCase{"9:05:07", "@T4", settingsWith("."), 0, 0, "9.05.07"},
        // A blank separator replaces the colons but never brings a leading zero.
        RewriteTimeCase{"9:05", "@T1", settingsWith(""), 0, option::kTwoDigitDayOrHour, "9 05"},
        RewriteTimeCase{"9:05", "@T1", settingsWith(" ", 1), 0, 0, "9 05"},
        // The marks keep two characters; an empty mark leaves none.
        RewriteTimeCase{"2:05PM", "@T3", settingsWith(":", 0, "AM", "nachm."), 0, 0, "2:05na"},
        RewriteTimeCase{"2:05PM", "@T3", settingsWith(":", 0, "AM", ""), 0, 0, "2:05"},
        RewriteTimeCase{"12:00AM", "@T3", settingsWith(":", 1, "vorm."), 0, 0, "12:00vo"},
        // Hundredths go before the mark, or at the end of a time with seconds.
        RewriteTimeCase{"14:05:09", "@T4", settingsWith(":"), 5070907, option::kTimeWithHundredths,
                        "14:05:09.07"},
        RewriteTimeCase{"14:05:09", "@T4", settingsWith(":", 0, "AM", "PM", ","), 5070999,
                        option::kTimeWithHundredths, "14:05:09,99"},
        RewriteTimeCase{"2:05:09PM", "@T6", settingsWith(":"), 5070907, option::kTimeWithHundredths,
                        "2:05:09.07PM"},
        RewriteTimeCase{"140509", "@T5", settingsWith(":"), 5070907, option::kTimeWithHundredths,
                        "140509.07"},
        RewriteTimeCase{"14:05", "@T1", settingsWith(":"), 5070907, option::kTimeWithHundredths,
                        "14:05"},
        RewriteTimeCase{"14:05:09", "@T4", settingsWith(":"), 5070907, 0, "14:05:09"},
        RewriteTimeCase{"", "@T1", settingsWith(":"), -1, option::kTimeWithHundredths, ""}));

// One time with the WIN.INI settings it is shown under. Unlike the rewriteTime rows, these go
// through the whole path from the file to the finished text.
struct TimeDisplayCase {
    // The setting lines as they are written to WIN.INI, separated by line breaks; empty means that
    // no clock setting is given.
    std::string intl;
    int32_t time;
    uint32_t options;
    std::string expected;
};

class TimeDisplayTest : public DateDisplayTest,
                        public ::testing::WithParamInterface<TimeDisplayCase> {};

TEST_P(TimeDisplayTest, WritesTheTimeOnTheRegionalClock) {
    const TimeDisplayCase& c = GetParam();
    writeWinIni(c.intl);
    EXPECT_EQ(timeDisplay(c.time, c.options), c.expected) << c.intl;
}

// Counts hundredths of a second from midnight, starting at 0: at(14, 5, 9, 7) is 50709 seconds *
// 100 + 7 = 5070907.
constexpr int32_t at(int32_t hours, int32_t minutes, int32_t seconds = 0, int32_t hundredths = 0) {
    return ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
}

// Midnight is "0:00" on the 24-hour clock but hour 12 on the other, as in "12:00:01,02AM". Asking
// for hundredths brings the seconds with it, without kTimeWithSeconds. The last time of the day,
// at(23, 59, 59, 99), is still shown; one hundredth later is outside it.
INSTANTIATE_TEST_SUITE_P(
    Clocks, TimeDisplayTest,
    ::testing::Values(
        // 24-hour clock.
        TimeDisplayCase{"iTime=1\nsTime=.", at(14, 5), 0, "14.05"},
        TimeDisplayCase{"iTime=1\nsTime=:", at(14, 5, 9, 7), option::kTimeWithHundredths,
                        "14:05:09.07"},
        TimeDisplayCase{"iTime=1\nsTime=:", at(14, 5, 9), option::kTimeWithSeconds, "14:05:09"},
        TimeDisplayCase{"iTime=1\nsTime=:\nsTLZero=1", at(9, 5), 0, "09:05"},
        TimeDisplayCase{"iTime=1\nsTime=:", at(9, 5), option::kTwoDigitDayOrHour, "09:05"},
        TimeDisplayCase{"iTime=1\nsTime=:", at(0, 0), 0, "0:00"},
        // 12-hour clock (also the clock without settings).
        TimeDisplayCase{"iTime=0\nsTime=:\nsTLZero=1\ns1159=am", at(9, 5), 0, "09:05am"},
        TimeDisplayCase{"iTime=0\nsTime=:\ns2359=pm", at(14, 5), 0, "2:05pm"},
        TimeDisplayCase{"iTime=0\nsTime=:\ns1159=morning", at(9, 5), 0, "9:05mo"},
        TimeDisplayCase{"iTime=0\nsTime=:", at(14, 5, 9, 7), option::kTimeWithHundredths,
                        "2:05:09.07PM"},
        TimeDisplayCase{"iTime=0\nsTime=:\nsDecimal=,", at(0, 0, 1, 2), option::kTimeWithHundredths,
                        "12:00:01,02AM"},
        TimeDisplayCase{"", at(14, 5), 0, "2:05PM"},
        TimeDisplayCase{"", at(23, 59, 59, 99), option::kTimeWithSeconds, "11:59:59PM"},
        // A time outside the day shows nothing.
        TimeDisplayCase{"iTime=1", -1, option::kTimeWithHundredths, ""},
        TimeDisplayCase{"iTime=1", runtime::kHundredthsPerDay, 0, ""},
        TimeDisplayCase{"iTime=1", INT32_MIN, 0, ""}));

// Every options value, and every odd table, gives a text without crashing or trailing blanks.
TEST_F(DateDisplayTest, AnyOptionsAndTablesAreSafe) {
    writeWinIni("sLanguage=isl\nsLongDate=dddd d. MMMM yyyy 'kl.'\niTime=1\nsTime=");
    // The fixed seed gives the same 64 values in every run, so a failure can be repeated.
    std::mt19937 random(20240501);
    // No option, every option, each bit alone and 64 random mixtures make 98 values.
    std::vector<uint32_t> optionValues{0, 0xFFFFFFFF};
    for (int bit = 0; bit < 32; ++bit) {
        // Shifting an unsigned 1 keeps bit 31 well defined.
        optionValues.push_back(uint32_t{1} << bit);
    }
    for (int i = 0; i < 64; ++i) {
        optionValues.push_back(static_cast<uint32_t>(random()));
    }
    std::string binary;
    // Bytes 1 to 255 include blanks, quotes, commas and accented letters, and give a table longer
    // than the 91 or 156 characters that are used.
    for (int byte = 1; byte < 256; ++byte) {
        binary += static_cast<char>(byte);
    }
    const std::vector<std::string> tables{"", "   ", std::string(5000, 'x'), binary, "a"};
    for (const uint32_t options : optionValues) {
        for (const std::string& table : tables) {
            // Mixes two real dates, one of them the last the runtime accepts, with numbers that
            // have a weekday but no month.
            for (const int32_t date : {kSunday, 0, -1, INT32_MAX, INT32_MIN, runtime::kLastDate}) {
                const std::string day = dayName(date, table, options);
                const std::string month = monthName(date, table, options);
                const std::string whole = longDate(date, table, table, options);
                EXPECT_LE(day.size(), 254U);
                EXPECT_LE(month.size(), kNameWidth);
                EXPECT_LE(whole.size(), 40U);
                for (const std::string* text : {&day, &month, &whole}) {
                    // The empty check comes first because back() must not be called on an empty
                    // string.
                    EXPECT_TRUE(text->empty() || text->back() != ' ');
                }
            }
        }
        for (const int32_t time : {0, at(12, 0), -1, INT32_MAX, INT32_MIN}) {
            const std::string shown = timeDisplay(time, options);
            EXPECT_TRUE(shown.empty() || shown.back() != ' ');
        }
    }
}

}  // namespace
}  // namespace warden::lingo
