// Every path of the table opening: a table that opens, one already open, a missing one (in the
// security library and in the setup program, with and without creating), one that cannot be
// created, one of another layout, one with a damaged key (rebuilt, refused, or not rebuildable),
// one held by a stopped program (recovered, or still held), and a file that is no table set.
// Messages are answered through the scripted backend; the end of the program is captured.
#include "store/table_opening.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/program/program_end.h"
#include "runtime/windows/ui_script.h"
#include "store/security_tables.h"
#include "tests/support/temp_dir.h"

namespace warden::store {
namespace {

// What one opening showed and whether it ended the program.
struct Outcome {
    // Copies of the record's entries, so they can be examined after run() has ended the script.
    std::vector<runtime::UiRecordEntry> messages;
    std::optional<std::string> haltText;
};

// Carries out body with the scripted answers and the end of the program captured, and gathers what
// happened. Only ProgramEnded is caught here; another exception passes through to the test, which
// is why thrown() catches its own inside the body.
Outcome run(const std::string& script, const std::function<void()>& body) {
    runtime::ScopedUiScript scripted(script);
    runtime::ScopedProgramEndCapture capture;
    Outcome outcome;
    try {
        body();
    } catch (const runtime::ProgramEnded& end) {
        outcome.haltText = end.end().haltText;
    }
    for (const auto& entry : runtime::uiRecord()) {
        if (entry.kind == "message") {
            outcome.messages.push_back(entry);
        }
    }
    // Asked while scripted still exists. An answer nobody wanted fails the test, so "answer OK"
    // also proves that a message came up.
    runtime::expectUiScriptConsumed();
    return outcome;
}

// Returns section, key and default joined, in place of a looked-up text, so an expected message
// also proves which entry was asked for: "Messages", "NoFile" and the default become
// "Messages/NoFile: Unable to open ...".
std::string libraryText(std::string_view section, std::string_view key,
                        std::string_view defaultText) {
    return std::string(section) + "/" + std::string(key) + ": " + std::string(defaultText);
}

// Gives each test its own folder with no tables in it, and the means to put a table set there and
// then disturb it: a key or record changed in the file behind the table's back, or another process
// holding the table. googletest makes a new fixture object for each test, so these members do not
// carry over.
class TableOpeningTest : public ::testing::Test {
  protected:
    // Ends in a slash because container() and tableName() append to it directly.
    std::string directory() const { return folder.path().string() + "/"; }
    std::string container() const { return directory() + "Wrdn"; }
    // Makes a new Table object at each call. Several of them can stand for the same stored table,
    // as when a test fills it through one and opens it through another.
    tables::Table operators() const {
        return tables::Table(definitionOf(SecurityTable::Operators),
                             tableName(directory(), SecurityTable::Operators));
    }

    // A table set whose operator table holds three operators.
    void createOperators() {
        tables::Table table = operators();
        // A failed ASSERT in a helper leaves only the helper, and the calling test goes on.
        ASSERT_EQ(table.create(), 0) << table.errorText();
        ASSERT_EQ(table.open(), 0) << table.errorText();
        // Logins are in capitals and surnames are not, so a case-sensitive search for SMITH finds
        // the login and one for "Jones " finds the surname.
        const char* const people[][3] = {
            {"ADAMS", "Ann", "Adams"}, {"JONES", "Bob", "Jones"}, {"SMITH", "Cy", "Smith"}};
        for (const auto& person : people) {
            table.record().clear();
            table.record().setText("LOGIN", person[0]);
            table.record().setText("FIRSTNAME", person[1]);
            table.record().setText("SURNAME", person[2]);
            ASSERT_EQ(table.add(), 0) << table.errorText();
        }
        // Closed so that patchPage() and the holder process do not meet this table object's own
        // hold on the file.
        ASSERT_EQ(table.close(), 0);
    }

