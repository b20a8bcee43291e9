// The SQLite engine: a container is one SQLite database file (WAL journal, synchronous=FULL;
// a file of one table keeps a rollback journal: see Connection::forFile());
// each member is an SQLite table of the member's name with one column per field named after the
// field (text as BLOB, compared byte by byte), plus the hidden columns "_recno" (the record
// number: the row id, AUTOINCREMENT so never reused) and "_revision". Each key is an SQLite
// index named "<member>.<key>", unique where the key refuses duplicates. DenyWrite holds are
// open file description locks on the file (connection.h).
//
// Damage: the open checks a member of at most 1,000 records with SQLite's integrity check, a
// larger one by samples (the first and last records in record-number order found through each
// index, the first and last entries of each index found in the records), so its cost does not
// grow with the table. A statement that SQLite answers SQLITE_CORRUPT is 46 when the member's
// records still read whole without an index (the damage is in a key), else 90. REINDEX mends a
// key; one with a damaged page, which REINDEX cannot read, is made anew (connection.h).
#pragma once

#include <memory>
#include <string>

#include "tables/engine.h"

namespace warden::tables::detail::sqlite {

// The container file at `path` (see openContainer() in engine.h).
std::shared_ptr<Container> openContainer(const std::string& path, const ContainerAccess& access);

}  // namespace warden::tables::detail::sqlite
