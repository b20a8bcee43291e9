// The stress harness's checks; see verify.h.
#include "tests/stress/verify.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "intl/resource_table.h"
#include "runtime/text/text.h"
#include "security/scrambler.h"
#include "security/security_core.h"
#include "store/security_tables.h"
#include "tables/table.h"

namespace warden::stress {
namespace {

using store::SecurityTable;

// Caps the detail kept, not the tally: the counters in Verification go on counting once the list
// of problems is full.
constexpr std::size_t kProblemsKept = 10;

// Callers raise their counter themselves, because a problem that arrives when ten are already held
// is dropped here without trace.
void note(Verification& result, std::string problem) {
    if (result.problems.size() < kProblemsKept) {
        result.problems.push_back(std::move(problem));
    }
}

// Used by the reopen, integrity and write checks alike, so that all three look at the same file.
std::string languagePath(const Place& place) {
    return place.files + "/" + std::string(kLanguageFile);
}

// The answer of an SQLite PRAGMA integrity_check of the file at `path`: "ok" when it is sound.
std::string sqliteIntegrity(const std::string& path) {
    // An empty answer stands for a file that could not be opened or queried. The caller compares
    // with "ok", so that case counts as a failure too.
    sqlite3* db = nullptr;
    std::string answer;
    // Read-only mode keeps the check from creating a missing file, which would then pass as an
    // empty, sound database.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
            SQLITE_OK) {
            // A sound file gives the single row "ok". A damaged one gives a row for each problem
            // found, and these are joined without a separator into one message.
            while (sqlite3_step(statement) == SQLITE_ROW) {
                answer += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            }
        }
        // Finalizing a null statement does nothing, so this also holds when the prepare failed.
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when the open fails, so the close stands outside the
    // success branch. Closing a null handle is harmless.
    sqlite3_close(db);
    return answer;
}

// The server's check of every B-tree index of the table set's schema (amcheck): "ok", or the
// error it raised.
std::string serverIntegrity(const std::string& uri) {
    try {
        // The extension has to be present before the next query can call its function; IF NOT
        // EXISTS lets the check run repeatedly on the same database.
        serverQuery(uri, "CREATE EXTENSION IF NOT EXISTS amcheck");
        // The function returns nothing useful and raises an error at the first damaged index, so
        // count() serves to run it for each B-tree index in the schema. The argument true also
        // checks that the table's rows have their entries in the index. An error reaches the catch
        // below as an exception from serverQuery.
        const std::string checked = serverQuery(
            uri,
            "SELECT count(bt_index_parent_check(c.oid, true)) FROM pg_index i JOIN pg_class c "
            "ON c.oid = i.indexrelid JOIN pg_namespace n ON n.oid = c.relnamespace JOIN pg_am a "
            "ON a.oid = c.relam WHERE n.nspname = 'Wrdn' AND a.amname = 'btree'");
        // A count of "0" means that the schema has no B-tree index or does not exist. Reporting
        // that as "ok" would let an empty database pass.
        return checked != "0" ? "ok" : "no index was checked";
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Text lookup handed to the LibraryState in checkWrites: it ignores its first two arguments and
// gives back the third, so no language table is read for it.
std::string defaultText(std::string_view, std::string_view, std::string_view text) {
    return std::string(text);
}

// The complete lines of a log; a line cut short by a kill (no line end) does not count.
std::vector<std::string> logLines(const std::string& path) {
    // A log that cannot be opened reads as empty, so it yields no lines and its writer has nothing
    // acknowledged.
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    const std::string text = contents.str();
    std::vector<std::string> lines;
    std::size_t begin = 0;
    // Only text in front of a line end is taken: "5\n6\n7" gives "5" and "6", and the unfinished
    // "7" is left out.
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         begin = end + 1, end = text.find('\n', begin)) {
        lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

// Reads the leading digits and stops at the first other character, so "12 x" gives 12. Text that
// does not start with a number, is empty or overflows leaves the initial -1, as from_chars does
// not touch the value on failure.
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
        // Keeps the highest value, whatever the order of the lines: "3 5" and "3 9" give slot 3
        // the value 9. A new slot starts at 0, so the result is never negative.
        values[slot] = std::max(values[slot], number(line.substr(blank + 1)));
    }
    return values;
}

// Checks that `stored` (every value stored under one name) holds the acknowledged value or a
// later one, exactly once.
void checkValue(Verification& result, const std::string& name, std::int64_t acknowledged,
                const std::vector<std::int64_t>& stored) {
    // A later value is accepted because a writer can be killed after its write is stored but
    // before the log line is complete. With 7 acknowledged, {8} passes, {6} or an empty list is
    // lost, and {7, 7} is duplicated. A lost value is not also counted as duplicated.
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

// Opens the table, walks it and hands each record to `visit`, then closes it. When it returns
// false nothing was visited, so the caller's map stays empty and the values looked up in it count
// as lost.
template <typename Visit>
bool readAll(tables::Table& table, Visit&& visit) {
    if (table.open(tables::OpenMode::ReadOnly) != tables::kNoError ||
        table.setPhysical() != tables::kNoError) {
        return false;
    }
    // Any code other than kNoError ends the walk, not just the one for the end of the table.
    while (table.next() == tables::kNoError) {
        visit(table.record());
    }
    table.close();
    return true;
}

}  // namespace

// Runs one statement on a connection of its own and returns the first column of the first row, or
// an empty string if there is no row. Failure to connect or to execute is thrown as a
// runtime_error that starts with the statement.
std::string serverQuery(const std::string& uri, const std::string& sql) {
    PGconn* connection = PQconnectdb(uri.c_str());
    std::string value;
    std::string problem;
    if (PQstatus(connection) != CONNECTION_OK) {
        problem = PQerrorMessage(connection);
    } else {
        // Without this, libpq prints notices to stderr, such as the one that an extension already
        // exists.
        PQsetNoticeProcessor(
            connection, [](void*, const char*) {}, nullptr);
        PGresult* answer = PQexec(connection, sql.c_str());
        const auto status = PQresultStatus(answer);
        if (status == PGRES_TUPLES_OK && PQntuples(answer) > 0) {
            // Copied into a std::string at once, since PQclear frees the memory that libpq returns
            // here; the same goes for the error text below.
            value = PQgetvalue(answer, 0, 0);
        } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            problem = PQresultErrorMessage(answer);
        }
        PQclear(answer);
    }
    // Needed after a failed connect as well, because PQconnectdb still allocates a connection
    // object. The throw waits until after this call so that the connection is released on every
    // path.
    PQfinish(connection);
    if (!problem.empty()) {
        throw std::runtime_error(sql + ": " + problem);
    }
    return value;
}

// Sums the counters and appends the other's problems up to the same limit, so the problems already
// held take precedence.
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

// Opens each table in both modes, one after the other. A table can therefore add up to two
// failures, one for each mode.
Verification checkReopen(const Place& place) {
    Verification result;
    const auto check = [&](const tables::TableDefinition& definition, const std::string& name) {
        tables::Table table(definition, name);
        // Sent before the first open, and the same Table object then serves both modes.
        table.send("Recover=0");
        for (const tables::OpenMode mode :
             {tables::OpenMode::Shared, tables::OpenMode::DenyWrite}) {
            const int opened = table.open(mode);
            if (opened == tables::kNoError && mode == tables::OpenMode::DenyWrite) {
                // An open that denies others writing must also be able to carry a transaction, so
                // an empty one is begun and committed. Commit is not tried when begin fails.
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
        check(store::definitionOf(member), store::tableName(place.tableDirectory(), member));
    }
    // The language table is not among the members of kSetupOrder, so it is checked separately.
    check(lingo::resourceDefinition(), languagePath(place));
    return result;
}

// Checks the container that holds the security tables and the language file. The container is
// checked through the server or as an SQLite file, depending on the place; the language file is
// always SQLite.
Verification checkIntegrity(const Place& place) {
    Verification result;
    const std::string container = place.tableDirectory() + std::string(store::kContainerName);
    const std::pair<std::string, std::string> checks[] = {
        {container, place.onServer() ? serverIntegrity(place.tables) : sqliteIntegrity(container)},
        {languagePath(place), sqliteIntegrity(languagePath(place))}};
    for (const auto& [what, answer] : checks) {
        if (answer != "ok") {
            result.integrityFailures += 1;
            note(result, what + ": integrity check says \"" + answer + "\"");
        }
    }
    return result;
}

// Reads the stored tables into maps first, then compares each writer's log with them. A map keeps
// a list for each key so that a record stored twice shows up as a list of two.
Verification checkWrites(const Place& place, const std::vector<WriterRecord>& writers) {
    Verification result;
    const std::string tables = place.tableDirectory();
    security::LibraryState state(defaultText);
    security::SecurityCore core(state);

    std::map<std::string, std::vector<std::int64_t>> audit;  // description -> seq per record
    tables::Table log(store::definitionOf(SecurityTable::Audit),
                      store::tableName(tables, SecurityTable::Audit));
    readAll(log, [&](const tables::Record& record) {
        const std::string description(runtime::trimRight(record.text("DESCRIPTION")));
        // The number after the first colon becomes the stored value, so "a:12" gives 12. Lookup
        // goes by the whole description, so auditDescription must keep its sequence number
        // directly after the first colon.
        audit[description].push_back(number(description.substr(description.find(':') + 1)));
    });

    std::map<std::string, std::int32_t> applications;  // scrambled name -> application number
    tables::Table names(store::definitionOf(SecurityTable::Names),
                        store::tableName(tables, SecurityTable::Names));
    readAll(names, [&](const tables::Record& record) {
        // Only records with hash number 0 supply the application number for a name; the others are
        // skipped.
        if (record.int16("HASHNUMBER") == 0) {
            applications[record.text("NAME")] = record.int16("APPNUMBER");
        }
    });
    const auto applicationOf = [&](std::string_view name) {
        // The map's keys are names as the table holds them, scrambled and padded. The plain name
        // must go through the same two steps, in this order, to match.
        const std::string stored =
            runtime::padRight(core.scrambleField(name), store::kRegisteredNameWidth);
        const auto found = applications.find(stored);
        // An unregistered name gives -1. The lookup in `access` then normally finds no record, and
        // the value is reported as lost.
        return found == applications.end() ? -1 : found->second;
    };

    // (application, operator, slot) -> values
    std::map<std::tuple<int, int, int>, std::vector<std::int64_t>> access;
    tables::Table accessTable(store::definitionOf(SecurityTable::Access),
                              store::tableName(tables, SecurityTable::Access));
    // Holds the records of Access and Pin writers alike; the operator and slot in the key tell
    // them apart.
    readAll(accessTable, [&](const tables::Record& record) {
        access[{record.int16("APPLICATION"), record.int16("OPERATOR"), record.int16("HASHNUMBER")}]
            .push_back(record.int32("ACCESS"));
    });

    std::map<std::string, std::vector<std::int64_t>> texts;  // key -> values
    tables::Table language(lingo::resourceDefinition(), languagePath(place));
    readAll(language, [&](const tables::Record& record) {
        // Other sections of the language table are left out, so their keys cannot be mistaken for
        // a writer's text.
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
                // Each audit line stands for a record of its own, so every line is looked up. The
                // other kinds overwrite values, and only the highest acknowledged one can be
                // expected to remain.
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
                // A writer killed before its first acknowledgement promises nothing. Without this
                // test its missing record would be compared with 0 and counted as lost.
                if (!lines.empty()) {
                    std::int64_t last = 0;
                    for (const std::string& line : lines) {
                        last = std::max(last, number(line));
                    }
                    // Each pin has its own application, found by the pin's name, whereas Access
                    // writers share the one looked up before the loop.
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
            // No stored value is compared for the reader kinds.
            case WorkerKind::PinReader:
            case WorkerKind::TextReader:
                break;
        }
    }
    return result;
}

}  // namespace warden::stress
