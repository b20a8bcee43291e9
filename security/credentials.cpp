// Logins and password checks; see credentials.h.
#include "security/credentials.h"

#include <sodium.h>

#include <array>
#include <stdexcept>

#include "runtime/text/text.h"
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

// The upper case of every code page 1252 byte, as liblingo converts a text (byte by byte).
const std::array<char, 256>& upperBytes() {
    static const std::array<char, 256> table = [] {
        std::array<char, 256> upper{};
        for (std::size_t byte = 0; byte < upper.size(); ++byte) {
            const char c = static_cast<char>(byte);
            const std::string converted = byte == 0 ? std::string() : upperCase(std::string(1, c));
            upper[byte] = converted.size() == 1 ? converted.front() : c;
        }
        return upper;
    }();
    return table;
}

// `text` in upper case, in place.
void toUpper(std::string& text) {
    const std::array<char, 256>& upper = upperBytes();
    for (char& c : text) {
        c = upper[static_cast<unsigned char>(c)];
    }
}

// The operator record's fields that every scan reads, by index.
struct OperatorFields {
    std::size_t login;
    std::size_t number;
};

const OperatorFields& operatorFields() {
    static const OperatorFields fields = [] {
        const tables::TableDefinition& definition =
            store::definitionOf(store::SecurityTable::Operators);
        return OperatorFields{definition.fieldIndex("LOGIN"), definition.fieldIndex("NUMBER")};
    }();
    return fields;
}

}  // namespace

bool passwordMatches(const std::optional<std::string>& verifier, std::string_view typed,
                     std::int32_t loginOptions) {
    try {
        const std::string& checked = verifier ? *verifier : standInVerifier();
        const bool matches = (loginOptions & kCaseInsensitivePasswords) != 0
                                 ? verifyPasswordIgnoringCase(checked, typed)
                                 : verifyPassword(checked, typed);
        return verifier.has_value() && matches;
    } catch (const std::exception&) {
        // The hash could not run (its memory could not be had): nothing is proved, so a lock
        // stays locked and a dialog that must not close without a proof stays open.
        return false;
    }
}

std::string upperCaseText(std::string_view text) {
    std::string upper(text);
    toUpper(upper);
    return upper;
}

std::string comparableLogin(std::string_view login) {
    std::string comparable = runtime::padRight(login, store::kLoginWidth);
    toUpper(comparable);
    return comparable;
}

LoginMatcher::LoginMatcher(std::string_view login, std::uint32_t fieldKey)
    : wanted_(comparableLogin(login)), fieldKey_(fieldKey) {}

bool LoginMatcher::matches(std::string_view storedLogin) const {
    std::string plain = plainLogin(storedLogin, fieldKey_);
    toUpper(plain);
    return plain == wanted_;
}

store::Reading<bool> findOperatorByLogin(LibraryState& library, std::string_view login) {
    const LoginMatcher matcher(login, library.configuration().fieldKey);
    tables::Table& table = library.tables()[store::SecurityTable::Operators].table();
    const tables::Record& record = table.record();
    if (table.setPhysical() != tables::kNoError) {
        return {false, store::lastErrorOf(table)};
    }
    // One read snapshot for the whole scan; the record found stays in the record buffer.
    table.send("QUICKSCAN=on");
    store::Reading<bool> found;
    int error = tables::kNoError;
    while (!found.value && (error = table.next()) == tables::kNoError) {
        found.value = matcher.matches(record.textAt(operatorFields().login));
    }
    if (error != tables::kNoError && error != tables::kRecordNotAvailable) {
        found.error = store::lastErrorOf(table);
    }
    table.send("QUICKSCAN=off");
    return found;
}

OperatorScan scanOperators(LibraryState& library, std::string_view login) {
    OperatorScan scan;
    const bool searching = !runtime::trimRight(login).empty();
    const LoginMatcher matcher(login, library.configuration().fieldKey);
    tables::Table& table = library.tables()[store::SecurityTable::Operators].table();
    tables::FieldScan logins(table, "", {}, {"LOGIN", "NUMBER"});
    tables::Record record(table.definition());
    int error = logins.start(record);
    const OperatorFields& fields = operatorFields();
    while (error == tables::kNoError && (error = logins.next(record)) == tables::kNoError) {
        scan.numbers.push_back(record.int16At(fields.number));
        if (searching && !scan.match && matcher.matches(record.textAt(fields.login))) {
            scan.match = logins.recordNumber();
        }
    }
    if (error != tables::kRecordNotAvailable) {
        scan.error = store::lastErrorOf(logins);
        scan.numbers.clear();
        scan.match.reset();
    }
    return scan;
}

}  // namespace warden::security
