// The driver's fault seam, on both engines: a busy table set, an I/O error or a full disk at a
// planned write, and a table set held past the wait, an I/O error, a damaged page or a lost
// connection at a planned read. Each failed operation reports its own error, loses nothing
// committed before, writes nothing of itself, and the table goes on working. And containers
// that are not what they seem.
#include "tables/faults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tables/table.h"
#include "tests/support/hostile_files.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;

// Makes single reads and writes of a table fail on purpose and checks the error code, its text and
// what the table holds afterwards. A test first brings the table to a known state, then plans a
// fault by kind and count, and then runs the operation that should meet it. The plan belongs to no
// table object, so the fixtures cancel it when a test ends. Parameterised fixtures repeat this
// over engines, faults and operations, and the single tests pin how faults are counted and
// cancelled. The enum values also index the arrays of names used for the test names, so both must
// keep the same order.
enum class Operation { Add, AddInTransaction, Put, Remove };

// One planned write failure and what must be reported for it. The code is the same on both
// engines, but the text may come from the engine, so each has its own fragment to look for.
struct FaultCase {
    Fault fault;
    Operation operation;
    int error;
    const char* sqliteText;  // found in errorText()
    const char* postgresText;
};

class FaultTest : public ::testing::TestWithParam<std::tuple<warden::test::Engine, FaultCase>> {
  protected:
    void SetUp() override {
        if (engine() == warden::test::Engine::PostgreSQL && !warden::test::postgresAvailable()) {
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        }
        // The place comes first because memberName() asks it for the container. A skipped test
        // returns before this and leaves both optionals empty.
        place.emplace(engine());
        table.emplace(operatorsDefinition(), memberName());
        ASSERT_EQ(table->create(), 0);
        ASSERT_EQ(table->open(), 0);
        for (const char* login : {"ann", "bob", "cid"}) {
            ASSERT_EQ(add(login), 0);
        }
    }
    // A fault that was never reached would otherwise stay planned and hit the next test.
    void TearDown() override { cancelFault(); }

    warden::test::Engine engine() const { return std::get<0>(GetParam()); }
    const FaultCase& fault() const { return std::get<1>(GetParam()); }
    std::string memberName() const { return place->container() + "\\!ope"; }

    // Clearing first keeps fields of the record read last out of the new one. The surname repeats
    // the login so that a later check can tell whether a put changed it.
    int add(const std::string& login) {
        table->record().clear();
        table->record().setText("LOGIN", login);
        table->record().setText("SURNAME", login);
        return table->add();
    }

    // Reads the whole table in physical order and cuts the blank padding off each login. Any error
    // ends the loop just as the end of the table does, so a failed read shows as missing names.
    std::vector<std::string> logins() {
        std::vector<std::string> found;
        table->setPhysical();
        while (table->next() == 0) {
            std::string login = table->record().text("LOGIN");
            found.push_back(login.substr(0, login.find(' ')));
        }
        return found;
    }

    // Runs the operation with the fault planned for its write; answers the error it reported.
    int runFailing(Operation operation) {
        switch (operation) {
            case Operation::Add:
                planFault(fault().fault, 1);
                return add("dan");
            case Operation::AddInTransaction: {
                Transaction transaction(*table);
                // The count of 2 lets "dan" through, so the failure comes when the transaction
                // already holds a write that has to be undone with it.
                planFault(fault().fault, 2);
                if (add("dan") != 0) {
                    // -1 is none of the expected errors, so a failure that comes too early cannot
                    // pass for the planned one.
                    return -1;
                }
                // The fault may show at this add or only when the transaction is committed; either
                // one is the answer. When the add fails, the transaction leaves its scope
                // uncommitted, and "dan" must be gone as well.
                const int error = add("eve");
                return error != 0 ? error : transaction.commit();
            }
            case Operation::Put:
                // The record to change is read before the fault is planned. Record 2 is "bob", the
                // second one added by SetUp.
                EXPECT_EQ(table->getRecord(2), 0);
                table->record().setText("SURNAME", "changed");
                planFault(fault().fault, 1);
                return table->put();
            case Operation::Remove:
                EXPECT_EQ(table->getRecord(2), 0);
                planFault(fault().fault, 1);
                return table->remove();
        }
        return -1;
    }

