// The settings side of the language resource file, shared by every part of liblingo.so that
// reads the regional settings or the language code:
//
// - the settings file `LanguageIniFile`: the file named by PROJECTINI when the option
//   `ProjectLanguage` is set, otherwise the system's WIN.INI;
// - its section "Intl" (language code, date, time and number settings), fresh on every call
//   (runtime/settings/profile.h serves a value from memory only while its file is unchanged);
// - the user's language code as the INI form of the resource file reads it;
// - `CurrentLanguage`, the lower-case code (at most 3 characters) of the current or last
//   look-up, which every operation that chooses a language updates.
//
// None of these functions fails: a missing file or entry gives the default, and no function
// here touches `LingoError`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace warden::lingo {

// The section of the settings file that holds the regional settings and the language code.
inline constexpr std::string_view kIntlSection = "Intl";
// The entry of that section holding the three-letter language code.
inline constexpr std::string_view kLanguageEntry = "sLanguage";
// The section of the settings file that may replace the built-in day names (entries "1",
// Sunday, to "7").
inline constexpr std::string_view kDayNamesSection = "Day Names";

// `LanguageIniFile`: the path in PROJECTINI when `ProjectLanguage` is set in `options`,
// otherwise "WIN.INI", which the profile layer finds in the system directory.
const std::string& languageIniFile(uint32_t options);

// Entry `entry` of section "Intl" of languageIniFile(options), with the blanks around it removed;
// `defaultValue` when the file, the section or the entry is missing.
std::string intlSetting(uint32_t options, std::string_view entry, std::string_view defaultValue);

// The entry that holds the language of a user: "sLanguage" for user code 0, otherwise the user
// code in decimal followed by "sLanguage" ("12sLanguage").
std::string languageEntryOf(int32_t userCode);

// The language code from section "Intl" of `file`, entry languageEntryOf(userCode) (a user with
// a code has no fall-back to the plain entry): lower case, at most its first three characters;
// empty when the entry is missing or blank.
std::string languageCodeIn(const std::string& file, int32_t userCode);

// The user's language as the INI form of the resource file reads it:
// languageCodeIn(languageIniFile(options), userCode).
std::string iniLanguage(uint32_t options, int32_t userCode);

// `CurrentLanguage`. setCurrentLanguage keeps the first three characters of `code` in lower case.
const std::string& currentLanguage();
void setCurrentLanguage(std::string_view code);

}  // namespace warden::lingo
