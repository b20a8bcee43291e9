// The driver's fault seam: a busy table set, an I/O error or a full disk at a planned write.
// Each failed write reports its own error, loses nothing committed before, writes nothing of
// itself, and the table goes on working.
#include "tables/faults.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tables/table.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;

enum class Operation { Add, AddInTransaction, Put, Remove };

struct FaultCase {
    Fault fault;
    Operation operation;
    int error;
    const char* text;  // found in errorText()
};

class FaultTest : public ::testing::TestWithParam<FaultCase> {
  protected:
    FaultTest() : table(operatorsDefinition(), directory.file("Wrdn") + "\\!ope") {
        EXPECT_EQ(table.create(), 0);
        EXPECT_EQ(table.open(), 0);
        for (const char* login : {"ann", "bob", "cid"}) {
            add(login);
        }
    }
    ~FaultTest() override { cancelFault(); }

    int add(const std::string& login) {
        table.record().clear();
        table.record().setText("LOGIN", login);
        table.record().setText("SURNAME", login);
        return table.add();
    }

    std::vector<std::string> logins() {
        std::vector<std::string> found;
        table.setPhysical();
        while (table.next() == 0) {
            std::string login = table.record().text("LOGIN");
            found.push_back(login.substr(0, login.find(' ')));
        }
        return found;
    }

    // Runs the operation with the fault planned for its write; answers the error it reported.
    int runFailing(Operation operation) {
        switch (operation) {
            case Operation::Add:
                planFault(GetParam().fault, 1);
                return add("dan");
            case Operation::AddInTransaction: {
                Transaction transaction(table);
                planFault(GetParam().fault, 2);
                if (add("dan") != 0) {
                    return -1;
                }
                const int error = add("eve");
                return error != 0 ? error : transaction.commit();
            }
            case Operation::Put:
                EXPECT_EQ(table.getRecord(2), 0);
                table.record().setText("SURNAME", "changed");
                planFault(GetParam().fault, 1);
                return table.put();
            case Operation::Remove:
                EXPECT_EQ(table.getRecord(2), 0);
                planFault(GetParam().fault, 1);
                return table.remove();
        }
        return -1;
    }

    warden::test::TempDir directory;
    Table table;
};

TEST_P(FaultTest, TheWriteFailsAsItselfAndLosesNothing) {
    const FaultCase& c = GetParam();
    EXPECT_EQ(runFailing(c.operation), c.error);
    EXPECT_EQ(table.lastError(), c.error);
    EXPECT_NE(table.errorText().find(c.text), std::string::npos) << table.errorText();
    EXPECT_EQ(logins(), (std::vector<std::string>{"ann", "bob", "cid"}));
    ASSERT_EQ(table.getRecord(2), 0);
    EXPECT_EQ(table.record().text("SURNAME").substr(0, 3), "bob");
    EXPECT_EQ(add("fay"), 0) << table.errorText();
    Table reader(operatorsDefinition(), directory.file("Wrdn") + "\\!ope");
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(reader.records(), 4);
}

std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (const Operation operation :
         {Operation::Add, Operation::AddInTransaction, Operation::Put, Operation::Remove}) {
        cases.push_back({Fault::Busy, operation, kFileLocked, "File Is Locked"});
        cases.push_back({Fault::IoError, operation, kDriverError, "disk I/O error"});
        cases.push_back({Fault::DiskFull, operation, kDriverError, "database or disk is full"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(faultCases()));

TEST(FaultPlan, ACancelledFaultNeverFires) {
    const warden::test::TempDir directory;
    Table table(operatorsDefinition(), directory.file("Wrdn") + "\\!ope");
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    planFault(Fault::IoError, 1);
    cancelFault();
    table.record().setText("LOGIN", "ann");
    EXPECT_EQ(table.add(), 0);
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
