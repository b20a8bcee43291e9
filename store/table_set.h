// The security tables a program holds: one table object per security table, each with its own
// record buffer (the one every operation of the program shares) and a use count. A table is
// opened when its count goes from 0 to 1 and closed when it falls from 1 to 0, so it stays open
// as long as any holder needs it.
//
// Invariants: a use count never falls below 0; a table is only renamed (addressed to another
// directory) while nobody holds it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "store/security_tables.h"
#include "tables/table.h"

namespace warden::store {

class HeldTable {
  public:
    // The table's name is blank until address() gives it one.
    explicit HeldTable(SecurityTable which);

    SecurityTable which() const { return which_; }
    // Names the table in `securityDirectory` (ending with '/'). Throws std::logic_error while
    // the table is held.
    void address(std::string_view securityDirectory);

    // The table and its record buffer (table().record()).
    tables::Table& table() { return table_; }
    const tables::Table& table() const { return table_; }

    std::int32_t useCount() const { return useCount_; }
    // When nobody holds the table, opens it through `open`; then counts one holder more. When
    // `open` throws, nothing is counted.
    void acquire(const std::function<void(tables::Table&)>& open);
    // Counts one holder less and closes the table when that was the last one. Releasing a table
    // nobody holds does nothing.
    void release();

  private:
    SecurityTable which_;
    tables::Table table_;
    std::int32_t useCount_ = 0;
};

class TableSet {
  public:
    TableSet();

    // Names every table in `securityDirectory`; throws std::logic_error while any is held.
    void address(std::string_view securityDirectory);

    // Closes every table, whoever holds it: the end of the program, when holders no longer count.
    void closeAll();

    // True while a write transaction over the set or a QUICKSCAN bracket of one of its tables
    // runs (tables::Table::holdsSnapshot).
    bool holdsSnapshot() const;

    HeldTable& operator[](SecurityTable table) { return tables_.at(indexOf(table)); }
    const HeldTable& operator[](SecurityTable table) const { return tables_.at(indexOf(table)); }

  private:
    static std::size_t indexOf(SecurityTable table) { return static_cast<std::size_t>(table); }

    std::array<HeldTable, kSetupOrder.size()> tables_;
};

}  // namespace warden::store
