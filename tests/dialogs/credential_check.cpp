// A second program on the table set of a test: looks up the login given as its first argument
// and checks the password given as its second, as a login does. Exit status 0 when they are
// right, 1 when not, 2 on wrong arguments. Runs in the test's current directory (its Warden.Ini
// names the table set) with the tests' verifier costs.
#include <cstdio>
#include <optional>
#include <string>

#include "security/credentials.h"
#include "security/library_state.h"
#include "security/password_verifier.h"
#include "store/security_tables.h"
#include "tests/security/security_fixture.h"

int main(int argc, char** argv) {
    using namespace warden;
    if (argc != 3) {
        std::fprintf(stderr, "usage: credential_check LOGIN PASSWORD\n");
        return 2;
    }
    security::setVerifierCostForTests(security::test::kTestCost);
    security::LibraryState library(security::test::fixedText);
    const security::TableHold operators(library, store::SecurityTable::Operators);
    std::optional<std::string> verifier;
    if (security::findOperatorByLogin(library, argv[1])) {
        verifier =
            library.tables()[store::SecurityTable::Operators].table().record().text("PASSWORD");
    }
    return security::passwordMatches(verifier, argv[2], 0) ? 0 : 1;
}
