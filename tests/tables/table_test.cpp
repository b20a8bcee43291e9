// The keyed-table driver within one process: files and members, keys and orders, writes,
// positions, views, options, transactions, damaged files and damaged keys.
#include "tables/table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/damaged_page.h"
#include "tests/support/postgres.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;
using test::resourceDefinition;

// One operator's texts as add() takes them. The pointers are borrowed, so what they point to must
// last through the add() call. A temporary such as std::to_string(i).c_str() written inside the
// call's argument list does, because it lives until the full expression ends.
struct Operator {
    const char* login;
    const char* first;
    const char* surname;
};

// A table set on one engine; the tests of TableTest run on every engine.
class TableFixture : public ::testing::Test {
  protected:
    // Only remembers the engine. The table set is made in SetUp(), so that a run without a
    // PostgreSQL server can skip before anything tries to use one.
    explicit TableFixture(warden::test::Engine engine) : engine_(engine) {}

    // GTEST_SKIP returns from SetUp() with place_ still empty, and GoogleTest then doesn't run the
    // test body, so place() isn't reached without a value.
    void SetUp() override {
        if (engine_ == warden::test::Engine::PostgreSQL && !warden::test::postgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        // GoogleTest builds a new fixture object for each test, so each test that gets here has a
        // table set of its own, and record numbers start at 1 again.
        place_.emplace(engine_);
    }

    // Dereferences the optional unchecked, so this and the helpers built on it may be called only
    // once SetUp() has got past the skip.
    const warden::test::TableSetPlace& place() const { return *place_; }
    // The SQLite engine's files().
    const warden::test::TempDir& files() const { return place_->files(); }
    std::string container() const { return place_->container(); }
    // Builds the name of a member: the container, then a backslash and an exclamation mark, then
    // the member's name. With "ope" the result ends in \!ope.
    std::string member(const std::string& name) const { return container() + "\\!" + name; }

    // Creates and opens the operator table and adds the operators.
    Table openOperators(const std::vector<Operator>& operators = {}) {
        // The checks here are EXPECT and not ASSERT because ASSERT needs a function returning
        // void. A failed create or open is therefore reported and the helper carries on. The table
        // is new, so the operators get the record numbers 1, 2, 3 and so on in the order of the
        // vector.
        Table table(operatorsDefinition(), member("ope"));
        EXPECT_EQ(table.create(), 0) << table.errorText();
        EXPECT_EQ(table.open(), 0) << table.errorText();
        for (const auto& entry : operators)
            add(table, entry);
        return table;
    }

    // Adds one record through the table's own buffer and answers its record number. The buffer is
    // cleared first, so that fields not set here, such as PASSWORD and NUMBER, don't carry over
    // from the record before. A failed add is only reported, and the number answered then isn't
    // that of a new record.
    static std::int32_t add(Table& table, const Operator& entry) {
        auto& record = table.record();
        record.clear();
        record.setText("LOGIN", entry.login);
        record.setText("FIRSTNAME", entry.first);
        record.setText("SURNAME", entry.surname);
        EXPECT_EQ(table.add(), 0) << table.errorText();
        return table.recordNumber();
    }

    // Text fields come back padded with blanks to their full width, so tests strip the padding
    // before comparing. Only trailing blanks go: "ann     " becomes "ann", and a text of nothing
    // but blanks becomes empty.
    static std::string trimmed(std::string text) {
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }

    // The logins read by repeated next() (or previous()) until the table answers 33.
    static std::vector<std::string> readAll(Table& table, bool forward = true) {
        // Reading begins wherever the table stands, so the caller chooses the order and the place
        // first with set(), setToStart(), setToEnd(), setPhysical() or reset().
        std::vector<std::string> logins;
        int error = 0;
        // The conditional is evaluated before the assignment, so error holds the answer of
        // whichever read was made. Any answer but 0 ends the loop.
        while ((error = forward ? table.next() : table.previous()) == 0) {
            logins.push_back(trimmed(table.record().text("LOGIN")));
        }
        // Without this check a driver error halfway through would look like a shorter but complete
        // list.
        EXPECT_EQ(error, kRecordNotAvailable);
        return logins;
    }

  private:
    warden::test::Engine engine_;
    std::optional<warden::test::TableSetPlace> place_;
};

class TableTest : public TableFixture, public ::testing::WithParamInterface<warden::test::Engine> {
  protected:
    // GetParam() is the engine this instance of the test runs on, which is how one test body
    // serves both engines.
    TableTest() : TableFixture(GetParam()) {}
};

WARDEN_INSTANTIATE_ON_BOTH_ENGINES(TableTest);

// What only the embedded engine's files can show.
class SqliteTableTest : public TableFixture {
  protected:
    // With the engine fixed to SQLite, SetUp() never skips, and container() is the path of a real
    // file that tests can measure, truncate and overwrite.
    SqliteTableTest() : TableFixture(warden::test::Engine::SQLite) {}
};

// The staff have two orders that tests tell apart. By record number they are ann 1, bob 2, cy 3,
// dee 4. By KEY, which compares surname and then first name, they are dee (Adams), bob (Jones),
// ann (Smith, Ann), cy (Smith, Cy).
const std::vector<Operator> kStaff{{"ann", "Ann", "Smith"},
                                   {"bob", "Bob", "Jones"},
                                   {"cy", "Cy", "Smith"},
                                   {"dee", "Dee", "Adams"}};

TEST_P(TableTest, MissingFileAndMissingMemberAreNotFound) {
    Table table(operatorsDefinition(), member("ope"));
    // Nothing has been created yet, so the container itself is missing. Further down the container
    // exists and only the member "access" is missing, and the answer is the same.
    EXPECT_EQ(table.open(), kFileNotFound);
    EXPECT_EQ(table.errorText(), "File Not Found");
    ASSERT_EQ(table.create(), 0);
    Table other(operatorsDefinition(), member("access"));
    EXPECT_EQ(other.open(), kFileNotFound);
}

TEST_P(TableTest, CreateTwiceIsRefusedAndKeepsTheRecords) {
    Table table = openOperators(kStaff);
    Table again(operatorsDefinition(), member("ope"));
    // create() must not empty a member that is already there. The count of 4, taken through the
    // first object, shows that the records survived the refusal.
    EXPECT_EQ(again.create(), kAccessDenied);
    EXPECT_EQ(table.records(), 4);
}

TEST_P(TableTest, OpenTwiceIsAlreadyOpenAndCloseIsIdempotent) {
    Table table = openOperators();
    EXPECT_EQ(table.open(), kFileAlreadyOpen);
    EXPECT_EQ(table.close(), 0);
    EXPECT_EQ(table.close(), 0);
    EXPECT_EQ(table.next(), kFileNotOpen);
    // A closed table answers -1, which can't be mistaken for the 0 of an open table without
    // records.
    EXPECT_EQ(table.records(), -1);
}

TEST_P(TableTest, InvalidMemberNamesAreRefusedWithoutTouchingTheFile) {
    // The names cover quotes, a semicolon, an empty name, a leading digit and a blank in the
    // middle. The last differs from trailing blanks, which are accepted.
    for (const std::string name :
         {"ope\"; DROP TABLE ope; --", "o'pe", "ope;", "", "1ope", "ope x"}) {
        SCOPED_TRACE(name);
        Table table(operatorsDefinition(), member(name));
        EXPECT_EQ(table.create(), kInvalidFilename);
        EXPECT_EQ(table.open(), kInvalidFilename);
    }
    // The refusal must come before any work on the container: twelve calls with bad names have
    // left nothing behind.
    EXPECT_FALSE(place().exists());
    // Here the member's name is good and the container's part in front of the separator is empty,
    // which is refused as well.
    Table noFile(operatorsDefinition(), "\\!ope");
    EXPECT_EQ(noFile.open(), kInvalidFilename);
}

TEST_P(TableTest, TrailingBlanksOfTheNameAreIgnored) {
    // The returned table is a temporary that is destroyed at the end of this statement, so the
    // open below works from what was stored and not from a table still in use.
    openOperators(kStaff);
    Table padded(operatorsDefinition(), member("ope") + std::string(30, ' '));
    ASSERT_EQ(padded.open(), 0) << padded.errorText();
    EXPECT_EQ(padded.records(), 4);
}

TEST_P(TableTest, MembersOfOneContainerAreSeparateTables) {
    Table operators = openOperators(kStaff);
    const TableDefinition access{"ACC",
                                 {Field::int16("APPLICATION"), Field::int16("OPERATOR"),
                                  Field::int16("HASHNUMBER"), Field::int32("ACCESS")},
                                 {{"KEY", {"APPLICATION", "OPERATOR", "HASHNUMBER"}}}};
    Table table(access, member("access"));
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    // Field names work with the prefix, as here, and without it, as in the look-up below. Both
    // forms reach the same field.
    table.record().setInt16("ACC:APPLICATION", 7);
    table.record().setInt16("ACC:OPERATOR", -1);
    table.record().setInt32("ACC:ACCESS", 2147483647);
    ASSERT_EQ(table.add(), 0);
    EXPECT_EQ(table.records(), 1);
    EXPECT_EQ(operators.records(), 4);
    // Clearing the buffer removes the ACCESS value set above, so the 2147483647 expected at the
    // end can only have come from the stored record. HASHNUMBER was left alone for the add and is
    // left cleared here, and the two must match for get() to find the record.
    table.record().clear();
    table.record().setInt16("APPLICATION", 7);
    table.record().setInt16("OPERATOR", -1);
    ASSERT_EQ(table.get("ACC:KEY"), 0);
    EXPECT_EQ(table.record().int32("ACCESS"), 2147483647);
}

TEST_P(TableTest, APlainPathHoldsOneTable) {
    const auto path = files().file("Warden.Irf");
    // The name has no member part, so the file as a whole is the one table.
    Table table(resourceDefinition(), path);
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    auto& record = table.record();
    record.setText("LANGUAGE", "enu");
    record.setText("FILESECTION", "Messages");
    record.setText("VARIABLE", "NoFile");
    record.setLongText(std::string(70, 'x'));
    ASSERT_EQ(table.add(), 0);
    // A table of another prefix but the same fields reads the same file.
    TableDefinition renamed = resourceDefinition();
    // The prefix isn't part of the layout that open() compares with the file, so a definition that
    // differs only there is accepted.
    renamed.prefix = "TMP";
    Table copy(renamed, path);
    ASSERT_EQ(copy.open(), 0) << copy.errorText();
    ASSERT_EQ(copy.setPhysical(), 0);
    ASSERT_EQ(copy.next(), 0);
    // The long text is 240 characters wide in the buffer: the 70 that were stored and 170 blanks
    // of padding.
    EXPECT_EQ(copy.record().longText(), std::string(70, 'x') + std::string(170, ' '));
    copy.record().setLongText("");
    ASSERT_EQ(copy.put(), 0);
    // The first table's buffer still holds the old text. Reading the record again by number is
    // what brings in the change made through the other object, and the empty text then shows as
    // 240 blanks.
    ASSERT_EQ(table.getRecord(copy.recordNumber()), 0);
    EXPECT_EQ(table.record().longText(), std::string(240, ' '));
}

TEST_P(TableTest, ALayoutThatDiffersFromTheDefinitionIsAnInvalidRecordDeclaration) {
    openOperators(kStaff);
    // Each variant starts from a fresh definition and departs from it in one respect, so that a
    // difference open() overlooks can't hide behind another one that it sees.
    std::vector<TableDefinition> variants;
    auto wider = operatorsDefinition();
    wider.fields[0].size = 9;
    variants.push_back(wider);
    auto fewer = operatorsDefinition();
    fewer.fields.pop_back();
    variants.push_back(fewer);
    auto reordered = operatorsDefinition();
    // The same fields with the same sizes in another order are still another layout.
    std::swap(reordered.fields[1], reordered.fields[2]);
    variants.push_back(reordered);
    auto retyped = operatorsDefinition();
    retyped.fields[4] = Field::int32("NUMBER");
    variants.push_back(retyped);
    auto uniqueName = operatorsDefinition();
    // The stored key admits equal values. Declaring it unique changes neither its fields nor their
    // order, and must still be noticed.
    uniqueName.keys[0].duplicates = Duplicates::Refused;
    variants.push_back(uniqueName);
    auto otherComponents = operatorsDefinition();
    otherComponents.keys[0].components = {"FIRSTNAME", "SURNAME"};
    variants.push_back(otherComponents);
    auto extraKey = operatorsDefinition();
    extraKey.keys.push_back({"PASSKEY", {"PASSWORD"}});
    variants.push_back(extraKey);
    auto missingKey = operatorsDefinition();
    missingKey.keys.pop_back();
    variants.push_back(missingKey);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        // The trace shows the index in the order of the push_backs: 0 is the wider field, 3 the
        // retyped one, 7 the missing key.
        SCOPED_TRACE(i);
        Table table(variants[i], member("ope"));
        EXPECT_EQ(table.open(), kInvalidRecordDeclaration);
        EXPECT_EQ(table.errorText(), "Invalid Record Declaration");
    }
}