    std::optional<warden::test::TableSetPlace> place;
    std::optional<Table> table;
};

TEST_P(FaultTest, TheWriteFailsAsItselfAndLosesNothing) {
    const FaultCase& c = fault();
    EXPECT_EQ(runFailing(c.operation), c.error);
    // For the transaction case the Transaction object is already destroyed here, so undoing it
    // must not replace the error.
    EXPECT_EQ(table->lastError(), c.error);
    const char* text = engine() == warden::test::Engine::SQLite ? c.sqliteText : c.postgresText;
    EXPECT_NE(table->errorText().find(text), std::string::npos) << table->errorText();
    // Neither "dan" nor "eve" may appear, and "bob" must still be there after the failed remove.
    EXPECT_EQ(logins(), (std::vector<std::string>{"ann", "bob", "cid"}));
    // Reading the record again replaces the buffer, which still holds "changed" after the failed
    // put, with what is stored.
    ASSERT_EQ(table->getRecord(2), 0);
    EXPECT_EQ(table->record().text("SURNAME").substr(0, 3), "bob");
    // The fault is used up by now, so the same table must accept a new record.
    EXPECT_EQ(add("fay"), 0) << table->errorText();
    // A second Table looks at what was really stored: the three records of SetUp and "fay" make 4.
    Table reader(operatorsDefinition(), memberName());
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(reader.records(), 4);
}

// Pairs each of the four operations with three faults, 12 cases, which the two engines turn into
// 24 tests.
std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (const Operation operation :
         {Operation::Add, Operation::AddInTransaction, Operation::Put, Operation::Remove}) {
        // A busy table set has its own code and the same text on both engines. The other two
        // faults share kDriverError, so only the text tells them apart.
        cases.push_back({Fault::Busy, operation, kFileLocked, "File Is Locked", "File Is Locked"});
        cases.push_back(
            {Fault::IoError, operation, kDriverError, "disk I/O error", "Input/output error"});
        cases.push_back({Fault::DiskFull, operation, kDriverError, "database or disk is full",
                         "No space left on device"});
    }
    return cases;
}

std::string faultCaseName(
    const ::testing::TestParamInfo<std::tuple<warden::test::Engine, FaultCase>>& info) {
    // Indexed by the value of the Fault, so the order must be that of its declaration, including
    // the kinds no write case uses.
    static const char* const kFaults[] = {"IoError", "DiskFull", "Busy", "Damaged",
                                          "ConnectionLost"};
    static const char* const kOperations[] = {"Add", "AddInTransaction", "Put", "Remove"};
    const FaultCase& c = std::get<1>(info.param);
    return warden::test::engineName(std::get<0>(info.param)) + "_" +
           kFaults[static_cast<int>(c.fault)] + "_" + kOperations[static_cast<int>(c.operation)];
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest,
                         ::testing::Combine(::testing::Values(warden::test::Engine::SQLite,
                                                              warden::test::Engine::PostgreSQL),
                                            ::testing::ValuesIn(faultCases())),
                         faultCaseName);

// A new value needs a case in runFailing(), a name at the same position in readFaultCaseName() and
// an entry in the list of the instantiation.
enum class ReadOperation { Get, GetRecord, Next, Reget, Records, ViewNext, FieldLookup, FieldScan };

// Holds no operation, unlike FaultCase, because the instantiation combines each fault with each
// read.
struct ReadFaultCase {
    Fault fault;
    int error;
    const char* sqliteText;  // found in errorText()
    const char* postgresText;
};

