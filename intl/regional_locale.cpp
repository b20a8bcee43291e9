// Regional settings from the user's locale; see regional_locale.h.
//
// Invariant: `workedOut` holds, per category and locale name, every entry that locale gives for
// that category, already in code page 1252; it is filled once per key under its lock, and an
// entry the locale cannot give is absent from it.
#include "intl/regional_locale.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "intl/charset.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

// The locale categories the entries follow; kWhole is the locale as a whole (LC_ALL, else LANG).
enum class Category { kTime, kNumeric, kMonetary, kWhole };

// The category decides both which environment variable names the locale and which group of entries
// workOut computes together.
struct LocaleEntry {
    std::string_view name;
    Category category;
};

// The spelling here must match the keys that the add...Entries functions write, because
// localeSetting looks values up by this name. The array size must equal the number of rows: a
// larger one would leave entries with an empty name, which a blank query would match.
constexpr std::array<LocaleEntry, 17> kLocaleEntries{{
    {"iDate", Category::kTime},
    {"sDate", Category::kTime},
    {"sShortDate", Category::kTime},
    {"sLongDate", Category::kTime},
    {"iTime", Category::kTime},
    {"sTime", Category::kTime},
    {"sTLZero", Category::kTime},
    {"s1159", Category::kTime},
    {"s2359", Category::kTime},
    {"sDecimal", Category::kNumeric},
    {"sThousand", Category::kNumeric},
    {"iDigits", Category::kNumeric},
    {"sCurrency", Category::kMonetary},
    {"iCurrDigits", Category::kMonetary},
    {"iCurrency", Category::kMonetary},
    {"iNegCurr", Category::kMonetary},
    {"sCountry", Category::kWhole},
}};

// Case and surrounding blanks do not matter, so " SDATE " finds "sDate". The result points into
// the constant table and stays valid for the whole run.
const LocaleEntry* localeEntryNamed(std::string_view entry) {
    const std::string_view trimmed = runtime::trim(entry);
    for (const LocaleEntry& known : kLocaleEntries) {
        if (runtime::equalsIgnoringAsciiCase(known.name, trimmed)) {
            return &known;
        }
    }
    return nullptr;
}

// Null for kWhole makes userLocaleName skip the middle step and go from LC_ALL straight to LANG.
const char* variableOf(Category category) {
    switch (category) {
        case Category::kTime:
            return "LC_TIME";
        case Category::kNumeric:
            return "LC_NUMERIC";
        case Category::kMonetary:
            return "LC_MONETARY";
        case Category::kWhole:
            break;
    }
    return nullptr;
}

// --- code page 1252 ---------------------------------------------------------------------------

bool isBidiMark(UChar32 c) {
    // Tests for the whole Unicode category of format characters, which besides the direction marks
    // also holds the soft hyphen and the zero-width joiner.
    return u_charType(c) == U_FORMAT_CHAR;
}

// One character as the settings can hold it: a space of any kind is a blank, U+2019 an
// apostrophe, a bidirectional mark nothing; nothing either for a character code page 1252 lacks.
std::optional<std::string> settingCharacter(UChar32 c) {
    // This comes before the code page look-up because code page 1252 has a no-break space of its
    // own, which would otherwise be kept as a character that is not a blank.
    if (c == ' ' || u_charType(c) == U_SPACE_SEPARATOR) {
        return " ";
    }
    // Code page 1252 also has U+2019, so this test too must come before the look-up to yield the
    // plain apostrophe.
    if (c == 0x2019) {
        return "'";
    }
    // An empty string means "drop it", while nullopt means "cannot be given"; a mark therefore
    // does not make wholeInCodePage refuse the text.
    if (isBidiMark(c)) {
        return "";
    }
    if (const std::optional<char> ansi = ansiCharacterOf(c)) {
        return std::string(1, *ansi);
    }
    return std::nullopt;
}

// The text with every character as settingCharacter gives it, a blank for one it cannot give.
std::string inCodePage(const icu::UnicodeString& text) {
    std::string result;
    // Steps by code point, so a character stored as a surrogate pair becomes one blank, not two.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        result += settingCharacter(text.char32At(i)).value_or(" ");
    }
    return result;
}

