// Logins and password checks: a typed login finds its operator without regard to letter case
// (also of letters beyond ASCII) or trailing blanks, the first match in physical order winning;
// a password check with nobody to check against, or one that cannot run, answers no; the option
// 0x0020 decides whether a password's letter case counts.
#include "security/credentials.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

class CredentialsTest : public test::SecurityFixture {
  protected:
    // The number of the operator the typed login finds, or nothing.
    std::optional<std::int16_t> found(std::string_view login) {
        const TableHold operators(state(), store::SecurityTable::Operators);
        if (!findOperatorByLogin(state(), login).value) {
            return std::nullopt;
        }
        return state().tables()[store::SecurityTable::Operators].table().record().int16("NUMBER");
    }
};

TEST_F(CredentialsTest, ALoginIsFoundWithoutRegardToLetterCase) {
    addOperator("ANNA", "Anna", "Smith");
    const std::int16_t mueller = addOperator("M\xDCLLER", "Jens", "M\xFCller");
    const std::int16_t bob = addOperator("bob", "Bob", "Jones");
    EXPECT_EQ(found("m\xFCller"), mueller);
    EXPECT_EQ(found("BOB"), bob);
    EXPECT_EQ(found("Bob   "), bob);
    EXPECT_EQ(found("bo"), std::nullopt);
    EXPECT_EQ(found(""), std::nullopt);
    EXPECT_EQ(found("bobbybobby"), std::nullopt);
}

TEST_F(CredentialsTest, TheFirstMatchInPhysicalOrderWins) {
    const std::int16_t first = addOperator("twin", "First", "Twin");
    // The login key refuses the same stored login twice, so the second differs in letter case.
    addOperator("TWIN", "Second", "Twin");
    EXPECT_EQ(found("Twin"), first);
}

TEST_F(CredentialsTest, APasswordCheckWithoutAVerifierAnswersNo) {
    const std::string verifier = createVerifier("Secret");
    EXPECT_TRUE(passwordMatches(verifier, "Secret", 0));
    EXPECT_FALSE(passwordMatches(verifier, "SECRET", 0));
    EXPECT_TRUE(passwordMatches(verifier, "SECRET", kCaseInsensitivePasswords));
    EXPECT_FALSE(passwordMatches(verifier, "Secrets", kCaseInsensitivePasswords));
    EXPECT_FALSE(passwordMatches(std::nullopt, "Secret", 0));
    EXPECT_FALSE(passwordMatches(std::nullopt, "", kCaseInsensitivePasswords));
}

TEST_F(CredentialsTest, APasswordCheckThatCannotRunAnswersNo) {
    const std::string verifier = createVerifier("Secret");
    setVerifierCostForTests(test::kFailingCost);
    EXPECT_FALSE(passwordMatches(verifier, "Secret", 0));
    EXPECT_FALSE(passwordMatches(verifier, "Secret", kCaseInsensitivePasswords));
    EXPECT_FALSE(passwordMatches(std::nullopt, "Secret", 0));
}

}  // namespace
}  // namespace warden::security