class ReadFaultTest : public ::testing::TestWithParam<
                          std::tuple<warden::test::Engine, ReadFaultCase, ReadOperation>> {
  protected:
    void SetUp() override {
        if (engine() == warden::test::Engine::PostgreSQL && !warden::test::postgresAvailable()) {
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        }
        place.emplace(engine());
        table.emplace(operatorsDefinition(), place->container() + "\\!ope");
        ASSERT_EQ(table->create(), 0);
        ASSERT_EQ(table->open(), 0);
        for (const char* login : {"ann", "bob", "cid"}) {
            // The surnames stay blank; KEY allows duplicates, so three equal ones are accepted.
            table->record().clear();
            table->record().setText("LOGIN", login);
            ASSERT_EQ(table->add(), 0);
        }
    }
    void TearDown() override { cancelFault(); }

    warden::test::Engine engine() const { return std::get<0>(GetParam()); }
    const ReadFaultCase& fault() const { return std::get<1>(GetParam()); }

    // Runs the read with the fault planned for it; the error it answered and its text.
    std::pair<int, std::string> runFailing() {
        // Called right before the read under test. Planned any earlier, the fault would be met by
        // a read that only prepares the case.
        const auto plan = [this] { planReadFault(fault().fault, 1); };
        Record& record = table->record();
        switch (std::get<2>(GetParam())) {
            case ReadOperation::Get:
                record.setText("LOGIN", "bob");
                plan();
                // Values in braces are evaluated from left to right, so the text is taken after
                // the read has failed. The other cases rely on this too.
                return {table->get("LOGINKEY"), table->errorText()};
            case ReadOperation::GetRecord:
                plan();
                return {table->getRecord(2), table->errorText()};
            case ReadOperation::Next:
                table->setPhysical();
                plan();
                return {table->next(), table->errorText()};
            case ReadOperation::Reget: {
                EXPECT_EQ(table->getRecord(2), 0);
                // The position is taken while reads still work, so that the fault meets only the
                // reget.
                const std::string position = table->position();
                plan();
                return {table->reget(position), table->errorText()};
            }
            case ReadOperation::Records: {
                plan();
                // records() answers a count, so a failure shows as -1 and the code has to be asked
                // for separately.
                const std::int32_t count = table->records();
                EXPECT_EQ(count, -1);
                return {table->lastError(), table->errorText()};
            }
            case ReadOperation::ViewNext: {
                View view(*table, "LOGINKEY");
                view.setToStart();
                plan();
                // A view reports its own error text, as do the lookup and the scan below, so the
                // table is not asked here.
                return {view.next(), view.errorText()};
            }
            case ReadOperation::FieldLookup: {
                FieldLookup lookup(*table, "LOGINKEY", {"SURNAME"});
                Record values(operatorsDefinition());
                values.setText("LOGIN", "bob");
                plan();
                return {lookup.get(values), lookup.errorText()};
            }
            case ReadOperation::FieldScan: {
                FieldScan scan(*table, "LOGINKEY", {}, {"SURNAME"});
                Record values(operatorsDefinition());
                plan();
                // The fault is met by start(), not by next(). The next() after it must find an
                // empty run and leave the error text of the start in place.
                const int error = scan.start(values);
                EXPECT_EQ(scan.next(values), kRecordNotAvailable) << "a failed run is empty";
                return {error, scan.errorText()};
            }
        }
        return {-1, {}};
    }

    std::optional<warden::test::TableSetPlace> place;
    std::optional<Table> table;
};

TEST_P(ReadFaultTest, TheReadFailsAsItselfAndTheTableGoesOn) {
    const auto [error, text] = runFailing();
    EXPECT_EQ(error, fault().error);
    const char* expected =
        engine() == warden::test::Engine::SQLite ? fault().sqliteText : fault().postgresText;
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // The fault fired once: the next reads and writes work, and nothing was lost.
    table->record().clear();
    // Blank text in the other fields is enough here. "dan" is the fourth record, and finding "bob"
    // by key shows that an old record can still be reached.
    table->record().setText("LOGIN", "dan");
    EXPECT_EQ(table->add(), 0) << table->errorText();
    EXPECT_EQ(table->records(), 4) << table->errorText();
    table->record().setText("LOGIN", "bob");
    EXPECT_EQ(table->get("LOGINKEY"), 0) << table->errorText();
}

