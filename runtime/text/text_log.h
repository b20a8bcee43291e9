// The log of looked-up texts: for the people who translate a program, every section and key
// that the program asks the language file for, once each, whatever the file holds. Switched on
// by naming a file in the environment setting LINGO_TEXT_LOG before the program starts; each
// new section and key is appended to it as one line, section and key separated by a tab. Without
// the setting nothing is written.
//
// Several programs may append to the same file at once: every line is one write to a file opened
// for appending. A file that cannot be written costs only the log.
#pragma once

#include <string_view>

namespace warden::runtime {

// The environment setting that names the log file.
inline constexpr const char* kTextLogVariable = "LINGO_TEXT_LOG";

// Appends `section` and `key` (trailing blanks removed) to the log unless this program has
// logged them before.
void logTextLookUp(std::string_view section, std::string_view key);

}  // namespace warden::runtime
