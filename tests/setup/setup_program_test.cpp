// The setup program: where it creates the table set, that a second run changes nothing, its
// window, its logo, its failures before the window appears, and the real program run with no
// display (and, as an ordinary user, on a directory it cannot write).
#include "setup/setup_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/program/program_end.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"
#include "setup/table_set_access.h"
#include "store/product_logo.h"
#include "store/security_tables.h"
#include "tables/table.h"
#include "tests/support/hostile_files.h"
#include "tests/support/postgres.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace warden::setup {
namespace {

using test::ScopedCurrentDirectory;

using store::SecurityTable;

// Everything a table set holds: each table's definition and every row, in a stable order.
std::vector<std::string> contentsOf(const std::string& container) {
    // The result stays empty when the file cannot be opened. Two empty results compare equal, so a
    // caller must check that the first one is not empty before comparing it with a later one.
    std::vector<std::string> contents;
    sqlite3* db = nullptr;
    // The flags leave out creation, so a missing container is an error here and is not replaced by
    // a new empty database. SQLite usually hands back a handle even when opening fails, so it is
    // closed on that path too; closing null does nothing.
    if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return contents;
    }
    std::vector<std::string> tableNames;
    sqlite3_stmt* statement = nullptr;
    // Sorting by type and name makes the result independent of the order in which the tables and
    // indexes were created.
    sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY type, name", -1,
                       &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The sql column is NULL for indexes SQLite makes by itself, and a std::string must not be
        // built from a null pointer, so NULL becomes empty text. The text is copied because
        // SQLite's pointer lasts only until the next step.
        const auto column = [&](int i) {
            const auto* text = sqlite3_column_text(statement, i);
            return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
        };
        contents.push_back(column(0) + " " + column(1) + ": " + column(2));
        if (column(0) == "table") {
            tableNames.push_back(column(1));
        }
    }
    sqlite3_finalize(statement);
    // Rows are read after the schema query is finalized, because the same statement variable is
    // used again for each table. That is why the names were gathered first.
    for (const std::string& name : tableNames) {
        // The names come from the file's own schema, not from outside input.
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\" ORDER BY 1").c_str(), -1,
                           &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row = name + ":";
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The blob is fetched before its length, as SQLite may convert the value on the
                // first call: an integer 12 comes back as the two characters "12". Taking the
                // length from SQLite and not from a terminator keeps bytes after an embedded zero.
                const auto* text = sqlite3_column_blob(statement, i);
                row +=
                    " " + std::string(static_cast<const char*>(text),
                                      static_cast<std::size_t>(sqlite3_column_bytes(statement, i)));
            }
            contents.push_back(row);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return contents;
}

// What one in-process run showed and how it ended.
struct SetupRun {
    // Stays -1 when the run ended through ProgramEnded, so a test that expects 0 also fails on a
    // halted run.
    int status = -1;
    // Set only when runSetup threw ProgramEnded; without a value, the run returned normally.
    std::optional<std::string> haltText;
    std::vector<runtime::UiRecordEntry> shown;
    std::string report;  // what it printed, standard output and error together
};

// Runs runSetup inside the test process. The script and the capture are made before the call and
// live until the function returns, so the record of what was shown is read while both are still in
// place. A halt arrives as an exception and becomes haltText, which lets the code after the catch
// run for both endings.
SetupRun runScripted(const std::string& script, const SetupOptions& options = {}) {
    runtime::ScopedUiScript scripted(script);
    runtime::ScopedProgramEndCapture capture;
    SetupRun run;
    std::ostringstream report;
    try {
        // The same stream serves as standard output and error, so the report keeps the lines of
        // both in the order they were written.
        run.status = runSetup(options, report, report);
    } catch (const runtime::ProgramEnded& end) {
        run.haltText = end.end().haltText;
    }
    run.report = report.str();
    run.shown = runtime::uiRecord();
    runtime::expectUiScriptConsumed();
    return run;
}

// The script for a run that reaches the window: it checks the text and the title before pressing
// the button, so a test using it also checks the window's contents.
const std::string kPressOk =
    "expect ?DoneText text \"Security Access Files Created\"\n"
    "expect window title WardMk\n"
    "press ?Ok\n";

// Gives each test two directories: `current` becomes the current directory and `system` is named
// by WINDIR. A table set that lands in the wrong one of the two can therefore be told from one in
// the right place.
class SetupProgramTest : public ::testing::Test {
  protected:
    SetupProgramTest() : windir_("WINDIR", system.path().string()), here_(current.path()) {}

    // Both directories must be declared before windir_ and here_, whose initializers read their
    // paths. Destruction runs the other way round, so the environment and current directory guards
    // go while the directories still exist.
    const test::TempDir current;
    const test::TempDir system;

  private:
    const test::ScopedEnv windir_;
    const ScopedCurrentDirectory here_;
};

TEST_F(SetupProgramTest, WithoutSettingsTheTablesGoToTheSystemDirectory) {
    // No Warden.Ini was written, so nothing names a place for the tables and the choice falls to
    // WINDIR. The check on `current` shows that the program does not also write where it was
    // started.
    const SetupRun run = runScripted(kPressOk);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(system.file("Wrdn")));
    EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn")));
}

TEST_F(SetupProgramTest, PathHereCreatesEveryTableEmptyInTheCurrentDirectory) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const SetupRun run = runScripted(kPressOk);
    EXPECT_EQ(run.status, 0);
    // Table names are built by appending to the directory, so it has to end with a slash.
    const std::string directory = current.path().string() + "/";
    for (const SecurityTable which : store::kSetupOrder) {
        tables::Table table(store::definitionOf(which), store::tableName(directory, which));
        // An assertion, because the record count below means nothing for a table that did not
        // open.
        ASSERT_EQ(table.open(), 0) << table.name() << ": " << table.errorText();
        EXPECT_EQ(table.records(), 0) << table.name();
    }
    EXPECT_FALSE(std::filesystem::exists(system.file("Wrdn")));
}

