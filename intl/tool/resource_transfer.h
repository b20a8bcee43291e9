// The work of the lingo-irf tool for people who maintain language files: moving texts between
// the INI form and the table form of the language resource file.
//
// INI form to table form: the sections of settings, "Intl" and "Day Names", become records with
// a blank language and that section; every other section name is a three-letter language code
// followed by the section ("enuMessages"). A section is taken as such when its code is a
// language the file's [Intl] names (in sLanguage or sLanguageFallback, for anybody or for a user)
// or when what follows the code is a section the libraries look up (intl/tool/library_texts.h)
// or one that a section of a named language holds; any other ("[Messages]", which would be
// language "mes" and section "sages") is left out with a warning. An entry name that starts with
// a decimal number other than 0 followed by at least one more character carries a user code
// ("12InvalidPassword" is the key "InvalidPassword" of user 12). The table form back to the INI
// form reverses this, section by section in the order in which the records first name them.
//
// Code pages: the table form holds code page 1252. An INI-form file is read and written in the
// code page it is said to be in (intl/tool/text_encoding.h); one said to be in none is taken as
// code page 1252 and refused when it holds multi-byte UTF-8 sequences, which would otherwise be
// stored as garbled text.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "intl/resource_table.h"
#include "intl/tool/text_encoding.h"

namespace warden::lingo::tool {

struct TransferReport {
    int stored = 0;
    std::vector<std::string> skipped;   // one line per entry or section left out, and why
    std::vector<std::string> warnings;  // one line per text that lost characters, and which
    std::string failure;                // why a file could not be used; empty: it could

    bool failed() const { return !failure.empty(); }
};

// How the sections of one INI-form file are taken (see the file comment).
class SectionNames {
  public:
    // The rules for `iniFile`, whose sections are `sections` (in file order).
    SectionNames(const std::string& iniFile, const std::vector<std::string>& sections);

    struct Taken {
        std::string language;  // lower case; empty for a section of settings
        std::string section;   // empty when the section is left out
        std::string why;       // why it is left out
    };
    Taken take(const std::string& name) const;

    // The languages the file's [Intl] names.
    const std::vector<std::string>& namedLanguages() const { return named_; }

  private:
    std::vector<std::string> named_;
    std::vector<std::string> known_;  // sections that sections of named languages hold
};

// The section names of the contents of an INI file in file order, the first spelling of each.
std::vector<std::string> sectionNamesIn(std::string_view contents);

// A file argument as the tool uses it: resolved against the current directory (the library and
// the profile reader would look for a bare name in the system directory).
std::string filePath(const std::string& argument);

// Reads every entry of the INI-form file `iniFile` as records, its names and texts converted from
// `encoding` to code page 1252. A file that is not a regular file of at most
// runtime::profile::kLargestProfile bytes is not read: no records, and the report says why
// ("a named pipe", "a device", "larger than 4194304 bytes", the system's reason). Neither is a
// file without an encoding that holds a multi-byte UTF-8 sequence, nor one said to be UTF-8 that
// is not or that holds a character code page 1252 lacks: the report names the line.
std::vector<ResourceRecord> readIniForm(const std::string& iniFile,
                                        std::optional<Encoding> encoding, TransferReport& report);

// Why one line said to be in `encoding` (nothing: said to be in none) is not: without an
// encoding, "holds UTF-8 (a multi-byte sequence)"; in UTF-8, "holds bytes that are not UTF-8" or
// "holds U+0142, which code page 1252 lacks". Nothing when it can be read so (code pages 850 and
// 1252 read any bytes).
std::optional<std::string> wrongCodePageOf(std::string_view line, std::optional<Encoding> encoding);

// The functions below take paths from filePath. They open `tableFile` and, when it cannot be used,
// say why in the report: no such file, not readable, not a table-form language file, not
// writable (for storing), or the driver's error text.

// Stores `records` into the table-form file `tableFile`, which must exist, in one transaction.
void storeRecords(const std::string& tableFile, const std::vector<ResourceRecord>& records,
                  TransferReport& report);

// The INI-form text of every record of the table-form file `tableFile`, its names and texts
// converted to `encoding`. A text with characters code page 850 lacks, written in it, is written
// with their nearest letters or "?", and the report's warnings name it and them.
std::string writeIniForm(const std::string& tableFile, Encoding encoding, TransferReport& report);

// Every record of the table-form file `tableFile`, in record-number order.
std::vector<ResourceRecord> readTableForm(const std::string& tableFile, TransferReport& report);

// One line per record of `tableFile`: language, section, user code, key and text, separated by
// tabs, in the code set `codeSet` (text_encoding.h, ansiToCodeSet).
void listRecords(const std::string& tableFile, std::ostream& out, TransferReport& report,
                 const std::string& codeSet);

}  // namespace warden::lingo::tool
