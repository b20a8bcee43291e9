// What only the PostgreSQL engine has: its locations, the validity of its keys, a server that
// stops and starts again under an open table set, and key order that agrees with the embedded
// engine's record for record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tables/table.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"
#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;
using warden::test::Engine;

// Runs the table driver against a real PostgreSQL server, and for key order against SQLite as
// well. The first fixture gives each test a fresh table set, while the restart fixture starts a
// server of its own that the tests stop and start under an open table. The tests work through the
// public Table calls and check both the returned error and errorText(). Several go behind the
// driver with plain SQL, to read what it stored or to put the database into a state that the
// driver then has to notice. Without a server the tests skip themselves in SetUp.
class PostgresTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!warden::test::postgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        // Made only after the skip above, which returns from SetUp, so place stays empty on a
        // machine without a server.
        place.emplace(Engine::PostgreSQL);
    }

    std::string member(const std::string& name) const { return place->container() + "\\!" + name; }

    // It returns void because ASSERT_EQ needs that. A failed assertion leaves only this helper,
    // and the calling test goes on. Clearing first keeps fields of the previous record out of the
    // new one.
    static void addOperator(Table& table, const std::string& login, const std::string& surname) {
        table.record().clear();
        table.record().setText("LOGIN", login);
        table.record().setText("SURNAME", surname);
        ASSERT_EQ(table.add(), 0) << table.errorText();
    }

    std::optional<warden::test::TableSetPlace> place;
};

TEST_F(PostgresTableTest, LocationsThatCannotBeKeptAreRefusedWithTheReason) {
    const std::string host = "?host=" + warden::test::postgresHost();
    // Each reason is a piece of text that errorText() must contain. The password is tried both
    // before the host and as a parameter. 1100 letters push the location past 1024, and 64 letters
    // are one more than the 63 bytes PostgreSQL allows in a name.
    const struct {
        std::string container;
        std::string reason;
    } cases[] = {
        {"postgresql://warden:secret@/postgres" + host + "/Wrdn", "password"},
        {"postgresql:///postgres" + host + "&password=secret/Wrdn", "password"},
        {"postgresql:///postgres" + host + "&application_name=" + std::string(1100, 'x') + "/Wrdn",
         "longer than 1024"},
        {"postgresql:///postgres" + host + "/" + std::string(64, 'W'), "cannot name"},
        {"postgresql://", "no container"},
    };
    for (const auto& [container, reason] : cases) {
        // Shortened because one of the containers has more than 1100 characters.
        SCOPED_TRACE(container.substr(0, 120));
        Table table(operatorsDefinition(), container + "\\!ope");
        EXPECT_EQ(table.create(), kInvalidFilename);
        EXPECT_EQ(table.open(), kInvalidFilename);
        EXPECT_NE(table.errorText().find(reason), std::string::npos) << table.errorText();
        // Only the first two cases carry this word; the refusal must explain itself without
        // repeating the password.
        EXPECT_EQ(table.errorText().find("secret"), std::string::npos) << "never shown";
    }
}

TEST_F(PostgresTableTest, AServerThatCannotBeReachedIsADriverErrorWithLibpqsMessage) {
    // libpq takes a host that begins with a slash as the directory of a Unix socket, so this fails
    // without any network, and the message names the directory.
    Table table(operatorsDefinition(), "postgresql:///sales?host=/nonexistent/Wrdn\\!ope");
    EXPECT_EQ(table.open(), kDriverError);
    EXPECT_NE(table.errorText().find("/nonexistent"), std::string::npos) << table.errorText();
}