TEST_F(SetupProgramTest, ASecondRunChangesNothingAndShowsTheSameWindow) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const SetupRun first = runScripted(kPressOk);
    // Taken between the two runs; the check that it is not empty keeps the later comparison from
    // passing on two failed reads.
    const auto before = contentsOf(current.file("Wrdn"));
    ASSERT_FALSE(before.empty());
    const SetupRun second = runScripted(kPressOk);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(contentsOf(current.file("Wrdn")), before);
    // Must stop the test on a mismatch, since the loop below indexes the second record by the size
    // of the first.
    ASSERT_EQ(first.shown.size(), second.shown.size());
    for (std::size_t i = 0; i < first.shown.size(); ++i) {
        EXPECT_EQ(first.shown[i].describe(), second.shown[i].describe());
    }
}

// What root is told when he makes or keeps a table set without a group.
const std::string kRootAloneWarning =
    "wardmk2: warning: the table set is root's alone, and no other user can use it; give the "
    "group of its users with --group NAME\n";

// Every line of the report for a table set in `directory` named by `settingsFile`, each table
// `created` or found.
std::string reportFor(const std::string& directory, const std::string& settingsFile, bool created) {
    // Builds the text in the order the program prints it: the heading, one line for each table in
    // kSetupOrder, then a closing notice. For the directory "/tmp/x/" and an existing set, the
    // table lines start with "wardmk2: found /tmp/x/Wrdn\!".
    std::string report =
        "wardmk2: table set in " + directory + " (\"path\" of " + settingsFile + ")\n";
    for (const SecurityTable which : store::kSetupOrder) {
        report += std::string("wardmk2: ") + (created ? "created " : "found ") +
                  store::tableName(directory, which) + "\n";
    }
    // "://" tells a database URI from a directory path. A path gets root's warning if the test
    // runs as root and no notice otherwise; a URI gets the CONNECT line whoever runs it, so the
    // two notices cannot appear together.
    if (geteuid() == 0 && directory.find("://") == std::string::npos) {
        report += kRootAloneWarning;
    }
    if (directory.find("://") != std::string::npos) {
        report +=
            "wardmk2: only the roles granted CONNECT may connect to the table set's "
            "database\n";
    }
    return report;
}

TEST_F(SetupProgramTest, SaysWhereAndWhatItCreatedThenWhatItFound) {
    const std::string ini = current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const std::string directory = current.path().string() + "/";
    // The whole report is compared, so an extra line fails the test as well. The second run below
    // differs from this one only in "found" for "created".
    EXPECT_EQ(runScripted(kPressOk).report, reportFor(directory, ini, true));
    EXPECT_EQ(runScripted(kPressOk).report, reportFor(directory, ini, false));
}

// A table set made before the security policy's tables: a run adds them, and leaves the tables
// it found and their records as they were.
TEST_F(SetupProgramTest, ARunOnAnOlderTableSetAddsThePolicyTablesAndKeepsTheRest) {
    const std::string ini = current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const std::string directory = current.path().string() + "/";
    const auto isPolicyTable = [](SecurityTable which) {
        return std::find(store::kPolicyTables.begin(), store::kPolicyTables.end(), which) !=
               store::kPolicyTables.end();
    };
    // Makes the older set by hand, leaving out the policy tables, so the program meets a container
    // that is there but incomplete.
    for (const SecurityTable which : store::kSetupOrder) {
        if (!isPolicyTable(which)) {
            tables::Table table(store::definitionOf(which), store::tableName(directory, which));
            ASSERT_EQ(table.create(), tables::kNoError);
        }
    }
    {
        // The braces end this Table object's life before the program runs. Its one record is what
        // shows later that the tables already there were not made anew.
        tables::Table names(store::definitionOf(SecurityTable::Names),
                            store::tableName(directory, SecurityTable::Names));
        ASSERT_EQ(names.open(), tables::kNoError);
        names.record().setInt16("APPNUMBER", 1);
        names.record().setText("NAME", "SALES");
        ASSERT_EQ(names.add(), tables::kNoError);
    }
    // Built here and not by reportFor, which uses one word for the whole set; this run mixes
    // "created" and "found" in setup order.
    std::string expected = "wardmk2: table set in " + directory + " (\"path\" of " + ini + ")\n";
    for (const SecurityTable which : store::kSetupOrder) {
        expected += std::string("wardmk2: ") + (isPolicyTable(which) ? "created " : "found ") +
                    store::tableName(directory, which) + "\n";
    }
    if (geteuid() == 0) {
        expected += kRootAloneWarning;
    }
    EXPECT_EQ(runScripted(kPressOk).report, expected);
    for (const SecurityTable which : store::kSetupOrder) {
        tables::Table table(store::definitionOf(which), store::tableName(directory, which));
        ASSERT_EQ(table.open(), tables::kNoError) << table.name();
        // Names still holds the SALES record, hence 1; the other tables were made empty, by the
        // test or by the run, hence 0.
        EXPECT_EQ(table.records(), which == SecurityTable::Names ? 1 : 0) << table.name();
    }
    // From then on it is a table set like any other: a run finds everything.
    EXPECT_EQ(runScripted(kPressOk).report, reportFor(directory, ini, false));
}

