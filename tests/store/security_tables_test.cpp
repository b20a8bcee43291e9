// The security tables' layouts byte for byte (record sizes, field offsets and types), their keys,
// and the names by which a table set addresses them.
#include "store/security_tables.h"

#include "runtime/text/calendar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace warden::store {
namespace {

using tables::Duplicates;
using tables::FieldType;

// One expected field: the table to look in, the field's full name with its prefix, and where and
// how it is stored. Offset and size are in bytes, counted from the start of the record.
struct FieldCase {
    SecurityTable table;
    std::string field;
    std::size_t offset;
    FieldType type;
    std::size_t size;
};

// Fields are packed without padding, so each offset is the previous offset plus the previous size.
// NAM:NAME starts at 2 and takes 43 bytes, which puts the two-byte NAM:HASHNUMBER at the odd
// offset 45. Resizing or inserting a field therefore moves every later row of the same table, as
// well as its record size in kTables.
const FieldCase kFields[] = {
    {SecurityTable::Operators, "OPE:LOGIN", 0, FieldType::Text, 8},
    {SecurityTable::Operators, "OPE:FIRSTNAME", 8, FieldType::Text, 20},
    {SecurityTable::Operators, "OPE:SURNAME", 28, FieldType::Text, 20},
    {SecurityTable::Operators, "OPE:PASSWORD", 48, FieldType::Text, 12},
    {SecurityTable::Operators, "OPE:NUMBER", 60, FieldType::Int16, 2},
    {SecurityTable::Access, "ACC:APPLICATION", 0, FieldType::Int16, 2},
    {SecurityTable::Access, "ACC:OPERATOR", 2, FieldType::Int16, 2},
    {SecurityTable::Access, "ACC:HASHNUMBER", 4, FieldType::Int16, 2},
    {SecurityTable::Access, "ACC:ACCESS", 6, FieldType::Int32, 4},
    {SecurityTable::Names, "NAM:APPNUMBER", 0, FieldType::Int16, 2},
    {SecurityTable::Names, "NAM:NAME", 2, FieldType::Text, 43},
    {SecurityTable::Names, "NAM:HASHNUMBER", 45, FieldType::Int16, 2},
    {SecurityTable::Audit, "LOG:OPERATORCODE", 0, FieldType::Text, 8},
    {SecurityTable::Audit, "LOG:APPLICATION", 8, FieldType::Int16, 2},
    {SecurityTable::Audit, "LOG:WINDOWNUMBER", 10, FieldType::Int16, 2},
    {SecurityTable::Audit, "LOG:ACTION", 12, FieldType::Int16, 2},
    {SecurityTable::Audit, "LOG:DATE", 14, FieldType::Int32, 4},
    {SecurityTable::Audit, "LOG:TIME", 18, FieldType::Int32, 4},
    {SecurityTable::Audit, "LOG:MACHINENAME", 22, FieldType::Text, 8},
    {SecurityTable::Audit, "LOG:DESCRIPTION", 30, FieldType::Text, 40},
    {SecurityTable::Tickets, "TIC:HASH", 0, FieldType::Text, 32},
    {SecurityTable::Tickets, "TIC:OPERATOR", 32, FieldType::Int16, 2},
    {SecurityTable::Tickets, "TIC:DATE", 34, FieldType::Int32, 4},
    {SecurityTable::Tickets, "TIC:TIME", 38, FieldType::Int32, 4},
    {SecurityTable::TicketFailures, "TIF:WHO", 0, FieldType::Text, 32},
    {SecurityTable::TicketFailures, "TIF:SINCEDATE", 32, FieldType::Int32, 4},
    {SecurityTable::TicketFailures, "TIF:SINCETIME", 36, FieldType::Int32, 4},
    {SecurityTable::TicketFailures, "TIF:FAILURES", 40, FieldType::Int32, 4},
    {SecurityTable::TicketFailures, "TIF:BLOCKDATE", 44, FieldType::Int32, 4},
    {SecurityTable::TicketFailures, "TIF:BLOCKTIME", 48, FieldType::Int32, 4},
    {SecurityTable::Policy, "POL:AREA", 0, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:LOCKFAILURES", 2, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:LOCKWINDOW", 4, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:LOCKMINUTES", 6, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:MINLENGTH", 8, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:CLASSES", 10, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:NOTLOGIN", 12, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:HISTORY", 14, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:MAXLENGTH", 16, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:EXPIRYDAYS", 18, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:WARNDAYS", 20, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:FIRSTCHANGE", 22, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:ACCOUNTAUDIT", 24, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:EVENTSAUDIT", 26, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:ACTIVITYAUDIT", 28, FieldType::Int16, 2},
    {SecurityTable::Policy, "POL:HASHKEY", 30, FieldType::Text, 32},
    {SecurityTable::Credentials, "CRE:OPERATOR", 0, FieldType::Int16, 2},
    {SecurityTable::Credentials, "CRE:SETDATE", 2, FieldType::Int32, 4},
    {SecurityTable::Credentials, "CRE:SETTIME", 6, FieldType::Int32, 4},
    {SecurityTable::Credentials, "CRE:MUSTCHANGE", 10, FieldType::Int16, 2},
    {SecurityTable::PasswordHistory, "PWH:OPERATOR", 0, FieldType::Int16, 2},
    {SecurityTable::PasswordHistory, "PWH:SETDATE", 2, FieldType::Int32, 4},
    {SecurityTable::PasswordHistory, "PWH:SETTIME", 6, FieldType::Int32, 4},
    {SecurityTable::PasswordHistory, "PWH:SALT", 10, FieldType::Text, 16},
    {SecurityTable::PasswordHistory, "PWH:HASH", 26, FieldType::Text, 32},
    {SecurityTable::LoginFailures, "LGF:WHO", 0, FieldType::Text, 32},
    {SecurityTable::LoginFailures, "LGF:FAILURES", 32, FieldType::Int16, 2},
    {SecurityTable::LoginFailures, "LGF:SINCEDATE", 34, FieldType::Int32, 4},
    {SecurityTable::LoginFailures, "LGF:SINCETIME", 38, FieldType::Int32, 4},
    {SecurityTable::LoginFailures, "LGF:LOCKDATE", 42, FieldType::Int32, 4},
    {SecurityTable::LoginFailures, "LGF:LOCKTIME", 46, FieldType::Int32, 4},
    {SecurityTable::LoginFailures, "LGF:NOTBEFOREDATE", 50, FieldType::Int32, 4},
    {SecurityTable::LoginFailures, "LGF:NOTBEFORETIME", 54, FieldType::Int32, 4},
    {SecurityTable::LoginFailures, "LGF:DELAY", 58, FieldType::Int16, 2},
};

class FieldLayoutTest : public ::testing::TestWithParam<FieldCase> {};

// Looks the field up by name and compares its offset, type and size with the row. Only fields that
// have a row are looked up, so an extra field in a definition is not noticed here; the field count
// in TableLayoutTest catches that.
TEST_P(FieldLayoutTest, SitsAtItsOffset) {
    const FieldCase& c = GetParam();
    const tables::TableDefinition& definition = definitionOf(c.table);
    const std::size_t index = definition.fieldIndex(c.field);
    // This has to be an ASSERT: it leaves the test when the name is unknown, because npos would
    // otherwise be used below as an index into the fields.
    ASSERT_NE(index, tables::TableDefinition::npos) << c.field;
    EXPECT_EQ(definition.offsetOf(index), c.offset) << c.field;
    EXPECT_EQ(definition.fields[index].type, c.type) << c.field;
    EXPECT_EQ(definition.fields[index].size, c.size) << c.field;
}

// Each row becomes a test of its own, so one wrong field does not hide the others. The generated
// names end in the row's index, which shifts when rows are inserted; that is why the checks print
// the field name.
INSTANTIATE_TEST_SUITE_P(EveryField, FieldLayoutTest, ::testing::ValuesIn(kFields));

// One expected table as a whole, complementing the field rows: what identifies it, how long its
// record is and how it is keyed.
struct TableCase {
    SecurityTable table;
    // Written without the colon that follows it in the full field names.
    std::string prefix;
    // The table's own part of its path. It can't be derived from the prefix: NAM goes with "sna",
    // and TIC with "autologin".
    std::string member;
    std::size_t recordSize;
    std::size_t fieldCount;
    // In the order the definition must list them, since the test compares them by position.
    // Components are field names without the prefix.
    std::vector<tables::Key> keys;
};

// The record size is the sum of the field sizes in kFields, which equals the last field's offset
// plus its size: for LoginFailures 58 + 2 = 60, for Policy 30 + 32 = 62. A new field needs a row
// in kFields and a new size and count here.
const TableCase kTables[] = {
    {SecurityTable::Operators,
     "OPE",
     "ope",
     62,
     5,
     {{"KEY", {"SURNAME", "FIRSTNAME"}, Duplicates::Allowed},
      {"LOGINKEY", {"LOGIN"}, Duplicates::Refused}}},
    {SecurityTable::Access,
     "ACC",
     "access",
     10,
     4,
     {{"KEY", {"APPLICATION", "OPERATOR", "HASHNUMBER"}, Duplicates::Allowed}}},
    {SecurityTable::Names,
     "NAM",
     "sna",
     47,
     3,
     {{"KEY", {"APPNUMBER", "NAME"}, Duplicates::Allowed}}},
    {SecurityTable::Audit, "LOG", "log", 70, 8, {{"KEY", {"DATE", "TIME"}, Duplicates::Allowed}}},
    {SecurityTable::Tickets, "TIC", "autologin", 42, 4, {{"KEY", {"HASH"}, Duplicates::Refused}}},
    {SecurityTable::TicketFailures,
     "TIF",
     "autologinfail",
     52,
     6,
     {{"KEY", {"WHO"}, Duplicates::Refused}}},
    {SecurityTable::Policy, "POL", "policy", 62, 16, {{"KEY", {"AREA"}, Duplicates::Refused}}},
    {SecurityTable::Credentials,
     "CRE",
     "credential",
     12,
     4,
     {{"KEY", {"OPERATOR"}, Duplicates::Refused}}},
    {SecurityTable::PasswordHistory,
     "PWH",
     "pwhistory",
     58,
     5,
     {{"KEY", {"OPERATOR", "SETDATE", "SETTIME"}, Duplicates::Allowed}}},
    {SecurityTable::LoginFailures,
     "LGF",
     "loginfail",
     60,
     9,
     {{"KEY", {"WHO"}, Duplicates::Refused}}},
};

class TableLayoutTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableLayoutTest, HasItsRecordSizeKeysAndMemberName) {
    const TableCase& c = GetParam();
    const tables::TableDefinition& definition = definitionOf(c.table);
    EXPECT_EQ(definition.problem(), "");
    EXPECT_EQ(definition.prefix, c.prefix);
    EXPECT_EQ(definition.recordSize(), c.recordSize);
    EXPECT_EQ(definition.fields.size(), c.fieldCount);
    // Stops the test on a differing count, since the loop takes its bound from the expected keys
    // and would otherwise index past a shorter list in the definition.
    ASSERT_EQ(definition.keys.size(), c.keys.size());
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        EXPECT_EQ(definition.keys[i].name, c.keys[i].name);
        EXPECT_EQ(definition.keys[i].components, c.keys[i].components);
        EXPECT_EQ(definition.keys[i].duplicates, c.keys[i].duplicates);
    }
    EXPECT_EQ(memberName(c.table), c.member);
    // The directory is passed with its trailing slash. The doubled backslash is a C++ escape for a
    // single one, so the Operators table is expected at /srv/sec/Wrdn\!ope.
    EXPECT_EQ(tableName("/srv/sec/", c.table), "/srv/sec/Wrdn\\!" + c.member);
}

