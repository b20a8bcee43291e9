// The log of looked-up texts: for the people who translate a program, every section and key
// that the program asks the language file for, and the language in which the text was found,
// whatever the file holds. Switched on by naming a file in the environment setting
// LINGO_TEXT_LOG before the program starts; each new section, key and language is appended to it
// as one line, the three separated by tabs; the language is empty when no language of the file
// held the text and the caller's default was answered. Without the setting nothing is written.
//
// Several programs may append to the same file at once: every line is one write to a file opened
// for appending. A file that cannot be written costs only the log.
#pragma once

#include <string_view>

namespace warden::runtime {

// The environment setting that names the log file.
inline constexpr const char* kTextLogVariable = "LINGO_TEXT_LOG";

// Appends `section`, `key` (trailing blanks removed) and `foundIn`, the language in which the
// text was found (empty: the default text), to the log unless this program has logged the three
// before.
void logTextLookUp(std::string_view section, std::string_view key, std::string_view foundIn);

}  // namespace warden::runtime
