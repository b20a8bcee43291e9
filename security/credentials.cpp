// Logins and password checks; see credentials.h.
#include "security/credentials.h"

#include <sodium.h>

#include <stdexcept>

#include "runtime/text.h"
#include "security/password_verifier.h"
#include "security/scrambler.h"
#include "store/security_tables.h"

namespace warden::security {
namespace {

// Random bytes in the form of a verifier: checking a password against them costs what a real
// check costs.
const std::string& standInVerifier() {
    static const std::string bytes = [] {
        if (sodium_init() < 0) {
            throw std::runtime_error("libsodium cannot be initialised");
        }
        std::string random(kVerifierWidth, '\0');
        randombytes_buf(random.data(), random.size());
        return random;
    }();
    return bytes;
}

}  // namespace

bool passwordMatches(const std::optional<std::string>& verifier, std::string_view typed,
                     std::int32_t loginOptions) {
    const std::string& checked = verifier ? *verifier : standInVerifier();
    const bool matches = (loginOptions & kCaseInsensitivePasswords) != 0
                             ? verifyPasswordIgnoringCase(checked, typed)
                             : verifyPassword(checked, typed);
    return verifier.has_value() && matches;
}

bool findOperatorByLogin(LibraryState& library, std::string_view login) {
    const std::uint32_t key = library.configuration().fieldKey;
    const std::string wanted = upperCase(runtime::padRight(login, store::kLoginWidth));
    tables::Table& table = library.tables()[store::SecurityTable::Operators].table();
    const tables::Record& record = table.record();
    if (table.setPhysical() != tables::kNoError) {
        return false;
    }
    while (table.next() == tables::kNoError) {
        if (upperCase(plainLogin(record.text("LOGIN"), key)) == wanted) {
            return true;
        }
    }
    return false;
}

}  // namespace warden::security