TEST_F(SetupProgramTest, OnPostgreSQLItCreatesTheSchemaAndASecondRunChangesNothing) {
    if (!test::postgresAvailable())
        GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
    const test::TestDatabase database;
    // The path setting takes a database URI in the place of a directory; the tables then go into a
    // schema named "Wrdn".
    const std::string ini = current.write("Warden.Ini", "[Warden]\npath=" + database.uri() + "\n");
    // The schema's tables, columns and indexes, and how many records they hold.
    const auto contents = [&] {
        // Folds the schema into one string that can be compared: index definitions, columns with
        // their types, and a line "records N" with the sum over ten tables. Ordering the lines
        // inside string_agg keeps the server's row order out of the result. "Wrdn" is quoted
        // because PostgreSQL folds unquoted names to lower case.
        return test::postgresQuery(
            database.uri(),
            "SELECT string_agg(line, ' | ' ORDER BY line) FROM (SELECT indexdef AS line FROM "
            "pg_indexes WHERE schemaname = 'Wrdn' UNION ALL SELECT table_name || '.' || "
            "column_name || ' ' || data_type FROM information_schema.columns WHERE "
            "table_schema = 'Wrdn' UNION ALL SELECT 'records ' || ((SELECT count(*) FROM "
            "\"Wrdn\".ope) + (SELECT count(*) FROM \"Wrdn\".access) + (SELECT count(*) FROM "
            "\"Wrdn\".sna) + (SELECT count(*) FROM \"Wrdn\".log) + (SELECT count(*) FROM "
            "\"Wrdn\".autologin) + (SELECT count(*) FROM \"Wrdn\".autologinfail) + (SELECT "
            "count(*) FROM \"Wrdn\".policy) + (SELECT count(*) FROM \"Wrdn\".credential) + "
            "(SELECT count(*) FROM \"Wrdn\".pwhistory) + (SELECT count(*) FROM "
            "\"Wrdn\".loginfail))) AS lines");
    };
    // The URI with a slash appended plays the part of the directory in the report and in the table
    // names.
    const std::string directory = database.uri() + "/";
    EXPECT_EQ(runScripted(kPressOk).report, reportFor(directory, ini, true));
    const std::string before = contents();
    EXPECT_NE(before.find("CREATE UNIQUE INDEX \"ope.LOGINKEY\""), std::string::npos) << before;
    // The number is a sum of counts, none of which can be negative, so 0 means that each of the
    // counted tables is empty.
    EXPECT_NE(before.find("records 0"), std::string::npos) << before;
    EXPECT_EQ(runScripted(kPressOk).report, reportFor(directory, ini, false));
    EXPECT_EQ(contents(), before);
    // Any role that may connect could take the table set's holds: only granted roles may.
    EXPECT_EQ(test::postgresQuery(database.uri(),
                                  "SELECT has_database_privilege('public', "
                                  "current_database(), 'CONNECT')::text"),
              "false");
}

// A role that does not own the database cannot take CONNECT from the others: wardmk2 says what
// the owner must run.
TEST_F(SetupProgramTest, OnPostgreSQLARoleThatMayNotCloseTheDatabaseIsToldTheSql) {
    if (!test::postgresAvailable())
        GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
    const test::TestDatabase database;
    // Roles belong to the whole PostgreSQL server and not to one database, so the process id keeps
    // test programs running at the same time from choosing the same name.
    const std::string role = "warden_maker_" + std::to_string(getpid());
    const std::string name = test::postgresQuery(database.uri(), "SELECT current_database()");
    // CREATE on the database is enough to make the schema and its tables, so the run gets as far
    // as the CONNECT step, the one this role has no right to carry out.
    test::postgresQuery(
        database.uri(),
        "CREATE ROLE " + role + " LOGIN; GRANT CREATE ON DATABASE " + name + " TO " + role);
    std::string uri = database.uri();
    // 11 is the length of "user=warden", which the URI must contain; if it did not, replace would
    // throw std::out_of_range. The rest of the URI stays, so the new role reaches the same
    // database.
    uri.replace(uri.find("user=warden"), 11, "user=" + role);
    current.write("Warden.Ini", "[Warden]\npath=" + uri + "\n");
    const SetupRun run = runScripted(kPressOk);
    // PostgreSQL refuses to drop a role that still owns objects or holds privileges, so DROP OWNED
    // goes first. It works on the connected database, which is why it runs here. It comes before
    // the checks, which use what the run already reported.
    test::postgresQuery(database.uri(), "DROP OWNED BY " + role + "; DROP ROLE " + role);
    EXPECT_EQ(run.status, 0) << run.report;
    // The search text stops after "test_" because the rest of the database name varies. A status
    // of 0 beside it shows that the missing right is reported and does not fail the run.
    EXPECT_NE(run.report.find("its owner should run: REVOKE CONNECT ON DATABASE \"test_"),
              std::string::npos)
        << run.report;
}

TEST_F(SetupProgramTest, WithoutSettingsItSaysItUsesTheSystemDirectory) {
    // Holds the heading and the start of the first table line; the comparison below is on this
    // beginning alone, and the rest of the report is left open.
    const std::string expected = "wardmk2: table set in " + system.path().string() +
                                 "/ (the system directory: no \"path\" in Warden.Ini or WIN.INI)\n"
                                 "wardmk2: created " +
                                 system.path().string() + "/Wrdn\\!";
    const std::string report = runScripted(kPressOk).report;
    EXPECT_TRUE(report.starts_with(expected)) << report;
}

TEST_F(SetupProgramTest, AnIniFileGivenNamesItsOwnDirectoryByHere) {
    const test::TempDir elsewhere;
    const std::string ini = elsewhere.write("app.ini", "[Warden]\npath=HERE\n");
    // Both settings files say HERE, so the place where Wrdn appears tells which file was read and
    // that HERE means that file's directory and not the current one.
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const SetupRun run = runScripted(kPressOk, SetupOptions{ini, ""});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.report, reportFor(elsewhere.path().string() + "/", ini, true));
    EXPECT_TRUE(std::filesystem::exists(elsewhere.file("Wrdn")));
    EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn")));
}