TEST_P(TableTest, AnInvalidDefinitionIsRefused) {
    auto definition = operatorsDefinition();
    // A double quote inside a field name makes the whole definition invalid. create() has to see
    // this before it makes the container, which the last check confirms.
    definition.fields[1].name = "FIRST\"NAME";
    Table table(definition, member("ope"));
    EXPECT_EQ(table.create(), kInvalidRecordDeclaration);
    EXPECT_FALSE(place().exists());
}

TEST_P(TableTest, GetByKeyMatchesAllComponentsAtFullWidth) {
    Table table = openOperators(kStaff);
    auto& record = table.record();
    record.clear();
    record.setText("SURNAME", "Smith");
    record.setText("FIRSTNAME", "Cy");
    ASSERT_EQ(table.get("KEY"), 0);
    EXPECT_EQ(trimmed(record.text("LOGIN")), "cy");
    // Only the surname is given, so the first name is compared as blanks. No Smith has a blank
    // first name, and get() doesn't settle for the records that match in part.
    record.clear();
    record.setText("SURNAME", "Smith");
    EXPECT_EQ(table.get("KEY"), kRecordNotFound);
    EXPECT_EQ(table.errorText(), "Record Not Found");
    record.clear();
    // Trailing blanks make no difference to a look-up, since the value is compared at the field's
    // width. The key's name may also carry the prefix.
    record.setText("LOGIN", "bob     ");
    ASSERT_EQ(table.get("OPE:LOGINKEY"), 0);
    EXPECT_EQ(trimmed(record.text("SURNAME")), "Jones");
}

TEST_P(TableTest, KeyOrderIsByteWiseWithTiesInRecordNumberOrder) {
    // The first names are empty, so the surnames decide. In bytes B is 0x42, a is 0x61, b is 0x62
    // and the last is 0xE9, so upper case comes before lower case, "a" padded with a blank comes
    // before "ab", and 0xE9 comes last. The logins a and d share the surname "b" and follow their
    // record numbers, 1 and 4.
    Table table = openOperators({{"a", "", "b"},
                                 {"b", "", "B"},
                                 {"c", "", "a"},
                                 {"d", "", "b"},
                                 {"e", "", "\xE9"},
                                 {"f", "", "ab"}});
    ASSERT_EQ(table.setToStart("KEY"), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"b", "c", "f", "a", "d", "e"}));
    ASSERT_EQ(table.setToEnd("KEY"), 0);
    // Backwards is the exact mirror of forwards, ties included: d with record number 4 now comes
    // before a with number 1.
    EXPECT_EQ(readAll(table, false), (std::vector<std::string>{"e", "d", "a", "f", "c", "b"}));
}

TEST_P(TableTest, SetByKeyStartsAtTheFirstRecordAtOrAfterTheValues) {
    Table table = openOperators(kStaff);
    auto& record = table.record();
    record.clear();
    record.setText("SURNAME", "Smith");
    // A surname with a blank first name sorts before "Smith, Ann", so this stands in front of all
    // the Smiths and the scan finds both of them.
    ASSERT_EQ(table.set("KEY"), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"ann", "cy"}));
    record.clear();
    record.setText("SURNAME", "K");
    ASSERT_EQ(table.set("KEY"), 0);
    // No surname is "K", which falls between Jones and Smith. Reading backwards from such a gap
    // begins with the last record before it, bob.
    EXPECT_EQ(readAll(table, false), (std::vector<std::string>{"bob", "dee"}));
    record.clear();
    record.setText("SURNAME", "Zz");
    // Values beyond the last record are no error for set() itself. Only the next() that follows
    // finds nothing.
    ASSERT_EQ(table.set("KEY"), 0);
    EXPECT_EQ(table.next(), kRecordNotAvailable);
}

TEST_P(TableTest, NextAndPreviousTurnAroundAtTheRecordLastRead) {
    Table table = openOperators(kStaff);
    ASSERT_EQ(table.setToStart("KEY"), 0);
    ASSERT_EQ(table.next(), 0);  // dee
    ASSERT_EQ(table.next(), 0);  // bob
    ASSERT_EQ(table.next(), 0);  // ann
    // The table stands on the record last read and not in a gap behind it, so turning round skips
    // ann and gives bob. Turning again gives ann.
    ASSERT_EQ(table.previous(), 0);
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "bob");
    ASSERT_EQ(table.next(), 0);
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "ann");
}

TEST_P(TableTest, ReadingPastTheEndLeavesTheRecordBuffer) {
    Table table = openOperators(kStaff);
    // Adding records chooses no reading order, so next() has nothing to continue from until a set
    // is made.
    EXPECT_EQ(table.next(), kRecordNotAvailable);  // no set yet
    // The place is now behind the last record: next() finds nothing there, and previous() gives
    // the last record in key order.
    ASSERT_EQ(table.setToEnd("KEY"), 0);
    EXPECT_EQ(table.next(), kRecordNotAvailable);
    ASSERT_EQ(table.previous(), 0);
    // This must be a copy. record() refers to the table's own buffer, and comparing that with
    // itself after the failed next() would prove nothing.
    const Record last = table.record();
    EXPECT_EQ(table.next(), kRecordNotAvailable);
    EXPECT_EQ(table.errorText(), "Record Not Available");
    EXPECT_EQ(table.record(), last);
}