TEST_F(PostgresTableTest, TheTablesAreASchemaThatStandardToolsRead) {
    Table table(operatorsDefinition(), member("ope"));
    ASSERT_EQ(table.create(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0);
    // The explicit length 3 keeps the NUL and the b after it; a plain literal would end at the
    // NUL.
    addOperator(table, std::string("a\0b", 3), "Smith");
    // The bytes are read back as hex: 61 00 62 is the login with its NUL, and five times 20 are
    // the blanks that fill the field to 8 bytes. The 1 is the record number. Wrdn is quoted
    // because PostgreSQL folds unquoted names to lower case.
    EXPECT_EQ(warden::test::postgresQuery(
                  place->database().uri(),
                  "SELECT encode(\"LOGIN\", 'hex') || ' ' || \"_recno\" FROM \"Wrdn\".ope"),
              "6100622020202020 1");
}

TEST_F(PostgresTableTest, AnInvalidKeyIsError46AndTheRebuildMendsIt) {
    {
        // This table lives in its own block, so it is gone before the catalog is changed behind
        // the driver's back.
        Table table(operatorsDefinition(), member("ope"));
        ASSERT_EQ(table.create(), 0);
        ASSERT_EQ(table.open(), 0);
        addOperator(table, "ann", "Smith");
        addOperator(table, "bob", "Jones");
    }
    const std::string database = place->database().uri();
    // Marks the index as not valid directly in the catalog, the state a failed concurrent build
    // leaves. The dot belongs to the index name, so the whole of ope.KEY stands in one pair of
    // quotes.
    warden::test::postgresQuery(database,
                                "UPDATE pg_index SET indisvalid = false WHERE indexrelid = "
                                "'\"Wrdn\".\"ope.KEY\"'::regclass");
    Table table(operatorsDefinition(), member("ope"));
    EXPECT_EQ(table.open(), kKeysNeedRebuilding);
    // The rebuild works on a table whose open has just been refused; the open after it shows that
    // the keys are accepted again.
    ASSERT_EQ(table.rebuildKeys(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    table.record().clear();
    table.record().setText("SURNAME", "Jones");
    EXPECT_EQ(table.get("KEY"), 0);

    // A unique key whose records are no longer unique cannot be rebuilt: 40.
    warden::test::postgresQuery(database, "DROP INDEX \"Wrdn\".\"ope.LOGINKEY\"");
    // Gives both records the same login, four letters and four blanks for the 8 bytes of the
    // field. The unique index had to be dropped first, or it would refuse this update.
    warden::test::postgresQuery(database, "UPDATE \"Wrdn\".ope SET \"LOGIN\" = 'same    '");
    // Building it concurrently fails on the duplicates and leaves the index behind, not valid.
    EXPECT_THROW(warden::test::postgresQuery(database,
                                             "CREATE UNIQUE INDEX CONCURRENTLY \"ope.LOGINKEY\" "
                                             "ON \"Wrdn\".ope (\"LOGIN\")"),
                 std::runtime_error);
    // The table is still open from the rebuild above, and the state of the keys is reported by
    // open, so it has to be opened anew.
    ASSERT_EQ(table.close(), 0);
    EXPECT_EQ(table.open(), kKeysNeedRebuilding);
    EXPECT_EQ(table.rebuildKeys(), kDuplicateKey);
}

TEST_F(PostgresTableTest, ATransactionTheServerGaveUpOnIsNeverReportedAsCommitted) {
    const TableDefinition values{"VAL", {Field::int32("VALUE")}, {{"KEY", {"VALUE"}}}};
    Table table(values, member("val"));
    ASSERT_EQ(table.create(), 0);
    ASSERT_EQ(table.open(), 0);
    // A rule of the database that the driver does not know: the second write breaks it.
    warden::test::postgresQuery(place->database().uri(),
                                "ALTER TABLE \"Wrdn\".val ADD CHECK (\"VALUE\" <> 99)");
    ASSERT_EQ(table.begin(), 0);
    table.record().setInt32("VALUE", 1);
    ASSERT_EQ(table.add(), 0);
    table.record().setInt32("VALUE", 99);
    EXPECT_EQ(table.add(), kDriverError);
    // PostgreSQL answers a COMMIT in a failed transaction by rolling back, without raising an
    // error. The driver has to notice this and report it, or the caller would believe that the
    // value 1 was kept.
    EXPECT_EQ(table.commit(), kDriverError);
    EXPECT_NE(table.errorText().find("rolled back"), std::string::npos) << table.errorText();
    EXPECT_EQ(table.records(), 0);

    // And a refusal by a unique key leaves the transaction usable, as on SQLite.
    Table operators(operatorsDefinition(), member("ope"));
    ASSERT_EQ(operators.create(), 0);
    ASSERT_EQ(operators.open(), 0);
    ASSERT_EQ(operators.begin(), 0);
    addOperator(operators, "ann", "Smith");
    // The record still holds the fields of the first add, so this second add repeats the login and
    // breaks the unique key.
    operators.record().setText("LOGIN", "ann");
    EXPECT_EQ(operators.add(), kDuplicateKey);
    addOperator(operators, "bob", "Jones");
    ASSERT_EQ(operators.commit(), 0) << operators.errorText();
    // Ann and bob are kept; the refused duplicate cost neither the add before it nor the one after
    // it.
    EXPECT_EQ(operators.records(), 2);
}

TEST_F(PostgresTableTest, KeyOrderIsTheSameOnBothEnginesRecordForRecord) {
    // Text components of any bytes (NUL, blanks, bytes above 127), numbers of both signs, and
    // many equal values, so that ties are broken by record number.
    const TableDefinition mixed{"MIX",
                                {Field::text("NAME", 6), Field::int16("SMALL"),
                                 Field::int32("LARGE"), Field::text("CODE", 3)},
                                {{"NAMES", {"NAME", "SMALL"}},
                                 {"NUMBERS", {"LARGE", "CODE"}},
                                 {"CODES", {"CODE", "NAME", "LARGE"}, Duplicates::Refused}}};
    warden::test::TableSetPlace embedded(Engine::SQLite);
    Table onSqlite(mixed, embedded.container() + "\\!mix");
    Table onPostgres(mixed, member("mix"));
    for (Table* table : {&onSqlite, &onPostgres}) {
        ASSERT_EQ(table->create(), 0) << table->errorText();
        ASSERT_EQ(table->open(), 0) << table->errorText();
        ASSERT_EQ(table->begin(), 0);
    }
    // A fixed seed gives the same number sequence on each run, so a difference between the engines
    // can be reproduced.
    std::mt19937 random(16);
    // The length is given because the text begins with a NUL, which would otherwise make the
    // alphabet empty.
    const std::string alphabet("\0 aAz\x7F\x80\xE9\xFF", 9);
    const auto someText = [&](std::size_t size) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += alphabet[random() % alphabet.size()];
        return text;
    };
    for (int i = 0; i < 1000; ++i) {
        // Two characters out of 9 give 81 names, and with the 7 values of SMALL at most 567
        // different NAMES keys. A thousand records must therefore repeat some of them.
        const std::string name = someText(2);
        // The remainder is made a signed int before 3 is taken off, which gives -3 to 3.
        const auto small = static_cast<std::int16_t>(static_cast<int>(random() % 7) - 3);
        // Yields either the lowest int32 plus 0 to 4, or 7 to 11. The lowest value is written as a
        // subtraction because 2147483648 does not fit an int.
        const auto large = static_cast<std::int32_t>(random() % 2 ? -2147483647 - 1 : 7) +
                           static_cast<std::int32_t>(random() % 5);
        // The codes 0 to 999 are all different, as CODES demands, and just fit the 3 characters of
        // the field. More records would need a wider CODE.
        const std::string code = std::to_string(i);
        // Both tables get the same values in the same order, so equal records also have equal
        // record numbers and the scans can be compared directly.
        for (Table* table : {&onSqlite, &onPostgres}) {
            table->record().setText("NAME", name);
            table->record().setInt16("SMALL", small);
            table->record().setInt32("LARGE", large);
            table->record().setText("CODE", code);
            ASSERT_EQ(table->add(), 0) << table->errorText();
        }
    }
    for (Table* table : {&onSqlite, &onPostgres})
        ASSERT_EQ(table->commit(), 0);

    // Collects record number and raw bytes from one end of the key to the other. The loop stops at
    // any error, not just at the end, which is why the number of records is checked below.
    const auto scan = [](Table& table, const std::string& key, bool forward) {
        std::vector<std::pair<std::int32_t, std::string>> seen;
        EXPECT_EQ(forward ? table.setToStart(key) : table.setToEnd(key), 0);
        while ((forward ? table.next() : table.previous()) == 0) {
            const auto bytes = table.record().bytes();
            seen.emplace_back(table.recordNumber(), std::string(bytes.begin(), bytes.end()));
        }
        return seen;
    };
    for (const std::string key : {"NAMES", "NUMBERS", "CODES"}) {
        for (const bool forward : {true, false}) {
            SCOPED_TRACE(key + (forward ? " forward" : " backward"));
            const auto expected = scan(onSqlite, key, forward);
            ASSERT_EQ(expected.size(), 1000U);
            // Compared inside EXPECT_TRUE so that a failure does not print the binary records.
            EXPECT_TRUE(scan(onPostgres, key, forward) == expected);
            onPostgres.send("QUICKSCAN=on");
            EXPECT_TRUE(scan(onPostgres, key, forward) == expected) << "in batches";
            // Switched off again so that the next round's first scan reads without batches.
            onPostgres.send("QUICKSCAN=off");
        }
    }
}

// A private server, so that stopping it disturbs no other test.
class ServerRestartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!warden::test::postgresAvailable())
            GTEST_SKIP() << "the test command provides PostgreSQL (scripts/with-postgres)";
        server.emplace();
        name = server->uri() + "/Wrdn\\!ope";
    }

    std::optional<warden::test::PostgresServer> server;
    std::string name;
};

