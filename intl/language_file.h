// The settings side of the language resource file, shared by every part of liblingo.so that
// reads the regional settings or the language code:
//
// - the settings file `LanguageIniFile`: the file named by PROJECTINI when the option
//   `ProjectLanguage` is set, otherwise the system's WIN.INI;
// - its section "Intl" (language code, date, time and number settings), fresh on every call
//   (runtime/settings/profile.h serves a value from memory only while its file is unchanged);
// - the user's language code as the INI form of the resource file reads it, and the user's
//   fall-back chain of languages (entry "sLanguageFallback" beside it), which the look-ups try
//   in turn when the language in force lacks a text;
// - `CurrentLanguage`, the lower-case code (at most 3 characters) of the current or last
//   look-up, which every operation that chooses a language updates.
//
// None of these functions fails: a missing file or entry gives the default, and no function
// here touches `LingoError`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace warden::lingo {

// The section of the settings file that holds the regional settings and the language code.
inline constexpr std::string_view kIntlSection = "Intl";
// The entry of that section holding the three-letter language code.
inline constexpr std::string_view kLanguageEntry = "sLanguage";
// The entry beside it holding the fall-back chain: language codes separated by commas.
inline constexpr std::string_view kLanguageFallbackEntry = "sLanguageFallback";
// The most languages of a chain that are tried; later ones are ignored.
inline constexpr std::size_t kMostFallbackLanguages = 16;
// The section of the settings file that may replace the built-in day names (entries "1",
// Sunday, to "7").
inline constexpr std::string_view kDayNamesSection = "Day Names";

// `LanguageIniFile`: the path in PROJECTINI when `ProjectLanguage` is set in `options`,
// otherwise "WIN.INI", which the profile layer finds in the system directory.
const std::string& languageIniFile(uint32_t options);

// Entry `entry` of section "Intl" of languageIniFile(options), with the blanks around it removed.
// When the entry is missing and the section says RegionalFromLocale=1, a regional entry comes
// from the user's locale (intl/regional_locale.h); otherwise, and when the locale gives none,
// `defaultValue`. sLanguage never comes from the locale.
std::string intlSetting(uint32_t options, std::string_view entry, std::string_view defaultValue);

// The entry that holds the language of a user: "sLanguage" for user code 0, otherwise the user
// code in decimal followed by "sLanguage" ("12sLanguage").
std::string languageEntryOf(int32_t userCode);

// The entry that holds the fall-back chain of a user, formed as languageEntryOf forms its entry:
// "sLanguageFallback" or "12sLanguageFallback".
std::string languageFallbackEntryOf(int32_t userCode);

// A language code as a setting gives it: lower case, at most its first three characters, the
// blanks after it removed.
std::string languageCodeOf(std::string_view setting);

// The language code from section "Intl" of `file`, entry languageEntryOf(userCode) (a user with
// a code has no fall-back to the plain entry), as languageCodeOf gives it; empty when the entry
// is missing or blank.
std::string languageCodeIn(const std::string& file, int32_t userCode);

// The fall-back chain from section "Intl" of `file`, entry languageFallbackEntryOf(userCode)
// (again without a fall-back to the plain entry), as it stands; empty when missing.
std::string fallbackChainIn(const std::string& file, int32_t userCode);

// fallbackChainIn(file, userCode) for a look-up that has just read the language from `file`: the
// chain read last on this thread for the same file and user, while no profile has been parsed
// anew since (runtime::profile::generation), so that a look-up that finds no text reads nothing
// more than before there were chains.
const std::string& fallbackChainAfterLanguage(const std::string& file, int32_t userCode);

// The languages of a fall-back chain in the order to try them: each comma-separated item as
// languageCodeOf gives it, leaving out blank items, `inForce` and repeats; at most
// kMostFallbackLanguages of them.
std::vector<std::string> fallbackLanguages(std::string_view chain, std::string_view inForce);

// `CurrentLanguage`. setCurrentLanguage keeps the first three characters of `code` in lower case.
const std::string& currentLanguage();
void setCurrentLanguage(std::string_view code);

}  // namespace warden::lingo
