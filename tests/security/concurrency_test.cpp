// Programs sharing one table set, on both engines: real separate processes (fork) register the
// same new names at the same moment, write and read one access slot at once, and change an
// operator record that this process is about to write back. Each child builds its own library
// state after the fork, and the parent holds no table open while it forks, so no database
// connection crosses a fork.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/windows/ui_script.h"
#include "tests/security/security_fixture.h"
#include "tests/support/children.h"

namespace warden::security {
namespace {

using store::SecurityTable;

// Names of each kind that every child registers. More rounds give the two processes more chances
// to meet on the same new name.
constexpr int kRounds = 20;

// Runs each test once per storage engine, the engine being the test parameter that is passed on to
// the fixture.
class ConcurrencyTest : public test::SecurityFixture,
                        public ::testing::WithParamInterface<::warden::test::Engine> {
  protected:
    ConcurrencyTest() : SecurityFixture({}, GetParam()) {}

    // The application SALES registered and the access table created, with nothing left open.
    std::int32_t registerSales() {
        // A state of its own instead of the fixture's: it goes out of scope on return and closes
        // its tables, so that the caller can fork afterwards.
        LibraryState setupState(test::fixedText);
        SecurityCore setup(setupState);
        setupState.loadConfiguration();
        setupState.acquireAccessTable();
        return setup.names().registerName("SALES");
    }
};

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(ConcurrencyTest);

// Both children ask for the same names in the same order and write down the numbers they get. If
// two processes could both find a name missing and both add it, the files would differ or the
// table would hold more records than names.
TEST_P(ConcurrencyTest, TheSameNewNamesRegisteredAtOnceGetOneNumberAndOneRecord) {
    const std::int32_t sales = registerSales();
    ::warden::test::Children children;
    for (int child = 0; child < 2; ++child) {
        const std::string output = tablesDir.file("numbers" + std::to_string(child));
        // The path is captured by value because output belongs to a single turn of the loop.
        children.fork([this, sales, output] {
            LibraryState childState(test::fixedText);
            SecurityCore childCore(childState);
            std::ofstream numbers(output);
            for (int round = 0; round < kRounds; ++round) {
                numbers << childCore.names().registerName("APP" + std::to_string(round)) << ' '
                        << childCore.names()
                               .procedureNumber(sales, "PROC" + std::to_string(round))
                               .value_or(-1)
                        << '\n';
            }
            return 0;
        });
    }
    // The forked children wait for this call, so that both begin registering together.
    children.start();
    EXPECT_EQ(children.wait(), (std::vector<int>{0, 0}));

    const std::string first = test::TempDir::read(tablesDir.file("numbers0"));
    EXPECT_EQ(first, test::TempDir::read(tablesDir.file("numbers1")));
    const auto names = storedRecords(SecurityTable::Names);
    // SALES plus 20 applications and 20 procedures gives 41 records. A name recorded twice would
    // raise the count.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(1 + 2 * kRounds));
    std::set<int> numbers;
    for (const tables::Record& record : names) {
        // An application's record has 0 in HASHNUMBER and its number in APPNUMBER; a procedure's
        // own number is in HASHNUMBER. Both kinds draw on one sequence, so the set must be as
        // large as the table.
        numbers.insert(record.int16("HASHNUMBER") == 0 ? record.int16("APPNUMBER")
                                                       : record.int16("HASHNUMBER"));
    }
    EXPECT_EQ(numbers.size(), names.size());
    std::istringstream lines(first);
    int app = 0;
    int procedure = 0;
    // Equal files alone could also mean that both children failed alike. A failed registration
    // shows as 0 or -1, and neither is a number in the table.
    while (lines >> app >> procedure) {
        EXPECT_TRUE(numbers.contains(app));
        EXPECT_TRUE(numbers.contains(procedure));
    }
}

// One child writes 1 to 60 into a slot while the other reads it. The slot has no row at first and
// reading creates a missing row with 0, so both may try to create it; a late creation must not
// reset a value already written.
TEST_P(ConcurrencyTest, WritingAndReadingOneSlotAtOnceLosesNoWrite) {
    const std::int32_t app = registerSales();
    const std::int16_t anna = addOperator("ANNA", "Anna", "Smith");
    constexpr int kWrites = 60;
    constexpr std::int16_t kSlot = 42;
    ::warden::test::Children children;
    children.fork([&] {
        LibraryState childState(test::fixedText);
        SecurityCore childCore(childState);
        childState.loadConfiguration();
        childState.acquireAccessTable();
        for (int value = 1; value <= kWrites; ++value) {
            childCore.access().set(app, anna, kSlot, value);
        }
        return 0;
    });
    children.fork([&] {
        LibraryState childState(test::fixedText);
        SecurityCore childCore(childState);
        childState.loadConfiguration();
        childState.acquireAccessTable();
        std::int32_t last = 0;
        for (int read = 0; read < 3 * kWrites; ++read) {
            const std::int32_t value = childCore.access().get(app, anna, kSlot);
            // The writer only counts upwards, so a smaller value than the last one means a write
            // was lost, and a value above 60 was never written.
            if (value < last || value > kWrites) {
                return 1;
            }
            last = value;
        }
        return 0;
    });
    children.start();
    EXPECT_EQ(children.wait(), (std::vector<int>{0, 0}));

    std::vector<std::int32_t> values;
    for (const tables::Record& record : storedRecords(SecurityTable::Access)) {
        if (record.int16("HASHNUMBER") == kSlot) {
            values.push_back(record.int32("ACCESS"));
        }
    }
    // One row holding 60: no second row for the same slot, and the last write has survived.
    EXPECT_EQ(values, (std::vector<std::int32_t>{kWrites}));
}

// The parent loads the record, the child then changes the surname, and the parent tries to write
// back its older copy. The write has to be refused, as it would otherwise restore the old surname.
TEST_P(ConcurrencyTest, UpdatingARecordAnotherProgramChangedOverwritesNothing) {
    const std::int16_t anna = addOperator("ANNA", "Anna", "Smith");
    const std::string storedLogin = core().scrambleField("ANNA").substr(0, store::kLoginWidth);
    ::warden::test::Children children;
    // Forked before the parent opens the operator table, but held until start. The exit codes tell
    // a record that was not found, 1, from a failed write, 2.
    children.fork([&] {
        tables::Table operators(store::definitionOf(SecurityTable::Operators),
                                tableName(SecurityTable::Operators));
        operators.open();
        operators.record().setText("LOGIN", storedLogin);
        if (operators.get("LOGINKEY") != tables::kNoError) {
            return 1;
        }
        operators.record().setText("SURNAME", "Changed");
        return operators.put() == tables::kNoError ? 0 : 2;
    });

    state().acquireOperatorTable();
    tables::Table& operators = state().tables()[SecurityTable::Operators].table();
    operators.record().setText("LOGIN", storedLogin);
    ASSERT_EQ(operators.get("LOGINKEY"), tables::kNoError);
    operators.record().setText("FIRSTNAME", "Overwrite");
    // Only now, with the old record and a changed first name in the parent's buffer, may the child
    // write. An earlier start could let the parent load the new surname, and there would be no
    // conflict.
    children.start();
    EXPECT_EQ(children.wait(), (std::vector<int>{0}));

    runtime::installUiScript("answer OK \"This record was changed by another station.\"\n");
    EXPECT_EQ(updateOperator(state()), 1);
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(runtime::uiRecord()[0].detail("caption"), "Update Operation Error");
    const auto stored = storedRecords(SecurityTable::Operators);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].int16("NUMBER"), anna);
    // The stored record is the child's: its surname is in place, and "Overwrite" from the refused
    // update is not.
    EXPECT_EQ(runtime::trimRight(stored[0].text("FIRSTNAME")), "Anna");
    EXPECT_EQ(runtime::trimRight(stored[0].text("SURNAME")), "Changed");
}

}  // namespace
}  // namespace warden::security