TEST_P(TableTest, PhysicalOrderFollowsRecordNumbers) {
    Table table = openOperators(kStaff);
    ASSERT_EQ(table.setPhysical(), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"ann", "bob", "cy", "dee"}));
    // The starting number is included in both directions: from 3 forwards come cy and dee, from 3
    // backwards come cy, bob and ann.
    ASSERT_EQ(table.setPhysical(3), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"cy", "dee"}));
    ASSERT_EQ(table.setPhysical(3), 0);
    EXPECT_EQ(readAll(table, false), (std::vector<std::string>{"cy", "bob", "ann"}));
    ASSERT_EQ(table.getRecord(2), 0);
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "bob");
    EXPECT_EQ(table.recordNumber(), 2);
    EXPECT_EQ(table.getRecord(99), kRecordNotFound);
}

TEST_P(TableTest, AUniqueKeyRefusesDuplicatesAndNamesItself) {
    Table table = openOperators(kStaff);
    auto& record = table.record();
    record.clear();
    record.setText("LOGIN", "bob");
    record.setText("SURNAME", "Other");
    // The login is taken, so the add is refused as a whole. The key is named without its prefix,
    // and the count stays at 4.
    EXPECT_EQ(table.add(), kDuplicateKey);
    EXPECT_EQ(table.duplicateKey(), "LOGINKEY");
    EXPECT_EQ(table.errorText(), "Creates Duplicate Key");
    EXPECT_EQ(table.records(), 4);
    // Equal values of a key that admits them are fine.
    add(table, {"ann2", "Ann", "Smith"});
    // A write that succeeds also clears the name of the key that refused the one before, so
    // duplicateKey() speaks only of the latest write.
    EXPECT_EQ(table.duplicateKey(), "");
}

TEST_P(TableTest, PutUpdatesTheRecordLastReadAndKeepsTheUniqueKey) {
    Table table = openOperators(kStaff);
    // An add leaves its record as the current one, so put() works without reading it first. Here
    // that is dee.
    EXPECT_EQ(table.put(), 0) << "the record last added";
    auto& record = table.record();
    record.clear();
    record.setText("LOGIN", "ann");
    ASSERT_EQ(table.get("LOGINKEY"), 0);
    record.setText("SURNAME", "Brown");
    ASSERT_EQ(table.put(), 0);
    // The put before must have refreshed what the table remembers of the record. Otherwise its own
    // change would look like somebody else's and this put would be refused.
    ASSERT_EQ(table.put(), 0) << "a second put of the same record";
    record.setText("LOGIN", "bob");
    EXPECT_EQ(table.put(), kDuplicateKey);
    EXPECT_EQ(table.duplicateKey(), "LOGINKEY");
    // A second table object reads what is stored and not the first one's buffer, which still holds
    // the refused login "bob". Record 1 must have the surname from the good put and the login from
    // before the refused one.
    Table reader(operatorsDefinition(), member("ope"));
    ASSERT_EQ(reader.open(), 0);
    ASSERT_EQ(reader.getRecord(1), 0);
    EXPECT_EQ(trimmed(reader.record().text("SURNAME")), "Brown");
    EXPECT_EQ(trimmed(reader.record().text("LOGIN")), "ann");
}

TEST_P(TableTest, WritesWithoutARecordLastReadAreNotAvailable) {
    Table table = openOperators();
    // The table is open but nothing has been read or added, so there is no current record for
    // put() or remove() to act on.
    EXPECT_EQ(table.put(), kRecordNotAvailable);
    EXPECT_EQ(table.remove(), kRecordNotAvailable);
}

TEST_P(TableTest, AnotherTableObjectsChangeMakesPutAnswer89) {
    Table first = openOperators(kStaff);
    Table second(operatorsDefinition(), member("ope"));
    ASSERT_EQ(second.open(), 0);
    // Both objects read bob before either writes. From here on the first one's picture of the
    // record is out of date as soon as the second puts.
    ASSERT_EQ(first.getRecord(2), 0);
    ASSERT_EQ(second.getRecord(2), 0);
    second.record().setText("FIRSTNAME", "Robert");
    ASSERT_EQ(second.put(), 0);
    first.record().setText("SURNAME", "Lost");
    // Writing now would overwrite "Robert" unseen. The refused put, and the refused remove after
    // it, change nothing, as the fresh read shows: the other's "Robert" is there and the surname
    // is still "Jones".
    EXPECT_EQ(first.put(), kRecordChanged);
    EXPECT_EQ(first.errorText(), "Record Changed By Another Station");
    EXPECT_EQ(first.remove(), kRecordChanged);
    ASSERT_EQ(first.getRecord(2), 0);
    EXPECT_EQ(trimmed(first.record().text("FIRSTNAME")), "Robert");
    EXPECT_EQ(trimmed(first.record().text("SURNAME")), "Jones");
    ASSERT_EQ(second.remove(), 0);
    first.record().setText("SURNAME", "Gone");
    // The record is now gone altogether, and put() answers this the same way as a change and not
    // as a record not found.
    EXPECT_EQ(first.put(), kRecordChanged);
}

TEST_P(TableTest, RecordNumbersAreNeverReused) {
    Table table = openOperators(kStaff);
    ASSERT_EQ(table.getRecord(4), 0);
    ASSERT_EQ(table.remove(), 0);
    // After the remove there is no current record, which recordNumber() shows as 0.
    EXPECT_EQ(table.recordNumber(), 0);
    // The highest number still in the table is 3, so taking the highest plus one would give 4
    // again. The 5 shows that the number of the removed record stays used up.
    EXPECT_EQ(add(table, {"eve", "Eve", "Stone"}), 5);
    ASSERT_EQ(table.close(), 0);
    Table reopened(operatorsDefinition(), member("ope"));
    ASSERT_EQ(reopened.open(), 0);
    ASSERT_EQ(reopened.getRecord(5), 0);
    ASSERT_EQ(reopened.remove(), 0);
    // Number 5 was removed after the table had been closed and reopened, and 6 follows. The last
    // number given must therefore be kept with the stored table and not in the Table object.
    EXPECT_EQ(add(reopened, {"fay", "Fay", "Stone"}), 6);
}

TEST_P(TableTest, RemoveLetsTheScanContinueWhereTheRecordWas) {
    Table table = openOperators(kStaff);
    ASSERT_EQ(table.setToStart("KEY"), 0);
    ASSERT_EQ(table.next(), 0);  // dee
    ASSERT_EQ(table.next(), 0);  // bob
    // Removing bob in the middle of a scan mustn't lose the place. The scan goes on from bob's key
    // values, so ann comes next, neither skipped nor preceded by dee again.
    ASSERT_EQ(table.remove(), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"ann", "cy"}));
    EXPECT_EQ(table.records(), 3);
}

TEST_P(TableTest, PositionsRestoreTheReadingPlace) {
    Table table = openOperators(kStaff);
    // Texts that aren't positions of this table are turned down with an ordinary error code.
    EXPECT_EQ(table.reset("K0:00:1"), kRecordNotFound);
    EXPECT_EQ(table.reset("nonsense"), kRecordNotFound);
    ASSERT_EQ(table.setToStart("KEY"), 0);
    ASSERT_EQ(table.next(), 0);
    ASSERT_EQ(table.next(), 0);  // bob
    const auto bob = table.position();
    // A position must fit in 512 bytes, a limit that the test of the widest key checks with the
    // longest key values.
    EXPECT_LE(bob.size(), 512U);
    ASSERT_EQ(table.next(), 0);
    // reset() only sets the place, and the record it names is the next one read in either
    // direction. reget() reads that record at once.
    ASSERT_EQ(table.reset(bob), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"bob", "ann", "cy"}));
    ASSERT_EQ(table.reget(bob), 0);
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "bob");
    ASSERT_EQ(table.reset(bob), 0);
    EXPECT_EQ(readAll(table, false), (std::vector<std::string>{"bob", "dee"}));
    // A deleted record's position still says where it was.
    ASSERT_EQ(table.reget(bob), 0);
    // The position carries enough to find the place without the record. After the remove, reget()
    // has nothing to read, but reset() still leads to the records that follow bob in key order.
    ASSERT_EQ(table.remove(), 0);
    EXPECT_EQ(table.reget(bob), kRecordNotFound);
    ASSERT_EQ(table.reset(bob), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"ann", "cy"}));
    // Positions in physical order.
    ASSERT_EQ(table.getRecord(3), 0);
    // Taken after a read by number, the position belongs to the physical order. Continuing from cy
    // gives dee, number 4, whereas in key order cy is the last record.
    const auto cy = table.position();
    ASSERT_EQ(table.reset(cy), 0);
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"cy", "dee"}));
}