TEST_F(SetupProgramTest, ARelativeIniFileIsFoundFromTheCurrentDirectory) {
    std::filesystem::create_directory(current.path() / "conf");
    current.write("conf/set.ini", "[Warden]\npath=HERE\n");
    // The relative name is resolved against the current directory, while HERE inside the file
    // means conf, so the set belongs in conf/Wrdn.
    const SetupRun run = runScripted(kPressOk, SetupOptions{"conf/set.ini", ""});
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::filesystem::exists(current.file("conf/Wrdn")));
}

TEST_F(SetupProgramTest, ClosingTheWindowAnotherWayAlsoEndsTheRun) {
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    // Leaves the window without pressing Ok. The tables exist all the same, because they are made
    // before the window is shown.
    EXPECT_EQ(runScripted("escape\n").status, 0);
    EXPECT_TRUE(std::filesystem::exists(current.file("Wrdn")));
}

TEST_F(SetupProgramTest, ADirectoryThatCannotHoldTablesEndsBeforeTheWindow) {
    current.write("plain-file", "not a directory");
    // A directory below a regular file cannot be made by anyone, root included, so this failure
    // does not depend on who runs the test, as one based on permissions would.
    current.write("Warden.Ini", "[Warden]\npath=" + current.file("plain-file") + "/sec\n");
    // The script answers the error message about creating a table; it has no step for the window.
    const SetupRun run = runScripted("answer OK \"creating\"\n");
    EXPECT_EQ(run.haltText, "File Creation Error!");
    // The record does hold the message that was answered, so the check is for entries of kind
    // "window" and not for an empty record.
    for (const auto& entry : run.shown) {
        EXPECT_NE(entry.kind, "window") << entry.describe();
    }
}

TEST_F(SetupProgramTest, AKeySettingThatIsNoNumberEndsTheRunBeforeAnything) {
    // Two ways to be no number: digits followed by letters, and a hexadecimal prefix with no
    // digits after it.
    for (const char* setting : {"FieldKey=12abc", "CryptKey=0x"}) {
        current.write("Warden.Ini", std::string("[Warden]\npath=HERE\n") + setting + "\n");
        const SetupRun run = runScripted("");
        EXPECT_EQ(run.status, 1) << setting;
        // Both key names have eight letters, so the first eight characters of the setting are the
        // name: "FieldKey=12abc" makes the search text "FieldKey in ".
        EXPECT_NE(run.report.find(std::string(setting).substr(0, 8) + " in "), std::string::npos)
            << run.report;
        EXPECT_NE(run.report.find("is not a number"), std::string::npos) << run.report;
        EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn")));
    }
}

// --- who may use the table set -------------------------------------------------------------

mode_t modeOf(const std::string& path) {
    // The mask drops the file type and keeps the permission bits together with setuid, setgid and
    // sticky, so a shared directory can be seen as 02770. If stat fails, the failure is recorded
    // and the zeroed structure gives 0, which lets the caller go on.
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

gid_t groupOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status.st_gid;
}

// The group the sharing tests give out: "users" (100), or the test's own group when the test
// may not give another one.
std::string sharedGroup() {
    // Root may give a file to whatever group it likes, while an ordinary user is limited to groups
    // he belongs to. His own group is passed as a number in text form, such as "1000", which
    // findGroup has to accept as it does a name.
    return geteuid() == 0 ? "users" : std::to_string(getegid());
}
gid_t sharedGroupId() {
    return findGroup(sharedGroup())->id;
}

// Fixes the umask at 022 for the length of a test and puts the earlier one back afterwards, as the
// umask belongs to the whole process. The exact modes these tests expect then do not depend on the
// shell that started them.
class TableSetAccessTest : public SetupProgramTest {
  protected:
    TableSetAccessTest() : previousUmask_(umask(022)) {}
    ~TableSetAccessTest() override { umask(previousUmask_); }

    // Points the settings at a subdirectory that does not exist unless the test made it, so the
    // program creates it and its mode can be checked. Calling it again in the same test runs the
    // program on the set already there.
    SetupRun runWith(const std::string& group, const std::string& path = "sec") {
        current.write("Warden.Ini", "[Warden]\npath=" + current.file(path) + "\n");
        return runScripted(kPressOk, SetupOptions{"", group});
    }
    // Looks in "sec", so it fits runs that used runWith's default path.
    std::string inSet(const std::string& name) const { return current.file("sec/" + name); }

  private:
    mode_t previousUmask_;
};

TEST_F(TableSetAccessTest, WithoutAGroupTheSetIsTheUsersAlone) {
    EXPECT_EQ(runWith("").status, 0);
    // Under umask 022 a plain creation would give 0755 for the directory and 0644 for the file, so
    // 0700 and 0600 show that the program sets the modes itself.
    EXPECT_EQ(modeOf(current.file("sec")), 0700u);
    EXPECT_EQ(modeOf(inSet("Wrdn")), 0600u);
    // Adding a record makes SQLite create its -wal and -shm files. The table stays open to the end
    // of the test because SQLite normally removes both when the last connection closes.
    tables::Table access(store::definitionOf(SecurityTable::Access),
                         store::tableName(current.file("sec") + "/", SecurityTable::Access));
    ASSERT_EQ(access.open(), 0);
    ASSERT_EQ(access.add(), 0);
    EXPECT_EQ(modeOf(inSet("Wrdn-wal")), 0600u);
    EXPECT_EQ(modeOf(inSet("Wrdn-shm")), 0600u);
}