// The text as settingCharacter gives it, or nothing when any character of it cannot be given.
std::optional<std::string> wholeInCodePage(const icu::UnicodeString& text) {
    std::string result;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        const std::optional<std::string> character = settingCharacter(text.char32At(i));
        // One character that cannot be given discards the whole text, so callers can choose a
        // fallback or leave the entry out instead of storing a name with holes in it.
        if (!character) {
            return std::nullopt;
        }
        result += *character;
    }
    return result;
}

// Runs of blanks made one, and none at either end.
std::string withSingleBlanks(std::string_view text) {
    std::string result;
    for (const char c : runtime::trim(text)) {
        // A blank is written only when the character before it is not one: "d   MMMM" becomes "d
        // MMMM".
        if (c != ' ' || result.empty() || result.back() != ' ') {
            result += c;
        }
    }
    return result;
}

// --- patterns ---------------------------------------------------------------------------------

// A date or time pattern as runs of one field letter and the literal text between them; a quoted
// literal (and a quote written twice) is dropped, leaving a blank in its place.
struct PatternPart {
    // A part is either a field, with letter and count set, or literal text, with letter 0 and only
    // the literal in use.
    char letter = 0;  // 0: literal text
    int count = 0;
    icu::UnicodeString literal;
};

// Neighbouring literal text is gathered in one part, which separatorAfter relies on when it looks
// only at the next part. "d. MMMM y" gives d×1, ". ", M×4, " ", y×1.
std::vector<PatternPart> partsOf(const icu::UnicodeString& pattern) {
    std::vector<PatternPart> parts;
    const auto literal = [&]() -> icu::UnicodeString& {
        // Opens a new part only at the start or after a field. The reference returned points into
        // the vector, so it must be used before another part is added.
        if (parts.empty() || parts.back().letter != 0) {
            parts.emplace_back();
        }
        return parts.back().literal;
    };
    for (int32_t i = 0; i < pattern.length();) {
        const UChar c = pattern.charAt(i);
        if (c == u'\'') {
            const int32_t close = pattern.indexOf(u'\'', i + 1);
            literal().append(u' ');
            // A quote that is never closed swallows the rest of the pattern. For a doubled quote
            // the closing one is the next character, so the pair costs a single blank.
            i = close < 0 ? pattern.length() : close + 1;
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            int32_t end = i;
            while (end < pattern.length() && pattern.charAt(end) == c) {
                ++end;
            }
            parts.push_back({static_cast<char>(c), end - i, {}});
            i = end;
        } else {
            // Takes a full code point, so a surrogate pair in the literal text is not split.
            const UChar32 whole = pattern.char32At(i);
            literal().append(whole);
            i = pattern.moveIndex32(i, 1);
        }
    }
    return parts;
}

// A date field as the settings' formats write it; empty for a field they have no letter for.
std::string dateField(char letter, int count) {
    switch (letter) {
        case 'd':
            // Counts are capped at the longest form the settings know: a narrow month "MMMMM"
            // comes out as "MMMM".
            return std::string(static_cast<std::size_t>(std::min(count, 2)), 'd');
        case 'M':
        case 'L':
            return std::string(static_cast<std::size_t>(std::min(count, 4)), 'M');
        case 'y':
        case 'Y':
        case 'u':
        case 'U':
        case 'r':
            // Only a count of exactly 2 means a short year; a single "y" in an ICU pattern stands
            // for the full year and gives "yyyy".
            return count == 2 ? "yy" : "yyyy";
        case 'E':
            return count >= 4 ? "dddd" : "ddd";
        case 'c':
        case 'e':
            // With one or two letters these fields are a weekday number, which the settings'
            // formats cannot write, so the result is empty.
            return count >= 4 ? "dddd" : count == 3 ? "ddd" : "";
        default:
            return {};
    }
}

std::string dateFormatOf(const std::vector<PatternPart>& parts) {
    std::string format;
    for (const PatternPart& part : parts) {
        if (part.letter == 0) {
            format += inCodePage(part.literal);
        } else {
            const std::string field = dateField(part.letter, part.count);
            // The blank keeps the neighbours of a dropped field apart; withSingleBlanks then
            // removes the surplus. "G y-MM-dd" ends as "yyyy-MM-dd".
            format += field.empty() ? " " : field;
        }
    }
    return withSingleBlanks(format);
}

