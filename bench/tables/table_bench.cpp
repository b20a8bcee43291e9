// The keyed-table driver against raw prepared SQLite on the same 10,000-record table: a get by
// key against a point look-up, and a step in key order against stepping one SQLite statement.
// Both sides copy every field of the record they read.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/support/figures.h"
#include "bench/support/raw_sqlite.h"
#include "bench/support/scratch_directory.h"
#include "tables/table.h"

namespace {

using warden::bench::Figure;
using warden::bench::RawConnection;
using warden::bench::ScratchDirectory;

using warden::tables::Duplicates;
using warden::tables::Field;
using warden::tables::Table;
using warden::tables::TableDefinition;

constexpr int kRecords = 10000;

const TableDefinition& operatorsDefinition() {
    static const TableDefinition definition{
        "OPE",
        {Field::text("LOGIN", 8), Field::text("FIRSTNAME", 20), Field::text("SURNAME", 20),
         Field::text("PASSWORD", 12), Field::int16("NUMBER")},
        {{"KEY", {"SURNAME", "FIRSTNAME"}, Duplicates::Allowed},
         {"LOGINKEY", {"LOGIN"}, Duplicates::Refused}}};
    return definition;
}

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// A 10,000-record operator table in a temporary directory, made once per run.
struct Fixture {
    Fixture() {
        container = directory.file("Wrdn");
        Table table(operatorsDefinition(), container + "\\!ope");
        table.create();
        table.open();
        std::mt19937 random(7);
        table.begin();
        for (int i = 0; i < kRecords; ++i) {
            auto& record = table.record();
            record.clear();
            logins.push_back(padded("u" + std::to_string(i), 8));
            record.setText("LOGIN", logins.back());
            record.setText("FIRSTNAME", "First" + std::to_string(random() % 1000));
            record.setText("SURNAME", "Surname" + std::to_string(random() % 5000));
            record.setInt16("NUMBER", static_cast<std::int16_t>(i));
            table.add();
        }
        table.commit();
        std::shuffle(logins.begin(), logins.end(), random);
    }
    ScratchDirectory directory{"warden-tables-bench"};
    std::string container;
    std::vector<std::string> logins;
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

// Copies a row of (recno, revision, LOGIN, FIRSTNAME, SURNAME, PASSWORD, NUMBER) into a record.
void copyRow(sqlite3_stmt* row, char* record) {
    static constexpr std::size_t kWidths[] = {8, 20, 20, 12};
    std::size_t offset = 0;
    for (int column = 0; column < 4; ++column) {
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column + 2));
        std::memcpy(record + offset, sqlite3_column_blob(row, column + 2),
                    std::min(size, kWidths[column]));
        offset += kWidths[column];
    }
    const auto number = static_cast<std::uint16_t>(sqlite3_column_int(row, 6));
    record[60] = static_cast<char>(number & 0xFF);
    record[61] = static_cast<char>(number >> 8);
    benchmark::DoNotOptimize(sqlite3_column_int64(row, 0) + sqlite3_column_int64(row, 1));
}

constexpr const char* kColumns =
    "SELECT \"_recno\",\"_revision\",\"LOGIN\",\"FIRSTNAME\",\"SURNAME\",\"PASSWORD\",\"NUMBER\" "
    "FROM ope ";

void TableGetByKey(benchmark::State& state) {
    const auto& logins = fixture().logins;
    Table table(operatorsDefinition(), fixture().container + "\\!ope");
    table.open();
    std::size_t next = 0;
    for (auto _ : state) {
        table.record().setText("LOGIN", logins[next]);
        if (table.get("LOGINKEY") != 0)
            state.SkipWithError("get failed");
        benchmark::DoNotOptimize(table.record().bytes().data());
        next = (next + 1) % logins.size();
    }
}
BENCHMARK(TableGetByKey);

// Anchor of TableGetByKey: the same record found by the same key values with one prepared
// statement (so in its own read transaction), every field copied into a record buffer.
void RawPointLookup(benchmark::State& state) {
    const auto& logins = fixture().logins;
    RawConnection raw(fixture().container);
    sqlite3_stmt* statement = raw.prepare(std::string(kColumns) + "WHERE \"LOGIN\"=?1");
    char record[62];
    std::size_t next = 0;
    for (auto _ : state) {
        sqlite3_bind_blob(statement, 1, logins[next].data(), 8, SQLITE_STATIC);
        if (sqlite3_step(statement) != SQLITE_ROW)
            state.SkipWithError("lookup failed");
        copyRow(statement, record);
        sqlite3_reset(statement);
        benchmark::DoNotOptimize(record);
        next = (next + 1) % logins.size();
    }
}
BENCHMARK(RawPointLookup);

void TableNextInKeyOrder(benchmark::State& state) {
    Table table(operatorsDefinition(), fixture().container + "\\!ope");
    table.open();
    if (state.range(0) != 0)
        table.send("QUICKSCAN=on");
    table.setToStart("KEY");
    for (auto _ : state) {
        if (table.next() != 0) {
            table.setToStart("KEY");
            table.next();
        }
        benchmark::DoNotOptimize(table.record().bytes().data());
    }
}
BENCHMARK(TableNextInKeyOrder)->ArgName("quickscan")->Arg(0)->Arg(1);

// Anchor of TableNextInKeyOrder: one statement stepped in key order, every field copied.
void RawStepInKeyOrder(benchmark::State& state) {
    RawConnection raw(fixture().container);
    sqlite3_stmt* statement =
        raw.prepare(std::string(kColumns) + "ORDER BY \"SURNAME\",\"FIRSTNAME\",\"_recno\"");
    char record[62];
    for (auto _ : state) {
        if (sqlite3_step(statement) != SQLITE_ROW) {
            sqlite3_reset(statement);
            sqlite3_step(statement);
        }
        copyRow(statement, record);
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(RawStepInKeyOrder);

WARDEN_FIGURE(Figure("get by key, 10,000 records", "TableGetByKey")
                  .against("RawPointLookup", "raw prepared point lookup")
                  .atMost(2));
WARDEN_FIGURE(Figure("next in key order inside QUICKSCAN=on", "TableNextInKeyOrder/quickscan:1")
                  .against("RawStepInKeyOrder", "raw stepping of one statement")
                  .atMost(2));
// Outside QUICKSCAN every step takes its own read transaction, so that it sees what other
// programs committed meanwhile; shown for scale, with no goal.
WARDEN_FIGURE(Figure("next in key order outside QUICKSCAN", "TableNextInKeyOrder/quickscan:0")
                  .against("RawStepInKeyOrder", "raw stepping of one statement"));

}  // namespace
