// The security core; see security_core.h.
#include "security/security_core.h"

#include "runtime/text/text.h"
#include "security/scrambler.h"
#include "store/security_tables.h"

namespace warden::security {

using store::SecurityTable;

// Members are built in the order the header declares them, whatever is written here: policy_ comes
// before audit_, which takes it, and names_ and audit_ before access_. Moving a declaration can
// hand a part a reference to one not yet built. The library state is held by reference and must
// outlive the core.
SecurityCore::SecurityCore(LibraryState& library)
    : library_(library),
      policy_(library),
      audit_(library, sessions_, policy_),
      names_(library),
      access_(library, sessions_, names_, audit_),
      pins_(library, names_, access_),
      tickets_(library, audit_),
      credentials_(library, policy_),
      lockOut_(library, policy_) {}

std::string SecurityCore::scrambleField(std::string_view text) {
    // The field key comes from the configuration, so it has to be loaded before the next line
    // takes it.
    library_.loadConfiguration();
    return scramble(text, library_.configuration().fieldKey);
}

std::string SecurityCore::crypt(std::string_view text) {
    try {
        return scramble(text, library_.cryptKey());
    } catch (const UnusableKey& unusable) {
        // Shown here and thrown on, so that the caller can still tell a failure from a scrambled
        // text.
        library_.showUnusableKey(unusable);
        throw;
    }
}

tables::Record& SecurityCore::operatorBuffer() {
    return library_.tables()[SecurityTable::Operators].table().record();
}

// Finds the operator by walking the whole table and comparing NUMBER. The hold is taken before the
// table is used and lasts until the method returns, the view's scan included.
bool SecurityCore::readOperator(std::int32_t operatorNumber, tables::Record& into) {
    if (operatorNumber == store::kNoOperator) {
        return false;
    }
    const TableHold operators(library_, SecurityTable::Operators);
    tables::Table& table = library_.tables()[SecurityTable::Operators].table();
    // Identity, not content, picks the way: when `into` is the table's own buffer, next() fills it
    // directly and moves the table's position. Any other record is filled through a view, which
    // leaves both alone.
    if (&into == &table.record()) {
        table.setPhysical();
        while (table.next() == tables::kNoError) {
            if (into.int16("NUMBER") == operatorNumber) {
                return true;
            }
        }
        return false;
    }
    return readOperatorThroughView(operatorNumber, into);
}

// `into` is written only on a match, so a caller's record keeps its content when the operator is
// not found.
bool SecurityCore::readOperatorThroughView(std::int32_t operatorNumber, tables::Record& into) {
    tables::View view(library_.tables()[SecurityTable::Operators].table(), "KEY");
    view.setToStart();
    while (view.next() == tables::kNoError) {
        if (view.record().int16("NUMBER") == operatorNumber) {
            into = view.record();
            return true;
        }
    }
    return false;
}

// No value means the operator table is not open; eight blanks mean that it is open but the session
// has no operator or his record is gone. Callers must keep the two apart.
std::optional<std::string> SecurityCore::currentLoginReading(std::int32_t app) {
    if (!library_.tables()[SecurityTable::Operators].table().isOpen()) {
        return std::nullopt;
    }
    const std::int32_t number = sessions_.find(app).operatorNumber;
    tables::Record record(store::definitionOf(SecurityTable::Operators));
    if (number == store::kNoOperator || !readOperatorThroughView(number, record)) {
        return std::string(store::kLoginWidth, ' ');
    }
    return plainLogin(record.text("LOGIN"), library_.configuration().fieldKey);
}

std::optional<std::string> SecurityCore::currentNameReading(std::int32_t app) {
    if (!library_.tables()[SecurityTable::Operators].table().isOpen()) {
        return std::nullopt;
    }
    const std::int32_t number = sessions_.find(app).operatorNumber;
    tables::Record record(store::definitionOf(SecurityTable::Operators));
    // The number is tested first because the view's scan, unlike readOperator(), does not turn
    // kNoOperator away itself.
    if (number == store::kNoOperator || !readOperatorThroughView(number, record)) {
        return std::string{};
    }
    return std::string(runtime::trimRight(record.text("FIRSTNAME"))) + " " + record.text("SURNAME");
}

std::string SecurityCore::currentLogin(std::int32_t app) {
    return currentLogin(app, operatorBuffer());
}

std::string SecurityCore::currentLogin(std::int32_t app, tables::Record& into) {
    if (!readOperator(sessions_.find(app).operatorNumber, into)) {
        return std::string(store::kLoginWidth, ' ');
    }
    return plainLogin(into.text("LOGIN"), library_.configuration().fieldKey);
}

std::string SecurityCore::currentName(std::int32_t app) {
    tables::Record& record = operatorBuffer();
    if (!readOperator(sessions_.find(app).operatorNumber, record)) {
        return {};
    }
    // Only the first name is trimmed: "Ann" padded with blanks and the surname "Lee" padded to 20
    // bytes give "Ann Lee" with the surname's 17 blanks still behind it.
    return std::string(runtime::trimRight(record.text("FIRSTNAME"))) + " " + record.text("SURNAME");
}

std::int32_t SecurityCore::logout(std::int32_t app) {
    return sessions_.remove(app) ? 0 : 1;
}

// Without a session, find() yields the empty session's operator number; issue() answers
// kNoOperator with an empty text before it opens a table.
std::string SecurityCore::run(std::int32_t app) {
    return tickets_.issue(sessions_.find(app).operatorNumber);
}

// Kept alive through exit, like the library state it stands on.
SecurityCore& core() {
    // Never deleted, so no destructor runs at exit; the static is initialised once even when
    // several threads call first.
    static SecurityCore* const instance = new SecurityCore(library());
    return *instance;
}

}  // namespace warden::security