TEST_P(TableTest, TheWidestKeyStillFitsItsPosition) {
    // The key's texts take 200 + 40 = 240 bytes, the most a definition may have. With B one byte
    // wider, 241 in all, problem() has something to report at the end of this test.
    const TableDefinition wide{"W",
                               {Field::text("A", 200), Field::text("B", 40), Field::int32("N")},
                               {{"KEY", {"A", "B"}, Duplicates::Refused}}};
    Table table(wide, member("wide"));
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    // The key value is filled with the highest byte and the number is the largest a 32-bit field
    // holds, so that the position is measured at an extreme and not with short, plain values.
    table.record().setText("A", std::string(200, '\xFF'));
    table.record().setInt32("N", 2147483647);
    ASSERT_EQ(table.add(), 0);
    ASSERT_EQ(table.setToStart("KEY"), 0);
    ASSERT_EQ(table.next(), 0);
    EXPECT_LE(table.position().size(), 512U);
    ASSERT_EQ(table.reget(table.position()), 0);
    auto wider = wide;
    wider.fields[1].size = 41;
    EXPECT_FALSE(wider.problem().empty());
}

TEST_P(TableTest, AViewKeepsItsOwnPositionAndRecord) {
    Table table = openOperators(kStaff);
    // The view reads through the open table but has a buffer, a place and a record number of its
    // own. The steps below move the table and the view in turn and check that neither disturbs the
    // other.
    View view(table, "KEY");
    ASSERT_EQ(view.setToStart(), 0);
    ASSERT_EQ(view.next(), 0);
    EXPECT_EQ(trimmed(view.record().text("LOGIN")), "dee");
    ASSERT_EQ(table.getRecord(1), 0);  // ann, in the table's own buffer
    ASSERT_EQ(view.next(), 0);
    EXPECT_EQ(trimmed(view.record().text("LOGIN")), "bob");
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "ann");
    EXPECT_EQ(table.recordNumber(), 1);
    EXPECT_EQ(view.recordNumber(), 2);
    const auto position = view.position();
    ASSERT_EQ(view.next(), 0);
    // The view had moved on to ann, and the reset makes bob the next record again.
    ASSERT_EQ(view.reset(position), 0);
    ASSERT_EQ(view.next(), 0);
    EXPECT_EQ(trimmed(view.record().text("LOGIN")), "bob");
    ASSERT_EQ(table.reget(position), 0) << "a view's position serves the table";
    EXPECT_EQ(table.recordNumber(), 2);
    view.record().clear();
    // "Smith" with a blank first name lies in front of both Smiths, so reading backwards from
    // there reaches bob.
    view.record().setText("SURNAME", "Smith");
    ASSERT_EQ(view.set(), 0);
    ASSERT_EQ(view.previous(), 0);  // the last at or before ("Smith", blank)
    EXPECT_EQ(trimmed(view.record().text("LOGIN")), "bob");
    // A view lives on its table's open. Once the table is closed the view can't go on.
    ASSERT_EQ(table.close(), 0);
    EXPECT_EQ(view.next(), kFileNotOpen);
}

TEST_P(TableTest, QuickScanStepsOneSnapshotButNeverHoldsUpWrites) {
    Table table = openOperators(kStaff);
    // send() answers the option's value after the change, in lower case however it was written.
    EXPECT_EQ(table.send("QUICKSCAN=on"), "on");
    Table writer(operatorsDefinition(), member("ope"));
    ASSERT_EQ(writer.open(), 0);
    // The table's physical scan stops after its first record, ann, and stays pending while the
    // view below begins a scan of its own.
    ASSERT_EQ(table.setPhysical(), 0);
    ASSERT_EQ(table.next(), 0);
    View view(table, "KEY");
    ASSERT_EQ(view.setToStart(), 0);
    ASSERT_EQ(view.next(), 0);  // dee, a second pending scan
    // A write in the same process while the scans are pending goes through and is committed.
    add(writer, {"eve", "Eve", "Stone"});
    ASSERT_EQ(view.next(), 0);
    EXPECT_EQ(trimmed(view.record().text("LOGIN")), "bob");
    Table reader(operatorsDefinition(), member("ope"));
    ASSERT_EQ(reader.open(), 0);
    // The fifth record is visible through a table object opened afterwards, so the write was
    // committed while both scans were still unfinished.
    EXPECT_EQ(reader.records(), 5);
    // The scan goes on after ann in record-number order and also hands out eve, number 5, which
    // was added after the scan had begun.
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"bob", "cy", "dee", "eve"}));
    // The option is recognised in lower case and with blanks around the equals sign.
    EXPECT_EQ(table.send("quickscan = OFF"), "off");
    ASSERT_EQ(table.setPhysical(), 0);
    EXPECT_EQ(readAll(table).size(), 5U);
}

TEST_P(TableTest, OptionsAreAnsweredAndUnknownOnesIgnored) {
    // The table is neither created nor opened here: options can be set and asked for beforehand.
    Table table(operatorsDefinition(), member("ope"));
    EXPECT_EQ(table.send("Recover=10"), "10");
    EXPECT_EQ(table.send("RECOVER"), "10");
    // A value that isn't a number is not taken, and the answer is the value still in force, 10. An
    // unknown option, by contrast, is answered with an empty text.
    EXPECT_EQ(table.send("Recover=soon"), "10");
    EXPECT_EQ(table.send("QUICKSCAN"), "off");
    EXPECT_EQ(table.send("BUFFERS=20"), "");
    EXPECT_EQ(table.send(""), "");
}

TEST_P(TableTest, ATransactionCoversTheContainerAndRollsBack) {
    Table table = openOperators(kStaff);
    ASSERT_EQ(table.begin(), 0);
    // Transactions don't nest. The second begin is refused and the first one stays in force.
    EXPECT_EQ(table.begin(), kTransactionActive);
    add(table, {"eve", "Eve", "Stone"});
    EXPECT_EQ(table.records(), 5) << "the transaction sees its own changes";
    ASSERT_EQ(table.rollback(), 0);
    EXPECT_EQ(table.records(), 4);
    // The rollback has ended the transaction, so there is nothing left to commit.
    EXPECT_EQ(table.commit(), kNoTransaction);
    ASSERT_EQ(table.begin(), 0);
    add(table, {"eve", "Eve", "Stone"});
    ASSERT_EQ(table.commit(), 0);
    EXPECT_EQ(table.records(), 5);
}

TEST_P(TableTest, AScopedTransactionCommitsOrRollsBackOnEveryPath) {
    Table table = openOperators(kStaff);
    {
        // The block matters: leaving it destroys the transaction object, and one that wasn't
        // committed is rolled back at that moment.
        Transaction transaction(table);
        ASSERT_EQ(transaction.error(), 0);
        add(table, {"eve", "Eve", "Stone"});
    }
    EXPECT_EQ(table.records(), 4) << "not committed: rolled back";
    {
        Transaction transaction(table);
        // The inner object couldn't begin a transaction, so it owns none. Its commit() only
        // repeats the error from its construction and leaves the outer transaction open, which is
        // why the outer commit below can still succeed.
        Transaction nested(table);
        EXPECT_EQ(nested.error(), kTransactionActive);
        EXPECT_EQ(nested.commit(), kTransactionActive);
        add(table, {"eve", "Eve", "Stone"});
        ASSERT_EQ(transaction.commit(), 0);
    }
    EXPECT_EQ(table.records(), 5);
    Table closed(operatorsDefinition(), member("ope"));
    // On a table that was never opened the constructor reports the failure through error() and
    // doesn't throw.
    Transaction never(closed);
    EXPECT_EQ(never.error(), kFileNotOpen);
}

TEST_P(TableTest, ARolledBackTransactionKeepsTheErrorOfTheFailedWrite) {
    Table table = openOperators(kStaff);
    {
        Transaction transaction(table);
        table.record().clear();
        table.record().setText("LOGIN", "bob");
        ASSERT_EQ(table.add(), kDuplicateKey);
    }
    // The rollback ran when the block was left, after the failed add. It mustn't replace the error
    // code or the name of the key, since callers ask for them only after the transaction object is
    // gone.
    EXPECT_EQ(table.lastError(), kDuplicateKey);
    EXPECT_EQ(table.duplicateKey(), "LOGINKEY");
    EXPECT_EQ(table.begin(), 0) << "the transaction is over";
    EXPECT_EQ(table.rollback(), 0);
}

