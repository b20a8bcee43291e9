// Table definitions and the record buffer: the byte layout, typed access and validation.
#include "tables/definition.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/tables/definitions.h"

namespace warden::tables {
namespace {

using test::operatorsDefinition;
using test::resourceDefinition;

// Checks how a table definition is laid out as bytes and how a record buffer reads and writes
// those bytes. The definitions are shared constants, so a test that writes makes its own Record
// over one and changes only that. Values go in by field name or by index and come back through the
// typed calls or as raw bytes, which pins the layout as well as the round trip. The last test
// builds broken definitions and only asks problem() about them.
TEST(DefinitionTest, RecordSizesAndOffsetsFollowTheFieldOrder) {
    EXPECT_EQ(operatorsDefinition().recordSize(), 62U);
    // The text fields take 8 + 20 + 20 + 12 = 60 bytes, so the two-byte number starts at 60 and
    // ends the record at 62.
    EXPECT_EQ(operatorsDefinition().offsetOf(operatorsDefinition().fieldIndex("NUMBER")), 60U);
    // 3 + 40 + 4 + 40 + 60 = 147; the 240 of LONGVARIABLE are not added.
    EXPECT_EQ(resourceDefinition().recordSize(), 147U);  // the long text is kept apart
    // The prefix may be given or left out and letter case is ignored, but another table's prefix
    // finds nothing, even for a name that exists here.
    EXPECT_EQ(operatorsDefinition().fieldIndex("ope:surname"), 2U);
    EXPECT_EQ(operatorsDefinition().fieldIndex("ACC:SURNAME"), TableDefinition::npos);
    EXPECT_EQ(operatorsDefinition().keyIndex("OPE:LOGINKEY"), 1U);
    EXPECT_TRUE(operatorsDefinition().problem().empty());
    EXPECT_TRUE(resourceDefinition().problem().empty());
}

TEST(DefinitionTest, NumbersAreLittleEndianAndTextIsBlankPadded) {
    Record record(operatorsDefinition());
    EXPECT_EQ(std::string(record.bytes().data(), 60), std::string(60, ' '));
    record.setText("LOGIN", "abc");
    // Text longer than its field is cut to the width, here from 25 to 20 characters, without an
    // error.
    record.setText("FIRSTNAME", std::string(25, 'x'));
    record.setInt16("NUMBER", -2);
    const auto bytes = record.bytes();
    EXPECT_EQ(std::string(bytes.data(), 8), "abc     ");
    EXPECT_EQ(record.text("FIRSTNAME"), std::string(20, 'x'));
    // In 16 bits -2 is 0xFFFE, and the low byte is stored first.
    EXPECT_EQ(static_cast<unsigned char>(bytes[60]), 0xFE);
    EXPECT_EQ(static_cast<unsigned char>(bytes[61]), 0xFF);
    EXPECT_EQ(record.int16("NUMBER"), -2);
    record.clear();
    EXPECT_EQ(record.int16("NUMBER"), 0);
    EXPECT_EQ(record.text("LOGIN"), std::string(8, ' '));
}

TEST(DefinitionTest, LongNumbersRoundTripAtTheirOffsets) {
    Record record(resourceDefinition());
    // 0x01020304 must stay last, because the byte checks after the loop read what it left.
    // USERCODE starts at 3 + 40 = 43, so byte 43 holds 0x04 and byte 46 holds 0x01.
    for (const std::int32_t value : {0, 1, -1, 2147483647, -2147483647 - 1, 0x01020304}) {
        record.setInt32("_IR:USERCODE", value);
        EXPECT_EQ(record.int32("USERCODE"), value);
    }
    EXPECT_EQ(record.bytes()[43], 0x04);
    EXPECT_EQ(record.bytes()[46], 0x01);
    record.setLongText("text");
    EXPECT_EQ(record.longText(), "text" + std::string(236, ' '));
    record.setLongText(std::string_view{});
    EXPECT_EQ(record.longText(), std::string(240, ' '));
    record.setText("LANGUAGE", std::string_view{});
    EXPECT_EQ(record.text("LANGUAGE"), "   ");
}

TEST(DefinitionTest, WrongFieldsAreProgrammingErrors) {
    Record record(operatorsDefinition());
    EXPECT_THROW(record.text("MISSING"), std::invalid_argument);
    // The width has to match too: a 16-bit field is not widened for a 32-bit read.
    EXPECT_THROW(record.int32("NUMBER"), std::invalid_argument);
    EXPECT_THROW(record.setInt16("LOGIN", 1), std::invalid_argument);
    const TableDefinition& definition = operatorsDefinition();
    // The size of the field list is the first index past its end.
    EXPECT_THROW(record.textAt(definition.fields.size()), std::invalid_argument);
    EXPECT_THROW(record.int32At(definition.fieldIndex("NUMBER")), std::invalid_argument);
    EXPECT_THROW(record.setInt16At(definition.fieldIndex("LOGIN"), 1), std::invalid_argument);
}

TEST(DefinitionTest, FieldsByIndexAreTheFieldsByName) {
    const TableDefinition& definition = operatorsDefinition();
    Record record(definition);
    record.setInt16At(definition.fieldIndex("NUMBER"), -2);
    record.setTextAt(definition.fieldIndex("LOGIN"), "ann");
    EXPECT_EQ(record.int16("NUMBER"), -2);
    EXPECT_EQ(record.text("LOGIN"), "ann     ");
    record.setText("SURNAME", "Smith");
    EXPECT_EQ(record.textAt(definition.fieldIndex("SURNAME")), record.text("SURNAME"));
}

TEST(DefinitionTest, InvalidDefinitionsNameTheirProblem) {
    struct Case {
        const char* what;
        TableDefinition definition;
    };
    const Case cases[] = {
        {"quote in a field name", {"T", {Field::text("A\"B", 2)}, {}}},
        {"semicolon in a key name", {"T", {Field::text("A", 2)}, {{"K;", {"A"}}}}},
        {"field named twice", {"T", {Field::text("A", 2), Field::int16("a")}, {}}},
        {"empty text", {"T", {Field::text("A", 0)}, {}}},
        {"two long texts", {"T", {Field::longText("A", 5), Field::longText("B", 5)}, {}}},
        {"key on the long text", {"T", {Field::longText("A", 5)}, {{"K", {"A"}}}}},
        {"key on an unknown field", {"T", {Field::text("A", 2)}, {{"K", {"B"}}}}},
        {"key without components", {"T", {Field::text("A", 2)}, {{"K", {}}}}},
        {"key wider than 240 bytes", {"T", {Field::text("A", 241)}, {{"K", {"A"}}}}},
        {"no fields", {"T", {}, {}}},
        {"prefix with a blank", {"T X", {Field::text("A", 2)}, {}}},
        {"field starting with a digit", {"T", {Field::text("1A", 2)}, {}}},
    };
    // Any non-empty problem passes, so an entry should have no flaw but the one it names.
    for (const auto& entry : cases) {
        EXPECT_FALSE(entry.definition.problem().empty()) << entry.what;
    }
}

}  // namespace
}  // namespace warden::tables
