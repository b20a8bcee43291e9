// Use-counted security tables; see table_set.h.
#include "store/table_set.h"

#include <stdexcept>

namespace warden::store {

// Counts the holders of each security table and opens or closes it only when that count leaves or
// reaches zero. acquire() runs the caller's open function for the first holder and release()
// closes the table for the last, so each successful acquire() needs one release(). address() has
// to come before the first acquire(); it replaces the whole table object, so nothing read into the
// old record survives it.
HeldTable::HeldTable(SecurityTable which) : which_(which), table_(definitionOf(which), "") {}

void HeldTable::address(std::string_view securityDirectory) {
    if (useCount_ > 0) {
        throw std::logic_error("a held table cannot be renamed");
    }
    table_ = tables::Table(definitionOf(which_), tableName(securityDirectory, which_));
}

void HeldTable::acquire(const std::function<void(tables::Table&)>& open) {
    if (useCount_ == 0) {
        open(table_);
    }
    ++useCount_;
}

void HeldTable::release() {
    if (useCount_ == 0) {
        return;
    }
    if (--useCount_ == 0) {
        table_.close();
    }
}

// The entries must stand in the order of the SecurityTable values, because operator[] uses the
// value as the index.
TableSet::TableSet()
    : tables_{HeldTable(SecurityTable::Operators),       HeldTable(SecurityTable::Access),
              HeldTable(SecurityTable::Names),           HeldTable(SecurityTable::Audit),
              HeldTable(SecurityTable::Tickets),         HeldTable(SecurityTable::TicketFailures),
              HeldTable(SecurityTable::Policy),          HeldTable(SecurityTable::Credentials),
              HeldTable(SecurityTable::PasswordHistory), HeldTable(SecurityTable::LoginFailures)} {}

void TableSet::address(std::string_view securityDirectory) {
    // All counts are checked before the first rename, so a refusal leaves no set split between two
    // directories.
    for (const HeldTable& held : tables_) {
        if (held.useCount() > 0) {
            throw std::logic_error("a held table cannot be renamed");
        }
    }
    for (HeldTable& held : tables_) {
        held.address(securityDirectory);
    }
}

void TableSet::closeAll() {
    for (HeldTable& held : tables_) {
        while (held.useCount() > 0) {
            held.release();
        }
    }
}

bool TableSet::holdsSnapshot() const {
    for (const HeldTable& held : tables_) {
        if (held.table().holdsSnapshot()) {
            return true;
        }
    }
    return false;
}

}  // namespace warden::store