TEST_F(TableSetAccessTest, WithAGroupTheDirectoryAndEveryFileOfTheSetAreTheGroups) {
    const SetupRun run = runWith(sharedGroup());
    EXPECT_EQ(run.status, 0) << run.report;
    EXPECT_EQ(run.report.find("warning"), std::string::npos) << run.report;
    // 02770 is full access for owner and group, nothing for others, and the setgid bit. On Linux,
    // files made in a setgid directory take the directory's group, so files that appear later are
    // the group's as well.
    EXPECT_EQ(modeOf(current.file("sec")), 02770u);
    EXPECT_EQ(groupOf(current.file("sec")), sharedGroupId());
    // Kept open through the loop below, so that the -wal and -shm files are there to be looked at.
    tables::Table access(store::definitionOf(SecurityTable::Access),
                         store::tableName(current.file("sec") + "/", SecurityTable::Access));
    ASSERT_EQ(access.open(), 0);
    ASSERT_EQ(access.add(), 0);
    for (const char* name : {"Wrdn", "Wrdn-wal", "Wrdn-shm"}) {
        EXPECT_EQ(modeOf(inSet(name)), 0660u) << name;
        EXPECT_EQ(groupOf(inSet(name)), sharedGroupId()) << name;
    }
}

TEST_F(TableSetAccessTest, AGroupGivenLaterSharesAnExistingSetAndNothingElseOfItsDirectory) {
    std::filesystem::create_directory(current.file("sec"));
    // A directory that others may already enter and read; its mode is set outright so that the
    // arithmetic on it below is certain.
    ASSERT_EQ(chmod(current.file("sec").c_str(), 0755), 0);
    const std::string notes = current.write("sec/notes.txt", "mine");
    ASSERT_EQ(runWith("").status, 0);
    ASSERT_EQ(chmod(inSet("Wrdn").c_str(), 0644), 0);  // as an older setup program made it
    const SetupRun run = runWith(sharedGroup());
    EXPECT_EQ(run.status, 0) << run.report;
    // 0755 with group write (0020) and setgid (02000) added is 02775. The others keep their read
    // and enter rights here, while a directory the program makes itself gets 02770.
    EXPECT_EQ(modeOf(current.file("sec")), 02775u);
    EXPECT_EQ(groupOf(current.file("sec")), sharedGroupId());
    // From 0644 the group gains write access and the others lose read access, so the container
    // ends like a newly shared one.
    EXPECT_EQ(modeOf(inSet("Wrdn")), 0660u);
    EXPECT_EQ(groupOf(inSet("Wrdn")), sharedGroupId());
    // The mode a new file gets under umask 022 (0666 less 022), unchanged by the sharing.
    EXPECT_EQ(modeOf(notes), 0644u);
}

// A user of the directory who swaps a file of the set for a link to a file elsewhere, while the
// group is given out, cannot have that file's group or mode changed.
TEST_F(TableSetAccessTest, AFileOfTheSetSwappedForALinkMeanwhileLeavesItsTargetAlone) {
    const std::string directory = current.file("sec") + "/";
    std::filesystem::create_directory(directory);
    const std::string outside = current.write("outside.txt", "not the set's");
    // 0600 differs from the 0660 a shared file gets, so a change made through the link shows in
    // the mode. For an ordinary user the shared group is already his own, and the mode is then the
    // telling sign.
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    const gid_t outsideGroup = groupOf(outside);
    const std::optional<SharingGroup> group = findGroup(sharedGroup());
    ASSERT_TRUE(group);
    std::atomic<bool> stop{false};
    // Turns the name Wrdn-journal into a regular file and a link by turns. Each is prepared under
    // another name and moved into place with rename, which replaces the target in one step, so the
    // other thread can meet either kind at any moment between its own calls.
    std::thread swapper([&] {
        const std::string file = directory + "staged-file";
        const std::string link = directory + "staged-link";
        const std::string journal = directory + "Wrdn-journal";
        while (!stop) {
            // Opened and closed at once just so that the file exists. A failed open passes -1 to
            // close, which returns an error and does nothing else.
            close(open(file.c_str(), O_WRONLY | O_CREAT, 0600));
            rename(file.c_str(), journal.c_str());
            if (symlink(outside.c_str(), link.c_str()) != 0) {
                // A link left by the last round: the rename below moves it all the same.
            }
            // rename moves the link itself and does not follow it, so outside.txt stays where it
            // is.
            rename(link.c_str(), journal.c_str());
        }
    });
    bool touched = false;
    // The swap has to fall between two steps of the preparation, which one try would seldom hit,
    // hence the many rounds. The loop stops at the first change seen, and the messages of each
    // round are thrown away.
    for (int round = 0; round < 5000 && !touched; ++round) {
        std::ostringstream err;
        prepareTableSetDirectory(directory, group, err);
        touched = modeOf(outside) != 0600u || groupOf(outside) != outsideGroup;
    }
    // The thread must be told to stop and be joined before the function returns: it uses local
    // variables by reference, and destroying a running std::thread ends the whole process. Between
    // its start and the join there must therefore be no ASSERT, which would return early.
    stop = true;
    swapper.join();
    EXPECT_FALSE(touched) << "mode " << std::oct << modeOf(outside);
}

TEST_F(TableSetAccessTest, WarnsOfFilesEveryUserMayRead) {
    ASSERT_EQ(runWith(sharedGroup()).status, 0);
    // 0664 is the shared mode 0660 with read access for others (04) added, the bit the first
    // warning is about.
    ASSERT_EQ(chmod(inSet("Wrdn").c_str(), 0664), 0);
    // Writes the settings again with a key in them, because the second warning is about a settings
    // file that holds one. The 0644 set below lets others read it.
    current.write("Warden.Ini", "[Warden]\npath=" + current.file("sec") + "\nFieldKey=0x1234\n");
    ASSERT_EQ(chmod(current.file("Warden.Ini").c_str(), 0644), 0);
    const SetupRun run = runScripted(kPressOk, SetupOptions{"", ""});
    EXPECT_NE(run.report.find("warning: " + inSet("Wrdn") + " can be read by every user"),
              std::string::npos)
        << run.report;
    EXPECT_NE(run.report.find("warning: " + current.file("Warden.Ini") +
                              " holds FieldKey or CryptKey and can be read by every user"),
              std::string::npos)
        << run.report;
}