// The separator after the field at `index`: the first character of the literal text that
// follows it that is not a blank, a blank when that text is all blanks, empty when none follows.
std::string separatorAfter(const std::vector<PatternPart>& parts, std::size_t index) {
    if (index + 1 >= parts.size() || parts[index + 1].letter != 0) {
        return {};
    }
    const std::string text = inCodePage(parts[index + 1].literal);
    const std::string_view trimmed = runtime::trim(text);
    if (trimmed.empty()) {
        // The text can be empty although a literal part exists, when it held nothing but format
        // characters; that counts as no separator, not as a blank.
        return text.empty() ? std::string() : std::string(" ");
    }
    return std::string(1, trimmed.front());
}

// These are the year letters of dateField; the two lists must agree, or a year could be written
// into the format but missed when the date order is worked out.
bool isYear(char letter) {
    return letter == 'y' || letter == 'Y' || letter == 'u' || letter == 'U' || letter == 'r';
}

std::optional<icu::UnicodeString> patternOf(std::unique_ptr<icu::DateFormat> format) {
    // The cast also yields null when ICU returned no format at all, so this one test covers both
    // cases.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get());
    if (simple == nullptr) {
        return std::nullopt;
    }
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return pattern;
}

using Entries = std::map<std::string, std::string, std::less<>>;

// The short pattern supplies "sShortDate", "iDate" and "sDate", the full one "sLongDate". Each
// pattern is handled on its own, so failure of one leaves out only its own entries.
void addDateEntries(const icu::Locale& locale, Entries& entries) {
    if (const auto shortPattern = patternOf(std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale)))) {
        const std::vector<PatternPart> parts = partsOf(*shortPattern);
        entries["sShortDate"] = dateFormatOf(parts);
        // -1 means "not found". The positions are indexes into the parts, literals included, and
        // only their order matters.
        std::ptrdiff_t day = -1;
        std::ptrdiff_t month = -1;
        std::ptrdiff_t year = -1;
        std::optional<std::size_t> firstField;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const char letter = parts[i].letter;
            const auto position = static_cast<std::ptrdiff_t>(i);
            if (letter == 'd' && day < 0) {
                day = position;
            } else if ((letter == 'M' || letter == 'L') && month < 0) {
                month = position;
            } else if (isYear(letter) && year < 0) {
                year = position;
            } else {
                // Literals, other letters and repeated fields end here, so they cannot become the
                // first field whose separator is taken.
                continue;
            }
            if (!firstField) {
                firstField = i;
            }
        }
        // Year first gives 2, day before month 1, anything else 0. "y-MM-dd" has year 0, month 2,
        // day 4 and gives 2; "dd.MM.yy" has day 0, month 2, year 4 and gives 1; "M/d/yy" gives 0.
        if (year >= 0 && (day < 0 || year < day) && (month < 0 || year < month)) {
            entries["iDate"] = "2";
        } else {
            entries["iDate"] = day >= 0 && month >= 0 && day < month ? "1" : "0";
        }
        if (firstField) {
            // One separator stands for the whole date, the one after the first field: "d. M. y"
            // gives ".", the blank after the dot being ignored.
            entries["sDate"] = separatorAfter(parts, *firstField);
        }
    }
    if (const auto longPattern = patternOf(std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale)))) {
        entries["sLongDate"] = dateFormatOf(partsOf(*longPattern));
    }
}

// "HH:mm" gives sTime ":", sTLZero 1 and iTime 1; "h:mm a" gives ":", 0 and 0.
void addTimeEntries(const icu::Locale& locale, Entries& entries) {
    const auto pattern = patternOf(std::unique_ptr<icu::DateFormat>(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)));
    if (!pattern) {
        return;
    }
    const std::vector<PatternPart> parts = partsOf(*pattern);
    bool twelveHours = false;
    bool hourSeen = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const char letter = parts[i].letter;
        // A day-period field is enough to mark a 12-hour clock, wherever it stands, so the loop
        // has to run through all parts and not stop at the hour.
        twelveHours = twelveHours || letter == 'h' || letter == 'K' || letter == 'a' ||
                      letter == 'b' || letter == 'B';
        if (!hourSeen && (letter == 'h' || letter == 'H' || letter == 'k' || letter == 'K')) {
            hourSeen = true;
            entries["sTime"] = separatorAfter(parts, i);
            entries["sTLZero"] = parts[i].count >= 2 ? "1" : "0";
        }
    }
    entries["iTime"] = twelveHours ? "0" : "1";
    UErrorCode status = U_ZERO_ERROR;
    const icu::DateFormatSymbols symbols(locale, status);
    int32_t count = 0;
    const icu::UnicodeString* marks = U_SUCCESS(status) ? symbols.getAmPmStrings(count) : nullptr;
    if (marks != nullptr && count >= 2) {
        // The two marks are stored independently, and also for a 24-hour locale. One that code
        // page 1252 cannot hold in full is left out rather than stored with blanks.
        if (const auto morning = wholeInCodePage(marks[0])) {
            entries["s1159"] = *morning;
        }
        if (const auto afternoon = wholeInCodePage(marks[1])) {
            entries["s2359"] = *afternoon;
        }
    }
}

