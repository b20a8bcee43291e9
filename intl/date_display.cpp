// Dates and times in words; see date_display.h.
#include "intl/date_display.h"

#include <algorithm>
#include <array>
#include <optional>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/options.h"
#include "intl/regional_pictures.h"
#include "runtime/settings/profile.h"
#include "runtime/text/calendar.h"
#include "runtime/text/picture.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

using option::has;

// The built-in names of one language, chosen by the first two letters of its code. The names are
// code page 1252 bytes, written exactly so, letter case included.
struct BuiltInNames {
    // Puts dates and times into words after the regional settings. Names come from a caller's
    // table or from the constant tables here, both read as rows of 13-character places. A long
    // date is built by walking a format string and appending each piece to a LongDateText, which
    // keeps the length and blanks in order; day and month names in it come from dayName and
    // monthName. A time is first formatted by the runtime and then rewritten with the settings
    // that timeDisplay has collected. Using a built-in table also sets the current language, which
    // is state outside this code.
    std::string_view prefix;
    // Sunday first, to match the 0 to 6 of dayOfWeek.
    std::array<std::string_view, 7> days;
    // January first, so month 5 is at index 4.
    std::array<std::string_view, 12> months;
};

// clang-format off
constexpr std::array<BuiltInNames, 12> kBuiltInNames{{
    {"da",
     {"s\xF8" "ndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "l\xF8" "rdag"},
     {"januar", "februar", "marts", "april", "mai", "juni", "juli", "august", "september", "oktober", "november", "december"}},
    {"nl",
     {"zondag", "maandag", "dinsdag", "woensdag", "donderdag", "vrijdag", "zaterdag"},
     {"januari", "februari", "maart", "april", "mei", "juni", "juli", "augustus", "september", "oktober", "november", "december"}},
    {"en",
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"}},
    {"fi",
     {"sunnuntai", "maanantai", "tiistai", "keskiviikko", "torstai", "perjantai", "lauantai"},
     {"tammikuu", "helmikuu", "maaliskuu", "huhtikuu", "toukokuu", "kes\xE4" "kuu", "hein\xE4" "kuu", "elokuu", "syyskuu", "lokauu", "marraskuu", "joulukuu"}},
    {"fr",
     {"dimanche", "lundi", "mardi", "mercedi", "jeudi", "vendredi", "samedi"},
     {"Janvier", "f\xE9" "vrier", "mars", "avril", "mai", "juin", "juillet", "ao\xFB" "t", "septembre", "octobre", "novembre", "d\xE9" "cembre"}},
    {"de",
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"Januar", "Februar", "M\xE4" "rz", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember"}},
    {"is",
     {"sunnudagur", "m\xE1" "nudagur", "pr\xF5" "judugur", "mi\xF5" "vikudagur", "fimmtudagur", "f\xF6" "studagur", "laugardagur"},
     {"jan\xFA" "ar", "febr\xFA" "ar", "marz", "apr\xED" "l", "ma\xED", "j\xFA" "n\xED", "j\xFA" "l\xED", "\xE1" "g\xFA" "st", "september", "okt\xF3" "ber", "n\xF3" "vember", "des\xE9" "mber"}},
    {"it",
     {"domenica", "luned\xEC", "marted\xEC", "mercoled\xEC", "gioved\xEC", "venerd\xEC", "sabato"},
     {"gennaio", "febbraio", "merzo", "aprile", "maggio", "giugno", "luglio", "agosto", "settembre", "ottobre", "novembre", "dicembre"}},
    {"no",
     {"s\xF8" "ndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "l\xF8" "rdag"},
     {"januar", "februar", "mars", "april", "mai", "juni", "juli", "august", "september", "oktober", "november", "desember"}},
    {"pt",
     {"domingo", "segunda-feira", "ter\xE7" "a-feira", "quarta-feira", "quinta-feira", "sexta-feira", "s\xE1" "bado"},
     {"janeiro", "fevereio", "marco", "abril", "maio", "junho", "julho", "agosto", "setembro", "outubro", "novembro", "decembro"}},
    {"es",
     {"Domingo", "Lunes", "Martes", "Mi\xE9" "rcoles", "Jueves", "Viernes", "S\xE1" "bado"},
     {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio", "Agosto", "Setiembre", "Octubre", "Noviembre", "Diciembre"}},
    {"sv",
     {"S\xF6" "ndag", "M\xE5" "ndag", "Tisdag", "Onsdag", "Torsdag", "Fredag", "L\xF6" "rdag"},
     {"Januari", "Februari", "Mars", "April", "Maj", "Juni", "Juli", "Augusti", "September", "Oktober", "November", "December"}},
}};
// clang-format on

constexpr std::size_t kEnglish = 2;

// The prefixes are stored in lower case and the code is lowered before the comparison, so "DEU"
// finds "de". An empty, one-letter or unlisted code falls back to kEnglish, an index that must
// follow the English row if rows are added or moved. The reference is to constant data and stays
// valid.
const BuiltInNames& builtInNames(std::string_view language) {
    const std::string prefix =
        lowerCase(language.substr(0, std::min<std::size_t>(2, language.size())));
    for (const BuiltInNames& names : kBuiltInNames) {
        if (names.prefix == prefix) {
            return names;
        }
    }
    return kBuiltInNames[kEnglish];
}

// Gives the built-in names the same layout as a caller's table, so that nameAt can read both: the
// second name starts at 13, the third at 26.
template <std::size_t N>
std::string tableOf(const std::array<std::string_view, N>& names) {
    std::string table;
    table.reserve(N * kNameWidth);
    for (const std::string_view name : names) {
        table += runtime::padRight(name, kNameWidth);
    }
    return table;
}

// An empty text counts as blank too; dayName and monthName take a blank table to mean that the
// caller gave none.
bool isBlank(std::string_view text) {
    return runtime::trimRight(text).empty();
}

// The 13 characters at place `index` of `table`, blank-padded where the table is short.
std::string nameAt(std::string_view table, std::size_t index) {
    const std::size_t start = index * kNameWidth;
    // Keeps substr from being called with a start beyond the end, which would throw. With a table
    // of 20 characters, index 2 starts at 26 and yields a blank name.
    if (start >= table.size()) {
        return std::string(kNameWidth, ' ');
    }
    return runtime::padRight(table.substr(start), kNameWidth);
}

// The language code of the regional settings; it becomes `CurrentLanguage`.
std::string regionalLanguage(uint32_t options) {
    // The default "enu" selects the English row through its first two letters.
    std::string code = intlSetting(options, kLanguageEntry, "enu");
    setCurrentLanguage(code);
    return code;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, std::min(count, text.size())));
}

std::string decimal(int32_t number) {
    return std::to_string(number);
}

std::string twoDigits(int32_t number) {
    // The remainder is taken before the sign is dropped, so the negation works on -99 to 99 and
    // cannot overflow. 2024 gives "24", 7 gives "07" and -5 gives "05".
    const int32_t lastTwo = number % 100 < 0 ? -(number % 100) : number % 100;
    return std::string{static_cast<char>('0' + lastTwo / 10),
                       static_cast<char>('0' + lastTwo % 10)};
}

bool isDayLetter(char c) {
    return c == 'd' || c == 'D';
}
bool isMonthLetter(char c) {
    return c == 'm' || c == 'M';
}
bool isYearLetter(char c) {
    return c == 'y' || c == 'Y';
}

// The length of the run of letters that `isLetter` accepts, starting at `position`.
template <typename Predicate>
std::size_t runLength(std::string_view text, std::size_t position, Predicate isLetter) {
    // Gives 0 when the character at `position` does not match. Letter case does not break a run
    // with the predicates used here: "dDd" counts as 3.
    std::size_t end = position;
    while (end < text.size() && isLetter(text[end])) {
        ++end;
    }
    return end - position;
}

constexpr std::size_t kLongDateFormatLength = 30;
constexpr std::size_t kLongDateLength = 40;
// The leading day name is not counted. Once the third element is written the walk ends, so a
// quoted text after it is not copied.
constexpr std::size_t kLongDateElements = 3;

// The long date as it is built: at most 40 characters and never with trailing blanks, so that a
// blank appended at the end vanishes unless something follows it.
class LongDateText {
  public:
    // The cut comes before the trim, because cutting at 40 can itself leave a blank at the end.
    void append(std::string_view piece) {
        text_ += piece;
        if (text_.size() > kLongDateLength) {
            text_.resize(kLongDateLength);
        }
        text_.resize(runtime::trimRight(text_).size());
    }

    // A day, month or year element: after one blank; the text then loses its leading blanks.
    void appendElement(std::string_view value) {
        // The blank separates the element from the text before it. With an empty value the blank
        // is trimmed away again, and for the first element dropLeadingBlanks removes it.
        append(" " + std::string(value));
        dropLeadingBlanks();
    }

    void dropLeadingBlanks() {
        const std::size_t first = text_.find_first_not_of(' ');
        text_.erase(0, first == std::string::npos ? text_.size() : first);
    }

    // Removes a single "," or "." and the blanks behind it, so ", 5" becomes "5".
    void dropLeadingSeparator() {
        if (!text_.empty() && (text_.front() == ',' || text_.front() == '.')) {
            text_.erase(0, 1);
            dropLeadingBlanks();
        }
    }

    bool empty() const { return text_.empty(); }
    const std::string& str() const { return text_; }

  private:
    std::string text_;
};

// Copies the quoted text that starts at `position` (just after the opening quote) and returns
// the position after the closing quote. Each run of blanks becomes one blank before the next
// character, so blanks just before the closing quote are dropped.
std::size_t appendLiteral(std::string_view format, std::size_t position, LongDateText& text) {
    std::string piece;
    bool blankPending = false;
    for (; position < format.size() && format[position] != '\''; ++position) {
        if (format[position] == ' ') {
            // The blank is only remembered here and written once another character follows. In "d'
            // de 'MMMM" the piece is " de"; the blank before the month comes from appendElement.
            blankPending = true;
            continue;
        }
        if (blankPending) {
            piece += ' ';
            blankPending = false;
        }
        piece += format[position];
    }
    text.append(piece);
    // Matters when the literal opens the text: its leading blank would otherwise stay in front.
    text.dropLeadingBlanks();
    // Without a closing quote the loop ends at format.size(), and the minimum keeps the returned
    // position from going past it.
    return std::min(position + 1, format.size());
}

// Options are weighed before the letter count, and the full name wins over the abbreviated one. So
// "MM" in May gives "05" with neither option, but a name when either is set, and "MMMM" gives the
// short name when only the abbreviated option is set.
std::string monthElement(std::size_t letters, int32_t date, const runtime::CalendarDate& day,
                         std::string_view monthNames, uint32_t options) {
    uint32_t nameOption = 0;
    if (has(options, option::kFullMonthName) ||
        (letters == 4 && !has(options, option::kAbbreviatedMonthName))) {
        nameOption = option::kFullMonthName;
    } else if (has(options, option::kAbbreviatedMonthName) || letters == 3) {
        nameOption = option::kAbbreviatedMonthName;
    }
    if (nameOption != 0) {
        // The chosen option is added to the caller's, so that monthName cuts the name to suit the
        // letter count even when the caller set no name option.
        return monthName(date, monthNames, options | nameOption);
    }
    // Reached only when no name is wanted, so with one, two, or more than four letters; the last
    // case adds nothing to the date.
    switch (letters) {
        case 1:
            return decimal(day.month);
        case 2:
            return twoDigits(day.month);
        default:
            return {};
    }
}

// Only a run of exactly two letters shortens the year by itself. An option overrides the run, and
// the four-digit option wins when both are set: 2024 is then "2024" even for "yy".
std::string yearElement(std::size_t letters, const runtime::CalendarDate& day, uint32_t options) {
    bool lastTwoDigits = letters == 2;
    if (has(options, option::kFourDigitYear)) {
        lastTwoDigits = false;
    } else if (has(options, option::kTwoDigitYear)) {
        lastTwoDigits = true;
    }
    return lastTwoDigits ? twoDigits(day.year) : decimal(day.year);
}

// The morning or afternoon mark ("s1159", "s2359"): its first two characters.
std::string timeMark(std::string_view mark) {
    return firstCharacters(mark, 2);
}

// A one-character setting; a blank when it is empty.
char settingCharacter(std::string_view setting) {
    return setting.empty() ? ' ' : setting.front();
}

}  // namespace

std::string builtInDayTable(std::string_view language) {
    return tableOf(builtInNames(language).days);
}

std::string builtInMonthTable(std::string_view language) {
    return tableOf(builtInNames(language).months);
}

// The remainder of a negative number is negative or zero in C++, so 7 is added and the remainder
// taken again: -1 gives -1, then 6, a Saturday. Day 0 is a Sunday.
int32_t dayOfWeek(int32_t date) {
    return ((date % 7) + 7) % 7;
}

// The steps build on each other: choose the name, let the settings file replace it, cut it, then
// set its case and trim it. The date is not checked, since every day number has a weekday.
std::string dayName(int32_t date, std::string_view dayNames, uint32_t options) {
    const int32_t weekday = dayOfWeek(date);
    // A caller's table shuts out both the built-in names and the names from the settings file, and
    // the current language is then not set through regionalLanguage.
    const bool callerTable = !isBlank(dayNames);
    std::string name =
        callerTable
            ? nameAt(dayNames.substr(0, std::min(dayNames.size(), kDayTableLength)),
                     static_cast<std::size_t>(weekday))
            : nameAt(builtInDayTable(regionalLanguage(options)), static_cast<std::size_t>(weekday));
    if (has(options, option::kDayNamesFromResourceFile) && !callerTable) {
        const std::string file = languageIniFile(options);
        if (!runtime::equalsIgnoringAsciiCase(file, "WIN.INI")) {
            // Entries count from 1, so Sunday, weekday 0, is looked up as "1". A missing entry
            // keeps the built-in name.
            name =
                runtime::profile::find(file, kDayNamesSection, decimal(weekday + 1)).value_or(name);
        }
    }
    // The full-name option cancels both cuts; without it, two characters win over three when both
    // options are set.
    if (!has(options, option::kFullDayName)) {
        if (has(options, option::kDayNameOf2)) {
            name = firstCharacters(name, 2);
        } else if (has(options, option::kDayNameOf3)) {
            name = firstCharacters(name, 3);
        }
    }
    // Done after a possible replacement and cut, so it shapes the final name: "mandag" cut to
    // "man" becomes "Man".
    if (has(options, option::kProperCaseNames)) {
        name = properCase(name);
    }
    // Names from nameAt are padded to 13 characters; "Monday" would otherwise carry seven blanks.
    return std::string(runtime::trimRight(name));
}

// Unlike dayName this needs a valid date, since the month must be worked out from the day number.
// A caller's table takes precedence over the runtime's own month names.
std::string monthName(int32_t date, std::string_view monthNames, uint32_t options) {
    const std::optional<runtime::CalendarDate> day = runtime::calendarDate(date);
    if (!day) {
        return {};
    }
    const bool callerTable = !isBlank(monthNames);
    std::string name;
    if (has(options, option::kRuntimeMonthName) && !callerTable) {
        const std::string written =
            runtime::formatDate(has(options, option::kAbbreviatedMonthName) ? "@D3" : "@D4", date);
        // Keeps the text before the first blank. Without a blank, find gives npos and substr keeps
        // the whole text.
        name = written.substr(0, written.find(' '));
    } else {
        // Months count from 1 and table places from 0: May is index 4 and starts at character 52.
        const std::size_t index = static_cast<std::size_t>(day->month - 1);
        name = callerTable
                   ? nameAt(monthNames.substr(0, std::min(monthNames.size(), kMonthTableLength)),
                            index)
                   : nameAt(builtInMonthTable(regionalLanguage(options)), index);
        // Applies to table names only; in the runtime branch the picture has already settled the
        // form. The full-name option prevents the cut.
        if (!has(options, option::kFullMonthName) && has(options, option::kAbbreviatedMonthName)) {
            name = firstCharacters(name, 3);
        }
    }
    // Capitals throughout win over proper case when both options are set.
    if (has(options, option::kUpperCaseMonthName)) {
        name = upperCase(std::string_view(name));
    } else if (has(options, option::kProperCaseNames)) {
        name = properCase(name);
    }
    return std::string(runtime::trimRight(name));
}

std::string longDate(int32_t date, std::string_view monthNames, std::string_view dayNames,
                     uint32_t options) {
    // Lives until the function returns, so it spans the reading of the format here as well as the
    // settings read by dayName and monthName.
    const runtime::profile::ReadScope readOnce;
    const std::string format = intlSetting(options, "sLongDate", kDefaultLongDateFormat);
    return longDateWithFormat(firstCharacters(format, kLongDateLength), date, monthNames, dayNames,
                              options);
}

// For a Monday, the 5th of May, the default format builds "Monday", "Monday,", "Monday, May",
// "Monday, May 5", "Monday, May 5," and then adds the year. The blanks in the result come from
// appendElement, not from the format.
std::string longDateWithFormat(std::string_view format, int32_t date, std::string_view monthNames,
                               std::string_view dayNames, uint32_t options) {
    const std::optional<runtime::CalendarDate> day = runtime::calendarDate(date);
    if (!day) {
        return {};
    }
    format = format.substr(0, std::min(format.size(), kLongDateFormatLength));
    LongDateText text;
    std::size_t position = 0;
    // Measured at position 0 only. A run of "d" further on, or behind a leading blank or quote, is
    // a day number.
    const std::size_t dayOfWeekLetters = runLength(format, 0, isDayLetter);
    // One or two letters are left unread here, so that the loop takes them as the day number.
    if (dayOfWeekLetters >= 3) {
        if (!has(options, option::kLongDateWithoutDayName)) {
            const std::string name = dayName(date, dayNames, options);
            const bool whole = dayOfWeekLetters == 4 || has(options, option::kFullDayName);
            text.append(whole ? name : firstCharacters(name, 3));
        }
        // The run is passed over even when the option leaves the name out; otherwise the loop
        // would read it again as the day number.
        position = dayOfWeekLetters;
    }
    std::size_t elements = 0;
    // Every branch moves `position` on by at least one character, which guarantees that the loop
    // ends.
    while (position < format.size() && elements < kLongDateElements) {
        const char c = format[position];
        if (c == '\'') {
            position = appendLiteral(format, position + 1, text);
        } else if (c == ',' || c == '.') {
            // With the day name left out, the comma of "dddd, MMMM" would otherwise open the text.
            if (!text.empty()) {
                text.append(std::string_view(&c, 1));
            }
            ++position;
        } else if (isDayLetter(c)) {
            const std::size_t letters = runLength(format, position, isDayLetter);
            // Three or more letters also give two digits here, since only a leading run can name
            // the weekday.
            const bool two = letters >= 2 || has(options, option::kTwoDigitDayOrHour);
            text.appendElement(two ? twoDigits(day->day) : decimal(day->day));
            position += letters;
            ++elements;
        } else if (isMonthLetter(c)) {
            const std::size_t letters = runLength(format, position, isMonthLetter);
            text.appendElement(monthElement(letters, date, *day, monthNames, options));
            position += letters;
            ++elements;
        } else if (isYearLetter(c)) {
            const std::size_t letters = runLength(format, position, isYearLetter);
            text.appendElement(yearElement(letters, *day, options));
            position += letters;
            ++elements;
        } else {
            // Unquoted blanks and signs such as "/" are not copied: "d/M" on the 5th of May gives
            // "5 5".
            ++position;
        }
    }
    // The loop does not start the text with a separator of its own, but a quoted literal can: "',
    // 'd" on the 5th gives ", 5", which becomes "5" here.
    text.dropLeadingSeparator();
    return text.str();
}

// Gathers all the settings first and leaves the rewriting to rewriteTime, which reads no settings
// itself and depends only on its arguments.
std::string timeDisplay(int32_t time, uint32_t options) {
    const runtime::profile::ReadScope readOnce;
    // Three characters hold a picture such as "@T4", the form that rewriteTime examines.
    const std::string picture = firstCharacters(timePicture(options), 3);
    TimeSettings settings;
    settings.separator = intlSetting(options, "sTime", ":");
    settings.leadingZero = intlNumber(intlSettingsFile(options), "sTLZero", 0);
    settings.morningMark = intlSetting(options, "s1159", "AM");
    settings.afternoonMark = intlSetting(options, "s2359", "PM");
    settings.decimal = intlSetting(options, "sDecimal", ".");
    return rewriteTime(runtime::formatTime(picture, time), picture, settings, time, options);
}

// With separator ".", decimal "," and "sTLZero" 1, a time whose last two digits are 42 goes from
// "9:05:07AM" to "9.05.07AM", then "09.05.07AM", and with hundredths wanted ends as
// "09.05.07,42AM".
std::string rewriteTime(std::string_view runtimeText, std::string_view picture,
                        const TimeSettings& settings, int32_t time, uint32_t options) {
    std::string text(runtimeText);
    // Must come first: an empty text would otherwise gain hundredths in the last branch and no
    // longer be empty.
    if (text.empty()) {
        return text;
    }
    const char separator = settingCharacter(settings.separator);
    std::size_t colon = 0;
    for (int replaced = 0; replaced < 2; ++replaced) {
        // The search resumes at the place just replaced. If the separator is ":" itself, the same
        // colon is found again, which changes nothing.
        colon = text.find(':', colon);
        if (colon == std::string::npos) {
            break;
        }
        text[colon] = separator;
    }
    // Relies on the separators being in place already: at index 1 a separator means a one-digit
    // hour, as in "9.05", whereas "10.05" has a digit there.
    if (text.size() >= 2 && text[1] == separator && separator != ' ' &&
        (settings.leadingZero == 1 || has(options, option::kTwoDigitDayOrHour))) {
        text.insert(0, 1, '0');
    }
    // The last two digits of `time` are its hundredths. The text stays empty without the option,
    // so the branches below can add it unconditionally.
    const std::string hundredths =
        has(options, option::kTimeWithHundredths)
            ? std::string(1, settingCharacter(settings.decimal)) + twoDigits(time % 100)
            : std::string();
    if (const std::size_t am = text.find("AM"); am != std::string::npos) {
        // Everything from "AM" on is dropped and blanks before it are trimmed, so hundredths and
        // mark follow the digits directly. An empty mark setting leaves just the time.
        text = std::string(runtime::trimRight(text.substr(0, am))) + hundredths +
               timeMark(settings.morningMark);
    } else if (const std::size_t pm = text.find("PM"); pm != std::string::npos) {
        text = std::string(runtime::trimRight(text.substr(0, pm))) + hundredths +
               timeMark(settings.afternoonMark);
    } else if (picture.size() >= 3 && picture.substr(0, 2) == "@T" && picture[2] >= '4' &&
               picture[2] <= '6') {
        // Without a mark, only "@T4" to "@T6" take the hundredths: "21:05:07" becomes
        // "21:05:07.42", while a text made with "@T1" stays as it is.
        text += hundredths;
    }
    // A mark taken from the settings may itself end in blanks.
    return std::string(runtime::trimRight(text));
}

}  // namespace warden::lingo