INSTANTIATE_TEST_SUITE_P(EveryTable, TableLayoutTest, ::testing::ValuesIn(kTables));

// Checks the raw bytes of a record rather than reading the values back, because a round trip would
// succeed with any byte order.
TEST(SecurityTablesTest, NumbersAreStoredLittleEndianAtTheirOffsets) {
    tables::Record record(definitionOf(SecurityTable::Access));
    record.setInt16("ACC:OPERATOR", kPinOperator);
    record.setInt32("ACC:ACCESS", kAllRights);
    const auto bytes = record.bytes();
    // ACC:OPERATOR occupies bytes 2 and 3; both being 0xFF means the stored 16-bit value is -1.
    // The cast matters because 0xFF held in a signed char would compare as -1, not 255.
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0xFF);
    // ACC:ACCESS occupies bytes 6 to 9. Finding 0x7F in the last one shows that the most
    // significant byte comes last, and its clear top bit keeps the signed value positive. With the
    // opposite order 0x7F would be at byte 6.
    EXPECT_EQ(static_cast<unsigned char>(bytes[9]), 0x7F);
}

// The instants of the ticket and policy tables: UTC seconds kept as a day number and hundredths
// of that day, back and forth, also before 1970.
TEST(SecurityTablesTest, AnInstantIsKeptAsItsDayAndHundredths) {
    tables::Record record(definitionOf(SecurityTable::Credentials));
    // The values sit on the edges of a day: 86399 is the last second of the first day and 86400
    // the first of the next. The one record serves all of them, as each pass overwrites both
    // fields.
    for (const std::int64_t seconds :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{86399}, std::int64_t{86400},
          std::int64_t{1800000000}, std::int64_t{-1}}) {
        setUtcInstant(record, "SETDATE", "SETTIME", seconds);
        EXPECT_EQ(utcInstantOf(record, "SETDATE", "SETTIME"), seconds) << seconds;
        // The time must count forward from midnight even before 1970. For -1 that means the
        // previous day with 8639900 hundredths; a division rounding toward zero would leave the
        // day unchanged and give -100.
        EXPECT_GE(record.int32("SETTIME"), 0) << seconds;
        // A day has 86400 * 100 = 8640000 hundredths, so that value itself already belongs to the
        // next day.
        EXPECT_LT(record.int32("SETTIME"), 8640000) << seconds;
    }
    // The round trip above would hold for any starting point of the day numbers, so this instant
    // ties them to the calendar's dateNumber. 1800000000 is 20833 whole days and 28800 seconds,
    // which is 08:00 or 2880000 hundredths.
    setUtcInstant(record, "SETDATE", "SETTIME", 1800000000);  // 15 January 2027, 08:00 UTC
    EXPECT_EQ(record.int32("SETDATE"), runtime::dateNumber(2027, 1, 15));
    EXPECT_EQ(record.int32("SETTIME"), 8 * 3600 * 100);
}

}  // namespace
}  // namespace warden::store
