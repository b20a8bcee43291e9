// wardmk2's --protect: a table set on PostgreSQL whose server checks the passwords and the
// rights, so that no station can forge them. The administrator makes two roles (docs/security.md
// gives the SQL): an owner that cannot log in, who owns the schema, every table and every
// function, and a station role without login that he grants to the stations' login roles.
// Protecting checks that both are as described, then in one transaction: gives the schema and
// everything in it to the owner, takes CONNECT and TEMPORARY on the database from PUBLIC and
// grants CONNECT to the station role, and, as the owner, takes every right on the schema's
// objects from every other role, moves the verifiers out of the operator table into the
// verifier table, makes the state of the server's sessions and the functions the stations call
// (protection.sql), and grants the station role what it may have. Run again on a protected set
// it makes every function anew and changes no record.
//
// Invariants: nothing changes unless both roles are as described; SQL names are always quoted
// identifiers and values always bound; the roles' names never come from a table.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "store/table_set.h"
#include "tables/table.h"

namespace warden::setup {

struct ProtectionRoles {
    std::string owner;
    std::string station;
};

// The roles of a table set by their default names, one pair per database and schema (roles
// are the cluster's, and every set's schema has the same name): "warden_<database>_<schema>_owner"
// and "..._station", in lower case. Nothing when the names would be too long for PostgreSQL
// (63 bytes).
std::optional<ProtectionRoles> defaultRoles(std::string_view database, std::string_view schema);

// Makes the table set of `tables` (every table open, and the verifier table made) protected with
// the roles `given` (an empty name: the default name of the database and schema). `fieldKey` is the
// record scrambler's key: it goes with the server's state, since its functions write the plain
// logins into the audit trail. Says what it did on `out`; false, with the reason on `err`, when the
// roles are not as described or the server refuses a step (nothing is changed then).
bool protectTableSet(store::TableSet& tables, const ProtectionRoles& given, std::uint32_t fieldKey,
                     std::ostream& out, std::ostream& err);

// The SQL of protection.sql as it runs for `roles` and the trail's time zone `zone` (the word
// @container@ is left for the table driver to replace).
std::string protectionScript(const ProtectionRoles& roles, std::string_view zone);

// An SQL identifier for any name: double-quoted, inner quotes doubled.
std::string quotedIdentifier(std::string_view name);
// An SQL string literal for any text: single-quoted, inner quotes doubled.
std::string quotedLiteral(std::string_view text);

}  // namespace warden::setup
