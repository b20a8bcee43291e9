// The runtime's locale settings; see locale_settings.h.
#include "intl/locale_settings.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "intl/charset.h"
#include "intl/date_display.h"
#include "intl/library.h"
#include "intl/messages.h"
#include "intl/options.h"
#include "intl/regional_locale.h"
#include "intl/text_lookup.h"
#include "runtime/text/calendar.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

using option::has;

// Produces the texts a runtime needs for sorting, letter case, month names, AM/PM, buttons and
// digraphs. The setting functions choose between a fixed text, an entry of the resource file and a
// value built here from ICU, the character classes or monthName. An empty look-up result counts as
// a missing entry. Where a missing entry has its own error number, that number is set after the
// look-up, so that it replaces whatever the look-up left in the error.
constexpr int kFirstCode = 32;
constexpr int kLastCode = 255;
// Bounds each half of the case list, so the whole text has at most 65 + 1 + 65 = 131 characters.
constexpr std::size_t kMostCasePairs = 65;
// Any year serves to name the months.
constexpr int32_t kMonthNameYear = 2000;

bool namesResourceFile(uint32_t options) {
    return has(options, option::kProjectLanguage) || has(options, option::kTableFile);
}

std::string lookUpSetting(std::string_view key, std::string_view defaultText, uint32_t options) {
    return lookUpText(key, defaultText, kRuntimeSettingsSection, options);
}

// A table made up of blanks counts as not given, which lets the month lists turn to the resource
// file.
bool isBlank(std::string_view text) {
    return runtime::trimRight(text).empty();
}

// Each code page 1252 character as a one-character Unicode text. The five bytes that the code
// page leaves undefined stand for the control characters of the same number.
std::array<icu::UnicodeString, 256> codePageCharacters() {
    std::array<icu::UnicodeString, 256> characters;
    for (int code = 0; code < 256; ++code) {
        const int32_t codePoint = ansiCodePoint(static_cast<char>(code));
        characters[static_cast<std::size_t>(code)] =
            icu::UnicodeString(static_cast<UChar32>(codePoint >= 0 ? codePoint : code));
    }
    return characters;
}

// The user's locale for collation: the first of LC_ALL, LC_COLLATE and LANG that is set, without
// its character set or modifier ("de_DE.UTF-8" is "de_DE"); the root locale for "C", "POSIX" or
// none.
icu::Locale userLocale() {
    const std::string name = userLocaleName("LC_COLLATE");
    return name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
}

// The months' names, each cut to `length` characters when one is given, joined by ",".
std::string joinedMonthNames(std::string_view monthNames, uint32_t options,
                             std::optional<std::size_t> length) {
    std::string list;
    for (int32_t month = 1; month <= 12; ++month) {
        std::string name =
            monthName(runtime::dateNumber(kMonthNameYear, month, 1), monthNames, options);
        // The cut comes before the trimming below, so a cut that ends just behind a blank leaves
        // no blank in front of the comma. With a length of 0 each name vanishes and the list is
        // eleven commas.
        if (length && name.size() > *length) {
            name.resize(*length);
        }
        if (month > 1) {
            list += ',';
        }
        list += runtime::trimRight(name);
    }
    return list;
}

}  // namespace

std::string builtCollatingSequence() {
    // The character table does not depend on the locale, so it is made once; the collator is
    // created on each call and so follows a change of locale.
    static const std::array<icu::UnicodeString, 256> characters = codePageCharacters();
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(userLocale(), status));
    // Without a collator the characters keep the order of their codes.
    const auto comesAfter = [&](int placed, int code) {
        // Answering false for every pair makes the search below run to the end, so each code is
        // appended in numeric order.
        if (!collator || U_FAILURE(status)) {
            return false;
        }
        // Each comparison starts with a fresh status, because ICU functions do nothing when handed
        // one that already holds a failure.
        UErrorCode compareStatus = U_ZERO_ERROR;
        return collator->compare(characters[static_cast<std::size_t>(placed)],
                                 characters[static_cast<std::size_t>(code)],
                                 compareStatus) == UCOL_GREATER;
    };
    // An insertion sort that starts with the blank and "!" in place. The search begins at the
    // second element, so no character can land before the blank.
    std::vector<int> places{' ', '!'};
    for (int code = '!' + 1; code <= kLastCode; ++code) {
        // Finds the first placed character that sorts after the new one and inserts in front of
        // it. Where "a" sorts before "A", code 97 goes directly before the 65 already placed.
        // Equal characters are passed over, which keeps them in code order.
        const auto at = std::find_if(places.begin() + 1, places.end(),
                                     [&](int placed) { return comesAfter(placed, code); });
        places.insert(at, code);
    }
    std::string sequence;
    sequence.reserve(places.size());
    for (const int code : places) {
        // The two starting characters and codes 34 to 255 make 224 characters, each present once.
        sequence += static_cast<char>(code);
    }
    return sequence;
}

