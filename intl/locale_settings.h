// The locale settings that a hosted program hands to its runtime: the collating sequence, the
// letter-case pairs, the month names and abbreviations, the AM/PM names, the button captions and
// the digraphs.
//
// Each setting comes from the language resource file (section "ClaEnv", one key each, looked up
// with the caller's options, no item number and no user code) only when the options name the
// resource file (`ProjectLanguage` or `TableFile`); otherwise, or when the entry is missing, it is
// built from the system's character classes, string order and month names, or is a fixed text.
// Every result comes back without trailing blanks. A missing entry leaves its error number in
// `LingoError` (intl/messages.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace warden::lingo {

// The section of the language resource file that holds these settings.
inline constexpr std::string_view kRuntimeSettingsSection = "ClaEnv";

// The value that asks the runtime to use the system's own setting.
inline constexpr std::string_view kSystemSetting = "WINDOWS";

inline constexpr std::string_view kDefaultButtonCaptions =
    "OK,&Yes,&No,&Abort,&Ignore,&Retry,Cancel,&Help";

// The month-name length used when the caller gives none, and the longest one.
inline constexpr int32_t kDefaultMonthAbbreviation = 3;
inline constexpr int32_t kLongestMonthAbbreviation = 20;

// The longest AM/PM text kept from the resource file.
inline constexpr std::size_t kAmPmLength = 20;

// GETCOLSEQ: "WINDOWS" with the option `EnvironmentSettings`; the entry "CLACOLSEQ" when the
// resource file holds one; otherwise the built sequence. `LingoError` becomes 0, or 5 when the
// entry is missing.
std::string collatingSequence(uint32_t options);

// The characters 32 to 255 (code page 1252), each once, in the order of the user's locale
// (its ICU collator; the locale is LC_ALL, LC_COLLATE or LANG, read on every call). The blank
// stays first; characters that compare equal keep the order of their codes.
std::string builtCollatingSequence();

// GETCASE: "WINDOWS" with `EnvironmentSettings`; with the resource file, the entry "CLACASE"
// (empty and `LingoError` 6 when it is missing); otherwise the built pairs. `LingoError`
// becomes 0 first.
std::string caseSetting(uint32_t options);

// The upper-case letters, ",", and the lower-case letters: every lower-case letter of code page
// 1252 (codes 32 to 255, at most 65, in code order), each paired at the same place with its
// upper-case form.
std::string builtCasePairs();

// GETMONTH: the twelve month names (MONTHNAME of the first day of each month with `monthNames`
// and `options`) joined by ","; with the resource file and no table of the caller's, the entry
// "CLAMONTH" instead when it holds one (`LingoError` 7 when it is missing).
std::string monthNameList(std::string_view monthNames, uint32_t options);

// GETMON: as monthNameList, each name cut to `length` characters (kDefaultMonthAbbreviation
// when none is given, held to 0 to kLongestMonthAbbreviation); the resource file's entry is
// "CLAMON" (`LingoError` 8 when it is missing), and `EnvironmentSettings` asks for the built
// list. `LingoError` becomes 0 first.
std::string abbreviatedMonthNameList(std::string_view monthNames, std::optional<int32_t> length,
                                     uint32_t options);

// GETAMPM: with the resource file and without `EnvironmentSettings`, the entry "CLAAMPM" (its
// first kAmPmLength characters); "WINDOWS" otherwise or when it is missing (`LingoError` 9).
// `LingoError` becomes 0 first.
std::string amPmSetting(uint32_t options);

// GETBUTTON: the captions of OK, Yes, No, Abort, Ignore, Retry, Cancel and Help: the entry
// "CLABUTTON" with the resource file, kDefaultButtonCaptions otherwise or when it is missing.
std::string buttonCaptions(uint32_t options);

// GETDIGRAPH: the entry "CLADIGRAPH" with the resource file; empty otherwise.
std::string digraphSetting(uint32_t options);

}  // namespace warden::lingo