TEST(ReadFaultPlan, ReadsAreCountedAndAFullDiskFailsNoRead) {
    const warden::test::TempDir directory;
    Table table(operatorsDefinition(), directory.file("Wrdn") + "\\!ope");
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    table.record().setText("LOGIN", "ann");
    ASSERT_EQ(table.add(), 0);
    // The counter may already stand above zero, so only the difference is compared.
    const long before = readOperations();
    table.setPhysical();
    EXPECT_EQ(table.next(), 0);
    // A read that finds no further record counts as well, which makes the difference 2.
    EXPECT_EQ(table.next(), kRecordNotAvailable);
    EXPECT_EQ(readOperations() - before, 2);
    // Each planner refuses the kinds that do not fit it: a full disk cannot fail a read, and a
    // damaged page is not planned for a write.
    EXPECT_THROW(planReadFault(Fault::DiskFull, 1), std::invalid_argument);
    EXPECT_THROW(planFault(Fault::Damaged, 1), std::invalid_argument);
    planReadFault(Fault::IoError, 2);
    table.record().setText("LOGIN", "bob");
    EXPECT_EQ(table.add(), 0);  // writes do not count for a read fault
    EXPECT_EQ(table.getRecord(1), 0);
    // The second read since the plan fails, and the one after it works again because a fault fires
    // once by default.
    EXPECT_EQ(table.getRecord(1), kDriverError);
    EXPECT_EQ(table.getRecord(1), 0);
    // The third argument is how many reads in a row fail, starting with the one counted: reads 1
    // and 2 here, while read 3 works.
    planReadFault(Fault::Busy, 1, 2);
    EXPECT_EQ(table.getRecord(1), kFileLocked);
    EXPECT_EQ(table.getRecord(1), kFileLocked);
    EXPECT_EQ(table.getRecord(1), 0);
    // The first read still passes; from the second on each one fails until the plan is cancelled.
    planReadFault(Fault::Damaged, 2, kEveryRead);
    EXPECT_EQ(table.getRecord(1), 0);
    for (int read = 0; read < 5; ++read) {
        EXPECT_EQ(table.getRecord(1), kDriverError);
    }
    cancelFault();
    EXPECT_EQ(table.getRecord(1), 0);
}

// Four faults with eight reads on two engines give 64 tests. SQLite has no server to lose, so
// there a lost connection is expected to read like an I/O error.
std::vector<ReadFaultCase> readFaultCases() {
    return {
        {Fault::Busy, kFileLocked, "File Is Locked", "File Is Locked"},
        {Fault::IoError, kDriverError, "disk I/O error", "Input/output error"},
        {Fault::Damaged, kDriverError, "database disk image is malformed", "invalid page"},
        {Fault::ConnectionLost, kDriverError, "disk I/O error",
         "connection to the database server was lost"},
    };
}

