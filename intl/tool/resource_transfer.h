// The work of the lingo-irf tool for people who maintain language files: moving texts between
// the INI form and the table form of the language resource file.
//
// INI form to table form: the sections of settings, "Intl" and "Day Names", become records with
// a blank language and that section; every other section name is a three-letter language code
// followed by the section
// ("enuMessages"). An entry name that starts with a decimal number other than 0 followed by at
// least one more character carries a user code ("12InvalidPassword" is the key
// "InvalidPassword" of user 12). The table form back to the INI form reverses this, section by
// section in the order in which the records first name them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "intl/resource_table.h"

namespace warden::lingo::tool {

struct TransferReport {
    int stored = 0;
    std::vector<std::string> skipped;  // one line per entry or section left out, and why
    std::string failure;               // why a file could not be used; empty: it could

    bool failed() const { return !failure.empty(); }
};

// A file argument as the tool uses it: resolved against the current directory (the library and
// the profile reader would look for a bare name in the system directory).
std::string filePath(const std::string& argument);

// Reads every entry of the INI-form file `iniFile` as records, converting the texts from the OEM
// character set when `oem` is set. A file that is not a regular file of at most
// runtime::profile::kLargestProfile bytes is not read: no records, and the report says why
// ("a named pipe", "a device", "larger than 4194304 bytes", the system's reason).
std::vector<ResourceRecord> readIniForm(const std::string& iniFile, bool oem,
                                        TransferReport& report);

// The functions below take paths from filePath. They open `tableFile` and, when it cannot be used,
// say why in the report: no such file, not readable, not a table-form language file, not
// writable (for storing), or the driver's error text.

// Stores `records` into the table-form file `tableFile`, which must exist, in one transaction.
void storeRecords(const std::string& tableFile, const std::vector<ResourceRecord>& records,
                  TransferReport& report);

// The INI-form text of every record of the table-form file `tableFile`, the texts converted to
// the OEM character set when `oem` is set.
std::string writeIniForm(const std::string& tableFile, bool oem, TransferReport& report);

// One line per record of `tableFile`: language, section, user code, key and text, separated by
// tabs.
void listRecords(const std::string& tableFile, std::ostream& out, TransferReport& report);

}  // namespace warden::lingo::tool
