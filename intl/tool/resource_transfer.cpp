// Moving texts between the two forms of the language resource file; see resource_transfer.h.
#include "intl/tool/resource_transfer.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sstream>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/tool/library_texts.h"
#include "runtime/settings/profile.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/text.h"

namespace warden::lingo::tool {
namespace {

using runtime::trim;

// Moves texts between INI files and the table form through a list of records, whose texts are held
// in the ANSI code page. On import, readIniForm checks the bytes, finds the sections, lets
// SectionNames split each name into language and section, and builds records that storeRecords
// puts into the table. On export, writeIniForm groups the table's records by section and returns
// the INI text. Whatever stops a transfer goes into the report's failure, which callers must test
// before using a result; what is merely left out or altered is noted there while the work goes on.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Splits a leading user code off an entry name.
void splitUserCode(std::string_view entry, ResourceKey& key) {
    // "12NoFile" gives code 12 and key "NoFile". "012NoFile" and "12" stay whole as keys, as does
    // a number too large for 32 bits, because from_chars then reports an error.
    int32_t userCode = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), userCode);
    const std::size_t digits = static_cast<std::size_t>(end - entry.data());
    if (error == std::errc{} && digits > 0 && entry.front() != '0' && digits < entry.size()) {
        key.userCode = userCode;
        key.variable = std::string(entry.substr(digits));
    } else {
        // The code is reset explicitly because readIniForm reuses one key for all entries of a
        // section; otherwise the previous entry's code would stay.
        key.userCode = 0;
        key.variable = std::string(entry);
    }
}

bool holdsLineBreak(std::string_view text) {
    // The explicit length 3 keeps the NUL in the set; without it the view would end before that
    // character.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A value as the profile reader gives it back: quoted when blanks or quotes at its ends would
// otherwise be lost.
std::string iniValue(const std::string& value) {
    // Only the two ends matter: a blank inside "No file" needs no quotes, while a text ending in a
    // blank does. Quotes within the value are not escaped.
    const auto loses = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    if (!value.empty() && (loses(value.front()) || loses(value.back()))) {
        return "\"" + value + "\"";
    }
    return value;
}

// Opens `tableFile`, for storing when `forWriting`; when it cannot, says why in `report`.
bool openTableFile(ResourceTable& table, const std::string& tableFile, bool forWriting,
                   TransferReport& report) {
    // The path must contain its directory: for a bare file name this is empty, and opening for
    // writing would then be refused.
    const std::string directory = std::filesystem::path(tableFile).parent_path().string();
    // The tests run from the general to the particular, so the message names the first obstacle
    // instead of a bare driver error.
    if (::access(tableFile.c_str(), F_OK) != 0) {
        report.failure = tableFile + ": no such file";
    } else if (::access(tableFile.c_str(), R_OK) != 0) {
        report.failure = tableFile + ": not readable";
    } else if (forWriting && ::access(tableFile.c_str(), W_OK) != 0) {
        report.failure = tableFile + ": not writable";
    } else if (forWriting && ::access(directory.c_str(), W_OK) != 0) {
        report.failure =
            tableFile + ": its directory is not writable (the driver keeps a journal there)";
    } else if (table.open(tableFile) != OpenResult::kOpen) {
        // This one error is put in plain words, because it means the file is of another kind
        // rather than damaged or out of reach.
        report.failure = table.lastOpenError() == tables::kInvalidRecordDeclaration
                             ? tableFile + ": not a table-form language file"
                             : tableFile + ": cannot open it: " + table.lastErrorText();
    }
    // A failure already in the report also makes this false, so callers pass a report that has not
    // failed yet.
    return !report.failed();
}

// "line N " and why, for the first line of `contents` that wrongCodePageOf refuses.
std::optional<std::string> firstWrongLine(std::string_view contents,
                                          std::optional<Encoding> encoding) {
    if (encoding == Encoding::kUtf8 && contents.starts_with(kByteOrderMark)) {
        contents.remove_prefix(kByteOrderMark.size());
    }
    for (std::size_t line = 1; !contents.empty(); ++line) {
        // A last line without a line feed makes find return npos; the minimum turns that into the
        // rest of the text.
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        if (const auto why = wrongCodePageOf(contents.substr(0, end), encoding)) {
            return "line " + std::to_string(line) + " " + *why;
        }
        // For a final "ab", `end` is 2 and end + 1 would be 3; the limit keeps remove_prefix
        // within the text, as going beyond it is undefined.
        contents.remove_prefix(std::min(end + 1, contents.size()));
    }
    return std::nullopt;
}

}  // namespace

