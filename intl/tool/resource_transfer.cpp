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
#include "runtime/settings/profile.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/text.h"

namespace warden::lingo::tool {
namespace {

using runtime::trim;

// The section names of the contents of an INI file in file order: every line whose first
// non-blank character is '[' and that holds a ']'.
std::vector<std::string> sectionNames(std::string_view contents) {
    std::vector<std::string> names;
    while (!contents.empty()) {
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        const std::string_view text = trim(contents.substr(0, end));
        contents.remove_prefix(std::min(end + 1, contents.size()));
        const std::size_t close = text.find(']');
        if (!text.starts_with('[') || close == std::string_view::npos) {
            continue;
        }
        const std::string_view name = trim(text.substr(1, close - 1));
        bool seen = false;
        for (const std::string& known : names) {
            seen = seen || runtime::equalsIgnoringAsciiCase(known, name);
        }
        if (!seen) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Splits a leading user code off an entry name.
void splitUserCode(std::string_view entry, ResourceKey& key) {
    int32_t userCode = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), userCode);
    const std::size_t digits = static_cast<std::size_t>(end - entry.data());
    if (error == std::errc{} && digits > 0 && entry.front() != '0' && digits < entry.size()) {
        key.userCode = userCode;
        key.variable = std::string(entry.substr(digits));
    } else {
        key.userCode = 0;
        key.variable = std::string(entry);
    }
}

bool holdsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A value as the profile reader gives it back: quoted when blanks or quotes at its ends would
// otherwise be lost.
std::string iniValue(const std::string& value) {
    const auto loses = [](char c) { return c == ' ' || c == '\t' || c == '"'; };
    if (!value.empty() && (loses(value.front()) || loses(value.back()))) {
        return "\"" + value + "\"";
    }
    return value;
}

// Opens `tableFile`, for storing when `forWriting`; when it cannot, says why in `report`.
bool openTableFile(ResourceTable& table, const std::string& tableFile, bool forWriting,
                   TransferReport& report) {
    const std::string directory = std::filesystem::path(tableFile).parent_path().string();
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
        report.failure = table.lastOpenError() == tables::kInvalidRecordDeclaration
                             ? tableFile + ": not a table-form language file"
                             : tableFile + ": cannot open it: " + table.lastErrorText();
    }
    return !report.failed();
}

}  // namespace

std::string filePath(const std::string& argument) {
    return std::filesystem::absolute(argument).lexically_normal().string();
}

std::vector<ResourceRecord> readIniForm(const std::string& iniFile, bool oem,
                                        TransferReport& report) {
    std::vector<ResourceRecord> records;
    std::string problem;
    const std::optional<std::string> contents =
        runtime::readRegularFile(iniFile, runtime::profile::kLargestProfile, problem);
    if (!contents) {
        report.failure = iniFile + ": " + problem;
        return records;
    }
    for (const std::string& section : sectionNames(*contents)) {
        ResourceRecord record;
        if (runtime::equalsIgnoringAsciiCase(section, kIntlSection)) {
            record.key.section = std::string(kIntlSection);
        } else if (runtime::equalsIgnoringAsciiCase(section, kDayNamesSection)) {
            record.key.section = std::string(kDayNamesSection);
        } else if (section.size() > kLanguageWidth) {
            record.key.language = lowerCase(std::string_view(section).substr(0, kLanguageWidth));
            record.key.section = section.substr(kLanguageWidth);
        } else {
            report.skipped.push_back("[" + section + "]: no language code and section");
            continue;
        }
        if (record.key.section.size() > kSectionWidth) {
            report.skipped.push_back("[" + section + "]: section longer than 40 characters");
            continue;
        }
        for (const std::string& entry : runtime::profile::entryNames(iniFile, section)) {
            splitUserCode(entry, record.key);
            if (record.key.variable.size() > kVariableWidth) {
                report.skipped.push_back("[" + section + "] " + entry +
                                         ": key longer than 40 characters");
                continue;
            }
            const std::string value = runtime::profile::getString(iniFile, section, entry, "");
            const std::string text = oem ? oemToAnsi(value) : value;
            record.shortText = text.size() < kShortTextWidth ? text : std::string();
            record.longText = text.size() < kShortTextWidth ? std::string() : text;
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
    report.stored += static_cast<int>(records.size());
}

std::string writeIniForm(const std::string& tableFile, bool oem, TransferReport& report) {
    ResourceTable table;
    if (!openTableFile(table, tableFile, false, report)) {
        return {};
    }
    std::vector<std::string> order;
    std::vector<std::ostringstream> sections;
    for (const ResourceRecord& record : table.allRecords()) {
        const std::string section = record.key.language + record.key.section;
        std::string entry = record.key.variable;
        if (record.key.userCode != 0) {
            entry = std::to_string(record.key.userCode) + entry;
        }
        const std::string text = oem ? ansiToOem(record.text()) : record.text();
        const std::string where = "[" + section + "] " + entry;
        if (section.empty() || section.find(']') != std::string::npos || holdsLineBreak(section) ||
            entry.empty() || entry.find('=') != std::string::npos || entry.front() == ';' ||
            entry.front() == '[' || holdsLineBreak(entry) || holdsLineBreak(text)) {
            report.skipped.push_back(where + ": cannot be written in the INI form");
            continue;
        }
        std::size_t index = 0;
        while (index < order.size() && !runtime::equalsIgnoringAsciiCase(order[index], section)) {
            ++index;
        }
        if (index == order.size()) {
            order.push_back(section);
            sections.emplace_back();
        }
        sections[index] << entry << '=' << iniValue(text) << '\n';
        ++report.stored;
    }
    std::string result;
    for (std::size_t index = 0; index < order.size(); ++index) {
        result += (index == 0 ? "[" : "\n[") + order[index] + "]\n" + sections[index].str();
    }
    return result;
}

void listRecords(const std::string& tableFile, std::ostream& out, TransferReport& report) {
    ResourceTable table;
    if (!openTableFile(table, tableFile, false, report)) {
        return;
    }
    for (const ResourceRecord& record : table.allRecords()) {
        out << record.key.language << '\t' << record.key.section << '\t' << record.key.userCode
            << '\t' << record.key.variable << '\t' << record.text() << '\n';
        ++report.stored;
    }
}

}  // namespace warden::lingo::tool