TEST_F(TableSetAccessTest, AGroupThatIsNotThereEndsTheRunBeforeAnything) {
    current.write("Warden.Ini", "[Warden]\npath=" + current.file("sec") + "\n");
    const SetupRun run = runScripted("", SetupOptions{"", "no-such-group-here"});
    EXPECT_EQ(run.status, 1);
    // The report is compared whole, so this also shows that the group is looked up before the
    // heading with the table set's place is printed.
    EXPECT_EQ(run.report, "wardmk2: there is no group no-such-group-here\n");
    EXPECT_FALSE(std::filesystem::exists(current.file("sec")));
}

// A member of the set's group reads it with the standard SQLite tools, while a program uses it
// and when none does (no -wal or -shm is there then: the reader makes its -shm in the group's
// directory).
TEST_F(TableSetAccessTest, AMemberOfTheGroupReadsTheSetWithSqlite) {
    if (!test::canActAsNobody()) {
        GTEST_SKIP() << "another user is needed";
    }
    ASSERT_EQ(chmod(current.path().c_str(), 0711), 0);  // the way to the set is open
    ASSERT_EQ(runWith(sharedGroup()).status, 0);
    const std::string container = inSet("Wrdn");
    // Counts the rows of ope as another user who belongs to the set's group. A step that fails
    // leaves rows at -1, which is returned as 90, a value that cannot be taken for the expected
    // counts 0 and 1.
    const auto countOperators = [&] {
        return test::runAsMemberOf(sharedGroupId(), [&] {
            sqlite3* db = nullptr;
            int rows = -1;
            if (sqlite3_open_v2(container.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
                SQLITE_OK) {
                sqlite3_stmt* statement = nullptr;
                if (sqlite3_prepare_v2(db, "SELECT count(*) FROM ope", -1, &statement, nullptr) ==
                        SQLITE_OK &&
                    sqlite3_step(statement) == SQLITE_ROW) {
                    rows = sqlite3_column_int(statement, 0);
                }
                // statement is still null when preparing failed; finalizing null does nothing.
                sqlite3_finalize(statement);
            }
            sqlite3_close(db);
            return rows < 0 ? 90 : rows;
        });
    };
    // Makes sure the first count really meets a set that no program has open; a -shm file left by
    // the setup run would make it the other case.
    EXPECT_FALSE(std::filesystem::exists(inSet("Wrdn-shm")));
    EXPECT_EQ(countOperators(), 0) << "with no program using the set";
    // This connection stays open during the second count, which must find the record just added
    // through it.
    tables::Table operators(store::definitionOf(SecurityTable::Operators),
                            store::tableName(current.file("sec") + "/", SecurityTable::Operators));
    ASSERT_EQ(operators.open(), 0);
    ASSERT_EQ(operators.add(), 0);
    EXPECT_EQ(countOperators(), 1) << "while a program uses it";
}

TEST(SetupWindowTest, HoldsTheTextTheLogoAndOk) {
    // The definition can be checked without showing the window, so neither a script nor the
    // fixture's directories are needed.
    const runtime::WindowDefinition window = setupWindow();
    EXPECT_EQ(window.title, "WardMk");
    EXPECT_EQ(window.control("?DoneText").text, "Security Access Files Created");
    EXPECT_EQ(window.control("?Logo").file, std::string(kLogoImageName));
    EXPECT_EQ(window.control("?Ok").text, "Ok");
    EXPECT_TRUE(window.control("?Ok").defaultButton);
}

TEST(LogoTest, IsA32By32BitmapIn16Colours) {
    const std::string bitmap = store::logoBitmap();
    // The bytes are read back through Qt's own BMP reader, so the header and the colour table are
    // tested along with the pixels.
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(bitmap.data()),
                                   static_cast<int>(bitmap.size()), "BMP"));
    EXPECT_EQ(image.width(), store::kLogoSize);
    EXPECT_EQ(image.height(), store::kLogoSize);
    // Counts the entries of the colour table; an image without one, such as a true colour picture,
    // would give 0.
    EXPECT_EQ(image.colorCount(), 16);
    // One point for each part of the picture, with x and y counted from the top left corner.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0xC0, 0xC0, 0xC0));    // background
    EXPECT_EQ(image.pixel(3, 3), qRgb(0x00, 0x00, 0x80));    // outline
    EXPECT_EQ(image.pixel(16, 12), qRgb(0xFF, 0xFF, 0x00));  // keyhole
    EXPECT_EQ(image.pixel(8, 8), qRgb(0x00, 0x00, 0xFF));    // shield
}

// Runs the real program with no display and no script.
test::ProgramRun runWardmk2(const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory, const std::string& windir,
                            bool asNobody = false) {
    // The program runs as a process of its own, so its exit status and its two output streams can
    // be checked apart, unlike the single report of runScripted.
    return test::runProgram(WARDMK2_PROGRAM, arguments, {directory, windir, asNobody});
}

TEST(SetupProgramRunTest, WithNoDisplayItCreatesTheTablesAndEndsCleanly) {
    const test::TempDir current;
    const test::TempDir system;
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const test::ProgramRun first = runWardmk2({}, current.path(), system.path().string());
    // A window that cannot be shown is no failure: the tables are made, the status is 0, and the
    // reason goes to standard error.
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_NE(first.err.find("WardMk"), std::string::npos) << "says why the window is not shown";
    const auto tablesMade = contentsOf(current.file("Wrdn"));
    ASSERT_FALSE(tablesMade.empty());
    const test::ProgramRun second = runWardmk2({}, current.path(), system.path().string());
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(contentsOf(current.file("Wrdn")), tablesMade);
}