// Section names are the text between '[' and the first ']' of a line whose first character that
// is not a blank is '['.
std::vector<std::string> sectionNamesIn(std::string_view contents) {
    // Names keep the order in which they first appear, and their bytes are not converted, since
    // the profile reader is later asked with the same names.
    std::vector<std::string> names;
    // A UTF-8 byte order mark before the first line is no part of it, as the profile reader
    // takes it.
    if (contents.starts_with(kByteOrderMark)) {
        contents.remove_prefix(kByteOrderMark.size());
    }
    while (!contents.empty()) {
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        const std::string_view text = trim(contents.substr(0, end));
        contents.remove_prefix(std::min(end + 1, contents.size()));
        const std::size_t close = text.find(']');
        // A line such as "[enuMessages" without a closing bracket is passed over, and text after
        // the bracket is ignored.
        if (!text.starts_with('[') || close == std::string_view::npos) {
            continue;
        }
        // In "[enuA]" the bracket is at 5, so four characters from 1 are taken. The leading '['
        // tested above means `close` is at least 1 and the subtraction cannot wrap.
        const std::string_view name = trim(text.substr(1, close - 1));
        bool seen = false;
        for (const std::string& known : names) {
            seen = seen || runtime::equalsIgnoringAsciiCase(known, name);
        }
        if (!seen) {
            // The first spelling is kept: "[enuMessages]" followed by "[ENUMESSAGES]" gives only
            // "enuMessages".
            names.emplace_back(name);
        }
    }
    return names;
}

// Collects the languages that [Intl] names, then the section names used with them. The second loop
// relies on the finished list. If [Intl] names deu, "[deuTools]" makes "Tools" known, and take
// then accepts "[fraTools]" although fra is named nowhere.
SectionNames::SectionNames(const std::string& iniFile, const std::vector<std::string>& sections) {
    const auto name = [&](const std::string& language) {
        if (!language.empty() &&
            std::find(named_.begin(), named_.end(), language) == named_.end()) {
            named_.push_back(language);
        }
    };
    for (const std::string& entry : runtime::profile::entryNames(iniFile, kIntlSection)) {
        const std::string value = runtime::profile::getString(iniFile, kIntlSection, entry, "");
        // Drops a leading user code, so a setting made for one user counts too. For an entry of
        // digits only, the limit gives an empty name, which keeps substr from throwing.
        const std::string_view setting = std::string_view(entry).substr(
            std::min(entry.find_first_not_of("0123456789"), entry.size()));
        if (runtime::equalsIgnoringAsciiCase(setting, kLanguageEntry)) {
            name(languageCodeOf(value));
        } else if (runtime::equalsIgnoringAsciiCase(setting, kLanguageFallbackEntry)) {
            for (const std::string& language : fallbackLanguages(value, "")) {
                name(language);
            }
        }
    }
    for (const std::string& section : sections) {
        // The size test demands at least one character after the code, so a bare language code
        // adds no empty section name.
        if (section.size() > kLanguageWidth && std::find(named_.begin(), named_.end(),
                                                         lowerCase(std::string_view(section).substr(
                                                             0, kLanguageWidth))) != named_.end()) {
            known_.push_back(section.substr(kLanguageWidth));
        }
    }
}

// Decides whether a section name belongs to the language texts and splits it. A refusal is marked
// by an empty section, with the reason in the last member.
SectionNames::Taken SectionNames::take(const std::string& name) const {
    // These sections carry no language code and must be recognised first; "Intl" would otherwise
    // be split into language "int" and section "l".
    for (const std::string_view settings : {kIntlSection, kDayNamesSection}) {
        if (runtime::equalsIgnoringAsciiCase(name, settings)) {
            return {"", std::string(settings), ""};
        }
    }
    if (name.size() <= kLanguageWidth) {
        return {"", "", "no language code and section"};
    }
    const std::string language = lowerCase(std::string_view(name).substr(0, kLanguageWidth));
    const std::string section = name.substr(kLanguageWidth);
    const bool knownSection =
        librarySection(section) != nullptr ||
        std::any_of(known_.begin(), known_.end(), [&](const std::string& known) {
            return runtime::equalsIgnoringAsciiCase(known, section);
        });
    // Either half is enough: a known section admits a language not yet named, and a named language
    // admits a new section. "[Colours]" is refused when neither "col" nor "ours" is known.
    if (knownSection || std::find(named_.begin(), named_.end(), language) != named_.end()) {
        return {language, section, ""};
    }
    return {"", "",
            "not a language code and a section: \"" + language +
                "\" is no language that [Intl] names, and \"" + section +
                "\" no section of the file or of the libraries"};
}