// Asks ICU for the symbols that go with the digits 0 to 9; a locale with other native digits may
// use separators that code page 1252 lacks. If the keyword cannot be set, the locale is used as it
// is.
icu::Locale withLatinDigits(const icu::Locale& locale) {
    icu::Locale latin(locale);
    UErrorCode status = U_ZERO_ERROR;
    latin.setKeywordValue("numbers", "latn", status);
    return U_SUCCESS(status) ? latin : locale;
}

// The conversion comes before the cut, so a leading direction mark is gone before the first
// character is taken. An empty symbol stays empty.
std::string firstCharacterOf(const icu::UnicodeString& symbol) {
    const std::string text = inCodePage(symbol);
    return text.substr(0, std::min<std::size_t>(text.size(), 1));
}

void addNumberEntries(const icu::Locale& locale, Entries& entries) {
    const icu::Locale latin = withLatinDigits(locale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(latin, status);
    if (U_SUCCESS(status)) {
        entries["sDecimal"] =
            firstCharacterOf(symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
        entries["sThousand"] = firstCharacterOf(
            symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    }
    // ICU calls do nothing when handed a status that already holds a failure, so without this
    // reset a failure of the symbols would also cost the digit count.
    status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createInstance(latin, status));
    if (U_SUCCESS(status) && format) {
        entries["iDigits"] = std::to_string(format->getMaximumFractionDigits());
    }
}

// Where a currency pattern puts the symbol and the sign: of one subpattern, with quoted text
// left out.
struct CurrencyLayout {
    // Filled by layoutOf for the positive and the negative subpattern in turn; the sign counts
    // only for the negative one, in negativeCodeOf.
    bool symbolBefore = false;
    bool spaced = false;  // a blank between the symbol and the number
    enum class Sign { kNone, kBefore, kBetween, kAfter, kParentheses } sign = Sign::kNone;
};

bool isNumberCharacter(UChar c) {
    return c == u'#' || c == u'@' || c == u',' || c == u'.' || (c >= u'0' && c <= u'9');
}

std::optional<CurrencyLayout> layoutOf(const icu::UnicodeString& subpattern) {
    icu::UnicodeString text;
    for (int32_t i = 0; i < subpattern.length(); ++i) {
        if (subpattern.charAt(i) == u'\'') {
            const int32_t close = subpattern.indexOf(u'\'', i + 1);
            // Stops on the closing quote itself because the loop's own step then moves past it; an
            // unclosed quote ends the loop.
            i = close < 0 ? subpattern.length() : close;
        } else {
            text.append(subpattern.charAt(i));
        }
    }
    // U+00A4 is the placeholder for the currency symbol in ICU patterns, whatever the actual
    // currency is.
    const int32_t symbol = text.indexOf(static_cast<UChar>(0x00A4));
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t i = 0; i < text.length(); ++i) {
        if (isNumberCharacter(text.charAt(i))) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    // Without both a symbol and a number there is no layout, and the caller leaves the entry out.
    if (symbol < 0 || first < 0) {
        return std::nullopt;
    }
    CurrencyLayout layout;
    layout.symbolBefore = symbol < first;
    // The gap lies between symbol and number on whichever side the symbol stands. In "#,##0.00 ¤"
    // the number spans 0 to 7 and the symbol is at 9, so only position 8 is examined.
    const int32_t gapStart = layout.symbolBefore ? symbol + 1 : last + 1;
    const int32_t gapEnd = layout.symbolBefore ? first : symbol;
    for (int32_t i = gapStart; i < gapEnd; ++i) {
        const UChar c = text.charAt(i);
        layout.spaced = layout.spaced || c == u' ' || u_charType(c) == U_SPACE_SEPARATOR;
    }
    const int32_t minus = text.indexOf(u'-');
    // Parentheses take precedence over a minus in the same subpattern.
    if (text.indexOf(u'(') >= 0) {
        layout.sign = CurrencyLayout::Sign::kParentheses;
    } else if (minus >= 0) {
        // The sign is placed relative to symbol and number taken together. "-¤#,##0.00" has the
        // minus at 0 and start 1, so kBefore; "¤-#,##0.00" has it at 1, between start 0 and end 9,
        // so kBetween.
        const int32_t start = std::min(symbol, first);
        const int32_t end = std::max(symbol, last);
        layout.sign = minus < start ? CurrencyLayout::Sign::kBefore
                      : minus > end ? CurrencyLayout::Sign::kAfter
                                    : CurrencyLayout::Sign::kBetween;
    }
    return layout;
}

// The code of "iNegCurr" for a negative amount's layout. Layouts the codes 0 to 10 do not name
// (a blank beside the symbol and the sign between them, or parentheses round a spaced amount)
// take the code of the same layout without the blank, which places the sign the same way.
int negativeCodeOf(const CurrencyLayout& layout) {
    using Sign = CurrencyLayout::Sign;
    // A symbol in front gives 0 to 3 or 9, one behind gives 4 to 8 or 10. "-¤#,##0.00" gives 1 and
    // "-#,##0.00 ¤" gives 8. A layout without any sign is treated like one with the sign at the
    // end.
    if (layout.symbolBefore) {
        switch (layout.sign) {
            case Sign::kParentheses:
                return 0;
            case Sign::kBefore:
                return layout.spaced ? 9 : 1;
            case Sign::kBetween:
                return 2;
            case Sign::kAfter:
            case Sign::kNone:
                return 3;
        }
    }
    switch (layout.sign) {
        case Sign::kParentheses:
            return 4;
        case Sign::kBefore:
            return layout.spaced ? 8 : 5;
        case Sign::kBetween:
            return 6;
        case Sign::kAfter:
        case Sign::kNone:
            break;
    }
    return layout.spaced ? 10 : 7;
}

void addCurrencyEntries(const icu::Locale& locale, Entries& entries) {
    const icu::Locale latin = withLatinDigits(locale);
    UErrorCode status = U_ZERO_ERROR;
    const icu::DecimalFormatSymbols symbols(latin, status);
    if (U_SUCCESS(status)) {
        const auto symbol =
            wholeInCodePage(symbols.getSymbol(icu::DecimalFormatSymbols::kCurrencySymbol));
        // A symbol that cannot be given whole, or is blank, is replaced by the international code:
        // "zł" contains a letter that code page 1252 lacks, so the entry becomes "PLN".
        entries["sCurrency"] =
            symbol && !runtime::trim(*symbol).empty()
                ? std::string(runtime::trim(*symbol))
                : inCodePage(symbols.getSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol));
    }
    status = U_ZERO_ERROR;
    const std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createCurrencyInstance(latin, status));
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
    // "sCurrency" may already be stored at this point; the return leaves out only the entries that
    // need the pattern.
    if (U_FAILURE(status) || decimal == nullptr) {
        return;
    }
    entries["iCurrDigits"] = std::to_string(decimal->getMaximumFractionDigits());
    icu::UnicodeString pattern;
    decimal->toPattern(pattern);
    const int32_t semicolon = pattern.indexOf(u';');
    const icu::UnicodeString positive =
        semicolon < 0 ? pattern : icu::UnicodeString(pattern, 0, semicolon);
    // A pattern without a second half means a negative amount is the positive one with a minus in
    // front, so "¤#,##0.00" is examined as "-¤#,##0.00".
    const icu::UnicodeString negative = semicolon < 0 ? icu::UnicodeString(u"-") + pattern
                                                      : icu::UnicodeString(pattern, semicolon + 1);
    if (const auto layout = layoutOf(positive)) {
        // Codes: 0 symbol before, 1 symbol after, 2 before with a blank, 3 after with a blank.
        entries["iCurrency"] = std::to_string(layout->symbolBefore ? (layout->spaced ? 2 : 0)
                                                                   : (layout->spaced ? 3 : 1));
    }
    if (const auto layout = layoutOf(negative)) {
        entries["iNegCurr"] = std::to_string(negativeCodeOf(*layout));
    }
}

