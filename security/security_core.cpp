// The security core; see security_core.h.
#include "security/security_core.h"

#include "runtime/text/text.h"
#include "security/scrambler.h"
#include "store/security_tables.h"

namespace warden::security {

using store::SecurityTable;

SecurityCore::SecurityCore(LibraryState& library)
    : library_(library),
      audit_(library, sessions_),
      names_(library),
      access_(library, sessions_, names_, audit_),
      pins_(library, names_, access_),
      tickets_(library) {}

std::string SecurityCore::scrambleField(std::string_view text) {
    library_.loadConfiguration();
    return scramble(text, library_.configuration().fieldKey);
}

std::string SecurityCore::crypt(std::string_view text) {
    library_.loadConfiguration();
    return scramble(text, library_.configuration().cryptKey);
}

bool SecurityCore::readOperator(std::int32_t operatorNumber) {
    if (operatorNumber == store::kNoOperator) {
        return false;
    }
    library_.acquireOperatorTable();
    tables::Table& table = library_.tables()[SecurityTable::Operators].table();
    bool found = false;
    table.setPhysical();
    while (!found && table.next() == tables::kNoError) {
        found = table.record().int16("NUMBER") == operatorNumber;
    }
    library_.release(SecurityTable::Operators);
    return found;
}

std::string SecurityCore::currentLogin(std::int32_t app) {
    if (!readOperator(sessions_.find(app).operatorNumber)) {
        return std::string(store::kLoginWidth, ' ');
    }
    const tables::Record& record = library_.tables()[SecurityTable::Operators].table().record();
    return plainLogin(record.text("LOGIN"), library_.configuration().fieldKey);
}

std::string SecurityCore::currentName(std::int32_t app) {
    if (!readOperator(sessions_.find(app).operatorNumber)) {
        return {};
    }
    const tables::Record& record = library_.tables()[SecurityTable::Operators].table().record();
    return std::string(runtime::trimRight(record.text("FIRSTNAME"))) + " " + record.text("SURNAME");
}

std::int32_t SecurityCore::logout(std::int32_t app) {
    return sessions_.remove(app) ? 0 : 1;
}

std::string SecurityCore::run(std::int32_t app) {
    return tickets_.issue(sessions_.find(app).operatorNumber);
}

// Kept alive through exit, like the library state it stands on.
SecurityCore& core() {
    static SecurityCore* const instance = new SecurityCore(library());
    return *instance;
}

}  // namespace warden::security
