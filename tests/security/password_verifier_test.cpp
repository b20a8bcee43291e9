// Password verifiers: what verifies and what does not, the letter-case form, fresh salts, the
// real costs, and that a stored password cannot be read back from the table set.
#include "security/password_verifier.h"

#include <gtest/gtest.h>

#include <string>

#include "security/configuration.h"
#include "security/scrambler.h"
#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

// Creates verifiers from plain passwords and puts typed passwords to the exact check and the one
// that ignores letter case. The cost is a process-wide setting: the fixture lowers it for each
// test and restores kVerifierCost afterwards, so that other tests are not affected. The last test
// stores a password in an operator record and searches the raw database bytes before it reads the
// record back and verifies it.
class PasswordVerifierTest : public ::testing::Test {
  protected:
    PasswordVerifierTest() { setVerifierCostForTests(test::kTestCost); }
    ~PasswordVerifierTest() override { setVerifierCostForTests(kVerifierCost); }
};

// One verifier is made from stored and checked twice: exact is the expected answer of
// verifyPassword, ignoringCase that of verifyPasswordIgnoringCase.
struct VerifyCase {
    const char* stored;
    const char* typed;
    bool exact;
    bool ignoringCase;
};

TEST_F(PasswordVerifierTest, VerifiesTheRightPasswordOnly) {
    // Trailing blanks do not count, so "Secret  " passes, while a missing or extra letter fails
    // both checks. The last row holds accented letters as single bytes, E9 and C9, which must fold
    // like the plain letters.
    const VerifyCase cases[] = {
        {"Secret", "Secret", true, true},
        {"Secret", "secret", false, true},
        {"Secret", "SECRET", false, true},
        {"Secret", "Secret  ", true, true},
        {"Secret", "Secre", false, false},
        {"Secret", "Secrets", false, false},
        {"", "", true, true},
        {"", "x", false, false},
        {"\xE9t\xE9", "\xC9T\xC9", false, true},
    };
    for (const VerifyCase& c : cases) {
        const std::string verifier = createVerifier(c.stored);
        // The width is the same for an empty password, which is hashed like the others.
        ASSERT_EQ(verifier.size(), kVerifierWidth);
        EXPECT_EQ(verifyPassword(verifier, c.typed), c.exact) << c.stored << " / " << c.typed;
        EXPECT_EQ(verifyPasswordIgnoringCase(verifier, c.typed), c.ignoringCase)
            << c.stored << " / " << c.typed;
    }
}

TEST_F(PasswordVerifierTest, EachVerifierHasItsOwnSalt) {
    // The same password gives different bytes each time, so verifiers cannot be compared with each
    // other; a typed password has to go through verifyPassword.
    EXPECT_NE(createVerifier("same"), createVerifier("same"));
}

TEST_F(PasswordVerifierTest, ATruncatedVerifierVerifiesNothing) {
    const std::string verifier = createVerifier("pw");
    EXPECT_FALSE(verifyPassword(verifier.substr(0, 11), "pw"));
}

TEST_F(PasswordVerifierTest, TheRealCostsVerify) {
    // Replaces the cheap cost set by the fixture for the first part of this test.
    setVerifierCostForTests(kVerifierCost);
    const std::string verifier = createVerifier("Real");
    EXPECT_TRUE(verifyPassword(verifier, "Real"));
    EXPECT_FALSE(verifyPassword(verifier, "real"));
    setVerifierCostForTests(test::kTestCost);
    // Verification uses the cost in force at the time and not the one the verifier was made with,
    // so changing the cost makes existing verifiers fail.
    EXPECT_FALSE(verifyPassword(verifier, "Real"));
}

TEST_F(PasswordVerifierTest, WipeOverwritesAndEmpties) {
    std::string secret = "hunter2";
    wipe(secret);
    EXPECT_TRUE(secret.empty());
}

class StoredPasswordTest : public test::SecurityFixture {};

TEST_F(StoredPasswordTest, TheTableSetHoldsNeitherThePasswordNorItsScrambledForm) {
    addOperator("ANNA", "Anna", "Smith", "Pa55word");
    const std::string file = test::TempDir::read(tablesDir.file("Wrdn"));
    // A recently committed record may still be in the write-ahead log and not in the main file, so
    // both are searched.
    const std::string wal = std::filesystem::exists(tablesDir.file("Wrdn-wal"))
                                ? test::TempDir::read(tablesDir.file("Wrdn-wal"))
                                : std::string{};
    // Twelve bytes cover the eight characters of the password and four blanks of the padding.
    const std::string scrambled = core().scrambleField("Pa55word").substr(0, 12);
    for (const std::string& bytes : {file, wal}) {
        EXPECT_EQ(bytes.find("Pa55word"), std::string::npos);
        EXPECT_EQ(bytes.find(scrambled), std::string::npos);
        EXPECT_EQ(bytes.find(core().scrambleField("PA55WORD").substr(0, 12)), std::string::npos);
    }
    tables::Table operators(store::definitionOf(store::SecurityTable::Operators),
                            tableName(store::SecurityTable::Operators));
    ASSERT_EQ(operators.open(), tables::kNoError);
    // Sets the reading order to physical, so the next call delivers the first record, the operator
    // added above.
    ASSERT_EQ(operators.setPhysical(), tables::kNoError);
    ASSERT_EQ(operators.next(), tables::kNoError);
    const std::string stored = operators.record().text("PASSWORD");
    // Scrambling is its own inverse, so this would reveal the password if the field held the
    // scrambled form.
    EXPECT_EQ(scramble(stored, kBuiltInFieldKey).find("Pa55"), std::string::npos);
    EXPECT_TRUE(verifyPassword(stored, "Pa55word"));
    EXPECT_TRUE(verifyPasswordIgnoringCase(stored, "pa55WORD"));
}

}  // namespace
}  // namespace warden::security