void addCountryEntry(const icu::Locale& locale, Entries& entries) {
    icu::UnicodeString own;
    locale.getDisplayCountry(locale, own);
    // A name without a region, such as "de", has no country, and English would not supply one
    // either.
    if (own.isEmpty()) {
        return;
    }
    if (auto name = wholeInCodePage(own)) {
        entries["sCountry"] = std::move(*name);
        return;
    }
    // Used when the country's own name does not fit the code page: for "ja_JP" the entry becomes
    // "Japan".
    icu::UnicodeString english;
    locale.getDisplayCountry(icu::Locale::getEnglish(), english);
    if (auto name = wholeInCodePage(english)) {
        entries["sCountry"] = std::move(*name);
    }
}

// The ICU locale of a name from the environment; nothing when ICU has no data of its own for it
// (ICU would answer from its default locale, which is the host's business).
std::optional<icu::Locale> icuLocaleOf(const std::string& name) {
    // userLocaleName has already cut off a code set or modifier, so a remaining character outside
    // these ranges means this is no locale name.
    const bool wellFormed = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    if (name.empty() || !wellFormed) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The bundle is opened only for the status it reports and is closed at once.
    UResourceBundle* bundle = ures_open(nullptr, name.c_str(), &status);
    if (bundle != nullptr) {
        ures_close(bundle);
    }
    // Falling back to ICU's default locale is a warning, not a failure, so it must be tested by
    // name. Falling back from a region to its language is accepted.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING) {
        return std::nullopt;
    }
    icu::Locale locale(name.c_str());
    if (locale.isBogus()) {
        return std::nullopt;
    }
    return locale;
}