TEST_F(SqliteTableTest, AFailedCommitIsReportedAsItselfAndLosesNoEarlierRecord) {
    Table table = openOperators(kStaff);
    // The table must be closed before the fork, because an SQLite connection may not be carried
    // over into a child process. The child opens its own.
    ASSERT_EQ(table.close(), 0);
    // A child whose files may not grow: the commit cannot write its log.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit(), so it doesn't run on into the rest of the test
    // program or its clean-up. Each failing step has its own code from 100 to 106, which the
    // parent's check then shows.
    if (child == 0) {
        Table writer(operatorsDefinition(), member("ope"));
        if (writer.open() != 0)
            _exit(100);
        // By default SIGXFSZ ends the process when a write goes past the size limit. Ignored, it
        // lets the write fail with an error that SQLite can report.
        signal(SIGXFSZ, SIG_IGN);
        // Zero is the soft limit on a file's size, so no write can make a file grow. It is set
        // only after the open, which may itself need to write.
        const rlimit limit{0, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(101);
        Transaction transaction(writer);
        if (transaction.error() != 0)
            _exit(102);
        // Twenty small records are expected to stay in memory until the commit, so the adds
        // succeed and the commit is the first step to meet the limit.
        for (int i = 0; i < 20; ++i) {
            writer.record().clear();
            writer.record().setText("LOGIN", "x" + std::to_string(i));
            if (writer.add() != 0)
                _exit(103);
        }
        const int error = transaction.commit();
        if (error == 0)
            _exit(104);
        // The rollback that follows a failed commit can fail in its own way. What the caller sees
        // must still be the commit's own code and text.
        if (writer.lastError() != error || writer.errorText().find("rollback") != std::string::npos)
            _exit(105);
        _exit(writer.records() == 4 ? 0 : 106);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is settled before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent looks at the file from outside as well: it must open without an error and hold
    // the four records from before the fork.
    Table reader(operatorsDefinition(), member("ope"));
    ASSERT_EQ(reader.open(), 0) << reader.errorText();
    EXPECT_EQ(reader.records(), 4);
}

TEST_P(TableTest, AFieldLookupReadsOnlyTheChosenFieldsOfAnExactMatch) {
    Table table = openOperators(kStaff);
    // The look-up is prepared once for a key and a list of fields and can then be used repeatedly.
    // Key and fields may be named with or without the prefix.
    FieldLookup names(table, "OPE:LOGINKEY", {"SURNAME", "OPE:FIRSTNAME"});
    ASSERT_EQ(table.getRecord(1), 0);  // ann, the table's record last read
    Record values(operatorsDefinition());
    values.setText("LOGIN", "bob");
    // PASSWORD isn't among the chosen fields, so get() must leave this text where it is. Copying
    // whole records would blank it.
    values.setText("PASSWORD", "untouched");
    ASSERT_EQ(names.get(values), 0);
    EXPECT_EQ(trimmed(values.text("SURNAME")), "Jones");
    EXPECT_EQ(trimmed(values.text("FIRSTNAME")), "Bob");
    EXPECT_EQ(trimmed(values.text("PASSWORD")), "untouched");
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "ann");
    EXPECT_EQ(table.recordNumber(), 1);
    ASSERT_EQ(table.put(), 0) << "the record last read is still ann's";

    // A change by another table object shows at the next look-up; a miss leaves the record.
    Table writer(operatorsDefinition(), member("ope"));
    ASSERT_EQ(writer.open(), 0);
    writer.record().setText("LOGIN", "bob");
    ASSERT_EQ(writer.get("LOGINKEY"), 0);
    writer.record().setText("SURNAME", "Brown");
    ASSERT_EQ(writer.put(), 0);
    ASSERT_EQ(names.get(values), 0);
    EXPECT_EQ(trimmed(values.text("SURNAME")), "Brown");
    values.setText("LOGIN", "nobody");
    // Only the LOGIN set by the caller has changed after a miss. The surname from the look-up
    // before is still there, so callers must go by the answer and not by the fields.
    EXPECT_EQ(names.get(values), kRecordNotFound);
    EXPECT_EQ(names.errorText(), "Record Not Found");
    EXPECT_EQ(trimmed(values.text("SURNAME")), "Brown");

    // Equal values of a key that admits them: the first in key order, ties by record number.
    add(table, {"ann2", "Ann", "Smith"});
    // Both ann and ann2 are "Smith, Ann" under this key. get() answers one record only, the one
    // with the lower number.
    FieldLookup logins(table, "KEY", {"LOGIN"});
    values.setText("SURNAME", "Smith");
    values.setText("FIRSTNAME", "Ann");
    ASSERT_EQ(logins.get(values), 0);
    EXPECT_EQ(trimmed(values.text("LOGIN")), "ann");

    // A wrong field name is a mistake in the program and is thrown when the look-up is made. A
    // record of another definition can only be noticed when it is passed to get(), and is thrown
    // there.
    EXPECT_THROW(FieldLookup(table, "KEY", {"NOSUCH"}), std::invalid_argument);
    Record other(resourceDefinition());
    EXPECT_THROW(logins.get(other), std::invalid_argument);
    ASSERT_EQ(table.close(), 0);
    EXPECT_EQ(logins.get(values), kFileNotOpen);
    ASSERT_EQ(table.open(), 0);
    // Opening the table again doesn't revive the look-up. A new one has to be made after each
    // open.
    EXPECT_EQ(logins.get(values), kFileNotOpen);  // made for the open that ended
}

// The logins a field scan hands out, and the record numbers it gives with them.
std::vector<std::pair<std::string, std::int32_t>> scanned(FieldScan& scan, Record& values) {
    // next() writes each row into the caller's record, so the login must be copied out before the
    // next step overwrites it.
    std::vector<std::pair<std::string, std::int32_t>> rows;
    int error = 0;
    while ((error = scan.next(values)) == 0) {
        std::string login = values.text("LOGIN");
        while (!login.empty() && login.back() == ' ')
            login.pop_back();
        rows.emplace_back(login, scan.recordNumber());
    }
    // As in readAll(), the end of the rows has to be told from an error that cut them short.
    EXPECT_EQ(error, kRecordNotAvailable);
    return rows;
}

TEST_P(TableTest, AFieldScanReadsTheChosenFieldsOfTheRecordsOfGivenValuesInKeyOrder) {
    Table table = openOperators(kStaff);
    const std::int32_t ann2 = add(table, {"ann2", "Ann", "Smith"});  // ties with ann: by number
    // "Smithson" begins with "Smith" but must not appear among the Smiths: the given value is
    // compared at the field's full width and not as a beginning.
    add(table, {"eve", "Eve", "Smithson"});
    ASSERT_EQ(table.getRecord(2), 0);  // bob, the table's record last read
    // The first list names the fields whose values are given to start(), the second the fields
    // that next() fills in. KEY also has the first name, so giving the surname alone leaves the
    // rows in order of first name, with ann and ann2 tied.
    FieldScan smiths(table, "KEY", {"SURNAME"}, {"LOGIN", "OPE:NUMBER"});
    Record values(operatorsDefinition());
    values.setText("SURNAME", "Smith");
    values.setText("PASSWORD", "untouched");
    ASSERT_EQ(smiths.start(values), 0) << smiths.errorText();
    using Rows = std::vector<std::pair<std::string, std::int32_t>>;
    EXPECT_EQ(scanned(smiths, values), (Rows{{"ann", 1}, {"ann2", ann2}, {"cy", 3}}));
    EXPECT_EQ(trimmed(values.text("PASSWORD")), "untouched");
    EXPECT_EQ(trimmed(values.text("SURNAME")), "Smith");
    // Asking again after the end gives the same answer and doesn't begin the scan anew.
    EXPECT_EQ(smiths.next(values), kRecordNotAvailable);
    EXPECT_EQ(trimmed(table.record().text("LOGIN")), "bob");
    EXPECT_EQ(table.recordNumber(), 2);
    ASSERT_EQ(table.put(), 0) << "the record last read is still bob's";

    // Every record, in record-number order; a change by another table object shows at the next
    // start.
    FieldScan all(table, "", {}, {"LOGIN"});
    ASSERT_EQ(all.start(values), 0);
    EXPECT_EQ(scanned(all, values).size(), 6U);
    Table writer(operatorsDefinition(), member("ope"));
    ASSERT_EQ(writer.open(), 0);
    ASSERT_EQ(writer.getRecord(3), 0);
    writer.record().setText("SURNAME", "Brown");
    ASSERT_EQ(writer.put(), 0);
    // The scan of all records filled in only LOGIN, so SURNAME still says "Smith" here. cy has
    // become a Brown in the meantime and is no longer among the rows.
    ASSERT_EQ(smiths.start(values), 0);
    EXPECT_EQ(scanned(smiths, values), (Rows{{"ann", 1}, {"ann2", ann2}}));
    values.setText("SURNAME", "Nobody");
    // Starting on values that no record has is no error. The scan is simply empty.
    ASSERT_EQ(smiths.start(values), 0);
    EXPECT_TRUE(scanned(smiths, values).empty());

    EXPECT_THROW(FieldScan(table, "KEY", {"NOSUCH"}, {"LOGIN"}), std::invalid_argument);
    EXPECT_THROW(FieldScan(table, "NOKEY", {}, {"LOGIN"}), std::invalid_argument);
    Record other(resourceDefinition());
    EXPECT_THROW(smiths.start(other), std::invalid_argument);
    ASSERT_EQ(table.close(), 0);
    EXPECT_EQ(smiths.start(values), kFileNotOpen);
    // The failed start() left no scan to step, so next() answers as it does at the end of one.
    EXPECT_EQ(smiths.next(values), kRecordNotAvailable);
    ASSERT_EQ(table.open(), 0);
    EXPECT_EQ(smiths.start(values), kFileNotOpen);  // made for the open that ended
}

TEST_P(TableTest, AFieldScanNeitherReadsNorComparesTheLongText) {
    Table table(resourceDefinition(), member("irf"));
    ASSERT_EQ(table.create(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    // The long text is refused in both roles, as a field to be filled in and as a value to be
    // compared.
    EXPECT_THROW(FieldScan(table, "K_IRF", {}, {"LONGVARIABLE"}), std::invalid_argument);
    EXPECT_THROW(FieldScan(table, "K_IRF", {"LONGVARIABLE"}, {"VARIABLE"}), std::invalid_argument);
    table.record().setText("LANGUAGE", "enu");
    table.record().setInt32("USERCODE", 7);
    table.record().setText("VARIABLE", "key");
    table.record().setText("SHORTVARIABLE", "short");
    table.record().setLongText("long");
    ASSERT_EQ(table.add(), 0) << table.errorText();
    FieldScan users(table, "K_IRF", {"USERCODE"}, {"SHORTVARIABLE"});
    Record values(resourceDefinition());
    values.setInt32("USERCODE", 7);
    ASSERT_EQ(users.start(values), 0) << users.errorText();
    ASSERT_EQ(users.next(values), 0);
    EXPECT_EQ(trimmed(values.text("SHORTVARIABLE")), "short");
    // The stored record does have a long text, "long". The caller's record stays blank there,
    // because the scan doesn't fetch it.
    EXPECT_EQ(values.longText().find_first_not_of(' '), std::string::npos);
}

TEST_P(TableTest, AFieldLookupDuringAQuickScanLeavesTheScanWorking) {
    Table table = openOperators(kStaff);
    table.send("QUICKSCAN=on");
    // The look-up and the quick scan use the same open table. The look-up for cy comes between two
    // steps of the scan, and the scan must still go on after dee with bob, ann and cy.
    FieldLookup surnames(table, "LOGINKEY", {"SURNAME"});
    ASSERT_EQ(table.setToStart("KEY"), 0);
    ASSERT_EQ(table.next(), 0);  // dee
    Record values(operatorsDefinition());
    values.setText("LOGIN", "cy");
    ASSERT_EQ(surnames.get(values), 0);
    EXPECT_EQ(trimmed(values.text("SURNAME")), "Smith");
    EXPECT_EQ(readAll(table), (std::vector<std::string>{"bob", "ann", "cy"}));
}

TEST_F(SqliteTableTest, AFileThatIsNoDatabaseIsADriverError) {
    // The text is written under the container's own name, so that open() meets a file that exists
    // but lacks the header of an SQLite database.
    const auto path = files().write("Wrdn", std::string(8192, 'x'));
    Table table(operatorsDefinition(), member("ope"));
    EXPECT_EQ(table.open(), kDriverError);
    EXPECT_EQ(table.driverErrorCode(), SQLITE_NOTADB);
    EXPECT_EQ(table.errorText(), "file is not a database");
    // create() must not take the foreign file for an empty place and make a table in it.
    EXPECT_EQ(table.create(), kDriverError);
}

TEST_F(SqliteTableTest, ATruncatedDatabaseIsReportedNotCrashed) {
    {
        // The inner block closes the table before the file is measured and cut.
        Table table = openOperators();
        for (int i = 0; i < 600; ++i) {
            const auto login = std::to_string(i);
            add(table, {login.c_str(), "First", ("Surname" + login).c_str()});
        }
    }
    const auto size = std::filesystem::file_size(container());
    // Half of the file must still be more than 8192 bytes, so that its beginning remains readable
    // and the damage is missing pages and not a missing database.
    ASSERT_GT(size, 16384U);
    std::filesystem::resize_file(container(), size / 2);
    Table table(operatorsDefinition(), member("ope"));
    const int error = table.open();
    // Which of the two answers comes depends on whether the cut is first noticed in the records or
    // in a key. Both are orderly reports.
    EXPECT_TRUE(error == kDriverError || error == kKeysNeedRebuilding)
        << error << " " << table.errorText();
    if (error == kDriverError) {
        // SQLite's extended result codes keep the primary code in the lowest byte, and the mask
        // reduces whichever variant came back to that.
        EXPECT_EQ(table.driverErrorCode() & 0xFF, SQLITE_CORRUPT);
    }
}

TEST_F(SqliteTableTest, AReadOnlyDirectoryDeniesAccess) {
    openOperators(kStaff);
    const auto locked = files().path() / "locked";
    std::filesystem::create_directory(locked);
    // Without write permission the directory can be entered and read, but no file can be made in
    // it. The directory above is opened to other users below, since otherwise the other user would
    // fail there and not at the locked directory.
    chmod(locked.c_str(), 0555);
    chmod(files().path().c_str(), 0755);
    const auto create = [&] {
        Table table(operatorsDefinition(), (locked / "Wrdn").string() + "\\!ope");
        return table.create();
    };
    // As an ordinary user even when the tests run as root, who may write anywhere.
    const int error = warden::test::canActAsNobody() ? warden::test::runAsNobody(create) : create();
    // The permission is given back before the check, so that the directory can be removed even
    // when the check fails.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(error, kAccessDenied);
}

// The journal mode of a file of one table: a new file gets a write-ahead log, and openers keep
// the mode the file has.
std::string journalMode(const std::string& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    std::string mode;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        // The text belongs to the statement and is gone after sqlite3_finalize(), so it is copied
        // first. When there is no row the answer stays empty.
        mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return mode;
}

// A language file in table form, with one text.
void makeTextFile(const std::string& path) {
    // The table is closed when the function returns, so the file is left without a connection of
    // this process. A failed ASSERT returns only from this helper, and the test goes on.
    Table table(resourceDefinition(), path);
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    table.record().setText("FILESECTION", "Messages");
    table.record().setText("VARIABLE", "NoFile");
    table.record().setText("SHORTVARIABLE", "Fichier introuvable");
    ASSERT_EQ(table.add(), 0);
}

// Readers of a file of one table never wait for its writers: a writer that holds the file
// exclusively for its transaction leaves the readers the file as last committed.
TEST_F(SqliteTableTest, ReadersOfAFileOfOneTableDoNotWaitForItsWriters) {
    const std::string path = files().file("texts.irf");
    makeTextFile(path);
    EXPECT_EQ(journalMode(path), "wal");
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    // In write-ahead-log mode an exclusive transaction keeps out other writers but not readers.
    // The update stays uncommitted while the reader below does its work. A file given by a plain
    // path keeps its records in the SQL table "records".
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE; UPDATE records SET SHORTVARIABLE = 'changing'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(writer);
    Table reader(resourceDefinition(), path);
    reader.send("Recover=0");
    ASSERT_EQ(reader.open(OpenMode::ReadOnly), 0) << reader.errorText();
    reader.record().setText("FILESECTION", "Messages");
    reader.record().setText("VARIABLE", "NoFile");
    EXPECT_EQ(reader.get("K_IRF"), 0) << reader.errorText();
    // The reader sees the last committed text and not "changing", which is still waiting in the
    // open transaction.
    EXPECT_EQ(trimmed(reader.record().text("SHORTVARIABLE")), "Fichier introuvable");
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

// A file of one table that this user may only read, in a directory he may not write (an
// installed language file), opens for reading in its write-ahead-log mode, with no writer
// about (its log's index cannot be made) and beside one that uses it.
TEST_F(SqliteTableTest, AFileThisUserMayOnlyReadOpensForReading) {
    if (!warden::test::canActAsNobody())
        GTEST_SKIP() << "needs root, to read the file as another user";
    const std::string path = files().file("texts.irf");
    makeTextFile(path);
    // Opens and closes the table once as an ordinary writer, so that the mode is also checked
    // after a user other than the file's maker has been at it.
    ASSERT_EQ(Table(resourceDefinition(), path).open(), 0);
    EXPECT_EQ(journalMode(path), "wal") << "an opener keeps the file's mode";
    // Other users may now enter the directory and read the file but write to neither.
    chmod(files().path().c_str(), 0755);
    chmod(path.c_str(), 0644);

    // Goes through the reading as the other user and answers the number of the first step that
    // failed, or 0. The steps run apart from the test's own user, so a number is what comes back
    // and not a GoogleTest failure.
    const auto readAsNobody = [&](const char* expected) {
        return warden::test::runAsNobody([&] {
            // An open for writing is refused first, and the refusal must not stand in the way of
            // the open for reading that follows.
            Table writer(resourceDefinition(), path);
            if (writer.open() != kAccessDenied)
                return 1;
            Table table(resourceDefinition(), path);
            if (table.open(OpenMode::ReadOnly) != 0)
                return 2;
            table.record().setText("FILESECTION", "Messages");
            table.record().setText("VARIABLE", "NoFile");
            if (table.get("K_IRF") != 0 ||
                trimmed(table.record().text("SHORTVARIABLE")) != expected)
                return 3;
            // Both kinds of write are refused through a table opened for reading, even though a
            // record has just been read and put() would have one to act on.
            if (table.put() != kAccessDenied || table.add() != kAccessDenied)
                return 4;
            Table another(resourceDefinition(), path);
            if (another.open() != kAccessDenied)
                return 5;  // the reading connection serves no writer
            return 0;
        });
    };
    // No other connection is open now, so the log's index file doesn't exist and this user can't
    // make it.
    EXPECT_EQ(readAsNobody("Fichier introuvable"), 0);
    {
        Table writer(resourceDefinition(), path);
        ASSERT_EQ(writer.open(), 0);
        writer.record().setText("FILESECTION", "Messages");
        writer.record().setText("VARIABLE", "NoFile");
        ASSERT_EQ(writer.get("K_IRF"), 0);
        writer.record().setText("SHORTVARIABLE", "Fichier absent");
        ASSERT_EQ(writer.put(), 0);
        // The log and its index exist while the writer is open. The other user needs to read both,
        // since the change just committed may still be only in the log.
        chmod((path + "-shm").c_str(), 0644);
        chmod((path + "-wal").c_str(), 0644);
        EXPECT_EQ(readAsNobody("Fichier absent"), 0) << "the committed change, through the log";
    }
    // The writer has closed, and its change must still be found by the user who can only read.
    EXPECT_EQ(readAsNobody("Fichier absent"), 0);
    // A rollback journal beside the file would mean that somebody had left write-ahead-log mode on
    // the way.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// The change count counts every write of the members it watches, whoever writes them; the
// change token moves with every commit the engine can tell of (on SQLite every commit to the
// container, on PostgreSQL every commit that raised the count) and stays while nothing commits.
TEST_P(TableTest, TheChangeCountAndTokenFollowTheCommits) {
    Table operators = openOperators(kStaff);
    Table other(operatorsDefinition(), member("other"));
    ASSERT_EQ(other.create(), 0);
    ASSERT_EQ(other.open(), 0);
    EXPECT_EQ(operators.changeCount(), std::nullopt) << "no change count yet";
    // Counting has to be asked for, with the members to watch. It starts at 0, so the four records
    // added before aren't counted, and asking a second time doesn't set it back.
    ASSERT_EQ(operators.keepChangeCount({"ope"}), 0) << operators.errorText();
    ASSERT_EQ(operators.keepChangeCount({"ope"}), 0) << "made once, kept after";
    EXPECT_EQ(operators.changeCount(), 0);
    const std::optional<ChangeToken> quiet = operators.changeToken();
    ASSERT_TRUE(quiet.has_value());
    // With no commit in between, two looks must give equal tokens.
    EXPECT_EQ(operators.changeToken(), quiet);
    // A commit of another member: the count stays; SQLite's token moves with any commit.
    add(other, {"zed", "Zoe", "Zed"});
    EXPECT_EQ(operators.changeCount(), 0);
    const std::optional<ChangeToken> afterOther = operators.changeToken();
    ASSERT_TRUE(afterOther.has_value());
    // Only SQLite's token is checked here, because there any commit to the container moves it. For
    // PostgreSQL this step makes no claim about the token.
    if (GetParam() == warden::test::Engine::SQLite) {
        EXPECT_NE(afterOther, quiet);
    }
    // A write of the watched member, by another program's connection too, raises the count.
    add(operators, {"new", "Nia", "New"});
    EXPECT_EQ(operators.changeCount(), 1);
    if (GetParam() == warden::test::Engine::PostgreSQL) {
        // The delete goes straight to the database and past the Table class. That the count still
        // rises shows that the counting happens in the database itself. The record deleted is the
        // one with the highest number, the "new" just added.
        warden::test::postgresQuery(place().database().uri(),
                                    "DELETE FROM \"Wrdn\".ope WHERE \"_recno\" = (SELECT "
                                    "max(\"_recno\") FROM \"Wrdn\".ope)");
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(files().file("Wrdn").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "DELETE FROM ope WHERE \"_recno\" = (SELECT max(\"_recno\") FROM "
                               "ope)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // The token to compare with was taken before the add and the delete, so news of either is
    // enough to end the loop.
    const std::optional<ChangeToken> before = afterOther;
    std::optional<ChangeToken> now = operators.changeToken();
    // A notification from the server may take a moment to arrive. The loop looks up to 200 times
    // with 5 ms in between, about a second at the most, and stops as soon as the token has moved.
    for (int look = 0; look < 200 && now == before; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a notification's way
        now = operators.changeToken();
    }
    EXPECT_NE(now, before);
    // One for the add and one for the delete. The add to the other member isn't in it.
    EXPECT_EQ(operators.changeCount(), 2);
}

TEST_P(TableTest, ReadOnlyOpensRefuseWrites) {
    openOperators(kStaff);
    Table table(operatorsDefinition(), member("ope"));
    ASSERT_EQ(table.open(OpenMode::ReadOnly), 0);
    // Reading still works, and it gives put() and remove() a current record, so that their refusal
    // comes from the open mode and not from having nothing to write.
    ASSERT_EQ(table.getRecord(1), 0);
    EXPECT_EQ(table.put(), kAccessDenied);
    EXPECT_EQ(table.add(), kAccessDenied);
    EXPECT_EQ(table.remove(), kAccessDenied);
}

TEST_P(TableTest, DenyWriteKeepsOtherWritersOut) {
    openOperators(kStaff).close();
    Table holder(operatorsDefinition(), member("ope"));
    ASSERT_EQ(holder.open(OpenMode::DenyWrite), 0);
    Table writer(operatorsDefinition(), member("ope"));
    // With no time allowed for recovery the refused open should answer at once and not hold up the
    // test.
    writer.send("Recover=0");
    EXPECT_EQ(writer.open(), kFileLocked);
    EXPECT_EQ(writer.errorText(), "File Is Locked");
    Table reader(operatorsDefinition(), member("ope"));
    // Denying writes doesn't shut out readers.
    ASSERT_EQ(reader.open(OpenMode::ReadOnly), 0);
    ASSERT_EQ(holder.close(), 0);
    // The same object that was refused can simply open again once the holder has closed.
    EXPECT_EQ(writer.open(), 0);
    Table second(operatorsDefinition(), member("ope"));
    second.send("Recover=0");
    // The rule holds the other way round too: nobody can deny writes while another table object is
    // open for writing.
    EXPECT_EQ(second.open(OpenMode::DenyWrite), kFileLocked) << "a writer is there";
}

TEST(OpenModeTest, ClassicModeNumbers) {
    // The numbers can't be judged by one hexadecimal digit alone: 0x40 and 0x42 share the first
    // and give different modes, while 0x12 and 0x22 differ in it and give the same one.
    EXPECT_EQ(openModeFromNumber(0), OpenMode::Shared);
    EXPECT_EQ(openModeFromNumber(0x42), OpenMode::Shared);
    EXPECT_EQ(openModeFromNumber(0x22), OpenMode::DenyWrite);
    EXPECT_EQ(openModeFromNumber(0x12), OpenMode::DenyWrite);
    EXPECT_EQ(openModeFromNumber(0x40), OpenMode::ReadOnly);
}

// --- Damaged keys --------------------------------------------------------------------------------

class DamagedKeyTest : public SqliteTableTest {
  protected:
    // Changes one byte of the SURNAME "Jones" inside the index OPE:KEY's b-tree page, on disk,
    // keeping the index in order: the record is then missing from its key.
    void damageNameKey() {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(container().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        // The schema gives the page where the index begins. With only four records the index has a
        // single page, so the root page holds the entries themselves.
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name='ope.KEY'",
                                     -1, &statement, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        const auto rootPage = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        // Pages still in a write-ahead log would hide a change made in the database file. The
        // checkpoint moves them into the file and empties the log, so that the bytes read below
        // are the ones in force.
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);

        std::fstream file(container(), std::ios::in | std::ios::out | std::ios::binary);
        // Reading through stream buffer iterators leaves the stream's end-of-file flag alone, so
        // seekp() still works afterwards on the same stream.
        std::string contents((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
        const std::size_t pageSize = 4096;
        // SQLite counts pages from 1, so page n begins at byte (n - 1) * 4096. Page 3, for
        // example, begins at 8192.
        const std::string page = contents.substr((rootPage - 1) * pageSize, pageSize);
        const auto at = page.find("Jones ");
        ASSERT_NE(at, std::string::npos);
        // A second "Jones " on the page would leave it open which entry is being changed.
        ASSERT_EQ(page.find("Jones ", at + 1), std::string::npos);
        // Five bytes on from the J is the first blank of the padding. It becomes '!', the byte
        // right after the blank, so the entry no longer equals the record's surname but keeps its
        // place in the order.
        file.seekp(static_cast<std::streamoff>((rootPage - 1) * pageSize + at + 5));
        file.put('!');  // "Jones!..." still sorts between "Adams" and "Smith"
    }
};

TEST_F(DamagedKeyTest, OpenFindsTheDamageAndRebuildMendsIt) {
    openOperators(kStaff).close();
    damageNameKey();
    Table table(operatorsDefinition(), member("ope"));
    // The index is still well formed, so the damage shows only when its entries are compared with
    // the records.
    EXPECT_EQ(table.open(), kKeysNeedRebuilding);
    EXPECT_EQ(table.errorText(), "Key Files Must Be Rebuilt");
    // The open was refused, so the rebuild has to work on a table that isn't open. The open after
    // it then succeeds.
    ASSERT_EQ(table.rebuildKeys(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    table.record().clear();
    table.record().setText("SURNAME", "Jones");
    table.record().setText("FIRSTNAME", "Bob");
    EXPECT_EQ(table.get("KEY"), 0);
    EXPECT_EQ(table.records(), 4);
}

TEST_F(DamagedKeyTest, AKeyCheckByRereadingARecordSeesTheDamage) {
    Table table = openOperators(kStaff);
    // Here the file is changed underneath a table that is already open, so the check made by
    // open() can't help and a look-up has to reveal the damage.
    damageNameKey();
    // The way the language file checks its key: read the second record physically, then look it
    // up by its own key values.
    ASSERT_EQ(table.getRecord(2), 0);
    EXPECT_EQ(table.get("KEY"), kRecordNotFound);
    // Rebuilding an open table leaves it open: the read that follows needs no new open.
    ASSERT_EQ(table.rebuildKeys(), 0) << table.errorText();
    ASSERT_EQ(table.getRecord(2), 0);
    EXPECT_EQ(table.get("KEY"), 0);
}

// A table too large for the open to check whole (3,000 records), whose pages lie in the middle
// of its b-trees. damagePageInTheMiddle() overwrites the header of one leaf page of the table's
// own b-tree ("ope") or of its key's index ("ope.KEY") and answers the surnames stored on it.
class DamagedPageTest : public SqliteTableTest {
  protected:
    // Large enough that the trees have many leaf pages and that one in the middle is none of those
    // the open reads.
    static constexpr int kRecords = 3000;

    void SetUp() override {
        SqliteTableTest::SetUp();
        Table table = openOperators();
        // One transaction around all the adds makes them a single commit and not 3,000.
        ASSERT_EQ(table.begin(), 0);
        for (int i = 0; i < kRecords; ++i) {
            char surname[16];
            // The zeros in front make byte order the same as number order, from S00000 to S02999.
            // All the surnames begin with "S0" and have six characters, which
            // damagePageInTheMiddle() relies on.
            std::snprintf(surname, sizeof surname, "S%05d", i);
            add(table, {std::to_string(i).c_str(), "First", surname});
        }
        ASSERT_EQ(table.commit(), 0);
    }

    std::vector<std::string> damagePageInTheMiddle(const std::string& btree) {
        return warden::test::damageLeafInTheMiddle(container(), btree, "S0", 6);
    }

    // Looks one record up by its full key. SetUp() gave all records the first name "First", and it
    // must be set here because get() compares both components.
    static int getBySurname(Table& table, const std::string& surname) {
        table.record().clear();
        table.record().setText("SURNAME", surname);
        table.record().setText("FIRSTNAME", "First");
        return table.get("KEY");
    }
};

// The open's check reads only the ends of each b-tree, so it opens; the first statement that
// reaches the damaged index page answers 46, as does every later open, until the rebuild.
TEST_F(DamagedPageTest, AnIndexPageTheOpenDoesNotReadIsFoundWhenAStatementReachesIt) {
    const std::vector<std::string> surnames = damagePageInTheMiddle("ope.KEY");
    ASSERT_FALSE(surnames.empty());
    // The entry in the middle of the damaged page is certain to lie on that page, and so the
    // look-up for it has to go there.
    const std::string surname = surnames[surnames.size() / 2];
    {
        Table table(operatorsDefinition(), member("ope"));
        ASSERT_EQ(table.open(), 0) << table.errorText();
        // The first surname lies at the start of the index on an undamaged page, so this look-up
        // still works and the key isn't condemned too early.
        EXPECT_EQ(getBySurname(table, "S00000"), 0);
        EXPECT_EQ(getBySurname(table, surname), kKeysNeedRebuilding);
        EXPECT_EQ(table.errorText(), "Key Files Must Be Rebuilt");
    }
    Table table(operatorsDefinition(), member("ope"));
    // A new object is told at once, without a look-up, although this open has no more reason to
    // read the damaged page than the first had. The finding must have been kept beyond the object
    // that made it.
    EXPECT_EQ(table.open(), kKeysNeedRebuilding);
    ASSERT_EQ(table.rebuildKeys(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    EXPECT_EQ(getBySurname(table, surname), 0);
    EXPECT_EQ(trimmed(table.record().text("SURNAME")), surname);
    EXPECT_EQ(table.records(), kRecords);
    table.setToStart("KEY");
    // Going through the whole key shows that the rebuilt index leads to all 3,000 records, which
    // one look-up and the record count don't.
    EXPECT_EQ(readAll(table).size(), static_cast<std::size_t>(kRecords));

    // SQLite's own check runs on a separate connection. It answers a single row, "ok", when it
    // finds nothing wrong in the file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(container().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
}

// Damage in the records themselves is no key to rebuild: 90, and the next open is not told to
// rebuild.
TEST_F(DamagedPageTest, ADamagedPageOfTheRecordsStaysADriverError) {
    const std::vector<std::string> surnames = damagePageInTheMiddle("ope");
    ASSERT_FALSE(surnames.empty());
    {
        Table table(operatorsDefinition(), member("ope"));
        ASSERT_EQ(table.open(), 0) << table.errorText();
        // The index is intact and leads to the record, and the damage is met only when the
        // record's own page is read. Rebuilding the keys couldn't bring that page back.
        EXPECT_EQ(getBySurname(table, surnames[surnames.size() / 2]), kDriverError);
        EXPECT_EQ(table.driverErrorCode() & 0xFF, SQLITE_CORRUPT);
    }
    Table table(operatorsDefinition(), member("ope"));
    EXPECT_EQ(table.open(), 0) << table.errorText();
}

// A table too large for the open to check whole, made with its surnames in the order of the
// record numbers or in the opposite order, and one index entry changed on disk (keeping the
// index in order): the record at one end of either order is then missing from its key.
class DamagedEndOfKeyTest : public SqliteTableTest,
                            public ::testing::WithParamInterface<std::tuple<bool, bool>> {
  protected:
    static constexpr int kRecords = 1200;

    // The first half of the parameter says whether surnames rise with the record numbers, the
    // second whether the lowest or the highest surname's entry is damaged.
    bool surnamesAscend() const { return std::get<0>(GetParam()); }
    bool damageFirstEntry() const { return std::get<1>(GetParam()); }

    static std::string surnameOf(int i) {
        char surname[16];
        std::snprintf(surname, sizeof surname, "S%06d", i);
        return surname;
    }

    void SetUp() override {
        SqliteTableTest::SetUp();
        Table table = openOperators();
        ASSERT_EQ(table.begin(), 0);
        for (int i = 0; i < kRecords; ++i) {
            // In the opposite order the first record gets 1200 - 1 - 0 = 1199 and the last gets 0.
            const int n = surnamesAscend() ? i : kRecords - 1 - i;
            add(table, {std::to_string(i).c_str(), "First", surnameOf(n).c_str()});
        }
        ASSERT_EQ(table.commit(), 0);
    }

    // Changes the last blank of the surname's entry in a leaf page of an index to '!'.
    void damageEntryOf(const std::string& surname) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(container().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        std::fstream file(container(), std::ios::in | std::ios::out | std::ios::binary);
        const std::string contents((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        const std::size_t pageSize = 4096;
        std::string field = surname;
        // SURNAME is stored 20 characters wide. S000000 has 7, so 13 blanks follow, and searching
        // for the whole field makes sure that its last byte is one of them.
        field.resize(20, ' ');
        int changed = 0;
        // The whole file is searched, because the same field stands in the record as well as in
        // the key, and only the copy in the key may be changed.
        for (auto at = contents.find(field); at != std::string::npos;
             at = contents.find(field, at + 1)) {
            const std::size_t page = at / pageSize;
            // The first byte of a page tells its kind. On the first page the database header of
            // 100 bytes comes before it. A match at byte 10000 lies on the page that begins at
            // 8192, so its kind is read there.
            const char type = contents[page * pageSize + (page == 0 ? 100 : 0)];
            if (type == 0x0A) {  // an index's leaf page
                // Changing only the last of the 20 characters keeps the entry below the next
                // surname: S000000 with a '!' at its end still sorts before S000001.
                file.seekp(static_cast<std::streamoff>(at + field.size() - 1));
                file.put('!');
                ++changed;
            }
        }
        // None changed would mean an undamaged file and a test of nothing. More than one would
        // mean that other entries were hit too.
        ASSERT_EQ(changed, 1);
    }
};

TEST_P(DamagedEndOfKeyTest, TheOpenFindsItAndTheRebuildMendsIt) {
    // Between them the four cases lose the first or the last record from one end of the key or the
    // other. With descending surnames, for example, the lowest surname belongs to record 1200.
    damageEntryOf(surnameOf(damageFirstEntry() ? 0 : kRecords - 1));
    Table table(operatorsDefinition(), member("ope"));
    EXPECT_EQ(table.open(), kKeysNeedRebuilding) << table.errorText();
    ASSERT_EQ(table.rebuildKeys(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    table.setToStart("KEY");
    EXPECT_EQ(readAll(table).size(), static_cast<std::size_t>(kRecords));
}

// Combining two booleans gives four cases, and the function below builds a distinct name for each,
// such as AscendingFirst or DescendingLast.
INSTANTIATE_TEST_SUITE_P(Orders, DamagedEndOfKeyTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& order) {
                             return std::string(std::get<0>(order.param) ? "Ascending"
                                                                         : "Descending") +
                                    (std::get<1>(order.param) ? "First" : "Last");
                         });

TEST_F(DamagedKeyTest, RebuildOfAMissingTableIsNotFound) {
    // The fixture makes only the place for a table set and no table, so the rebuild has nothing to
    // work on and must say so.
    Table table(operatorsDefinition(), member("ope"));
    EXPECT_EQ(table.rebuildKeys(), kFileNotFound);
}

}  // namespace
}  // namespace warden::tables