// WARDEN_INI names the settings file as --ini does, and --ini wins over it; a file it names that
// is missing ends the run before anything is touched, without falling back to the current
// directory's.
TEST(SetupProgramRunTest, WardenIniNamesTheSettingsFileUnlessIniIsGiven) {
    const test::TempDir current;
    const test::TempDir system;
    const test::TempDir elsewhere;
    const test::TempDir third;
    // All three settings files say HERE, each in its own directory, so the directory in which Wrdn
    // appears tells which file was used.
    current.write("Warden.Ini", "[Warden]\npath=HERE\n");
    const std::string named = elsewhere.write("app.ini", "[Warden]\npath=HERE\n");
    const std::string given = third.write("given.ini", "[Warden]\npath=HERE\n");
    {
        const test::ScopedEnv settings("WARDEN_INI", named);
        const test::ProgramRun run = runWardmk2({}, current.path(), system.path().string());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(elsewhere.file("Wrdn")));
        // Runs while WARDEN_INI is still set to the other file, so a set in the third directory
        // shows that the option wins.
        const test::ProgramRun withIni =
            runWardmk2({"--ini", given}, current.path(), system.path().string());
        EXPECT_EQ(withIni.exitStatus, 0) << withIni.err;
        EXPECT_TRUE(std::filesystem::exists(third.file("Wrdn")));
    }
    const test::ScopedEnv missing("WARDEN_INI", elsewhere.file("missing.ini"));
    const test::ProgramRun run = runWardmk2({}, current.path(), system.path().string());
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "wardmk2: cannot read " + elsewhere.file("missing.ini") + ": no such file\n");
    EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn")));
}