std::string collatingSequence(uint32_t options) {
    setLingoError(0);
    if (has(options, option::kEnvironmentSettings)) {
        return std::string(kSystemSetting);
    }
    if (namesResourceFile(options)) {
        std::string found = lookUpSetting("CLACOLSEQ", "", options);
        if (!found.empty()) {
            return found;
        }
        // Only records the missing entry; control goes on to the built sequence, so the caller
        // gets an order as well as the error.
        setLingoError(kCollatingSequenceNotFound);
    }
    return builtCollatingSequence();
}

std::string builtCasePairs() {
    std::string upper;
    std::string lower;
    for (int code = kFirstCode; code <= kLastCode && lower.size() < kMostCasePairs; ++code) {
        const char c = static_cast<char>(code);
        // Both halves grow in the same step, which keeps the pairs aligned: code 97 puts "a" and
        // "A" at the same index of their halves.
        if (isLetter(c) && isLowerLetter(c)) {
            lower += c;
            upper += upperCase(c);
        }
    }
    return upper + ',' + lower;
}

std::string caseSetting(uint32_t options) {
    setLingoError(0);
    if (has(options, option::kEnvironmentSettings)) {
        return std::string(kSystemSetting);
    }
    if (namesResourceFile(options)) {
        std::string found = lookUpSetting("CLACASE", "", options);
        // Unlike the collating sequence, a missing entry is not replaced by the built pairs: the
        // empty text itself is returned.
        if (found.empty()) {
            setLingoError(kCaseStringNotFound);
        }
        return found;
    }
    return builtCasePairs();
}

// Does not clear the error first, unlike abbreviatedMonthNameList, so this function itself leaves
// an earlier number standing when it goes straight to the built list.
std::string monthNameList(std::string_view monthNames, uint32_t options) {
    if (isBlank(monthNames) && namesResourceFile(options)) {
        std::string found = lookUpSetting("CLAMONTH", "", options);
        if (!found.empty()) {
            return found;
        }
        setLingoError(kMonthNamesNotFound);
    }
    return joinedMonthNames(monthNames, options, std::nullopt);
}

std::string abbreviatedMonthNameList(std::string_view monthNames, std::optional<int32_t> length,
                                     uint32_t options) {
    setLingoError(0);
    // Clamping happens before the cast, since a negative length would otherwise become a huge
    // unsigned one. No length gives 3, -5 gives 0 and 50 gives 20.
    const auto cut = static_cast<std::size_t>(
        std::clamp(length.value_or(kDefaultMonthAbbreviation), 0, kLongestMonthAbbreviation));
    if (!has(options, option::kEnvironmentSettings) && isBlank(monthNames) &&
        namesResourceFile(options)) {
        std::string found = lookUpSetting("CLAMON", "", options);
        if (!found.empty()) {
            return found;
        }
        setLingoError(kAbbreviatedMonthNamesNotFound);
    }
    return joinedMonthNames(monthNames, options, cut);
}

std::string amPmSetting(uint32_t options) {
    setLingoError(0);
    if (has(options, option::kEnvironmentSettings) || !namesResourceFile(options)) {
        return std::string(kSystemSetting);
    }
    std::string found = lookUpSetting("CLAAMPM", "", options);
    // Cuts to 20 characters first and trims afterwards, so an entry whose first 20 characters are
    // blank ends up empty and is treated as missing below.
    found.resize(runtime::trimRight(found.substr(0, std::min(found.size(), kAmPmLength))).size());
    if (found.empty()) {
        setLingoError(kAmPmNamesNotFound);
        return std::string(kSystemSetting);
    }
    return found;
}

std::string buttonCaptions(uint32_t options) {
    if (namesResourceFile(options)) {
        // The default captions go into the look-up as its default text, so no check for an empty
        // result follows and no error number is set here.
        return lookUpSetting("CLABUTTON", kDefaultButtonCaptions, options);
    }
    return std::string(kDefaultButtonCaptions);
}

std::string digraphSetting(uint32_t options) {
    if (namesResourceFile(options)) {
        return lookUpSetting("CLADIGRAPH", "", options);
    }
    return {};
}

}  // namespace warden::lingo