TEST_F(ServerRestartTest, TheNextOperationSucceedsOrSaysSoAndNothingCommittedIsLost) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.create(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    // Unlike addOperator above, this hands the error back, because some of the adds below are
    // meant to fail.
    const auto add = [&](const std::string& login) {
        table.record().clear();
        table.record().setText("LOGIN", login);
        table.record().setText("SURNAME", "Kept");
        return table.add();
    };
    ASSERT_EQ(add("ann"), 0);

    // Idle while the server restarts: the next read and the next write work on a new session.
    server->stop();
    server->start();
    table.record().setText("LOGIN", "ann");
    ASSERT_EQ(table.get("LOGINKEY"), 0) << table.errorText();
    ASSERT_EQ(add("bob"), 0) << table.errorText();
    table.record().setText("SURNAME", "Changed");
    EXPECT_EQ(table.put(), 0) << "the record last read keeps its revision across sessions";

    // Inside a transaction the session's work is lost with it: a clear error, never a silent
    // commit, and nothing committed before is touched.
    ASSERT_EQ(table.begin(), 0);
    ASSERT_EQ(add("cy"), 0);
    server->stop();
    server->start();
    EXPECT_EQ(table.commit(), kDriverError);
    EXPECT_NE(table.errorText().find("connection"), std::string::npos) << table.errorText();
    // Counting already runs on a new session: the failed commit has ended the lost transaction.
    // Ann and bob remain, cy does not.
    EXPECT_EQ(table.records(), 2) << table.errorText();
    table.record().setText("LOGIN", "bob");
    EXPECT_EQ(table.get("LOGINKEY"), 0);
    table.record().setText("LOGIN", "cy");
    EXPECT_EQ(table.get("LOGINKEY"), kRecordNotFound);

    // A read that meets the lost session fails, and so does every write after it until the
    // transaction ends: none of them is made outside the transaction on a new session.
    ASSERT_EQ(table.begin(), 0);
    ASSERT_EQ(add("dan"), 0);
    server->stop();
    server->start();
    table.record().setText("LOGIN", "ann");
    // Ann is committed and would be found on a new session, so the error shows that the driver
    // does not quietly reconnect inside a transaction.
    EXPECT_EQ(table.get("LOGINKEY"), kDriverError);
    EXPECT_EQ(add("eve"), kDriverError) << "not committed on its own";
    EXPECT_EQ(table.commit(), kDriverError);
    EXPECT_EQ(table.records(), 2) << table.errorText();
    table.record().setText("LOGIN", "eve");
    EXPECT_EQ(table.get("LOGINKEY"), kRecordNotFound);

    // A DenyWrite hold is taken again on the new session.
    Table holder(operatorsDefinition(), name);
    // Closed first, so that holder is the only one with the table open.
    ASSERT_EQ(table.close(), 0);
    ASSERT_EQ(holder.open(OpenMode::DenyWrite), 0);
    server->stop();
    server->start();
    // This statement brings up the new session and with it the hold. It must come before the peer
    // starts, which could otherwise take the table first.
    EXPECT_EQ(holder.records(), 2) << holder.errorText();
    // Another program (the peer of the sharing tests) is kept out.
    const std::string command = std::string(TABLES_PEER) + " '" + name + "' hold shared 0";
    // The peer opens the table, prints the error number of that open and ends at once, since it
    // holds for 0 seconds. A 0 would mean that it got in.
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
    pclose(peer);
    EXPECT_EQ(std::string(line), "32\n");
}