TEST(SetupProgramRunTest, ADirectoryItCannotWriteEndsWithTheCreationError) {
    const test::TempDir current;
    const test::TempDir system;
    const auto locked = current.path() / "locked";
    std::filesystem::create_directory(locked);
    // An ordinary user may pass through this directory by name but not list it, which is enough to
    // reach Warden.Ini and locked.
    std::filesystem::permissions(current.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec);
    // Mode 0555: the directory can be entered and read, and writing is refused, so the failure
    // comes when the container is created and not on the way to it.
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(system.path(), std::filesystem::perms::all);
    current.write("Warden.Ini", "[Warden]\npath=" + locked.string() + "\n");
    std::filesystem::permissions(current.file("Warden.Ini"), std::filesystem::perms::all);
    const test::ProgramRun run = runWardmk2({}, current.path(), system.path().string(), true);
    // The owner's rights come back straight after the run, ahead of the skip and the checks, so
    // each way out of the test leaves a directory its owner can write to.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    // This status says that the user could not get to the program file itself, for instance in a
    // private build directory. That tells nothing about the program, so the test is skipped.
    if (run.exitStatus == test::kProgramOutOfReach) {
        GTEST_SKIP() << "an ordinary user cannot reach " << WARDMK2_PROGRAM;
    }
    // The status has to lie between the two: above 0 because the run failed, and below
    // kCannotEnterDirectory because from there on the failure belongs to starting the program.
    EXPECT_GT(run.exitStatus, 0);
    EXPECT_LT(run.exitStatus, test::kCannotEnterDirectory) << "the program did not start";
    // The search begins at the closing parenthesis, which leaves the wording of the error before
    // it open.
    EXPECT_NE(run.err.find(") creating " + locked.string() + "/Wrdn\\!"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("File Creation Error!"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(locked / "Wrdn"));
}

// A system directory its user may not write, named by $WINDIR or found from $HOME (with
// neither $WINDIR nor $XDG_CONFIG_HOME set), ends with the creation error and makes nothing.
TEST(SetupProgramRunTest, ASystemDirectoryItCannotWriteEndsWithTheCreationError) {
    namespace fs = std::filesystem;
    // The first round names the directory through WINDIR, the second has it found from HOME.
    for (const bool fromHome : {false, true}) {
        const test::TempDir current;
        const test::TempDir locked;
        fs::permissions(current.path(), fs::perms::all);
        // Mode 0755: another user may enter and list the directory but not create anything in it.
        fs::permissions(locked.path(), fs::perms::owner_all | fs::perms::group_exec |
                                           fs::perms::group_read | fs::perms::others_exec |
                                           fs::perms::others_read);
        // From HOME the set belongs in .config/warden, which does not exist yet, so that round
        // needs new directories inside a place the user cannot write.
        const std::string system =
            fromHome ? (locked.path() / ".config" / "warden").string() : locked.path().string();
        // Optional so that HOME is replaced in the second round alone; it is declared outside the
        // if so that the replacement lasts through the run.
        std::optional<test::ScopedEnv> home;
        if (fromHome) {
            home.emplace("HOME", locked.path().string());
        }
        const test::ProgramRun run =
            runWardmk2({}, current.path(), fromHome ? "" : locked.path().string(), true);
        if (run.exitStatus == test::kProgramOutOfReach) {
            GTEST_SKIP() << "an ordinary user cannot reach " << WARDMK2_PROGRAM;
        }
        EXPECT_GT(run.exitStatus, 0) << system;
        EXPECT_LT(run.exitStatus, test::kCannotEnterDirectory) << "the program did not start";
        // The heading is printed on standard output before the creation is tried, so it names the
        // chosen directory even in a failed run.
        EXPECT_NE(run.out.find("table set in " + system + "/"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(") creating " + system + "/Wrdn\\!"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(system + "/Wrdn"));
    }
}

// What the command line asks for, and what wardmk2 then does: --help and --version print and
// end at once, a wrong argument prints the usage on standard error and ends with 2, and none of
// these touches a file even where Warden.Ini names the current directory.
TEST(SetupProgramRunTest, ArgumentsThatEndTheProgramTouchNoFile) {
    // One command line and what must come of it. The texts are pieces to be found in the output
    // and need not be the whole of it.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out;  // printed on standard output (empty: nothing at all)
        std::string err;  // printed on standard error (empty: nothing at all)
    };
    // Status 2 stands for a command line that is wrong in itself, 1 for a correct one whose group
    // or file cannot be used. "--group a --group=b" shows that both spellings count as the same
    // option, and "--ini Warden.Ini --help" that help is given after another valid option too.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "usage: wardmk2 [--ini FILE] [--group NAME]\n", ""},
        {{"--version"}, 0, "wardmk2 (Warden) ", ""},
        {{"--ini", "Warden.Ini", "--help"}, 0, "usage: wardmk2", ""},
        {{"--frobnicate"}, 2, "", "wardmk2: unknown option '--frobnicate'\nusage: wardmk2"},
        {{"-h"}, 2, "", "unknown option '-h'"},
        {{"tables"}, 2, "", "unexpected argument 'tables'"},
        {{"--ini"}, 2, "", "--ini needs a file name"},
        {{"--ini="}, 2, "", "--ini needs a file name"},
        {{"--ini", "a", "--ini", "b"}, 2, "", "--ini given twice"},
        {{"--group"}, 2, "", "--group needs a group name"},
        {{"--group="}, 2, "", "--group needs a group name"},
        {{"--group", "a", "--group=b"}, 2, "", "--group given twice"},
        {{"--group", "no-such-group-here"}, 1, "", "wardmk2: there is no group"},
        {{"--ini", "absent.ini"}, 1, "", "wardmk2: cannot read absent.ini: no such file\n"},
        {{"--ini", "."}, 1, "", "wardmk2: cannot read .: not a file\n"},
    };
    for (const Case& c : cases) {
        // New directories for each case, so that a file made by one case cannot show up in the
        // checks of the next.
        const test::TempDir current;
        const test::TempDir system;
        current.write("Warden.Ini", "[Warden]\npath=HERE\n");
        const test::ProgramRun run =
            runWardmk2(c.arguments, current.path(), system.path().string());
        const std::string what = testing::PrintToString(c.arguments);
        EXPECT_EQ(run.exitStatus, c.status) << what << run.err;
        // An empty expectation needs a comparison of its own, because searching for empty text
        // succeeds in whatever was printed.
        if (c.out.empty()) {
            EXPECT_EQ(run.out, "") << what;
        } else {
            EXPECT_NE(run.out.find(c.out), std::string::npos) << what << run.out;
        }
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << what;
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << what << run.err;
        }
        EXPECT_FALSE(std::filesystem::exists(current.file("Wrdn"))) << what;
        EXPECT_FALSE(std::filesystem::exists(system.file("Wrdn"))) << what;
    }
}

// Run as "nobody" when the test runs as root, for whom every file is readable.
TEST(SetupProgramRunTest, AnIniFileThatCannotBeReadEndsTheRunBeforeAnything) {
    namespace fs = std::filesystem;
    const test::TempDir current;
    const std::string ini = current.write("locked.ini", "[Warden]\npath=HERE\n");
    // Write permission for the owner and nothing else, so opening the file for reading is refused
    // to its owner and to other users alike, root excepted.
    fs::permissions(ini, fs::perms::owner_write);
    // Opened to everyone so that the settings file is the one obstacle, and so that a table set
    // could be made here if the program went on.
    fs::permissions(current.path(), fs::perms::all);
    const test::ProgramRun run =
        runWardmk2({"--ini", "locked.ini"}, current.path(), current.path().string(), true);
    if (run.exitStatus == test::kProgramOutOfReach) {
        GTEST_SKIP() << "an ordinary user cannot reach " << WARDMK2_PROGRAM;
    }
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "wardmk2: cannot read locked.ini: Permission denied\n");
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(fs::exists(current.file("Wrdn")));
}

TEST(SetupProgramRunTest, ASettingsFileThatIsNotAFileEndsTheRunAtOnce) {
    for (const char* name : {"Warden.Ini", "WIN.INI"}) {
        const test::TempDir current;
        const test::TempDir system;
        // WIN.INI is looked for in the system directory and Warden.Ini in the current one, so the
        // pipe goes where the program will meet it.
        const std::string file =
            std::string(name) == "WIN.INI" ? system.file(name) : current.file(name);
        // Opening a named pipe for reading normally waits until something opens it for writing, so
        // the program has to look at the kind of file first or it would hang here.
        test::makeHostileFile(test::HostileFile::NamedPipe, file);
        const test::ProgramRun run = runWardmk2({}, current.path(), system.path().string());
        EXPECT_EQ(run.exitStatus, 1) << name;
        EXPECT_EQ(run.err, "wardmk2: cannot read " + file + ": a named pipe\n");
        // With no usable setting the tables would go to the system directory, so this shows that
        // the program ended and did not carry on with its default.
        EXPECT_FALSE(std::filesystem::exists(system.file("Wrdn")));
    }
}

TEST(SetupProgramRunTest, VersionIsTheProjectRelease) {
    const test::TempDir current;
    const test::ProgramRun run = runWardmk2({"--version"}, current.path(), current.path().string());
    // Compares the whole output, with the release and the line end, where the table of arguments
    // above looks for the beginning alone.
    EXPECT_EQ(run.out, "wardmk2 (Warden) " + std::string(runtime::projectVersion()) + "\n");
}

}  // namespace
}  // namespace warden::setup