std::string filePath(const std::string& argument) {
    // Works on the text of the path alone: "a/../b" becomes "b" in the current directory, links
    // are not followed and the file need not exist.
    return std::filesystem::absolute(argument).lexically_normal().string();
}

// Uses the file in two ways: the raw contents serve the code page test and the list of sections,
// while entries and values come from the profile reader. An empty result may mean failure or
// simply no texts; the report tells which.
std::vector<ResourceRecord> readIniForm(const std::string& iniFile,
                                        std::optional<Encoding> encoding, TransferReport& report) {
    std::vector<ResourceRecord> records;
    std::string problem;
    const std::optional<std::string> contents =
        runtime::readRegularFile(iniFile, runtime::profile::kLargestProfile, problem);
    if (!contents) {
        report.failure = iniFile + ": " + problem;
        return records;
    }
    // One wrong line refuses the whole file before any record is made, so no part of it is
    // imported.
    if (const std::optional<std::string> why = firstWrongLine(*contents, encoding)) {
        report.failure = iniFile + ": " + *why +
                         (encoding ? std::string()
                                   : ", which would be stored garbled: name the file's code page "
                                     "with --encoding utf-8, cp850 or cp1252");
        return records;
    }
    const Encoding from = encoding.value_or(Encoding::kCp1252);
    const std::vector<std::string> sections = sectionNamesIn(*contents);
    const SectionNames names(iniFile, sections);
    for (const std::string& section : sections) {
        const SectionNames::Taken taken = names.take(section);
        if (taken.section.empty()) {
            report.skipped.push_back("[" + section + "]: " + taken.why);
            continue;
        }
        // Shared by all entries of the section: language and section stay, and the loop below sets
        // everything else anew before each copy is added.
        ResourceRecord record;
        record.key.language = taken.language;
        record.key.section = toAnsi(from, taken.section);
        // Measured after conversion, because a letter that takes two bytes in UTF-8 takes one in
        // the ANSI code page.
        if (record.key.section.size() > kSectionWidth) {
            report.skipped.push_back("[" + section + "]: section longer than 40 characters");
            continue;
        }
        for (const std::string& entry : runtime::profile::entryNames(iniFile, section)) {
            splitUserCode(toAnsi(from, entry), record.key);
            // The user code has been split off by now and does not count towards the width.
            if (record.key.variable.size() > kVariableWidth) {
                report.skipped.push_back("[" + section + "] " + entry +
                                         ": key longer than 40 characters");
                continue;
            }
            // The lookup uses the names as the file spells them, and only the value found is
            // converted; converted names might not match the file's bytes.
            const std::string text =
                toAnsi(from, runtime::profile::getString(iniFile, section, entry, ""));
            // Exactly one of the two fields receives the text, and the other is cleared because
            // the record is reused. A text exactly as long as the short width already goes to the
            // long field.
            record.shortText = text.size() < kShortTextWidth ? text : std::string();
            record.longText = text.size() < kShortTextWidth ? std::string() : text;
            // A text of 250 characters is stored with its first 240. It is listed among the
            // skipped items although its record is kept.
            if (text.size() > kLongTextWidth) {
                report.skipped.push_back("[" + section + "] " + entry +
                                         ": text cut to 240 characters");
                record.longText.resize(kLongTextWidth);
            }
            records.push_back(record);
        }
    }
    return records;
}

// Gives the reason why a line does not suit the encoding, or nothing. With no encoding named,
// UTF-8 is the only thing refused, since its bytes would be taken for several separate letters.
std::optional<std::string> wrongCodePageOf(std::string_view line,
                                           std::optional<Encoding> encoding) {
    if (!encoding) {
        if (holdsUtf8Sequence(line)) {
            return "holds UTF-8 (a multi-byte sequence)";
        }
        return std::nullopt;
    }
    // For the two single-byte code pages no test is made here, so naming one also lifts the
    // refusal of UTF-8 sequences.
    if (*encoding != Encoding::kUtf8) {
        return std::nullopt;
    }
    // Text declared as UTF-8 must be convertible, as the records hold ANSI text.
    if (const std::optional<std::string> why = unfitForAnsi(line)) {
        return "holds " + *why;
    }
    return std::nullopt;
}

