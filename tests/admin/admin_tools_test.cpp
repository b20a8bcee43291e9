// wardadm and wardlog against real table sets on both engines, run in-process with the
// arguments a script gives them: each command's main path, bad usage, a wrong or missing
// Supervisor password, a locked Supervisor, the rules of the user form and the access grid, each
// source of the effective rights, a damaged member table, a table set in use by another process,
// the export-import round trip from one engine to the other and back, the audit trail's list,
// report and purge; and that reading changes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "admin/tools.h"
#include "runtime/text/calendar.h"
#include "tests/security/security_fixture.h"
#include "tests/support/children.h"
#include "tests/support/damaged_page.h"

namespace warden::admin {
namespace {

using store::SecurityTable;
using ::warden::test::Engine;

// What one run of a tool left behind. The status stays -1 when no answer could be read, as when
// runWithoutTerminal gets a malformed reply from its child and returns early, so no comparison
// with an expected 0, 1 or 2 can pass by accident.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// A pipe that holds `text` and is closed for writing: the read end's number.
class PasswordPipe {
  public:
    // The text is written before anybody reads it, so it has to fit in the pipe's buffer or this
    // would block; passwords are far shorter. The write end is closed at once so that the reader
    // meets end of file after the text. An empty text therefore gives end of file on the first
    // read.
    explicit PasswordPipe(const std::string& text) {
        EXPECT_EQ(pipe(ends_), 0);
        EXPECT_EQ(write(ends_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(ends_[1]);
    }
    // The object owns the read end, so it has to live until the tool that was given fd() has
    // returned.
    ~PasswordPipe() { close(ends_[0]); }
    int fd() const { return ends_[0]; }

  private:
    int ends_[2] = {-1, -1};
};

// Another program that has the table set open, as a host program does, until the object goes.
class OtherProgram {
  public:
    // Returns only once the child has the table open, so a test can count on the set being in use
    // from the next statement on. Two pipes carry the handshake: the child reports on ready_ that
    // the table is open, and the parent ends the child by closing release_. Both must exist before
    // the fork, or the two processes would not share them.
    explicit OtherProgram(const std::string& operatorsTable) {
        EXPECT_EQ(pipe(ready_), 0);
        EXPECT_EQ(pipe(release_), 0);
        children_.fork([&] {
            // The child inherits both ends. If it kept its own copy of the write end, its read
            // below would never see end of file when the parent closes the other copy, and the
            // destructor would wait for ever.
            close(release_[1]);
            tables::Table table(store::definitionOf(SecurityTable::Operators), operatorsTable);
            if (table.open() != tables::kNoError) {
                return 1;
            }
            const char up = 'u';
            if (write(ready_[1], &up, 1) != 1) {
                return 2;
            }
            char done = 0;
            // Nothing is ever written to this pipe: the read blocks until the parent closes its
            // end and then returns 0, which counts as success. Only a read error gives 3. The
            // table stays open throughout, because it is destroyed when the lambda returns.
            return read(release_[0], &done, 1) >= 0 ? 0 : 3;
        });
        children_.start();
        close(release_[0]);
        char up = 0;
        // This read is the wait for the child: the byte comes after its open() succeeded.
        EXPECT_EQ(read(ready_[0], &up, 1), 1);
    }
    ~OtherProgram() {
        // Closing the release pipe lets the child's read return, so it has to come before the wait
        // below; the other way round, both processes would wait for each other. The expected list
        // {0} means one child, which ended with status 0, so a table that failed to open (1) or a
        // failed write (2) fails the test here.
        close(release_[1]);
        close(ready_[0]);
        close(ready_[1]);
        EXPECT_EQ(children_.wait(), std::vector<int>{0});
    }
    // A copy would close the same descriptors and wait for the same child a second time.
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

  private:
    test::Children children_;
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
};

// Each test gets a table set on the engine of its parameter and calls the tools as functions in
// its own process, with string streams for their output. GetParam() is static in GoogleTest, so
// the constructor may use it to set up SecurityFixture although the parameter interface is the
// later base class.
class AdminTest : public security::test::SecurityFixture,
                  public ::testing::WithParamInterface<Engine> {
  protected:
    // `without`: the tables the set is made without.
    explicit AdminTest(std::vector<SecurityTable> without = {})
        : SecurityFixture({}, GetParam(), std::move(without)) {}

    // Runs wardadm (or wardlog) with `arguments`; with `password`, as that login's Supervisor
    // typing it on file descriptor --password-fd.
    Ran run(bool log, std::vector<std::string> arguments, const std::string& as = {},
            const std::optional<std::string>& password = {}) {
        // Declared outside the block that fills it, because the read end must stay open while the
        // tool runs; inside the block the descriptor would be closed before the tool could read
        // it.
        std::optional<PasswordPipe> typed;
        // An empty `as` adds no --as: most tests use that for what the administrator does, such as
        // adding the first user of an area.
        if (!as.empty()) {
            arguments.push_back("--as");
            arguments.push_back(as);
        }
        if (password) {
            // The newline ends the password as the Enter key would. The tool runs in this same
            // process, so the descriptor's number can be passed to it as it is.
            typed.emplace(*password + "\n");
            arguments.push_back("--password-fd");
            arguments.push_back(std::to_string(typed->fd()));
        }
        std::ostringstream out;
        std::ostringstream err;
        Ran ran;
        ran.status = log ? runWardlog(arguments, out, err) : runWardadm(arguments, out, err);
        ran.out = out.str();
        ran.err = err.str();
        return ran;
    }
    // Runs wardadm (or wardlog) in a child process without a controlling terminal, as under
    // cron: where nothing gives a password, nothing may be asked either (also when the tests
    // run from a terminal).
    Ran runWithoutTerminal(bool log, const std::vector<std::string>& arguments) {
        // The child can hand back only an exit code, so status, output and error text come through
        // this pipe. Unlike run(), this adds nothing to the arguments: a caller that wants --as
        // puts it in itself.
        int result[2];
        EXPECT_EQ(pipe(result), 0);
        const pid_t child = fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            close(result[0]);
            // A new session has no controlling terminal, so the tool has none to ask on even when
            // the tests were started from one. setsid() works here because a freshly forked child
            // does not lead a process group.
            setsid();
            std::ostringstream out;
            std::ostringstream err;
            const int status =
                log ? runWardlog(arguments, out, err) : runWardadm(arguments, out, err);
            // The three parts are joined by NUL bytes, added as single characters because a string
            // literal would end at the NUL. A run with status 1, no output and the error "no"
            // becomes 1, NUL, NUL, "no". The error text comes last, so it alone could hold a NUL
            // without upsetting the split.
            const std::string said = std::to_string(status) + '\0' + out.str() + '\0' + err.str();
            const bool written =
                write(result[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
            // _exit leaves without running exit handlers or static destructors, which belong to
            // the test process this child is a copy of. The code says only whether the reply was
            // written; the tool's own status is inside the reply.
            _exit(written ? 0 : 1);
        }
        // The parent's copy of the write end must go before the loop, or read() would never report
        // end of file.
        close(result[1]);
        std::string said;
        char buffer[4096];
        // The pipe is emptied before the child is waited for. A reply larger than the pipe's
        // buffer blocks the child in write() until somebody reads, so waiting first could hang
        // both.
        for (ssize_t got; (got = read(result[0], buffer, sizeof buffer)) > 0;) {
            said.append(buffer, static_cast<std::size_t>(got));
        }
        close(result[0]);
        int status = -1;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        Ran ran;
        const std::size_t first = said.find('\0');
        // When there is no NUL at all, `first` is npos and first + 1 wraps to 0, so this search
        // also finds nothing and the check below catches both cases.
        const std::size_t second = said.find('\0', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            ADD_FAILURE() << "the child said " << said;
            return ran;
        }
        ran.status = std::stoi(said.substr(0, first));
        // For the reply 1, NUL, NUL, "no" the separators are at 1 and 2: the output is the 2 - 1 -
        // 1 = 0 characters from position 2, and the error text is what follows from 3.
        ran.out = said.substr(first + 1, second - first - 1);
        ran.err = said.substr(second + 1);
        return ran;
    }

    Ran adm(std::vector<std::string> arguments, const std::string& as = {},
            const std::optional<std::string>& password = {}) {
        return run(false, std::move(arguments), as, password);
    }
    Ran log(std::vector<std::string> arguments, const std::string& as = {},
            const std::optional<std::string>& password = {}) {
        return run(true, std::move(arguments), as, password);
    }

    // SALES with anna (its Supervisor, added by the administrator) and bob (an Operator anna
    // added); their passwords are their logins.
    void makeSales() {
        // The first user of a new area becomes its Supervisor although --level says operator, and
        // the tool says so on the error stream. The area is given in lower case here and in upper
        // case for bob, and both mean SALES. Later tests rely on the numbers this order gives:
        // SALES is area 1, anna is operator 1 and bob operator 2.
        const Ran first = adm({"add-user", "--area", "sales", "--login", "anna", "--first-name",
                               "Anna", "--surname", "Smith", "--level", "operator"});
        // ASSERT leaves only this helper, not the test that called it, and needs a function that
        // returns void. After a failure here the calling test goes on and reports further failures
        // of its own.
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_NE(first.err.find("its first user is its Supervisor"), std::string::npos);
        const Ran second = adm({"add-user", "--area", "SALES", "--login", "bob", "--first-name",
                                "Bob", "--surname", "Jones"},
                               "anna", "anna");
        ASSERT_EQ(second.status, 0) << second.err;
    }

    // Every record of every table, by member and record number, as stored.
    std::map<std::string, std::map<std::int32_t, std::string>> everyRecord() {
        // Two of these maps compare equal only if the same tables could be opened and each holds
        // the same bytes under the same record numbers. Tests take one before and one after a
        // command to show that it changed nothing, or that a failed change was undone.
        std::map<std::string, std::map<std::int32_t, std::string>> all;
        for (const SecurityTable which : store::kSetupOrder) {
            tables::Table table(store::definitionOf(which), tableName(which));
            // Opened read-only, so that looking makes no table. One that cannot be opened gets no
            // entry in the map, while an empty one gets an empty entry, so a table that a command
            // created shows up as a difference.
            if (table.open(tables::OpenMode::ReadOnly) != tables::kNoError) {
                continue;
            }
            auto& records = all[std::string(store::memberName(which))];
            // Walks the records in physical order rather than by a key. The result does not depend
            // on the order anyway, since the inner map is sorted by record number.
            table.setPhysical();
            while (table.next() == tables::kNoError) {
                // The raw bytes are taken, not the field values, so a change in padding or in how
                // a field is stored counts as a difference too.
                const auto bytes = table.record().bytes();
                records[table.recordNumber()] = std::string(bytes.begin(), bytes.end());
            }
        }
        return all;
    }

    // 3000 entries in the audit trail, then its key damaged as a crash or a disk leaves it.
    void damageTheAuditKey() {
        {
            // The block closes the transaction and the table before the check and the damage
            // below, which work on the set from outside this object.
            tables::Table table(store::definitionOf(SecurityTable::Audit),
                                tableName(SecurityTable::Audit));
            ASSERT_EQ(security::openCreatingWhenMissing(table), tables::kNoError);
            // One transaction for all 3000 entries, so that they are committed once and not one at
            // a time. They are many so that the key is large enough to have a middle to damage.
            tables::Transaction transaction(table);
            for (int i = 0; i < 3000; ++i) {
                tables::Record& entry = table.record();
                entry.clear();
                entry.setInt32("DATE", 80000 + i);
                entry.setInt32("TIME", i);
                entry.setInt16("ACTION", store::kWindowOpened);
                entry.setText("DESCRIPTION", "S0 entry " + std::to_string(i));
                ASSERT_EQ(table.add(), tables::kNoError);
            }
            ASSERT_EQ(transaction.commit(), tables::kNoError);
        }
        // Shows that the set passes its check before the damage, so that whatever a later check
        // finds comes from the lines below.
        ASSERT_EQ(adm({"check"}).status, 0);
        // The engines need different means to reach the same result, error 46 in the tests that
        // follow. SQLite keeps the key inside the container file, where one of its pages is
        // damaged. On PostgreSQL the index is marked invalid in the catalog. The directory ends
        // with a separator, as the SQLite path shows, and the query is given it without that last
        // character.
        if (GetParam() == Engine::SQLite) {
            test::damageLeafInTheMiddle(tableDirectory() + "Wrdn", "log.KEY", "S0", 6);
        } else {
            test::postgresQuery(tableDirectory().substr(0, tableDirectory().size() - 1),
                                "UPDATE pg_index SET indisvalid = false WHERE indexrelid = "
                                "'\"Wrdn\".\"log.KEY\"'::regclass");
        }
    }

    // Puts an entry straight into the audit table, because the tools stamp theirs with the present
    // day and the tests need old ones. Area 1 is the first area made and 2 the second; 0 stands
    // for an entry of the whole set. An empty login makes an entry of no user. The fixed TIME of
    // 100 is listed as 00:00:01.
    void addEntry(std::int32_t app, std::int32_t date, std::int16_t action,
                  const std::string& description, const std::string& login = "anna") {
        tables::Table table = openTable(SecurityTable::Audit);
        tables::Record& entry = table.record();
        entry.clear();
        entry.setText("OPERATORCODE", login);
        entry.setInt16("APPLICATION", static_cast<std::int16_t>(app));
        entry.setInt16("ACTION", action);
        entry.setInt32("DATE", date);
        entry.setInt32("TIME", 100);
        entry.setText("MACHINENAME", "desk1");
        entry.setText("DESCRIPTION", description);
        ASSERT_EQ(table.add(), tables::kNoError);
    }
};

TEST_P(AdminTest, BadUsageEndsWithStatusTwoBeforeAnythingIsTouched) {
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // Each case is wrong in one respect and otherwise complete where that matters: the grant names
    // area, login and procedure, so only its right set can be refused. Status 2 is kept for usage
    // errors; a well-formed command that is refused or fails ends with 1, as the later tests show.
    const Case cases[] = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command"},
        {{"users", "--nonsense"}, "unknown option"},
        {{"users", "--format", "xml"}, "--format is table, csv or json"},
        {{"procedures"}, "procedures needs --area"},
        {{"delete-user"}, "delete-user needs LOGIN"},
        {{"grant", "--area", "SALES", "--login", "bob", "--procedure", "P", "--rights", "x"},
         "--rights needs a right set"},
        {{"users", "--area"}, "--area needs NAME"},
        {{"users", "--area", "A", "--area", "B"}, "--area given twice"},
        {{"policy", "--set", "lock-failures"}, "RULE=VALUE"},
    };
    for (const Case& each : cases) {
        const Ran ran = adm(each.arguments);
        EXPECT_EQ(ran.status, 2) << each.says;
        EXPECT_NE(ran.err.find(each.says), std::string::npos) << ran.err;
        EXPECT_NE(ran.err.find("usage: wardadm"), std::string::npos);
    }
    // wardlog keeps to the same rule: there is no month 13, and an unknown grouping is refused as
    // well.
    EXPECT_EQ(log({"list", "--from", "2027-13-01"}).status, 2);
    EXPECT_EQ(log({"report", "--by", "weather"}).status, 2);
    const Ran help = adm({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("reset-password LOGIN"), std::string::npos);
    // The first 17 characters are the name, the bracketed product and the blank before the
    // version, so the test need not change with the version.
    EXPECT_EQ(log({"--version"}).out.substr(0, 17), "wardlog (Warden) ");
}

TEST_P(AdminTest, ListsUsersAreasAndProceduresInEachFormat) {
    makeSales();
    // 5 is 1 + 4, the bits of the codes 0 and 2. The procedure is given in mixed case and listed
    // below as INVOICES.
    ASSERT_EQ(adm({"grant", "--area", "SALES", "--login", "bob", "--procedure", "Invoices",
                   "--rights", "5"},
                  "anna", "anna")
                  .status,
              0);
    const Ran table = adm({"users", "--verbose"});
    ASSERT_EQ(table.status, 0) << table.err;
    // The whole text is compared, so column widths, the order of the rows (bob before anna) and
    // the absence of trailing blanks after an empty lock are all fixed here. What --verbose adds
    // goes to the error stream and leaves the table as it is.
    EXPECT_EQ(table.out,
              "AREA   LOGIN  FIRST NAME  SURNAME  LEVEL       WORKGROUP  LOCK\n"
              "SALES  bob    Bob         Jones    Operator    0\n"
              "SALES  anna   Anna        Smith    Supervisor  0\n");
    EXPECT_NE(table.err.find("table set in " + tableDirectory()), std::string::npos);
    const Ran csv = adm({"users", "--area", "Sales", "--format", "csv"});
    // CSV lines end in CR LF, the header uses other column names than the table, and the empty
    // lock leaves a comma at the end of the row. "Sales" finds SALES, as area names are matched
    // without regard to case.
    EXPECT_EQ(csv.out,
              "area,login,firstName,surname,level,workgroup,lock\r\n"
              "SALES,bob,Bob,Jones,Operator,0,\r\nSALES,anna,Anna,Smith,Supervisor,0,\r\n");
    const Ran json = adm({"areas", "--format", "json"});
    EXPECT_NE(json.out.find("\"area\": \"SALES\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"supervisors\": 1"), std::string::npos) << json.out;
    const Ran procedures = adm({"procedures", "--area", "SALES"});
    // The first procedure registered in an area has number 2, not 1; the rights test counts on
    // INVOICES being 2 and ORDERS 3.
    EXPECT_EQ(procedures.out, "NUMBER  PROCEDURE\n2       INVOICES\n");
    // An area that does not exist is a failed command, status 1, and not bad usage.
    EXPECT_EQ(adm({"users", "--area", "NOWHERE"}).status, 1);
}

TEST_P(AdminTest, ReadingChangesNothingAlsoWhileAProgramHoldsTheSet) {
    makeSales();
    {
        // Every command that only reads leaves every record as it was (OlderSetTest shows that
        // it makes no table either).
        const std::map<std::string, std::map<std::int32_t, std::string>> before = everyRecord();
        // The rights of NEW are asked for although no such procedure is registered. Answering must
        // not register it, which would show in the comparison after the loop.
        for (const auto& arguments : std::vector<std::vector<std::string>>{
                 {"users"},
                 {"areas"},
                 {"procedures", "--area", "SALES"},
                 {"rights", "--area", "SALES", "--login", "bob", "--procedure", "NEW"},
                 {"rights", "--area", "SALES", "--login", "bob"},
                 {"policy"},
                 {"check"}}) {
            EXPECT_EQ(adm(arguments).status, 0) << arguments.front();
        }
        EXPECT_EQ(log({"list"}).status, 0);
        EXPECT_EQ(everyRecord(), before);
    }
    {
        // While a host program has the set open.
        const OtherProgram host(tableName(SecurityTable::Operators));
        // Reading, exporting and reporting go on beside another program that has the set open; an
        // import or a repair is refused then, as later tests show.
        EXPECT_EQ(adm({"users"}).status, 0);
        EXPECT_EQ(adm({"export", current.file("while.json")}).status, 0);
        EXPECT_EQ(log({"report"}).status, 0);
    }
    // Only SQLite keeps the set in a file of its own. The mask leaves the permission bits, and
    // 0600 lets the owner read and write and nobody else do either.
    if (GetParam() == Engine::SQLite) {
        const std::string container = tableDirectory() + "Wrdn";
        struct stat status {};
        ASSERT_EQ(::stat(container.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

TEST_P(AdminTest, ChangesNeedTheRightSupervisorAndHisPassword) {
    makeSales();
    struct Case {
        std::string as;
        std::optional<std::string> password;
        std::string says;
    };
    // A wrong password and an unknown login get the same message, so the answer does not tell
    // which of the two it was. bob's password is right, but his level does not let him add users.
    // The case with no password at all cannot use adm(), because the tool would then ask on the
    // terminal the tests may have been started from.
    const Case cases[] = {
        {"anna", "wrong", "the login or the password is wrong"},
        {"nobody", "nobody", "the login or the password is wrong"},
        {"bob", "bob", "bob may not add a user to SALES"},
        {"anna", std::nullopt, "no terminal to ask for the password"},
    };
    for (const Case& each : cases) {
        const std::vector<std::string> arguments{"add-user", "--area",    "SALES",
                                                 "--login",  "carol",     "--first-name",
                                                 "Carol",    "--surname", "White"};
        // runWithoutTerminal passes the arguments on unchanged, so --as has to be added here;
        // adm() adds it by itself.
        std::vector<std::string> without = arguments;
        without.insert(without.end(), {"--as", each.as});
        const Ran ran = each.password ? adm(arguments, each.as, each.password)
                                      : runWithoutTerminal(false, without);
        EXPECT_EQ(ran.status, 1) << each.says;
        EXPECT_NE(ran.err.find(each.says), std::string::npos) << ran.err;
    }
    // A login of any letter case that another user has is refused as the user form refuses it.
    const Ran duplicate = adm({"add-user", "--area", "SALES", "--login", "BOB", "--first-name",
                               "Robert", "--surname", "Jones"},
                              "anna", "anna");
    EXPECT_EQ(duplicate.status, 1);
    EXPECT_NE(duplicate.err.find("duplicate entry for the key:ope:LoginKey"), std::string::npos)
        << duplicate.err;
    // None of the four refused attempts left carol behind.
    EXPECT_EQ(adm({"users", "--format", "csv"}).out.find("carol"), std::string::npos);
}

TEST_P(AdminTest, ALockedSupervisorIsRefusedEvenWithHisPasswordUntilUnlocked) {
    makeSales();
    // A second Supervisor is needed because anna will be locked below and somebody has to unlock
    // her.
    ASSERT_EQ(adm({"add-user", "--area", "SALES", "--login", "carol", "--first-name", "Carol",
                   "--surname", "White", "--level", "supervisor"},
                  "anna", "anna")
                  .status,
              0);
    // With lock-failures=2 the second wrong password locks the login. The account audit is
    // switched on before the attempts, since the report at the end counts them.
    ASSERT_EQ(adm({"policy", "--set", "lock-failures=2", "--set", "lock-minutes=30"}).status, 0);
    ASSERT_EQ(
        adm({"policy", "--area", "SALES", "--set", "account-audit=on"}, "anna", "anna").status, 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(adm({"unlock", "bob"}, "anna", "wrong").status, 1);
    }
    // The password is right this time, so what refuses anna is the lock.
    const Ran locked = adm({"unlock", "bob"}, "anna", "anna");
    EXPECT_EQ(locked.status, 1);
    EXPECT_NE(locked.err.find("or the login is locked"), std::string::npos) << locked.err;
    EXPECT_NE(adm({"users"}).out.find("locked until"), std::string::npos);
    const Ran unlocked = adm({"unlock", "anna"}, "carol", "carol");
    ASSERT_EQ(unlocked.status, 0) << unlocked.err;
    // Once unlocked, anna's password works again at once, without waiting for the thirty minutes
    // to pass.
    EXPECT_EQ(adm({"unlock", "bob"}, "anna", "anna").status, 0);
    const Ran entries = log({"list", "--action", "accountunlocked", "--format", "csv"});
    // The entry names the one who unlocked, carol, then the area, the action and its number, 11.
    EXPECT_NE(entries.out.find(",carol,SALES,AccountUnlocked,11,"), std::string::npos)
        << entries.out;
    // The tool's failed attempts (the locked one too) are in the account audit of the
    // Supervisor's area, as failed logins there would be.
    const Ran failures = log({"report", "--by", "action", "--area", "SALES", "--format", "csv"});
    // Three failures: the two wrong passwords and the attempt made with the right one while the
    // login was locked. There is one AccountLocked, because the third attempt does not lock it
    // again.
    EXPECT_NE(failures.out.find("\r\n9 LoginFailed,3,"), std::string::npos) << failures.out;
    EXPECT_NE(failures.out.find("\r\n10 AccountLocked,1,"), std::string::npos) << failures.out;
    // In the order of the actions' numbers.
    EXPECT_LT(failures.out.find("9 LoginFailed"), failures.out.find("11 AccountUnlocked"));
}

TEST_P(AdminTest, TheUserFormsRulesHold) {
    makeSales();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    // The cases run in this order on one table set, and each leaves its result to the next. bob
    // becomes an Inquirer, so the grant after it is refused; dan is added with bob's access as his
    // default while bob still exists; and then bob is deleted.
    const Case cases[] = {
        // The last Supervisor of an area that has other users may neither go nor step down.
        {{"delete-user", "anna"}, 1, "You cannot delete the last supervisor of SALES"},
        {{"set-level", "--area", "SALES", "--login", "anna", "--level", "operator"},
         1,
         "last Supervisor of SALES"},
        {{"set-level", "--area", "SALES", "--login", "bob", "--level", "inquirer"},
         0,
         "bob is now Inquirer"},
        // The access grid sets an Operator's rights, no one else's.
        {{"grant", "--area", "SALES", "--login", "bob", "--procedure", "P", "--rights", "1"},
         1,
         "the access grid sets the rights of the Operators"},
        {{"add-user", "--area", "SALES", "--login", "dan", "--first-name", "Dan", "--surname",
          "Brown", "--default-access", "bob", "--workgroup", "7"},
         0,
         "added dan"},
        {{"delete-user", "bob"}, 0, "deleted bob"},
    };
    for (const Case& each : cases) {
        const Ran ran = adm(each.arguments, "anna", "anna");
        EXPECT_EQ(ran.status, each.status) << ran.err;
        // Success is reported on the output and a refusal on the error stream, so the two are
        // joined and one column of expected text serves both.
        EXPECT_NE((ran.out + ran.err).find(each.says), std::string::npos) << ran.out << ran.err;
    }
    EXPECT_NE(adm({"users", "--format", "csv"}).out.find("SALES,dan,Dan,Brown,Operator,7,"),
              std::string::npos);
    // With no other users, the last Supervisor may go to No Access but not to Operator.
    ASSERT_EQ(adm({"delete-user", "dan"}, "anna", "anna").status, 0);
    EXPECT_EQ(adm({"set-level", "--area", "SALES", "--login", "anna", "--level", "operator"},
                  "anna", "anna")
                  .status,
              1);
    EXPECT_EQ(adm({"set-level", "--area", "SALES", "--login", "anna", "--level", "no-access"},
                  "anna", "anna")
                  .status,
              0);
}

TEST_P(AdminTest, ASupervisorChangesHisAreasAndTheUsersOfNoOtherArea) {
    makeSales();
    // carol is the first user of STOCK and so becomes its Supervisor, although no level is given.
    // That leaves two areas with one Supervisor each.
    ASSERT_EQ(adm({"add-user", "--area", "STOCK", "--login", "carol", "--first-name", "Carol",
                   "--surname", "White"})
                  .status,
              0);
    ASSERT_EQ(adm({"add-user", "--area", "SALES", "--login", "dan", "--first-name", "Dan",
                   "--surname", "Brown"},
                  "anna", "anna")
                  .status,
              0);
    ASSERT_EQ(adm({"set-level", "--area", "SALES", "--login", "dan", "--level", "no-access"},
                  "anna", "anna")
                  .status,
              0);  // dan now belongs to no area
    struct Case {
        std::vector<std::string> arguments;
        std::string as;
        int status;
        std::string says;
    };
    // The order matters. In the first four cases bob belongs to SALES alone; the fifth brings him
    // into STOCK, and from then on neither anna nor carol may reset, unlock or delete him, since
    // each supervises only one of his two areas. dan belongs to no area, so the Supervisor carol
    // may delete him in the last case, while the Operator bob may not in the first.
    const Case cases[] = {
        {{"delete-user", "dan"}, "bob", 1, "bob may not delete dan"},
        {{"reset-password", "dan"}, "bob", 1, "bob may not reset the password of dan"},
        {{"set-level", "--area", "SALES", "--login", "bob", "--level", "inquirer"},
         "carol",
         1,
         "carol may not change the level of bob in SALES: that needs a Supervisor of the area"},
        {{"grant", "--area", "STOCK", "--login", "carol", "--procedure", "P", "--rights", "1"},
         "anna",
         1,
         "the access grid sets the rights of the Operators"},
        // A level is the area's own: carol brings bob into STOCK.
        {{"set-level", "--area", "STOCK", "--login", "bob", "--level", "operator"},
         "carol",
         0,
         "bob is now Operator in STOCK"},
        {{"grant", "--area", "STOCK", "--login", "bob", "--procedure", "P", "--rights", "1"},
         "anna",
         1,
         "anna may not set rights in STOCK"},
        // bob is in two areas now: his password and lock need a Supervisor of both.
        {{"reset-password", "bob"},
         "anna",
         1,
         "anna may not reset the password of bob: that needs a Supervisor of every area the "
         "user belongs to"},
        {{"unlock", "bob"}, "carol", 1, "carol may not unlock bob"},
        {{"delete-user", "bob"}, "carol", 1, "carol may not delete bob"},
        {{"delete-user", "dan"}, "carol", 0, "deleted dan"},
    };
    for (const Case& each : cases) {
        // Each login serves as its own password, as everywhere in these tests.
        const Ran ran = adm(each.arguments, each.as, each.as);
        EXPECT_EQ(ran.status, each.status) << each.says << ": " << ran.err;
        EXPECT_NE((ran.out + ran.err).find(each.says), std::string::npos) << ran.out << ran.err;
    }
}

TEST_P(AdminTest, RightsSayWhereEachComesFrom) {
    makeSales();
    ASSERT_EQ(adm({"grant", "--area", "SALES", "--login", "bob", "--procedure", "INVOICES",
                   "--rights", "5"},
                  "anna", "anna")
                  .status,
              0);
    // A second procedure registered, whose rights bob has no record of yet.
    ASSERT_EQ(adm({"grant", "--area", "SALES", "--login", "bob", "--procedure", "ORDERS",
                   "--rights", "3"},
                  "anna", "anna")
                  .status,
              0);
    {
        // Removes the access record that the grant for ORDERS just made: area 1, operator 2 (bob),
        // procedure 3. The procedure stays registered, so the rights command meets a registered
        // procedure for which bob has nothing stored.
        tables::Table access = openTable(SecurityTable::Access);
        tables::Record& record = access.record();
        record.clear();
        record.setInt16("APPLICATION", 1);
        record.setInt16("OPERATOR", 2);
        record.setInt16("HASHNUMBER", 3);
        // The three fields set above are the key's value for this lookup. It has to succeed first,
        // because remove() then deletes the record it found.
        ASSERT_EQ(access.get("KEY"), tables::kNoError);
        ASSERT_EQ(access.remove(), tables::kNoError);
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // One case for each source: the Supervisor's level, a stored record, a registered procedure
    // without a record, and one not registered, which is shown with number 0. 2147483647 has bits
    // 0 to 30 set, hence "all (0-30)". The stored 5 is 1 + 4, codes 0 and 2, and the names given
    // with --codes turn these into Add and Del, skipping Edit; that field is quoted because it
    // contains a comma.
    const Case cases[] = {
        {{"--login", "anna", "--procedure", "invoices"},
         "INVOICES,2,2147483647,all (0-30),Supervisor: every right"},
        {{"--login", "bob", "--procedure", "invoices", "--codes", "Add|Edit|Del"},
         "INVOICES,2,5,\"0 Add, 2 Del\",stored"},
        {{"--login", "bob", "--procedure", "orders"},
         "ORDERS,3,2147483647,all (0-30),would be created from the default access of 3"},
        {{"--login", "bob", "--procedure", "reports"},
         "REPORTS,0,2147483647,all (0-30),not registered: WD_ALLOWED would register it and "
         "create the rights from the default access of 3"},
    };
    for (const Case& each : cases) {
        std::vector<std::string> arguments{"rights", "--area", "SALES", "--format", "csv"};
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        const Ran ran = adm(arguments);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find(each.line), std::string::npos) << ran.out;
    }
    // With the level No Access the command still succeeds, but its answer is that bob cannot log
    // in to the area, whatever is stored for his procedures.
    ASSERT_EQ(adm({"set-level", "--area", "SALES", "--login", "bob", "--level", "no-access"},
                  "anna", "anna")
                  .status,
              0);
    EXPECT_NE(adm({"rights", "--area", "SALES", "--login", "bob"})
                  .out.find("level No Access: cannot log in to SALES"),
              std::string::npos);
}

TEST_P(AdminTest, AResetPasswordIsShownOnceAndMustBeChanged) {
    makeSales();
    const Ran reset = adm({"reset-password", "bob"}, "anna", "anna");
    ASSERT_EQ(reset.status, 0) << reset.err;
    const std::string marker = "the new password of bob is: ";
    const std::size_t at = reset.out.find(marker);
    ASSERT_NE(at, std::string::npos) << reset.out;
    // The password made is ten characters long and follows the marker directly; what comes after
    // it on the output is left out.
    const std::string made = reset.out.substr(at + marker.size(), 10);
    EXPECT_EQ(adm({"unlock", "anna"}, "bob", "bob").status, 1);  // the old one no longer works
    // The message is what counts here, not the status: it shows that the new password was
    // recognised and that the command stopped because it must first be changed.
    const Ran must = adm({"unlock", "anna"}, "bob", made);
    EXPECT_EQ(must.status, 1);
    EXPECT_NE(must.err.find("must be changed first"), std::string::npos) << must.err;
    // Two descriptors are in use in this call: the one adm() makes carries anna's password, and
    // this one the new password for bob. A password that the caller chose is not printed, unlike
    // one the tool made.
    PasswordPipe typed("Tr0ub4dor\n");
    const Ran given = adm(
        {"reset-password", "bob", "--new-password-fd", std::to_string(typed.fd())}, "anna", "anna");
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out.find("Tr0ub4dor"), std::string::npos);
}

TEST_P(AdminTest, ThePolicyIsShownAndSet) {
    makeSales();
    // Without --area these are rules of the whole set. They appear below in the listing for SALES
    // as well, next to the area's own audit setting, which still has its first value, host.
    ASSERT_EQ(adm({"policy", "--set", "min-length=8", "--set", "not-login=on"}).status, 0);
    const Ran shown = adm({"policy", "--area", "SALES", "--format", "csv"});
    EXPECT_NE(shown.out.find("min-length,8\r\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("not-login,on\r\n"), std::string::npos);
    EXPECT_NE(shown.out.find("events-audit,host\r\n"), std::string::npos);
    // A value outside the rule's range counts as bad usage, status 2, like a setting given without
    // the area it belongs to. A login without the authority, as bob's below, ends with 1.
    EXPECT_EQ(adm({"policy", "--set", "min-length=99"}).status, 2);
    EXPECT_EQ(adm({"policy", "--set", "events-audit=on"}).status, 2);  // an area's setting
    // An area's audit needs its Supervisor; the whole set's rules a Supervisor of every area.
    EXPECT_EQ(
        adm({"policy", "--area", "SALES", "--set", "events-audit=required"}, "bob", "bob").status,
        1);
    const Ran required =
        adm({"policy", "--area", "SALES", "--set", "events-audit=required"}, "anna", "anna");
    EXPECT_EQ(required.status, 0) << required.err;
    // --action takes the number of an action as well as its name; other tests pass the name, in
    // lower or mixed case.
    EXPECT_NE(log({"list", "--action", "17"}).out.find("policy: events-audit=required"),
              std::string::npos);
}

TEST_P(AdminTest, TheCheckFindsDamagedKeysAndTheRepairRebuildsThem) {
    makeSales();
    damageTheAuditKey();
    // Finding damage ends the check with status 1, so a script can tell without reading the
    // output. The message carries the error number and the command that puts the keys right.
    const Ran found = adm({"check", "--format", "csv"});
    EXPECT_EQ(found.status, 1) << found.out << found.err;
    EXPECT_NE(found.out.find("(46): wardadm check --repair rebuilds the keys"), std::string::npos)
        << found.out;
    // A table set in use by another program is not repaired; the program is named.
    {
        // The other program holds the table of operators, not the damaged one: having one table
        // open is enough to stop the repair. The block ends before the next repair, so the set is
        // free again by then.
        const OtherProgram holder(tableName(SecurityTable::Operators));
        const Ran busy = adm({"check", "--repair"});
        EXPECT_EQ(busy.status, 1) << busy.out << busy.err;
        EXPECT_NE(busy.err.find("the table set is in use"), std::string::npos) << busy.err;
        EXPECT_NE(busy.err.find("held by "), std::string::npos) << busy.err;
    }
    // The repair is for the whole set's authority: not an Operator's.
    const Ran operatorRepair = adm({"check", "--repair"}, "bob", "bob");
    EXPECT_EQ(operatorRepair.status, 1);
    EXPECT_NE(operatorRepair.err.find("bob may not repair the table set"), std::string::npos)
        << operatorRepair.err;
    // anna may repair the whole set because SALES is the only area and she supervises it.
    const Ran repaired = adm({"check", "--repair", "--format", "csv"}, "anna", "anna");
    EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
    EXPECT_NE(repaired.out.find("keys rebuilt"), std::string::npos) << repaired.out;
    EXPECT_EQ(adm({"check"}).status, 0);
    const Ran entries = log({"list", "--action", "TablesRepaired", "--format", "csv"});
    // The area is empty in this entry, since a repair concerns the whole set. The description
    // names the table whose keys were rebuilt.
    EXPECT_NE(entries.out.find(",anna,,TablesRepaired,18,0,"), std::string::npos) << entries.out;
    EXPECT_NE(entries.out.find("keys rebuilt: log"), std::string::npos) << entries.out;
}

TEST_P(AdminTest, ADamagedTableEndsTheCommandsThatNeedItNamingItWithoutAWindow) {
    makeSales();
    damageTheAuditKey();
    // The empty UI script fails the test if any message box is shown.
    struct Case {
        bool wardlog;
        std::vector<std::string> arguments;
        std::string as;
    };
    // The first two commands only read and need no login; the purge changes the trail and runs as
    // anna. All three need the audit table's key.
    const Case cases[] = {
        {true, {"list"}, {}},
        {true, {"report", "--by", "day"}, {}},
        {true, {"purge", "--before", "2027-01-01"}, "anna"},
    };
    for (const Case& each : cases) {
        // An empty login must also give no password, or run() would pass a descriptor without
        // --as. Both branches are written as an optional string so that the conditional has one
        // type.
        const Ran ran = run(each.wardlog, each.arguments, each.as,
                            each.as.empty() ? std::nullopt : std::optional<std::string>(each.as));
        EXPECT_EQ(ran.status, 1) << each.arguments.front() << ": " << ran.err;
        EXPECT_NE(ran.err.find(tableName(SecurityTable::Audit) + ": "), std::string::npos)
            << ran.err;
        EXPECT_NE(ran.err.find("(46)"), std::string::npos) << ran.err;
        // Nothing was printed before the damage was met, so a script does not take part of a
        // listing for the whole.
        EXPECT_EQ(ran.out, "");
    }
    // Once found, the damage is known to every command that opens the table, until the repair.
    EXPECT_EQ(adm({"export", current.file("set.json")}).status, 1);
    // The export that failed leaves no file under the name it was given.
    EXPECT_FALSE(std::filesystem::exists(current.file("set.json")));
    // After the repair the same report succeeds, so the refusals above came from the damage alone.
    ASSERT_EQ(adm({"check", "--repair"}).status, 0);
    EXPECT_EQ(log({"report"}).status, 0);
}

TEST_P(AdminTest, TheAuditTrailIsListedReportedAndPurged) {
    makeSales();
    const std::int32_t old = runtime::dateNumber(2020, 1, 15);
    // The description begins with an equals sign, which a spreadsheet would take for a formula. In
    // CSV the tool puts an apostrophe before it, wraps the field in quotes and doubles the quotes
    // inside, as the first case below expects.
    addEntry(1, old, store::kAccessDenied, "=HYPERLINK(\"http://evil\")");
    // An entry with no login, which the CSV shows as two commas in a row after the time.
    addEntry(1, old + 1, store::kWindowOpened, "INVOICES", "");
    struct Case {
        std::vector<std::string> arguments;
        std::string contains;
        std::string lacks;
    };
    // Each case names a text that its filter must let through and one that it must keep out. The
    // two old entries are of 15 and 16 January 2020, while those that makeSales causes carry the
    // present day, so --to 2020-12-31 separates them. ANNA finds anna. UserAdded is counted twice,
    // for anna and for bob, and no purge has happened yet.
    const Case cases[] = {
        {{"list", "--format", "csv", "--to", "2020-12-31"},
         "2020-01-15T00:00:01,anna,SALES,AccessDenied,4,0,desk1,"
         "\"'=HYPERLINK(\"\"http://evil\"\")\"\r\n2020-01-16T00:00:01,,SALES,WindowOpened,5,",
         "UserAdded"},
        {{"list", "--format", "csv", "--login", "ANNA", "--from", "2020-01-16"},
         "UserAdded",
         "AccessDenied"},
        {{"list", "--format", "json", "--action", "windowopened"},
         "\"description\": \"INVOICES\"",
         "UserAdded"},
        {{"report", "--by", "action", "--format", "csv"}, "14 UserAdded,2,", "TrailPurged"},
        {{"report", "--by", "day", "--format", "csv", "--to", "2020-12-31"},
         "2020-01-15,1,2020-01-15,2020-01-15\r\n",
         "TrailPurged"},
    };
    for (const Case& each : cases) {
        const Ran ran = log(each.arguments);
        ASSERT_EQ(ran.status, 0) << ran.err;
        EXPECT_NE(ran.out.find(each.contains), std::string::npos) << ran.out;
        EXPECT_EQ(ran.out.find(each.lacks), std::string::npos) << ran.out;
    }
    // The whole set's purge needs the whole set's authority; an area's its Supervisor.
    EXPECT_EQ(log({"purge", "--before", "2021-01-01"}, "bob", "bob").status, 1);
    // The day given is not itself included: the entry of the 15th goes and that of the 16th stays,
    // so one is removed. The purge then writes an entry of its own, with the number removed and
    // the day.
    const Ran purged = log({"purge", "--before", "2020-01-16", "--area", "SALES"}, "anna", "anna");
    ASSERT_EQ(purged.status, 0) << purged.err;
    EXPECT_NE(purged.out.find("removed 1 entries"), std::string::npos);
    const Ran left = log({"list", "--format", "csv"});
    EXPECT_EQ(left.out.find("AccessDenied"), std::string::npos);
    EXPECT_NE(left.out.find(",anna,SALES,TrailPurged,20,0,"), std::string::npos) << left.out;
    EXPECT_NE(left.out.find("purged 1 before 2020-01-16"), std::string::npos);
    // An area whose policy requires the audit keeps its entries.
    ASSERT_EQ(adm({"policy", "--area", "SALES", "--set", "activity-audit=required"}, "anna", "anna")
                  .status,
              0);
    // Keeping entries is no failure: the status is 0, and the areas left alone are named on the
    // error stream.
    const Ran kept = log({"purge", "--before", "2021-01-01"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_NE(kept.err.find("kept the entries of SALES"), std::string::npos) << kept.err;
    // The procedure name stands only in the description of that old entry, so finding it shows
    // that the entry is still there.
    EXPECT_NE(log({"list"}).out.find("INVOICES"), std::string::npos);
}

TEST_P(AdminTest, APurgeRemovesOnlyTheEntriesOfTheAreasTheActorSupervises) {
    makeSales();
    // The second area made, so STOCK has number 2, which the entries below use.
    ASSERT_EQ(adm({"add-user", "--area", "STOCK", "--login", "carol", "--first-name", "Carol",
                   "--surname", "White"})
                  .status,
              0);
    const std::int32_t old = runtime::dateNumber(2019, 6, 1);
    // Three entries of one day that differ in the area they belong to: SALES, STOCK and the whole
    // set. Which of them a purge takes then depends only on who runs it.
    addEntry(1, old, store::kAccessDenied, "sales entry");
    addEntry(2, old, store::kAccessDenied, "stock entry", "carol");
    addEntry(0, old, store::kPolicyChanged, "whole set entry", "");
    struct Case {
        std::vector<std::string> arguments;
        std::string as;
        int status;
        std::string says;
    };
    // The first four are refused and remove nothing. June has 30 days, so the second is bad usage,
    // status 2, and not a purge up to the nearest day. The last one succeeds, but takes only what
    // belongs to anna's area and says what it kept.
    const Case cases[] = {
        {{"purge"}, "anna", 2, "purge needs --before"},
        {{"purge", "--before", "2019-06-31"}, "anna", 2, "there is no day 2019-06-31"},
        {{"purge", "--before", "2020-01-01", "--area", "STOCK"},
         "anna",
         1,
         "anna may not purge the audit trail"},
        {{"purge", "--before", "2020-01-01"}, "bob", 1, "that needs a Supervisor of an area"},
        {{"purge", "--before", "2020-01-01"}, "anna", 0, "kept the entries of STOCK"},
    };
    for (const Case& each : cases) {
        const Ran ran = log(each.arguments, each.as, each.as);
        EXPECT_EQ(ran.status, each.status) << ran.err;
        EXPECT_NE((ran.out + ran.err).find(each.says), std::string::npos) << ran.out << ran.err;
    }
    // Limiting the list to 2019 leaves out the entries that the commands of this test wrote
    // themselves.
    const Ran left = log({"list", "--to", "2019-12-31", "--format", "csv"});
    EXPECT_EQ(left.out.find("sales entry"), std::string::npos) << left.out;
    EXPECT_NE(left.out.find("stock entry"), std::string::npos) << left.out;
    EXPECT_NE(left.out.find("whole set entry"), std::string::npos) << left.out;
    EXPECT_NE(log({"list", "--area", "SALES", "--action", "TrailPurged"})
                  .out.find("purged 1 before 2020-01-01"),
              std::string::npos);
    // The administrator purges every area's.
    const Ran all = log({"purge", "--before", "2020-01-01"});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("removed 2 entries"), std::string::npos) << all.out;
    EXPECT_EQ(log({"list", "--to", "2019-12-31"}).out.find("entry"), std::string::npos);
}

TEST_P(AdminTest, AnExportIsPrivateAndNeverOverwrittenAndAnImportNeedsReplace) {
    makeSales();
    const std::string file = current.file("set.json");
    ASSERT_EQ(adm({"export", file}).status, 0);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The file exists by now, so the second export is refused until --force is given.
    const Ran again = adm({"export", file});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("--force replaces it"), std::string::npos);
    EXPECT_EQ(adm({"export", file, "--force"}).status, 0);
    const std::string text = test::TempDir::read(file);
    EXPECT_NE(text.find("\"LOGIN\": \"anna\""), std::string::npos);
    EXPECT_NE(text.find("\"NAME\": \"SALES\""), std::string::npos);
    // The autologin table is left out of an export, which is why withoutImports below removes it
    // before comparing two sets.
    EXPECT_EQ(text.find("autologin"), std::string::npos);
    // The set already has users, so the import wants --replace before it empties anything. Into
    // empty tables it goes without, as the round trip shows.
    const Ran refused = adm({"import", file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--replace"), std::string::npos) << refused.err;
    // Documents that are not whole exports of this format are refused before anything changes.
    const nlohmann::json exported = nlohmann::json::parse(text);
    // Each change starts from a fresh copy of the good export, so a document is wrong in one place
    // only and the message can be tied to it.
    const auto changed = [&](const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json document = exported;
        change(document);
        return document.dump();
    };
    struct Bad {
        std::string document;
        std::string says;
    };
    // These go from the document as a whole down to single fields. 18446744073709551615 is the
    // largest unsigned 64-bit number and does not fit the field. With "highest" set to 1 it is
    // bob's record, number 2, that is out of range, and 2 to the power 40 is more than a 32-bit
    // record number can hold. A number written as text, "3", is refused too, and so is a record
    // that lacks a field.
    const Bad bad[] = {
        {"{\"format\": \"something else\"}", "is no table set document"},
        {"not json", "is no table set document"},
        {"{\"format\": 5, \"version\": 1, \"tables\": {}}", "is no table set document"},
        {changed([](nlohmann::json& d) { d["tables"]["ope"] = "no table"; }),
         "table ope: no \"highest\" and \"records\""},
        {changed([](nlohmann::json& d) {
             d["tables"]["access"]["records"][0]["ACCESS"] = 18446744073709551615ULL;
         }),
         "ACCESS of record 1 is no number of its field"},
        {changed([](nlohmann::json& d) { d["version"] = 2; }), "format version 2"},
        {changed([](nlohmann::json& d) { d["tables"]["extra"] = d["tables"]["ope"]; }),
         "does not know: extra"},
        {changed([](nlohmann::json& d) { d["tables"]["ope"]["highest"] = 1; }),
         "record number 2 out of range"},
        {changed([](nlohmann::json& d) { d["tables"]["ope"]["highest"] = 1LL << 40; }),
         "\"highest\" out of range"},
        {changed(
             [](nlohmann::json& d) { d["tables"]["ope"]["records"][0]["LOGIN"] = "far too long"; }),
         "LOGIN of record 1 is no text of its field"},
        {changed([](nlohmann::json& d) { d["tables"]["ope"]["records"][0].erase("SURNAME"); }),
         "record 1 lacks SURNAME"},
        {changed([](nlohmann::json& d) { d["tables"]["access"]["records"][0]["ACCESS"] = "3"; }),
         "ACCESS of record 1 is no number of its field"},
    };
    // Taken once before the loop and compared once after it: if any of the refused documents had
    // changed a record, the comparison would fail.
    const auto before = everyRecord();
    for (const Bad& each : bad) {
        const std::string name = current.write("bad.json", each.document);
        const Ran ran = adm({"import", name, "--replace"});
        EXPECT_EQ(ran.status, 1) << each.says;
        EXPECT_NE(ran.err.find(each.says), std::string::npos) << ran.err;
    }
    EXPECT_EQ(everyRecord(), before);
    // The untouched export still goes in, so it was the changes that caused the refusals.
    const Ran replaced = adm({"import", file, "--replace"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
}

TEST_P(AdminTest, AnImportLandsWholeOrNotAtAllAndNeedsTheSetUnused) {
    makeSales();
    const std::string file = current.file("set.json");
    // Exported before carol is added, so that the document and the set differ. When the import
    // finally succeeds, carol has to be gone.
    ASSERT_EQ(adm({"export", file}).status, 0);
    ASSERT_EQ(adm({"add-user", "--area", "SALES", "--login", "carol", "--first-name", "Carol",
                   "--surname", "White"},
                  "anna", "anna")
                  .status,
              0);
    const auto before = everyRecord();
    {
        const OtherProgram holder(tableName(SecurityTable::Operators));
        const Ran busy = adm({"import", file, "--replace"}, "anna", "anna");
        EXPECT_EQ(busy.status, 1) << busy.err;
        EXPECT_NE(busy.err.find("the table set is in use"), std::string::npos) << busy.err;
    }
    // A document whose last table cannot go in (a second user of one login): by then every
    // table was emptied and most were filled again, and all of it goes back.
    nlohmann::json document = nlohmann::json::parse(test::TempDir::read(file));
    nlohmann::json& users = document["tables"]["ope"];
    // A copy, not a reference: the array it comes from grows below, and the first record itself
    // must stay as it is.
    nlohmann::json twin = users["records"][0];
    // The twin gets its own record number and operator number, and "highest" is raised to 9 to
    // match. The checks made on the document beforehand therefore pass, and only the repeated
    // login is left to fail, when the record meets the table's key.
    twin["_recno"] = 9;
    twin["NUMBER"] = 9;
    users["records"].push_back(twin);
    users["highest"] = 9;
    const std::string broken = current.write("twin.json", document.dump());
    const Ran refused = adm({"import", broken, "--replace"}, "anna", "anna");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot import into " + tableName(SecurityTable::Operators)),
              std::string::npos)
        << refused.err;
    // The same bytes under the same record numbers as before, so the tables already emptied and
    // refilled were put back.
    EXPECT_EQ(everyRecord(), before);
    // Nor may an Operator replace the set, nor a Supervisor of another area.
    const Ran operatorImport = adm({"import", file, "--replace"}, "bob", "bob");
    EXPECT_EQ(operatorImport.status, 1);
    EXPECT_NE(operatorImport.err.find("bob may not import"), std::string::npos)
        << operatorImport.err;
    EXPECT_EQ(everyRecord(), before);
    const Ran replaced = adm({"import", file, "--replace"}, "anna", "anna");
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    // carol was added after the export, so her absence shows that the import replaced the users
    // and did not merge them.
    EXPECT_EQ(adm({"users", "--format", "csv"}).out.find("carol"), std::string::npos);
}

TEST_P(AdminTest, APasswordComesOnlyFromTheDescriptorNamed) {
    makeSales();
    // A pipe with nothing in it: the tool meets end of file at once and must report that, not go
    // on with an empty password. --as and the descriptor are given in the arguments themselves, so
    // that the helper does not add a pipe of its own.
    PasswordPipe empty("");
    const Ran none =
        adm({"unlock", "bob", "--as", "anna", "--password-fd", std::to_string(empty.fd())});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no password could be read from file descriptor"), std::string::npos)
        << none.err;
    // A descriptor that is no number and an option that does not exist are both bad usage, status
    // 2.
    EXPECT_EQ(adm({"unlock", "bob", "--as", "anna", "--password-fd", "x"}).status, 2);
    // Neither the command line nor the environment gives it.
    EXPECT_EQ(adm({"unlock", "bob", "--as", "anna", "--password", "anna"}).status, 2);
    // The child inherits the environment at the fork, so the variable is set before it and removed
    // right after, before a failed check could leave it to later tests. The password in it is the
    // right one; the command still fails, because it finds no terminal to ask on.
    setenv("WARDEN_PASSWORD", "anna", 1);
    const Ran environment = runWithoutTerminal(false, {"unlock", "bob", "--as", "anna"});
    unsetenv("WARDEN_PASSWORD");
    EXPECT_EQ(environment.status, 1);
    EXPECT_NE(environment.err.find("no terminal to ask for the password"), std::string::npos)
        << environment.err;
}

TEST_P(AdminTest, IniNamesTheSettingsFileAndHereItsDirectory) {
    makeSales();
    // On SQLite HERE names the directory of the file; a server's set is named as it is.
    const std::string named = current.file("elsewhere/Other.ini");
    std::filesystem::create_directories(current.file("elsewhere"));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the tool reads it.
    std::ofstream(named) << "[Warden]\npath="
                         << (GetParam() == Engine::SQLite ? std::string("HERE") : tableDirectory())
                         << "\n";
    if (GetParam() == Engine::SQLite) {
        // The container is moved beside the named settings file, so the set can be found only if
        // HERE means that file's directory.
        std::filesystem::rename(tableDirectory() + "Wrdn", current.file("elsewhere/Wrdn"));
    }
    const test::TempDir away;
    // Runs the command from an unrelated directory, so that neither the current directory nor a
    // settings file in it can supply the answer.
    std::filesystem::current_path(away.path());
    const Ran ran = adm({"users", "--ini", named, "--verbose", "--format", "csv"});
    // Goes back before the first ASSERT, which could leave the test and delete the directory
    // `away` while the process was still in it.
    std::filesystem::current_path(current.path());
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_NE(ran.out.find("SALES,anna,"), std::string::npos) << ran.out;
    EXPECT_NE(ran.err.find("(\"path\" of " + named + ")"), std::string::npos) << ran.err;
    // A settings file that was named but does not exist is an error; the tool does not fall back
    // on another.
    const Ran missing = adm({"users", "--ini", current.file("Missing.ini")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Missing.ini"), std::string::npos) << missing.err;
}

// Reads what the terminal shows until `wanted` (or ten seconds pass, or the terminal closes).
std::string readTerminalUntil(int terminal, const std::string& wanted) {
    std::string seen;
    // With an empty `wanted` the loop does not stop at a text but reads until the terminal closes.
    while (wanted.empty() || seen.find(wanted) == std::string::npos) {
        pollfd ready{terminal, POLLIN, 0};
        // The ten seconds start anew with each wait, so they limit the silence between two pieces
        // of output and not the whole time.
        if (poll(&ready, 1, 10000) != 1) {
            break;
        }
        char buffer[256];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        // When the child's side has closed, Linux reports an error on the terminal's master end
        // rather than end of file, so both results end the loop.
        if (got <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return seen;
}

TEST_P(AdminTest, TheTerminalAsksForTheLoginAndThePasswordWithoutEchoingIt) {
    makeSales();
    int terminal = -1;
    // The child gets a new terminal as its controlling terminal and as its standard input, output
    // and error; the parent types and reads at the other end. The tool's messages still go to the
    // string streams, so what is seen here is the dialogue alone.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = runWardadm({"unlock", "bob"}, out, err);
        // The child cannot use the test's own checks, so it reports by exit code: 0 for success
        // with the exact text, otherwise 10 plus the tool's status. Code 10 thus means a wrong
        // text and 11 a refused command.
        _exit(status == 0 && out.str() == "unlocked bob\n" ? 0 : 10 + status);
    }
    // Each answer is typed only after its prompt has appeared. A password sent earlier could
    // arrive while the terminal still echoes, and the last check would then fail.
    const std::string asked = readTerminalUntil(terminal, "Supervisor login: ");
    EXPECT_NE(asked.find("Supervisor login: "), std::string::npos) << asked;
    ASSERT_EQ(write(terminal, "anna\n", 5), 5);
    const std::string echoed = readTerminalUntil(terminal, "Password for anna: ");
    // The terminal turns a newline into CR LF when it shows it, hence the two characters after the
    // login.
    EXPECT_NE(echoed.find("anna\r\n"), std::string::npos) << echoed;  // the login is shown
    ASSERT_EQ(write(terminal, "anna\n", 5), 5);
    // Reads on until the child ends, so that everything shown after the password was typed is
    // searched. The login and the password are the same word, which is why the text from before is
    // kept apart in `echoed`.
    const std::string after = readTerminalUntil(terminal, {});
    EXPECT_EQ(after.find("anna"), std::string::npos) << after;  // the password is not
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_P(AdminTest, ALongJobShowsItsProgressOnlyWhenStandardErrorIsATerminal) {
    makeSales();
    {
        tables::Table table = openTable(SecurityTable::Audit);
        // 5000 entries in one transaction give the listing enough to read for its progress to be
        // reported.
        tables::Transaction transaction(table);
        for (int i = 0; i < 5000; ++i) {
            tables::Record& entry = table.record();
            entry.clear();
            entry.setInt32("DATE", 80000 + i);
            entry.setInt16("ACTION", store::kWindowOpened);
            ASSERT_EQ(table.add(), tables::kNoError);
        }
        ASSERT_EQ(transaction.commit(), tables::kNoError);
    }
    // Standard error a file (this test's may be a terminal when run by hand): no progress.
    const pid_t quiet = fork();
    ASSERT_GE(quiet, 0);
    if (quiet == 0) {
        // The tool's messages go to the string stream in both halves of this test. What differs is
        // descriptor 2 of the process, which is what decides whether progress is shown: here it is
        // the null device, below a terminal.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        std::ostringstream out;
        std::ostringstream err;
        const int status = runWardlog({"list", "--format", "csv"}, out, err);
        // An empty error text is part of success here: any progress line would make the code 10.
        _exit(status == 0 && err.str().empty() ? 0 : 10 + status);
    }
    int quietStatus = -1;
    ASSERT_EQ(waitpid(quiet, &quietStatus, 0), quiet);
    EXPECT_TRUE(WIFEXITED(quietStatus));
    EXPECT_EQ(WEXITSTATUS(quietStatus), 0);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = runWardlog({"list", "--format", "csv"}, out, err);
        // The total is an estimate, and makeSales adds a few entries to the 5000, so only the
        // beginning of the number is compared. The text must end with a carriage return and the
        // sequence that erases to the end of the line, which leaves the terminal's line empty.
        const std::string said = err.str();
        // The line is shown, then wiped before the listing is printed.
        const bool shown =
            said.find("reading the audit trail: 5000 of about 50") != std::string::npos &&
            said.ends_with("\r\033[K");
        _exit(status == 0 && shown ? 0 : 10 + status);
    }
    // Waits for the child to finish with the terminal; what it shows is not used, since the child
    // checks its own text.
    readTerminalUntil(terminal, {});
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A table set made before the audit, ticket and policy tables existed, whose programs never
// switched the audit on.
class OlderSetTest : public AdminTest {
  protected:
    OlderSetTest()
        : AdminTest({SecurityTable::Audit, SecurityTable::Tickets, SecurityTable::TicketFailures,
                     SecurityTable::Policy, SecurityTable::Credentials,
                     SecurityTable::PasswordHistory, SecurityTable::LoginFailures}) {}

    // Opening read-only makes no table, so asking does not change the answer.
    bool exists(SecurityTable which) {
        tables::Table table(store::definitionOf(which), tableName(which));
        return table.open(tables::OpenMode::ReadOnly) == tables::kNoError;
    }
};

TEST_P(OlderSetTest, ReadingMakesNoTableAndThePolicyCommandsSaySoWithoutOne) {
    // The user is made through the fixture and not with add-user, because a change made by the
    // tool creates the audit table, and this test has to begin without one.
    const std::int32_t sales = logIntoTables("SALES");
    const std::int16_t anna = addOperator("anna", "Anna", "Smith", "anna");
    putAccess(sales, anna, store::kLevelSlot, store::kSupervisor);
    dropCore();
    const auto before = everyRecord();
    struct Case {
        bool wardlog;
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    // Where the expected text is empty, the search succeeds at once and only the status counts. A
    // missing audit trail is an empty one for wardlog, status 0, while the policy command has
    // nothing to show without its tables and ends with 1.
    const Case cases[] = {
        {false, {"users", "--format", "csv"}, 0, "SALES,anna,Anna,Smith,Supervisor,"},
        {false, {"rights", "--area", "SALES", "--login", "anna"}, 0, ""},
        {false, {"check"}, 0, "ope "},
        {false, {"export", current.file("older.json")}, 0, ""},
        {false, {"policy"}, 1, "keeps no security policy: wardmk2 adds its tables"},
        {true, {"list"}, 0, ""},
        {true, {"report"}, 0, ""},
    };
    for (const Case& each : cases) {
        const Ran ran = run(each.wardlog, each.arguments);
        EXPECT_EQ(ran.status, each.status) << each.arguments.front() << ": " << ran.err;
        EXPECT_NE((ran.out + ran.err).find(each.says), std::string::npos) << ran.out << ran.err;
    }
    // Checks the records and, since a table that came into being would add an entry, also that
    // none was made. The loop below names the table if one was.
    EXPECT_EQ(everyRecord(), before);
    for (const SecurityTable which :
         {SecurityTable::Audit, SecurityTable::Policy, SecurityTable::LoginFailures}) {
        EXPECT_FALSE(exists(which)) << store::memberName(which);
    }
    // A change makes the audit table, as the libraries do, to write its entry in; the policy's
    // commands need its tables.
    const Ran unlock = adm({"unlock", "anna"}, "anna", "anna");
    EXPECT_EQ(unlock.status, 1);
    EXPECT_NE(unlock.err.find("keeps no security policy"), std::string::npos) << unlock.err;
    const Ran added = adm({"add-user", "--area", "SALES", "--login", "bob", "--first-name", "Bob",
                           "--surname", "Jones"},
                          "anna", "anna");
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_TRUE(exists(SecurityTable::Audit));
    EXPECT_FALSE(exists(SecurityTable::Policy));
    EXPECT_NE(log({"list", "--format", "csv"}).out.find(",anna,SALES,UserAdded,14,"),
              std::string::npos);
}

// Every record equal but the entries the imports themselves wrote.
std::map<std::string, std::map<std::int32_t, std::string>> withoutImports(
    std::map<std::string, std::map<std::int32_t, std::string>> all) {
    // Records are kept as raw bytes, so the action is found by its offset in the audit table's
    // definition. Comparing one byte of this 16-bit field is enough as long as the action's number
    // fits in one byte and the low byte is stored first.
    const std::size_t action =
        store::definitionOf(SecurityTable::Audit)
            .offsetOf(store::definitionOf(SecurityTable::Audit).fieldIndex("ACTION"));
    // The map was passed by value, so the caller's copy keeps these entries. They have to go
    // because each import adds one of its own, which the original set never had.
    std::erase_if(all["log"], [&](const auto& entry) {
        return entry.second[action] == static_cast<char>(store::kSetImported);
    });
    // Not carried by an export, so the second set cannot be expected to hold the same rows.
    all.erase("autologin");
    all.erase("autologinfail");
    return all;
}

// A suite of its own, so that it can be started from SQLite alone; as an AdminTest it would be run
// once for each engine.
class RoundTripTest : public AdminTest {};

TEST_P(RoundTripTest, SqliteToPostgresqlAndBackLeavesEveryRowEqual) {
    if (!test::postgresAvailable()) {
        GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
    }
    makeSales();
    ASSERT_EQ(adm({"grant", "--area", "SALES", "--login", "bob", "--procedure", "INVOICES",
                   "--rights", "5"},
                  "anna", "anna")
                  .status,
              0);
    ASSERT_EQ(adm({"policy", "--set", "lock-failures=3", "--set", "lock-minutes=5"}).status, 0);
    EXPECT_EQ(adm({"unlock", "bob"}, "anna", "wrong").status, 1);      // a count in loginfail
    ASSERT_EQ(adm({"delete-user", "bob"}, "anna", "anna").status, 0);  // a number never reused
    // The text is in two pieces because a hex escape takes in every hex digit that follows: the
    // "e" would become part of \xDF. These single bytes above 0x7F are not valid UTF-8 as they
    // stand, so the document has to carry them in another form and give the same bytes back.
    addEntry(1, runtime::dateNumber(2026, 5, 1), store::kAccessDenied,
             "Gr\xFC\xDF"
             "e \x80");
    const auto original = withoutImports(everyRecord());
    const std::string first = current.file("first.json");
    ASSERT_EQ(adm({"export", first}).status, 0);

    // Into an empty table set on PostgreSQL, with another FieldKey.
    test::TableSetPlace server(Engine::PostgreSQL);
    // Makes every table but puts nothing in, so that the import below needs no --replace.
    for (const SecurityTable which : store::kSetupOrder) {
        tables::Table made(store::definitionOf(which), store::tableName(server.directory(), which));
        ASSERT_EQ(made.create(), tables::kNoError);
    }
    const std::string serverIni =
        current.write("server.ini", "[Warden]\npath=" + server.directory() + "\nFieldKey=12345\n");
    const Ran imported = adm({"import", first, "--ini", serverIni});
    EXPECT_EQ(imported.status, 0) << imported.err;
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(adm({"users", "--ini", serverIni}).out.find("SALES  anna"), std::string::npos);
    const std::string second = current.file("second.json");
    ASSERT_EQ(adm({"export", second, "--ini", serverIni}).status, 0);

    // Back into the first table set, replacing it.
    const Ran back = adm({"import", second, "--replace"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(withoutImports(everyRecord()), original);
    // The operator numbers given go on from the highest, never from a deleted one.
    ASSERT_EQ(adm({"add-user", "--area", "SALES", "--login", "carol", "--first-name", "Carol",
                   "--surname", "White"},
                  "anna", "anna")
                  .status,
              0);
    // anna had number 1 and the deleted bob 2. carol gets 3, so the highest number given survived
    // both imports although no user holds it any more.
    EXPECT_NE(log({"list", "--format", "csv"}).out.find("user added: 3 carol"), std::string::npos);
}

// Runs each of these suites once on SQLite and once on PostgreSQL; the tests ask GetParam() where
// the two differ.
WARDEN_INSTANTIATE_ON_BOTH_ENGINES(AdminTest);
WARDEN_INSTANTIATE_ON_BOTH_ENGINES(OlderSetTest);
// The round trip starts on SQLite and goes through PostgreSQL.
INSTANTIATE_TEST_SUITE_P(FromSqlite, RoundTripTest, ::testing::Values(Engine::SQLite),
                         ::warden::test::engineCaseName);

}  // namespace
}  // namespace warden::admin
