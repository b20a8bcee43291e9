// The record scrambler and WD_CRYPT: the groups processed, the round trip, the stored forms of
// names, and the keys taken from Warden.Ini.
#include "security/scrambler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "security/configuration.h"
#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

// Checks the scrambler from two sides: first as plain functions of a text and a key, then through
// a security core that takes its keys from Warden.Ini. xorGroup models one group of four bytes
// independently, so the expected bytes do not come from the function under test. The later suites
// hand their settings to the fixture's constructor, because Warden.Ini has to be written before
// the core first reads it. The last two show that a setting that is not a number stops the work
// that needs it.
constexpr std::uint32_t kKey = 0x11223344u;

// The key's lowest byte goes to the first character. With 0x11223344 the four bytes are XORed with
// 0x44, 0x33, 0x22 and 0x11, so "abc " becomes "%QA1". The group must hold at least four
// characters.
std::string xorGroup(std::string group, std::uint32_t key) {
    for (std::size_t byte = 0; byte < 4; ++byte) {
        group[byte] = static_cast<char>(static_cast<unsigned char>(group[byte]) ^
                                        ((key >> (8 * byte)) & 0xFFu));
    }
    return group;
}

// A group with no text in it is left alone, so blanks show no trace of the key.
TEST(ScrambleTest, BlankTextGivesTwoHundredFiftySixBlanks) {
    EXPECT_EQ(scramble("", kKey), std::string(256, ' '));
    EXPECT_EQ(scramble("    ", kKey), std::string(256, ' '));
}

TEST(ScrambleTest, ShortTextIsOneGroupWithTheBlankAfterIt) {
    EXPECT_EQ(scramble("abc", kKey), xorGroup("abc ", kKey) + std::string(252, ' '));
}

TEST(ScrambleTest, ScramblingTwiceGivesTheTextBackPadded) {
    // The second pass has to pick the same groups as the first. Eleven characters fill two groups
    // and three bytes of a third, whose padding blank is scrambled too and must come back as a
    // blank.
    for (const std::string text : {"SALES", "a", "abcd", "abcdefgh", "x y z", "12345678901"}) {
        // XOR with key 0 changes no byte, so scramble(text, 0) is just the text padded to 256.
        EXPECT_EQ(scramble(scramble(text, kKey), kKey), scramble(text, 0)) << text;
        EXPECT_EQ(scramble(scramble(text, kKey), kKey).substr(0, text.size()), text);
    }
}

TEST(ScrambleTest, LongTextsAreCutTo256AndScrambledUpToTheGroupAt253) {
    const std::string longText(300, 'q');
    const std::string scrambled = scramble(longText, kKey);
    // This must stop the test on failure, since substr(252) throws on a text shorter than that.
    ASSERT_EQ(scrambled.size(), 256u);
    // Groups start at bytes 1, 5, ..., 253 (1-based): bytes 253..256 are the last group.
    EXPECT_EQ(scrambled.substr(252), xorGroup("qqqq", kKey));
    EXPECT_EQ(scramble(scrambled, kKey), std::string(256, 'q'));
}

// Letter case is folded before scrambling. "SALES" reaches into a second group while "SALE" leaves
// that group blank, so their stored forms differ in bytes 5 to 8.
TEST(ScrambleTest, EqualNamesInAnyLetterCaseGiveEqualStoredBytes) {
    EXPECT_EQ(storedName("sales", kKey), storedName("SALES", kKey));
    EXPECT_EQ(storedName("SALES", kKey), scramble("SALES", kKey).substr(0, 43));
    EXPECT_EQ(storedName("sales", kKey).size(), 43u);
    EXPECT_NE(storedName("sales", kKey), storedName("sale", kKey));
}

TEST(ScrambleTest, PlainLoginReadsTheStoredFieldBack) {
    for (const std::string login : {"ANNA", "bob", "LONGNAME", "A"}) {
        // Eight bytes are two whole groups, so this cut splits none. A login keeps its letter
        // case: "bob" comes back as bob and five blanks.
        const std::string stored = scramble(login, kKey).substr(0, 8);
        EXPECT_EQ(plainLogin(stored, kKey), runtime::padRight(login, 8)) << login;
    }
}

TEST(ScrambleTest, PlainLoginIsTheScrambledFieldCutToItsWidth) {
    // Every kind of stored field: blanks inside and at the end, bytes that scramble to blanks,
    // and more bytes than the field's width.
    std::vector<std::string> fields{"", "        ", "AB  CD  ", "ABCDEFGHIJ", "  x"};
    std::uint32_t seed = 12345;
    for (int i = 0; i < 200; ++i) {
        std::string field(8, ' ');
        for (char& byte : field) {
            // Unsigned arithmetic wraps, and the fixed seed gives the same 200 fields on each run,
            // so a failure can be repeated. Bytes that are not made blank take bits 8 to 15 of the
            // seed; a 'd' at the start of a group is one that this key turns into a blank (0x64 ^
            // 0x44 = 0x20).
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<char>((seed >> 16) % 3 == 0 ? ' ' : (seed >> 8) & 0xFF);
        }
        fields.push_back(field);
    }
    for (const std::string& field : fields) {
        EXPECT_EQ(plainLogin(field, kKey), scramble(field.substr(0, 8), kKey).substr(0, 8))
            << field;
    }
}