void storeRecords(const std::string& tableFile, const std::vector<ResourceRecord>& records,
                  TransferReport& report) {
    ResourceTable table;
    if (!openTableFile(table, tableFile, true, report)) {
        return;
    }
    if (!table.storeAll(records)) {
        report.failure = tableFile + ": cannot store the texts: " + table.lastErrorText();
        return;
    }
    // Counted only after storeAll has succeeded, so a failed import reports no stored texts.
    report.stored += static_cast<int>(records.size());
}

// Returns the INI text without writing a file. An empty string can mean a failure or a table with
// nothing to write, so the report has to be asked.
std::string writeIniForm(const std::string& tableFile, Encoding encoding, TransferReport& report) {
    ResourceTable table;
    if (!openTableFile(table, tableFile, false, report)) {
        return {};
    }
    // `order` and `sections` run in parallel: the lines at an index belong to the header at the
    // same index. Records of one section thus come out together even if the table has them apart.
    std::vector<std::string> order;
    std::vector<std::ostringstream> sections;
    for (const ResourceRecord& record : table.allRecords()) {
        const std::string section = record.key.language + record.key.section;
        std::string entry = record.key.variable;
        // Reverses splitUserCode: code 12 and "NoFile" become "12NoFile", and code 0 adds nothing.
        if (record.key.userCode != 0) {
            entry = std::to_string(record.key.userCode) + entry;
        }
        const std::string where = "[" + section + "] " + entry;
        // Leaves out what would read back differently. A key "a=b" would return as key "a", a
        // leading ';' or '[' would make the line something other than an entry, and a line break
        // would split it. The test for an empty entry must precede front().
        if (section.empty() || section.find(']') != std::string::npos || holdsLineBreak(section) ||
            entry.empty() || entry.find('=') != std::string::npos || entry.front() == ';' ||
            entry.front() == '[' || holdsLineBreak(entry) || holdsLineBreak(record.text())) {
            report.skipped.push_back(where + ": cannot be written in the INI form");
            continue;
        }
        // Only a warning: the record is still written, with substitutes for the lost letters.
        if (encoding == Encoding::kCp850) {
            if (const std::string lost = lostInOem(section + entry + record.text());
                !lost.empty()) {
                report.warnings.push_back(where + ": code page 850 lacks " + codePointsOf(lost) +
                                          ", written as the nearest letter or \"?\"");
            }
        }
        const std::string name = ansiTo(encoding, section);
        std::size_t index = 0;
        // Sections that differ only in ASCII letter case are merged under the spelling met first.
        while (index < order.size() && !runtime::equalsIgnoringAsciiCase(order[index], name)) {
            ++index;
        }
        if (index == order.size()) {
            // Both vectors must grow together, or `index` would point past the end of `sections`
            // below.
            order.push_back(name);
            sections.emplace_back();
        }
        sections[index] << ansiTo(encoding, entry) << '='
                        << iniValue(ansiTo(encoding, record.text())) << '\n';
        ++report.stored;
    }
    std::string result;
    for (std::size_t index = 0; index < order.size(); ++index) {
        // Every header but the first is preceded by an empty line.
        result += (index == 0 ? "[" : "\n[") + order[index] + "]\n" + sections[index].str();
    }
    return result;
}

std::vector<ResourceRecord> readTableForm(const std::string& tableFile, TransferReport& report) {
    ResourceTable table;
    if (!openTableFile(table, tableFile, false, report)) {
        return {};
    }
    return table.allRecords();
}

void listRecords(const std::string& tableFile, std::ostream& out, TransferReport& report,
                 const std::string& codeSet) {
    ResourceTable table;
    if (!openTableFile(table, tableFile, false, report)) {
        return;
    }
    for (const ResourceRecord& record : table.allRecords()) {
        // The line is put together in ANSI and converted as a whole, so keys and section names are
        // converted as well as the text. A record without a user code shows 0.
        out << ansiToCodeSet(record.key.language + '\t' + record.key.section + '\t' +
                                 std::to_string(record.key.userCode) + '\t' + record.key.variable +
                                 '\t' + record.text(),
                             codeSet)
            << '\n';
        ++report.stored;
    }
}

}  // namespace warden::lingo::tool
