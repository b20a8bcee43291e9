// Use counts of the held security tables: a table opens at 0 -> 1 and closes at 1 -> 0, a
// failed open counts nobody, and tables are renamed only while nobody holds them.
#include "store/table_set.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace warden::store {
namespace {

// Checks that a held table is opened once for several holders and closed after the last, using
// real tables in a temporary folder. Most tests pass openCounting() to acquire() and compare the
// number of its calls with the table's use count and state. The directory has to be set before the
// first acquire(), which the fixture's constructor does, since addressing throws while a table is
// held.
class TableSetTest : public ::testing::Test {
  protected:
    TableSetTest() { tables.address(folder.path().string() + "/"); }

    // Opens the table, creating it when missing, and counts how often it was asked to.
    void openCounting(tables::Table& table) {
        ++opens;
        if (table.open() == tables::kFileNotFound) {
            ASSERT_EQ(table.create(), 0) << table.errorText();
            ASSERT_EQ(table.open(), 0) << table.errorText();
        }
    }

    // Declared before tables, so it is destroyed after them and the folder outlasts the open
    // tables.
    const test::TempDir folder;
    TableSet tables;
    int opens = 0;
};

TEST_F(TableSetTest, TablesAreAddressedInTheDirectory) {
    EXPECT_EQ(tables[SecurityTable::Names].table().name(), folder.path().string() + "/Wrdn\\!sna");
    EXPECT_EQ(tables[SecurityTable::Tickets].table().name(),
              folder.path().string() + "/Wrdn\\!autologin");
    EXPECT_EQ(tables[SecurityTable::Audit].which(), SecurityTable::Audit);
}

TEST_F(TableSetTest, OpensAtTheFirstHolderAndClosesAfterTheLast) {
    HeldTable& access = tables[SecurityTable::Access];
    const auto open = [this](tables::Table& table) { openCounting(table); };
    access.acquire(open);
    // The second acquire() only raises the count to 2 and does not call open, so opens stays 1.
    access.acquire(open);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(access.useCount(), 2);
    access.release();
    EXPECT_TRUE(access.table().isOpen());
    access.release();
    EXPECT_EQ(access.useCount(), 0);
    EXPECT_FALSE(access.table().isOpen());
    access.acquire(open);
    EXPECT_EQ(opens, 2);
    EXPECT_TRUE(access.table().isOpen());
}

TEST_F(TableSetTest, ReleasingATableNobodyHoldsChangesNothing) {
    HeldTable& audit = tables[SecurityTable::Audit];
    // If this took the count to -1, the acquire() below would end at 0 and not at 1.
    audit.release();
    EXPECT_EQ(audit.useCount(), 0);
    audit.acquire([this](tables::Table& table) { openCounting(table); });
    EXPECT_EQ(audit.useCount(), 1);
    EXPECT_EQ(opens, 1);
}

TEST_F(TableSetTest, AFailedOpenCountsNobody) {
    HeldTable& operators = tables[SecurityTable::Operators];
    // The open function's exception reaches the caller, and the count has not been raised.
    EXPECT_THROW(operators.acquire([](tables::Table&) { throw std::runtime_error("ended"); }),
                 std::runtime_error);
    EXPECT_EQ(operators.useCount(), 0);
}

TEST_F(TableSetTest, HeldTablesAreNotRenamed) {
    tables[SecurityTable::Access].acquire([this](tables::Table& table) { openCounting(table); });
    // Holding one table blocks the renaming of the set: Operators, which nobody holds, keeps its
    // old name too.
    EXPECT_THROW(tables.address("/elsewhere/"), std::logic_error);
    EXPECT_EQ(tables[SecurityTable::Operators].table().name(),
              folder.path().string() + "/Wrdn\\!ope");
    tables[SecurityTable::Access].release();
    tables.address("/elsewhere/");
    EXPECT_EQ(tables[SecurityTable::Operators].table().name(), "/elsewhere/Wrdn\\!ope");
}

TEST_F(TableSetTest, EachTableKeepsItsOwnRecordBuffer) {
    // Works on tables that were not opened, as the record buffer is there without an open.
    tables[SecurityTable::Access].table().record().setInt16("ACC:OPERATOR", 7);
    tables[SecurityTable::Names].table().record().setInt16("NAM:APPNUMBER", 9);
    EXPECT_EQ(tables[SecurityTable::Access].table().record().int16("ACC:OPERATOR"), 7);
    EXPECT_EQ(tables[SecurityTable::Names].table().record().int16("NAM:APPNUMBER"), 9);
}

}  // namespace
}  // namespace warden::store
