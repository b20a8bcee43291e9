// The SQLite engine: a container is one SQLite database file (WAL journal, synchronous=FULL;
// a file of one table keeps a rollback journal: see Connection::forFile());
// each member is an SQLite table of the member's name with one column per field named after the
// field (text as BLOB, compared byte by byte), plus the hidden columns "_recno" (the record
// number: the row id, AUTOINCREMENT so never reused) and "_revision". Each key is an SQLite
// index named "<member>.<key>", unique where the key refuses duplicates. DenyWrite holds are
// open file description locks on the file (connection.h); a damaged index found by SQLite's
// integrity check at open is error 46, mended by REINDEX.
#pragma once

#include <memory>
#include <string>

#include "tables/engine.h"

namespace warden::tables::detail::sqlite {

// The container file at `path` (see openContainer() in engine.h).
std::shared_ptr<Container> openContainer(const std::string& path, const ContainerAccess& access);

}  // namespace warden::tables::detail::sqlite