TEST_F(ServerRestartTest, AHoldAnotherProgramTookDuringARestartKeepsTheTableOutUntilItIsBack) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.create(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    server->stop();
    server->start();
    // Before this program's next statement, another one takes the table for itself.
    const std::string command = std::string(TABLES_PEER) + " '" + name + "' hold deny-write 3";
    FILE* peer = popen(command.c_str(), "r");
    ASSERT_NE(peer, nullptr);
    char line[64] = {};
    // Waits for the peer's line, which is printed once its open is done, so the hold is in place
    // before the statements below. They have to run within the 3 seconds it lasts.
    ASSERT_NE(fgets(line, sizeof line, peer), nullptr);
    EXPECT_EQ(std::string(line), "0\n");
    const auto add = [&](const std::string& login) {
        table.record().clear();
        table.record().setText("LOGIN", login);
        table.record().setText("SURNAME", "Late");
        return table.add();
    };
    // The count has no room for an error number, so a failure shows as -1 and lastError() tells
    // the reason.
    EXPECT_EQ(table.records(), -1) << "the read meets the new session";
    EXPECT_EQ(table.lastError(), kFileLocked) << table.errorText();
    EXPECT_EQ(add("ann"), kFileLocked) << "never written without the table's hold";
    pclose(peer);  // its hold ends with it
    // The same Table object recovers without being closed and opened again, and the count of 1
    // below shows that the refused add left nothing behind.
    EXPECT_EQ(add("ann"), 0) << table.errorText();
    EXPECT_EQ(table.records(), 1);
}

TEST_F(ServerRestartTest, TheFirstWriteAfterARestartWhileIdleRunsOnANewSession) {
    Table table(operatorsDefinition(), name);
    ASSERT_EQ(table.create(), 0) << table.errorText();
    ASSERT_EQ(table.open(), 0) << table.errorText();
    server->stop();
    server->start();
    table.record().clear();
    table.record().setText("LOGIN", "ann");
    // Here a write is the first statement to meet the dead session, with no read before it to
    // bring up a new one. One record afterwards shows that it was stored exactly once.
    EXPECT_EQ(table.add(), 0) << table.errorText();
    EXPECT_EQ(table.records(), 1) << table.errorText();
}

}  // namespace
}  // namespace warden::tables