    // Replaces the first occurrence of `from` by `to` (same length) inside page `page` of the
    // container: page "ope.KEY" is the name key, "ope" the records.
    void patchPage(const std::string& object, const std::string& from, const std::string& to) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(container().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name=?", -1,
                                     &statement, nullptr),
                  SQLITE_OK);
        sqlite3_bind_text(statement, 1, object.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        const auto rootPage = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        // Moves everything from the write-ahead log into the main file and empties the log.
        // Otherwise the bytes sought might be only in the log, or a newer page there would hide
        // the patch.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        int pageSize = 0;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        pageSize = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);

        std::fstream file(container(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string contents((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        // SQLite numbers pages from 1, so root page 3 with pages of 4096 bytes starts at byte
        // 8192.
        const auto start = static_cast<std::size_t>(rootPage - 1) * pageSize;
        // The position found counts from the start of the page, so start is added again when
        // seeking. The text must be on the root page itself, which holds the entries as long as
        // the b-tree is a single page.
        const auto at = contents.substr(start, pageSize).find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << object;
        file.seekp(static_cast<std::streamoff>(start + at));
        // With equal lengths only the content changes; a longer or shorter text would overwrite
        // neighbouring bytes or leave old ones behind.
        file.write(to.data(), static_cast<std::streamsize>(to.size()));
    }

    // Forks a program that opens the operator table denying others write access and then
    // stops itself, holding the table.
    pid_t startStoppedHolder() {
        int ready[2];
        if (pipe(ready) != 0) {
            return -1;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            // Opened in the child after the fork, because a SQLite connection must not be carried
            // across one.
            tables::Table table = operators();
            const char opened = table.open(tables::OpenMode::DenyWrite) == 0 ? 'y' : 'n';
            if (write(ready[1], &opened, 1) != 1) {
                // _exit leaves without running the exit handlers or writing the buffered output
                // inherited from the test program.
                _exit(1);
            }
            // Stops here with table still in scope and open, so the hold lasts until endHolder()
            // kills the process.
            raise(SIGSTOP);
            _exit(0);
        }
        // With the parent's copy of the writing end closed, read() returns 0 if the child dies
        // without a word, where it would otherwise wait forever.
        close(ready[1]);
        char opened = 'n';
        const bool told = read(ready[0], &opened, 1) == 1;
        close(ready[0]);
        int status = 0;
        // WUNTRACED makes the wait return when the child stops, not only when it ends, so the
        // caller gets a holder that is already stopped.
        waitpid(child, &status, WUNTRACED);
        return told && opened == 'y' && WIFSTOPPED(status) ? child : -1;
    }

    // SIGKILL ends a stopped process without it being continued first. The wait returns once the
    // process is gone, and clears its zombie entry.
    static void endHolder(pid_t child) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }

    const test::TempDir folder;
    const TableOpener library = TableOpener::forLibrary(libraryText);
    const TableOpener setup = TableOpener::forSetupProgram();
};

TEST_F(TableOpeningTest, AnExistingTableOpensWithoutAMessage) {
    createOperators();
    tables::Table table = operators();
    const Outcome outcome = run("", [&] { library.openTable(table, false); });
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_FALSE(outcome.haltText);
    EXPECT_TRUE(table.isOpen());
    EXPECT_EQ(table.records(), 3);
}

TEST_F(TableOpeningTest, ATableAlreadyOpenStaysOpen) {
    createOperators();
    tables::Table table = operators();
    ASSERT_EQ(table.open(), 0);
    const Outcome outcome = run("", [&] { setup.openTable(table, true); });
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_FALSE(outcome.haltText);
    EXPECT_TRUE(table.isOpen());
}

TEST_F(TableOpeningTest, TheLibraryNeverCreatesAMissingTable) {
    tables::Table table = operators();
    // The create flag is true here, and the library still shows its message and ends.
    const Outcome outcome = run("answer OK", [&] { library.openTable(table, true); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("text"),
              "Messages/NoFile: Unable to open Security Access file. \n Consult your application "
              "supplier.");
    EXPECT_EQ(outcome.messages[0].detail("caption"), "Security");
    EXPECT_EQ(outcome.messages[0].detail("icon"), "information");
    EXPECT_EQ(outcome.messages[0].detail("buttons"), "OK");
    ASSERT_TRUE(outcome.haltText);
    // The failed opening must not leave an empty container behind, which a later opening would
    // find in place of a missing one.
    EXPECT_FALSE(std::filesystem::exists(container()));
}

TEST_F(TableOpeningTest, TheSetupProgramCreatesAMissingTable) {
    tables::Table table = operators();
    const Outcome outcome = run("", [&] { setup.openTable(table, true); });
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_FALSE(outcome.haltText);
    ASSERT_TRUE(table.isOpen());
    EXPECT_EQ(table.records(), 0);
}

TEST_F(TableOpeningTest, WithoutTheCreateFlagAMissingTableEndsTheProgram) {
    tables::Table table = operators();
    // The message about creating also serves where creating was not allowed; the error it shows is
    // that of the missing file, number 2.
    const Outcome outcome = run("answer OK", [&] { setup.openTable(table, false); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "File Creation Error");
    EXPECT_EQ(outcome.messages[0].detail("text"), "Error: (File Not Found (2)) creating " +
                                                      table.name() +
                                                      ".  Press OK to end this application.");
    EXPECT_EQ(outcome.haltText, "File Creation Error!");
}

TEST_F(TableOpeningTest, ATableThatCannotBeCreatedEndsTheProgram) {
    folder.write("plain-file", "not a directory");
    tables::Table table(definitionOf(SecurityTable::Operators),
                        tableName(folder.file("plain-file") + "/sec/", SecurityTable::Operators));
    const Outcome outcome = run("answer OK", [&] { setup.openTable(table, true); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "File Creation Error");
    EXPECT_TRUE(outcome.messages[0].detail("text").starts_with("Error: ("));
    EXPECT_TRUE(outcome.messages[0].detail("text").ends_with(
        ") creating " + table.name() + ".  Press OK to end this application."));
    EXPECT_EQ(outcome.haltText, "File Creation Error!");
}

TEST_F(TableOpeningTest, ATableOfAnotherLayoutEndsTheProgram) {
    const tables::TableDefinition older{
        "OPE", {tables::Field::text("LOGIN", 8), tables::Field::text("NAME", 30)}, {}};
    tables::Table other(older, tableName(directory(), SecurityTable::Operators));
    ASSERT_EQ(other.create(), 0);
    tables::Table table = operators();
    const Outcome outcome = run("answer OK", [&] { setup.openTable(table, true); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "Invalid File");
    EXPECT_EQ(outcome.messages[0].detail("text"),
              "Error: (" + errorText({tables::kInvalidRecordDeclaration, "", 0}) + ") accessing " +
                  table.name() + ".  Press OK to end this application.");
    EXPECT_EQ(outcome.haltText, "Invalid File!");
}

TEST_F(TableOpeningTest, ADamagedKeyIsRebuiltWhenTheUserAgrees) {
    createOperators();
    // The key now says "Jones!" where the record says "Jones", so the opening finds the two at
    // odds.
    patchPage("ope.KEY", "Jones ", "Jones!");
    tables::Table table = operators();
    const Outcome outcome = run("answer Yes", [&] { library.openTable(table, false); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "Invalid Key");
    EXPECT_EQ(outcome.messages[0].detail("text"),
              table.name() + " key file is invalid.  Do you want to rebuild the key?");
    EXPECT_FALSE(outcome.haltText);
    ASSERT_TRUE(table.isOpen());
    // get() looks up the values in the record buffer through KEY; finding Bob Jones shows that the
    // key holds the right entry again.
    table.record().clear();
    table.record().setText("SURNAME", "Jones");
    table.record().setText("FIRSTNAME", "Bob");
    EXPECT_EQ(table.get("KEY"), 0);
}

TEST_F(TableOpeningTest, ADamagedKeyEndsTheProgramWhenTheUserRefusesTheRebuild) {
    createOperators();
    patchPage("ope.KEY", "Jones ", "Jones!");
    tables::Table table = operators();
    const Outcome outcome = run("answer No", [&] { library.openTable(table, false); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.haltText, "Invalid Key!");
    EXPECT_FALSE(table.isOpen());
}

TEST_F(TableOpeningTest, AKeyThatCannotBeRebuiltEndsTheProgram) {
    createOperators();
    // Two records now hold the same login, which the unique login key refuses.
    patchPage("ope", "SMITH", "JONES");
    tables::Table table = operators();
    // The answers are used in order: Yes to the rebuild, then OK to the message that it failed.
    const Outcome outcome = run("answer Yes\nanswer OK", [&] { library.openTable(table, false); });
    ASSERT_EQ(outcome.messages.size(), 2u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "Invalid Key");
    EXPECT_EQ(outcome.messages[1].detail("caption"), "Key Rebuild Error");
    EXPECT_TRUE(outcome.messages[1].detail("text").ends_with(
        ") repairing key for " + table.name() + ".  Press OK to end this application."));
    EXPECT_EQ(outcome.haltText, "Error Rebuilding Key!");
}

TEST_F(TableOpeningTest, ATableHeldByAStoppedProgramOpensOnceTheHoldEnds) {
    createOperators();
    const pid_t holder = startStoppedHolder();
    ASSERT_GT(holder, 0);
    tables::Table table = operators();
    table.send("Recover=0");  // the first try answers at once
    // The stopped program goes away while the second try waits.
    std::thread ender([holder] {
        // Leaves time for the first try to fail and for the second to be waiting when the table
        // comes free.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        endHolder(holder);
    });
    const Outcome outcome = run("", [&] { library.openTable(table, false); });
    // Joined before the first check, because a std::thread destroyed while still joinable ends the
    // whole process.
    ender.join();
    EXPECT_TRUE(outcome.messages.empty());
    EXPECT_FALSE(outcome.haltText);
    EXPECT_TRUE(table.isOpen());
}

TEST_F(TableOpeningTest, ATableStillHeldAfterTheRecoveryWaitEndsTheProgram) {
    createOperators();
    const pid_t holder = startStoppedHolder();
    ASSERT_GT(holder, 0);
    tables::Table table = operators();
    table.send("Recover=0");
    TableOpener impatient = TableOpener::forLibrary(libraryText);
    // With 0 seconds the second try gives up at once, and the test does not sit out the usual
    // wait.
    impatient.setRecoverSeconds(0);
    const Outcome outcome = run("answer OK", [&] { impatient.openTable(table, false); });
    // Ended before the checks, since a failed ASSERT would return and leave the stopped process
    // behind.
    endHolder(holder);
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "File Access Error");
    EXPECT_EQ(outcome.messages[0].detail("text"),
              "File (" + table.name() + ") could not be opened.  Error: " +
                  errorText({tables::kFileLocked, "", 0}) + ".");
    EXPECT_EQ(outcome.haltText, std::string(kDiskErrorHaltText));
}

TEST_F(TableOpeningTest, AFileThatIsNoTableSetShowsTheDriversOwnError) {
    // 8192 bytes of x lack the header SQLite expects at the start of a database file.
    folder.write("Wrdn", std::string(8192, 'x'));
    tables::Table table = operators();
    const Outcome outcome = run("answer OK", [&] { setup.openTable(table, true); });
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_EQ(outcome.messages[0].detail("caption"), "File Access Error");
    const std::string text = outcome.messages[0].detail("text");
    EXPECT_TRUE(text.starts_with("File (" + table.name() + ") could not be opened.  Error: "));
    // errorText() with an empty driver text gives what a lost driver message would look like; the
    // shown text must not contain it.
    EXPECT_EQ(text.find("Error: " + errorText({tables::kDriverError, "", 0})), std::string::npos)
        << "the driver's own text, not a blank one: " << text;
    EXPECT_EQ(outcome.haltText, std::string(kDiskErrorHaltText));
}

// Where table errors go to the caller (OnTableError=return), no message is shown and nothing
// ends the program: each failure throws its number instead. A damaged key is not rebuilt.
class ReturnedTableOpeningTest : public TableOpeningTest {
  protected:
    // The mode is set outside any opener and outlives the test object, so the destructor sets it
    // back for the tests that follow.
    ReturnedTableOpeningTest() { setTableErrorMode(TableErrorMode::ToCaller); }
    ~ReturnedTableOpeningTest() override { setTableErrorMode(TableErrorMode::ToUser); }

    // The number the opening threw, with nothing shown and no end; 0 when it threw nothing.
    int thrown(const std::function<void()>& open) {
        int number = 0;
        // The number is caught inside the body, so run() goes on to its checks; an end of the
        // program would still be caught by run() and fail below.
        const Outcome outcome = run("", [&] {
            try {
                open();
            } catch (const TableErrorForCaller& error) {
                number = error.number();
            }
        });
        EXPECT_TRUE(outcome.messages.empty());
        EXPECT_FALSE(outcome.haltText);
        return number;
    }
};

TEST_F(ReturnedTableOpeningTest, EachFailureIsTheCallersNumber) {
    tables::Table missing = operators();
    EXPECT_EQ(thrown([&] { library.openTable(missing, false); }), tables::kFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(container()));

    createOperators();
    patchPage("ope.KEY", "Jones ", "Jones!");
    tables::Table damaged = operators();
    EXPECT_EQ(thrown([&] { library.openTable(damaged, false); }), tables::kKeysNeedRebuilding);
    EXPECT_FALSE(damaged.isOpen());
    // Not rebuilt: it still needs it.
    tables::Table again = operators();
    // open() called directly returns the number; the throwing is done by TableOpener.
    EXPECT_EQ(again.open(), tables::kKeysNeedRebuilding);
}

TEST_F(ReturnedTableOpeningTest, ATableStillHeldIsTheCallersError32) {
    createOperators();
    const pid_t holder = startStoppedHolder();
    ASSERT_GT(holder, 0);
    tables::Table table = operators();
    table.send("Recover=0");
    TableOpener impatient = TableOpener::forLibrary(libraryText);
    impatient.setRecoverSeconds(0);
    EXPECT_EQ(thrown([&] { impatient.openTable(table, false); }), tables::kFileLocked);
    endHolder(holder);
}

}  // namespace
}  // namespace warden::store