std::string readFaultCaseName(
    const ::testing::TestParamInfo<std::tuple<warden::test::Engine, ReadFaultCase, ReadOperation>>&
        info) {
    static const char* const kFaults[] = {"IoError", "DiskFull", "Busy", "Damaged",
                                          "ConnectionLost"};
    // Must follow the order of ReadOperation, whose value is the index.
    static const char* const kOperations[] = {"Get",     "GetRecord", "Next",        "Reget",
                                              "Records", "ViewNext",  "FieldLookup", "FieldScan"};
    return warden::test::engineName(std::get<0>(info.param)) + "_" +
           kFaults[static_cast<int>(std::get<1>(info.param).fault)] + "_" +
           kOperations[static_cast<int>(std::get<2>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReadFaultTest,
    ::testing::Combine(
        ::testing::Values(warden::test::Engine::SQLite, warden::test::Engine::PostgreSQL),
        ::testing::ValuesIn(readFaultCases()),
        ::testing::Values(ReadOperation::Get, ReadOperation::GetRecord, ReadOperation::Next,
                          ReadOperation::Reget, ReadOperation::Records, ReadOperation::ViewNext,
                          ReadOperation::FieldLookup, ReadOperation::FieldScan)),
    readFaultCaseName);

// A failure that ends the transaction inside it (here an I/O error when SQLite spills pages of
// a large transaction to its log; on PostgreSQL any failure aborts it) leaves the transaction
// lost: every later write in it fails, the commit reports the failure, and nothing of the
// transaction is kept. Otherwise the later writes would be committed on their own.
class LostTransactionTest : public ::testing::TestWithParam<warden::test::Engine> {
  protected:
    void SetUp() override {
        if (GetParam() == warden::test::Engine::PostgreSQL && !warden::test::postgresAvailable()) {
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        }
        place.emplace(GetParam());
        table.emplace(operatorsDefinition(), place->container() + "\\!ope");
        ASSERT_EQ(table->create(), 0);
        // No record is added here, so any record found after the lost transaction would come from
        // it.
        ASSERT_EQ(table->open(), 0);
    }
    void TearDown() override { cancelFault(); }

    int add(const std::string& login) {
        table->record().clear();
        table->record().setText("LOGIN", login);
        table->record().setText("SURNAME", login);
        return table->add();
    }

    std::optional<warden::test::TableSetPlace> place;
    std::optional<Table> table;
};

TEST_P(LostTransactionTest, LaterWritesFailAndTheCommitSaysSo) {
    Transaction transaction(*table);
    ASSERT_EQ(transaction.error(), 0);
    planFault(Fault::IoError, 1);
    int error = 0;
    // The number of adds before the failure depends on the engine, so the loop runs until one
    // fails. The limit turns a fault that is never met into a failed assertion instead of an
    // endless loop.
    for (int i = 0; i < 100000 && error == 0; ++i) {
        error = add("u" + std::to_string(i));
    }
    ASSERT_EQ(error, kDriverError) << "no write met the planned fault";
    // The fault has fired already, so this error comes from the lost transaction itself.
    EXPECT_EQ(add("late"), kDriverError);
    EXPECT_EQ(transaction.commit(), kDriverError);
    Table reader(operatorsDefinition(), place->container() + "\\!ope");
    ASSERT_EQ(reader.open(), 0);
    // The adds that had answered 0 before the failure are gone too.
    EXPECT_EQ(reader.records(), 0);
    // The failed commit ended the transaction, so this add stands on its own and is kept. The
    // reader sees it without being opened again.
    EXPECT_EQ(add("after"), 0) << table->errorText();
    EXPECT_EQ(reader.records(), 1);
}

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(LostTransactionTest);

// A container that is not what it seems is refused at once, by open and by create alike, and
// left as it is: 5 for what is not a regular file, 90 with the system's reason for a link loop.
class HostileContainerTest : public ::testing::TestWithParam<warden::test::HostileFile> {};

TEST_P(HostileContainerTest, IsRefusedAtOnceAndLeftAlone) {
    const warden::test::TempDir directory;
    const std::string container = directory.file("Wrdn");
    warden::test::makeHostileFile(GetParam(), container);
    // Only a link loop is reported with the system's own reason; the other kinds get the plain
    // refusal.
    const int expected =
        GetParam() == warden::test::HostileFile::LinkLoop ? kDriverError : kAccessDenied;
    // The time limit matters because opening some kinds of file, such as a pipe, can block. The
    // lambda joins all the calls into one answer and stops at the first unexpected one.
    EXPECT_EQ(warden::test::runBounded([&] {
                  Table table(operatorsDefinition(), container + "\\!ope");
                  return table.open() == expected && table.create() == expected &&
                         table.open(OpenMode::ReadOnly) == expected && !table.isOpen();
              }),
              warden::test::BoundedRun::Passed);
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it and fail on a loop. No regular
    // file may have been put in the container's place.
    EXPECT_EQ(lstat(container.c_str(), &status), 0);
    EXPECT_FALSE(S_ISREG(status.st_mode));
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileContainerTest,
                         ::testing::ValuesIn(warden::test::hostileFilesOfAnySize()),
                         warden::test::hostileFileCaseName);

TEST(FaultPlan, ACancelledFaultNeverFires) {
    const warden::test::TempDir directory;
    Table table(operatorsDefinition(), directory.file("Wrdn") + "\\!ope");
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    planFault(Fault::IoError, 1);
    cancelFault();
    table.record().setText("LOGIN", "ann");
    EXPECT_EQ(table.add(), 0);
    // Counted from here: "bob" is write 1, "cid" is write 2 and "dan" is write 3, which fails.
    // With "ann" from before, 3 records remain.
    planFault(Fault::DiskFull, 3);
    table.record().setText("LOGIN", "bob");
    EXPECT_EQ(table.add(), 0);
    table.record().setText("LOGIN", "cid");
    EXPECT_EQ(table.add(), 0);
    table.record().setText("LOGIN", "dan");
    EXPECT_EQ(table.add(), kDriverError);
    EXPECT_EQ(table.records(), 3);
}

}  // namespace
}  // namespace warden::tables