// A locale that ICU does not know yields an empty map. localeSetting stores that as well, so the
// failed search is not repeated on each request.
Entries workOut(Category category, const std::string& name) {
    Entries entries;
    const std::optional<icu::Locale> locale = icuLocaleOf(name);
    if (!locale) {
        return entries;
    }
    switch (category) {
        case Category::kTime:
            addDateEntries(*locale, entries);
            addTimeEntries(*locale, entries);
            break;
        case Category::kNumeric:
            addNumberEntries(*locale, entries);
            break;
        case Category::kMonetary:
            addCurrencyEntries(*locale, entries);
            break;
        case Category::kWhole:
            addCountryEntry(*locale, entries);
            break;
    }
    return entries;
}

// The category is part of the key because LC_TIME and LC_MONETARY may name different locales, and
// because each result holds the entries of one category only.
struct WorkedOut {
    std::mutex lock;
    std::map<std::pair<Category, std::string>, Entries> byLocale;
};

WorkedOut& workedOut() {
    static WorkedOut values;
    return values;
}

}  // namespace

std::string userLocaleName(const char* categoryVariable) {
    // The first variable that is set and not empty decides. LC_ALL set to "C" therefore ends the
    // search with an empty name, even if LANG names a real locale.
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        if (variable == nullptr) {
            continue;
        }
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string name(value);
        // Cuts at the first dot or "@": "de_DE.UTF-8" becomes "de_DE", and "C.UTF-8" becomes "C",
        // which the next test catches.
        name = name.substr(0, name.find_first_of(".@"));
        if (name == "C" || name == "POSIX") {
            return {};
        }
        return name;
    }
    return {};
}

bool isLocaleEntry(std::string_view entry) {
    return localeEntryNamed(entry) != nullptr;
}

// The environment is read again on each call, so a changed variable selects another key, while
// values already worked out stay stored. An empty result means that the caller has to find the
// value elsewhere.
std::optional<std::string> localeSetting(std::string_view entry) {
    const LocaleEntry* known = localeEntryNamed(entry);
    if (known == nullptr) {
        return std::nullopt;
    }
    const std::string name = userLocaleName(variableOf(known->category));
    if (name.empty()) {
        return std::nullopt;
    }
    WorkedOut& values = workedOut();
    // Held while workOut runs, so a second thread asking for the same locale waits instead of
    // repeating the work. The mutex is not recursive: nothing called from workOut may come back to
    // localeSetting.
    const std::lock_guard guard(values.lock);
    auto position = values.byLocale.find({known->category, name});
    if (position == values.byLocale.end()) {
        position = values.byLocale
                       .emplace(std::pair{known->category, name}, workOut(known->category, name))
                       .first;
    }
    // Looks up the table's spelling, not the caller's, since the map compares case. An entry that
    // is present but empty, such as a missing separator, is returned as an empty string and not as
    // nothing.
    const auto value = position->second.find(known->name);
    if (value == position->second.end()) {
        return std::nullopt;
    }
    return value->second;
}

}  // namespace warden::lingo
