// The PostgreSQL engine, for table sets that many workstations share. A container is a schema of
// a database named by a libpq connection URI ("postgresql:///sales?host=/run/warden/Wrdn": the
// URI, a '/', the container); each member is a table of that schema named after the member in
// lower case, with one column per field named after the field in upper case (text and long text
// as bytea, compared byte by byte; short as smallint; long as integer; each column's comment
// gives its declared width), plus the hidden columns "_recno" (an identity column: record
// numbers from a sequence, never reused) and "_revision". Each key is an index named
// "<member>.<KEY>", unique where the key refuses duplicates, otherwise ending with "_recno" so
// that ties come in record-number order.
//
// How the driver's notions map: DenyWrite and the writers' share are session advisory locks
// (they end with the session, so a stopped program leaves none behind); a write transaction
// takes a transaction advisory lock on the schema, so writers of one container take turns as
// they do in one file of the embedded engine; every lock wait is bounded by lock_timeout (5
// seconds, or "Recover=N" while opening), after which the operation answers 32; error 46 is an
// index that PostgreSQL marks not valid, and rebuildKeys() runs REINDEX; QUICKSCAN reads in
// batches inside one read-only repeatable-read snapshot that the first other operation ends.
#pragma once

#include <memory>
#include <string>

#include "tables/engine.h"

namespace warden::tables::detail::postgresql {

// The container at `location` ("<connection URI>/<container>"). `create` is not needed: a
// schema is made with its first member.
std::shared_ptr<Container> openContainer(const std::string& location);

}  // namespace warden::tables::detail::postgresql
