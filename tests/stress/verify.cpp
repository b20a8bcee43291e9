// The stress harness's checks; see verify.h.
#include "tests/stress/verify.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "intl/resource_table.h"
#include "runtime/text.h"
#include "security/scrambler.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "tables/table.h"

namespace warden::stress {
namespace {

using store::SecurityTable;

constexpr std::size_t kProblemsKept = 10;

void note(Verification& result, std::string problem) {
    if (result.problems.size() < kProblemsKept) {
        result.problems.push_back(std::move(problem));
    }
}

std::string containerPath(const std::string& directory) {
    return directory + "/Wrdn";
}

std::string languagePath(const std::string& directory) {
    return directory + "/" + std::string(kLanguageFile);
}

std::string defaultText(std::string_view, std::string_view, std::string_view text) {
    return std::string(text);
}

// The complete lines of a log; a line cut short by a kill (no line end) does not count.
std::vector<std::string> logLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string text = contents.str();
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         begin = end + 1, end = text.find('\n', begin)) {
        lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

std::int64_t number(std::string_view text) {
    std::int64_t value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The last acknowledged value of each slot ("<slot> <value>" lines).
std::map<int, std::int64_t> lastValueBySlot(const std::vector<std::string>& lines) {
    std::map<int, std::int64_t> values;
    for (const std::string& line : lines) {
        const auto blank = line.find(' ');
        const auto slot = static_cast<int>(number(line.substr(0, blank)));
        values[slot] = std::max(values[slot], number(line.substr(blank + 1)));
    }
    return values;
}

// Checks that `stored` (every value stored under one name) holds the acknowledged value or a
// later one, exactly once.
void checkValue(Verification& result, const std::string& name, std::int64_t acknowledged,
                const std::vector<std::int64_t>& stored) {
    if (stored.empty() || stored.front() < acknowledged) {
        result.lost += 1;
        note(result,
             name + ": acknowledged " + std::to_string(acknowledged) + ", stored " +
                 (stored.empty() ? std::string("nothing") : std::to_string(stored.front())));
    } else if (stored.size() > 1) {
        result.duplicated += 1;
        note(result, name + " is stored " + std::to_string(stored.size()) + " times");
    }
}

template <typename Visit>
bool readAll(tables::Table& table, Visit&& visit) {
    if (table.open(tables::OpenMode::ReadOnly) != tables::kNoError ||
        table.setPhysical() != tables::kNoError) {
        return false;
    }
    while (table.next() == tables::kNoError) {
        visit(table.record());
    }
    table.close();
    return true;
}

}  // namespace

void Verification::add(const Verification& other) {
    reopenFailures += other.reopenFailures;
    integrityFailures += other.integrityFailures;
    acknowledged += other.acknowledged;
    lost += other.lost;
    duplicated += other.duplicated;
    for (const std::string& problem : other.problems) {
        if (problems.size() < kProblemsKept) {
            problems.push_back(problem);
        }
    }
}

Verification checkReopen(const std::string& directory) {
    Verification result;
    const auto check = [&](const tables::TableDefinition& definition, const std::string& name) {
        tables::Table table(definition, name);
        table.send("Recover=0");
        for (const tables::OpenMode mode :
             {tables::OpenMode::Shared, tables::OpenMode::DenyWrite}) {
            const int opened = table.open(mode);
            if (opened == tables::kNoError && mode == tables::OpenMode::DenyWrite) {
                const int begun = table.begin();
                if (begun != tables::kNoError || table.commit() != tables::kNoError) {
                    result.reopenFailures += 1;
                    note(result, name + ": no write transaction (" + std::to_string(begun) + ")");
                }
            }
            if (opened != tables::kNoError) {
                result.reopenFailures += 1;
                note(result, name + " does not open: " + table.errorText() + " (" +
                                 std::to_string(opened) + ")");
            }
            table.close();
        }
    };
    for (const SecurityTable member : store::kSetupOrder) {
        check(store::definitionOf(member), store::tableName(directory + "/", member));
    }
    check(lingo::resourceDefinition(), languagePath(directory));
    return result;
}

Verification checkIntegrity(const std::string& directory) {
    Verification result;
    for (const std::string& path : {containerPath(directory), languagePath(directory)}) {
        sqlite3* db = nullptr;
        std::string answer;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    answer += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        if (answer != "ok") {
            result.integrityFailures += 1;
            note(result, path + ": integrity check says \"" + answer + "\"");
        }
    }
    return result;
}

Verification checkWrites(const std::string& directory, const std::vector<WriterRecord>& writers) {
    Verification result;
    const std::string tables = directory + "/";
    security::LibraryState state(defaultText);
    security::SecurityCore core(state);

    std::map<std::string, std::vector<std::int64_t>> audit;  // description -> seq per record
    tables::Table log(store::definitionOf(SecurityTable::Audit),
                      store::tableName(tables, SecurityTable::Audit));
    readAll(log, [&](const tables::Record& record) {
        const std::string description(runtime::trimRight(record.text("DESCRIPTION")));
        audit[description].push_back(number(description.substr(description.find(':') + 1)));
    });

    std::map<std::string, std::int32_t> applications;  // scrambled name -> application number
    tables::Table names(store::definitionOf(SecurityTable::Names),
                        store::tableName(tables, SecurityTable::Names));
    readAll(names, [&](const tables::Record& record) {
        if (record.int16("HASHNUMBER") == 0) {
            applications[record.text("NAME")] = record.int16("APPNUMBER");
        }
    });
    const auto applicationOf = [&](std::string_view name) {
        const std::string stored =
            runtime::padRight(core.scrambleField(name), store::kRegisteredNameWidth);
        const auto found = applications.find(stored);
        return found == applications.end() ? -1 : found->second;
    };

    // (application, operator, slot) -> values
    std::map<std::tuple<int, int, int>, std::vector<std::int64_t>> access;
    tables::Table accessTable(store::definitionOf(SecurityTable::Access),
                              store::tableName(tables, SecurityTable::Access));
    readAll(accessTable, [&](const tables::Record& record) {
        access[{record.int16("APPLICATION"), record.int16("OPERATOR"), record.int16("HASHNUMBER")}]
            .push_back(record.int32("ACCESS"));
    });

    std::map<std::string, std::vector<std::int64_t>> texts;  // key -> values
    tables::Table language(lingo::resourceDefinition(), languagePath(directory));
    readAll(language, [&](const tables::Record& record) {
        if (runtime::trimRight(record.text("FILESECTION")) == kTextSection) {
            texts[std::string(runtime::trimRight(record.text("VARIABLE")))].push_back(
                number(runtime::trimRight(record.text("SHORTVARIABLE"))));
        }
    });

    const std::int32_t application = applicationOf(kApplication);
    for (const WriterRecord& writer : writers) {
        const std::vector<std::string> lines = logLines(writer.log);
        result.acknowledged += static_cast<std::int64_t>(lines.size());
        switch (writer.kind) {
            case WorkerKind::Audit:
                for (const std::string& line : lines) {
                    const std::string description = auditDescription(writer.id, number(line));
                    const auto found = audit.find(description);
                    checkValue(result, description, number(line),
                               found == audit.end() ? std::vector<std::int64_t>{} : found->second);
                }
                break;
            case WorkerKind::Access:
                for (const auto& [slot, value] : lastValueBySlot(lines)) {
                    const auto found = access.find({application, accessOperator(writer.id), slot});
                    checkValue(result,
                               "access " + std::to_string(accessOperator(writer.id)) + "/" +
                                   std::to_string(slot),
                               value,
                               found == access.end() ? std::vector<std::int64_t>{} : found->second);
                }
                break;
            case WorkerKind::Pin:
                if (!lines.empty()) {
                    std::int64_t last = 0;
                    for (const std::string& line : lines) {
                        last = std::max(last, number(line));
                    }
                    const auto found = access.find({applicationOf(pinName(writer.id)),
                                                    store::kPinOperator, store::kLevelSlot});
                    checkValue(result, pinName(writer.id), last,
                               found == access.end() ? std::vector<std::int64_t>{} : found->second);
                }
                break;
            case WorkerKind::Texts:
                for (const auto& [slot, value] : lastValueBySlot(lines)) {
                    const std::string key = textKey(writer.id, slot);
                    const auto found = texts.find(key);
                    checkValue(result, "text " + key, value,
                               found == texts.end() ? std::vector<std::int64_t>{} : found->second);
                }
                break;
            case WorkerKind::PinReader:
            case WorkerKind::TextReader:
                break;
        }
    }
    return result;
}

}  // namespace warden::stress