class KeySettingTest : public test::SecurityFixture {
  protected:
    KeySettingTest() : SecurityFixture("FieldKey=0x01020304\nCryptKey=99\n") {}
};

TEST_F(KeySettingTest, TheKeysComeFromWardenIni) {
    EXPECT_EQ(core().scrambleField("abcd"), scramble("abcd", 0x01020304u));
    // FieldKey is given in hex and CryptKey in decimal. 99 is 0x63, so only the first byte of the
    // group changes: 'a' becomes 0x02 and "bcd" stays.
    EXPECT_EQ(core().crypt("abcd"), scramble("abcd", 99));
}

class BuiltInKeyTest : public test::SecurityFixture {};

TEST_F(BuiltInKeyTest, WithoutSettingsTheBuiltInKeysApply) {
    EXPECT_EQ(core().scrambleField("abcd"), scramble("abcd", kBuiltInFieldKey));
    EXPECT_EQ(core().crypt("abcd"), scramble("abcd", kBuiltInCryptKey));
}

TEST_F(BuiltInKeyTest, ChangingFieldKeyChangesTheStoredNameBytes) {
    const std::int32_t app = logIntoTables("SALES");
    tables::Table names(store::definitionOf(store::SecurityTable::Names),
                        tableName(store::SecurityTable::Names));
    ASSERT_EQ(names.open(), tables::kNoError);
    ASSERT_EQ(names.setPhysical(), tables::kNoError);
    ASSERT_EQ(names.next(), tables::kNoError);
    const std::string withBuiltIn = names.record().text("NAME");
    EXPECT_EQ(withBuiltIn, storedName("SALES", kBuiltInFieldKey));
    EXPECT_EQ(names.record().int16("APPNUMBER"), app);

    const test::TempDir otherTables;
    for (const store::SecurityTable table : store::kSetupOrder) {
        tables::Table created(store::definitionOf(table),
                              store::tableName(otherTables.path().string() + "/", table));
        ASSERT_EQ(created.create(), tables::kNoError);
    }
    // The fixture's core has already read its settings, so the new Warden.Ini matters only to the
    // second library state, which loads it below. Its path has no closing slash, while the tables
    // are made and opened with one; both must lead to the same directory.
    current.write("Warden.Ini",
                  "[Warden]\npath=" + otherTables.path().string() + "\nFieldKey=123456789\n");
    LibraryState otherState(test::fixedText);
    SecurityCore otherCore(otherState);
    otherState.loadConfiguration();
    otherCore.names().registerName("SALES");
    tables::Table otherNames(
        store::definitionOf(store::SecurityTable::Names),
        store::tableName(otherTables.path().string() + "/", store::SecurityTable::Names));
    ASSERT_EQ(otherNames.open(), tables::kNoError);
    ASSERT_EQ(otherNames.setPhysical(), tables::kNoError);
    ASSERT_EQ(otherNames.next(), tables::kNoError);
    EXPECT_NE(otherNames.record().text("NAME"), withBuiltIn);
    EXPECT_EQ(otherNames.record().text("NAME"), storedName("SALES", 123456789u));
}

// A key setting that is no number is no key: nothing falls back to the built-in key, since the
// table set would be read and written under another key.
class UnusableFieldKeyTest : public test::SecurityFixture {
  protected:
    UnusableFieldKeyTest() : SecurityFixture("FieldKey=0x12G4\n") {}
};

TEST_F(UnusableFieldKeyTest, NothingReadsOrWritesTheTableSet) {
    EXPECT_THROW(state().loadConfiguration(), UnusableKey);
    // Both calls follow a failed load, so each has to refuse by itself. The fixture made the Names
    // table, which must still be empty at the end.
    EXPECT_THROW(core().scrambleField("abcd"), UnusableKey);
    EXPECT_THROW(core().names().registerName("SALES"), UnusableKey);
    EXPECT_THROW(state().loadConfiguration(), UnusableKey);  // every time, not only the first
    EXPECT_EQ(openTable(store::SecurityTable::Names).records(), 0);
}

class UnusableCryptKeyTest : public test::SecurityFixture {
  protected:
    UnusableCryptKeyTest() : SecurityFixture("CryptKey=secret\n") {}
};

TEST_F(UnusableCryptKeyTest, CryptShowsTheSettingAndScramblesNothing) {
    // The fixture's empty script would fail the test at the message box, so one answer is
    // installed first; checking that it was consumed proves the box appeared.
    runtime::installUiScript("answer OK \"CryptKey (\"\n");
    EXPECT_THROW(core().crypt("abcd"), UnusableKey);
    EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    EXPECT_NE(runtime::uiRecord().front().detail("text").find(current.file("Warden.Ini")),
              std::string::npos);
    // The two keys are independent: a bad CryptKey does not stop work with the field key.
    EXPECT_EQ(core().scrambleField("abcd"), scramble("abcd", kBuiltInFieldKey));
}

}  // namespace
}  // namespace warden::security
