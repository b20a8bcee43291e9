// Making a table set protected; see protection.h.
#include "setup/protection.h"

#include <ostream>
#include <vector>

#include "setup/setup_arguments.h"
#include "store/security_tables.h"

namespace warden::setup {

namespace {

using tables::ServerRow;
using tables::ServerValue;

// PostgreSQL cuts a longer identifier down to 63 bytes in a standard build, so two long names
// could end as one role. The limit counts bytes, as std::string::size does, not characters.
constexpr std::size_t kLongestRoleName = 63;

// The SQL of protection.sql, made into a string literal by the build.
constexpr std::string_view kProtectionSql =
#include "protection_sql.inc"
    ;

// Only the ASCII letters change, whatever the locale. The bytes of a multi-byte UTF-8 character
// lie outside 'A' to 'Z' and pass through as they are.
std::string lowerCase(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

// Copies the text between the finds and puts `by` in place of each one. The search goes on behind
// the word found, in the source text, so what was put in is not searched again: doubling the quote
// in a"b gives a""b and ends there. `word` must not be empty, or the search would never advance.
std::string replacedWord(std::string_view text, std::string_view word, std::string_view by) {
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, from)) {
        replaced.append(text.substr(from, at - from));
        replaced.append(by);
        from = at + word.size();
    }
    // The rest after the last find, or the whole text when there was none. `from` may equal the
    // length here, for which substr gives an empty piece.
    replaced.append(text.substr(from));
    return replaced;
}

// One step of the protection on the server, its failure said on `err` as the server said it.
class Steps {
  public:
    // Keeps references only, so the table and the stream must outlive it. protectTableSet opens
    // its transaction on this same table, which is what puts the steps run afterwards into that
    // transaction.
    Steps(tables::Table& table, std::ostream& err) : table_(table), err_(err) {}

    // Nothing means that the statement failed and has been reported. A statement that worked but
    // gave no rows returns an empty vector, which still counts as true: keepState relies on this
    // for its INSERT and UPDATE, while callers that need a row test for an empty result
    // themselves.
    std::optional<std::vector<ServerRow>> query(std::string_view what, std::string_view sql,
                                                const std::vector<ServerValue>& values = {}) {
        std::vector<ServerRow> rows;
        if (table_.query(sql, values, rows) != tables::kNoError) {
            report(what);
            return std::nullopt;
        }
        return rows;
    }

    bool run(std::string_view what, std::string_view script) {
        if (table_.runScript(script) != tables::kNoError) {
            report(what);
            return false;
        }
        return true;
    }

    // `what` completes the sentence "cannot ...", so callers pass a verb phrase. The error is read
    // from the table, so this belongs directly after the failed call. The table's general error
    // text stands in when the server gave no detail.
    void report(std::string_view what) {
        const std::string detail = table_.failureDetail();
        err_ << kSetupTool.name << ": cannot " << what << ": "
             << (detail.empty() ? table_.errorText() : detail) << '\n';
    }

    // For a rule that is not met, as opposed to a statement that failed. It returns false in every
    // case, so that a check can say its reason and end in one return.
    bool refuse(std::string_view reason) {
        err_ << kSetupTool.name << ": cannot protect the table set: " << reason << '\n';
        return false;
    }

  private:
    tables::Table& table_;
    std::ostream& err_;
};

std::string textOf(const ServerValue& value) {
    return value.bytes();
}

// What the role `name` is, as the server keeps it.
struct RoleFacts {
    // Stays false when the server has no such role; the two other flags are then false as well and
    // mean nothing.
    bool exists = false;
    bool canLogIn = false;
    bool powerful = false;  // superuser, CREATEROLE, CREATEDB, REPLICATION or BYPASSRLS
};

// Nothing means that the roles could not be read; a role that is missing is an answer, with
// `exists` false. The SQL casts its booleans to int4 so that number() can read them as 0 or 1.
std::optional<RoleFacts> roleFacts(Steps& steps, const std::string& name) {
    const auto rows = steps.query(
        "read the roles",
        "SELECT r.rolcanlogin::int4, (r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR "
        "r.rolreplication OR r.rolbypassrls)::int4 FROM pg_catalog.pg_roles r "
        "WHERE r.rolname = $1",
        {ServerValue::text(name)});
    if (!rows) {
        return std::nullopt;
    }
    RoleFacts facts;
    if (!rows->empty()) {
        facts.exists = true;
        facts.canLogIn = (*rows)[0][0].number() != 0;
        facts.powerful = (*rows)[0][1].number() != 0;
    }
    return facts;
}

// Whether both roles are as docs/security.md describes them; says on `err` what is not.
bool rolesAsDescribed(Steps& steps, const ProtectionRoles& roles) {
    // The names are compared byte for byte, which fits the server's view of them, since they reach
    // it as values or as quoted identifiers. With one role for both, the stations would own the
    // tables and no right could be kept from them.
    if (roles.owner == roles.station) {
        return steps.refuse("the owner role and the station role must be two roles");
    }
    // This loop has to pass before the membership query below: pg_has_role raises an error for a
    // role name that does not exist, and it answers yes for a superuser whatever he was granted.
    for (const auto& [role, kind] :
         {std::pair{roles.owner, "owner"}, std::pair{roles.station, "station"}}) {
        const auto facts = roleFacts(steps, role);
        if (!facts) {
            return false;
        }
        if (!facts->exists) {
            return steps.refuse("there is no " + std::string(kind) + " role " + role +
                                " (docs/security.md gives the SQL that makes it)");
        }
        // Both roles serve only to be granted to others: people and stations connect with login
        // roles of their own that are members of one of them.
        if (facts->canLogIn) {
            return steps.refuse("the " + std::string(kind) + " role " + role +
                                " can log in: it must be NOLOGIN");
        }
        if (facts->powerful) {
            return steps.refuse("the " + std::string(kind) + " role " + role +
                                " is a superuser or may create roles or databases, replicate or "
                                "bypass row security: it must hold none of these");
        }
    }
    // $1 is the owner role and $2 the station role. The columns are: whether the station role is a
    // member of the owner role; whether the connected user is; the names of the login roles that
    // are members of both; and the connected user's name. Superusers are left out of the third
    // column because pg_has_role counts them as members of every role, so they would be listed
    // each time.
    const auto membership =
        steps.query("read the roles' members",
                    "SELECT pg_catalog.pg_has_role($2, $1, 'MEMBER')::int4, "
                    "pg_catalog.pg_has_role(SESSION_USER, $1, 'MEMBER')::int4, "
                    "(SELECT pg_catalog.string_agg(m.rolname::text, ', ' ORDER BY m.rolname) "
                    " FROM pg_catalog.pg_roles m WHERE m.rolcanlogin AND NOT m.rolsuper "
                    " AND pg_catalog.pg_has_role(m.oid, $2, 'MEMBER') "
                    " AND pg_catalog.pg_has_role(m.oid, $1, 'MEMBER')), SESSION_USER::text",
                    {ServerValue::text(roles.owner), ServerValue::text(roles.station)});
    if (!membership) {
        return false;
    }
    const ServerRow& facts = (*membership)[0];
    if (facts[0].number() != 0) {
        return steps.refuse("the station role " + roles.station +
                            " is a member of the owner role " + roles.owner);
    }
    // SESSION_USER is the role that logged in. It needs the membership twice: to hand objects over
    // to the owner role, and for the SET LOCAL ROLE that protectTableSet runs later. A superuser
    // passes without being granted it.
    if (facts[1].number() == 0) {
        return steps.refuse(textOf(facts[3]) + " is not a member of the owner role " + roles.owner +
                            ": only a member may give it the table set");
    }
    // string_agg over no rows gives null, so null means that no login role holds both. One that
    // did could change, through the owner role, whatever the station role is kept from.
    if (!facts[2].isNull()) {
        return steps.refuse("the login roles " + textOf(facts[2]) +
                            " are granted both the station role and the owner role");
    }
    return true;
}

// Gives the schema and every table, view and function in it to the owner.
bool giveToOwner(Steps& steps, const std::string& schema, const ProtectionRoles& roles) {
    const std::string owner = quotedIdentifier(roles.owner);
    const auto schemaOwner = steps.query(
        "read the schema's owner",
        "SELECT (n.nspowner = (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = $2))"
        "::int4 FROM pg_catalog.pg_namespace n WHERE n.nspname = $1",
        {ServerValue::text(schema), ServerValue::text(roles.owner)});
    if (!schemaOwner || schemaOwner->empty()) {
        return false;
    }
    // Skipped when the schema already belongs to the owner role, so a repeated run does not need
    // the CREATE right on the database that the server demands of a schema's new owner.
    if ((*schemaOwner)[0][0].number() == 0 &&
        !steps.run("give the schema to the owner role (as a superuser, or after GRANT CREATE ON "
                   "DATABASE to the owner role)",
                   "ALTER SCHEMA @container@ OWNER TO " + owner)) {
        return false;
    }
    // The kinds are plain and partitioned tables, views, materialized views and foreign tables;
    // ALTER TABLE ... OWNER TO accepts them all. Indexes, and sequences owned by a table's column,
    // follow their table and need no statement. Objects the owner role already has are left out.
    const auto relations = steps.query(
        "read the schema's tables",
        "SELECT c.relname::text FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relkind IN ('r', 'p', 'v', 'm', 'f') "
        "AND c.relowner <> (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = $2) "
        "ORDER BY 1",
        {ServerValue::text(schema), ServerValue::text(roles.owner)});
    const auto functions = steps.query(
        "read the schema's functions",
        "SELECT p.oid::pg_catalog.regprocedure::text FROM pg_catalog.pg_proc p JOIN "
        "pg_catalog.pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = $1 AND "
        "p.proowner <> (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = $2) ORDER BY 1",
        {ServerValue::text(schema), ServerValue::text(roles.owner)});
    if (!relations || !functions) {
        return false;
    }
    // One script carries all the changes. A table `ope` adds the line ALTER TABLE
    // @container@."ope" OWNER TO, followed by the quoted owner role.
    std::string script;
    for (const ServerRow& relation : *relations) {
        script += "ALTER TABLE @container@." + quotedIdentifier(textOf(relation[0])) +
                  " OWNER TO " + owner + ";\n";
    }
    for (const ServerRow& function : *functions) {
        // The catalog's own text of the function's name and arguments, quoted as SQL needs.
        script += "ALTER FUNCTION " + textOf(function[0]) + " OWNER TO " + owner + ";\n";
    }
    // An empty script means that everything already belongs to the owner role, as on a repeated
    // run, and counts as success without asking the server.
    return script.empty() || steps.run("give the schema's objects to the owner role", script);
}

// Takes every right on the schema and its objects from every role but the owner (the script
// grants the station role its own afterwards).
bool takeOthersRights(Steps& steps, const std::string& schema) {
    // aclexplode gives a row for each single right, but only kind, object and role are selected,
    // so UNION folds them: a role with SELECT and INSERT on one table yields one REVOKE. Grantee 0
    // is PUBLIC, which is no role and is left out here. An object whose rights were never changed
    // has a null list and gives no rows. On a repeated run the station role's earlier grants are
    // among the rows too.
    const auto grants = steps.query(
        "read who holds rights in the schema",
        "SELECT 'SCHEMA', '', pg_catalog.pg_get_userbyid(a.grantee)::text FROM "
        "pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a WHERE n.nspname = $1 AND "
        "a.grantee <> 0 AND a.grantee <> n.nspowner "
        "UNION SELECT 'TABLE', c.relname::text, pg_catalog.pg_get_userbyid(a.grantee)::text FROM "
        "pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace, "
        "pg_catalog.aclexplode(c.relacl) a WHERE n.nspname = $1 AND a.grantee <> 0 AND "
        "a.grantee <> c.relowner "
        "UNION SELECT 'FUNCTION', p.oid::pg_catalog.regprocedure::text, "
        "pg_catalog.pg_get_userbyid(a.grantee)::text FROM pg_catalog.pg_proc p JOIN "
        "pg_catalog.pg_namespace n ON n.oid = p.pronamespace, pg_catalog.aclexplode(p.proacl) a "
        "WHERE n.nspname = $1 AND a.grantee <> 0 AND a.grantee <> p.proowner ORDER BY 1, 2, 3",
        {ServerValue::text(schema)});
    if (!grants) {
        return false;
    }
    std::string script;
    for (const ServerRow& grant : *grants) {
        const std::string kind = textOf(grant[0]);
        const std::string role = quotedIdentifier(textOf(grant[2]));
        if (kind == "SCHEMA") {
            script += "REVOKE ALL ON SCHEMA @container@ FROM " + role + ";\n";
        } else if (kind == "TABLE") {
            script += "REVOKE ALL ON TABLE @container@." + quotedIdentifier(textOf(grant[1])) +
                      " FROM " + role + ";\n";
        } else {
            // The regprocedure text, such as f(integer), already has its quotes where needed.
            // Passing it through quotedIdentifier would turn name and arguments into one wrong
            // name.
            script += "REVOKE ALL ON FUNCTION " + textOf(grant[1]) + " FROM " + role + ";\n";
        }
    }
    return script.empty() || steps.run("take the other roles' rights", script);
}

// Only the station role (and the owner of the database) may connect; nobody but they may make
// temporary objects.
bool closeDatabase(Steps& steps, const std::string& database, const ProtectionRoles& roles) {
    const std::string name = quotedIdentifier(database);
    // A role without the right is only warned by the server: whether it took is asked after.
    if (!steps.run("close the database", "REVOKE CONNECT, TEMPORARY ON DATABASE " + name +
                                             " FROM PUBLIC;\n"
                                             "GRANT CONNECT ON DATABASE " +
                                             name + " TO " + quotedIdentifier(roles.station) +
                                             ";\n")) {
        return false;
    }
    // Asks for the rights as they now stand instead of relying on the statements above. The first
    // column must be 0 (PUBLIC may not connect) and the second 1 (the station role may). Any other
    // pair refuses, and the caller's transaction then takes back what was done so far.
    const auto open = steps.query(
        "tell who may connect",
        "SELECT pg_catalog.has_database_privilege('public', pg_catalog.current_database(), "
        "'CONNECT')::int4, pg_catalog.has_database_privilege($1, "
        "pg_catalog.current_database(), 'CONNECT')::int4",
        {ServerValue::text(roles.station)});
    if (!open) {
        return false;
    }
    if ((*open)[0][0].number() != 0 || (*open)[0][1].number() == 0) {
        return steps.refuse(
            "only the database's owner may take CONNECT from PUBLIC and grant it "
            "to the station role; he should run: REVOKE CONNECT, TEMPORARY ON "
            "DATABASE " +
            name + " FROM PUBLIC; GRANT CONNECT ON DATABASE " + name + " TO " +
            quotedIdentifier(roles.station) + ";");
    }
    return true;
}

// The server's state of the table set: its keys, made once; the roles, as given now.
bool keepState(Steps& steps, const ProtectionRoles& roles, std::uint32_t fieldKey,
               const std::string& schema) {
    // The key is sent as a bigint because the upper half of the unsigned 32-bit range does not fit
    // PostgreSQL's signed int4: 4294967295 is above 2147483647.
    const std::vector<ServerValue> values{ServerValue::bigInt(fieldKey), ServerValue::text(schema),
                                          ServerValue::text(roles.owner),
                                          ServerValue::text(roles.station)};
    // The INSERT acts only while the table is empty, which keeps it at one row; the UPDATE can
    // therefore do without a WHERE. The two random values appear in the INSERT alone, so a
    // repeated run keeps them, while the field key, the writer key and the two role names are set
    // anew each time.
    return steps.query("keep the server's state",
                       "INSERT INTO @container@.\"_protection\"(\"VERSION\", \"FIELDKEY\", "
                       "\"HASHKEY\", \"SALTKEY\", \"WRITERKEY\", \"OWNER\", \"STATION\") SELECT 1, "
                       "$1, @container@.\"_random\"(32), @container@.\"_random\"(32), "
                       "@container@.\"_writer_key\"($2), $3, $4 WHERE NOT EXISTS (SELECT 1 FROM "
                       "@container@.\"_protection\")",
                       values) &&
           steps.query("keep the server's state",
                       "UPDATE @container@.\"_protection\" SET \"FIELDKEY\" = $1, \"WRITERKEY\" = "
                       "@container@.\"_writer_key\"($2), \"OWNER\" = $3, \"STATION\" = $4",
                       values);
}

// Moves every verifier still in the operator table into the verifier table (in the old form,
// replaced at each user's next login); says how many. A blank verifier proves no password and
// moves nowhere.
std::optional<std::int64_t> moveVerifiers(Steps& steps) {
    // The old value is taken as 12 bytes and split in three: bytes 1 to 4 become SALT, 5 to 8
    // PROOF and 9 to 12 UPPERPROOF, each fitted to its wider column, with FORM 1 marking the old
    // form. An operator who already has a verifier row keeps it and is not counted. The outer
    // SELECT counts the rows really inserted.
    const auto moved = steps.query(
        "move the verifiers",
        "WITH kept AS (SELECT o.\"NUMBER\", @container@.\"_fit\"(o.\"PASSWORD\", 12) AS v "
        "FROM @container@.ope o WHERE o.\"NUMBER\" > 0 AND "
        "@container@.\"_trimmed\"(o.\"PASSWORD\") <> ''::bytea), "
        "added AS (INSERT INTO @container@.verifier(\"OPERATOR\", \"FORM\", \"SALT\", "
        "\"PROOF\", \"UPPERPROOF\") SELECT k.\"NUMBER\", 1, "
        "@container@.\"_fit\"(pg_catalog.substr(k.v, 1, 4), 16), "
        "@container@.\"_fit\"(pg_catalog.substr(k.v, 5, 4), 32), "
        "@container@.\"_fit\"(pg_catalog.substr(k.v, 9, 4), 32) FROM kept k WHERE NOT EXISTS "
        "(SELECT 1 FROM @container@.verifier f WHERE f.\"OPERATOR\" = k.\"NUMBER\") "
        "RETURNING 1) SELECT pg_catalog.count(*)::int8 FROM added");
    // The clearing must follow the copy, since the operator table is the source of it; if the copy
    // failed, the || skips the clearing. It reaches every verifier that is not blank, also those
    // not copied because the operator already had a row or has no positive number.
    if (!moved ||
        !steps.query("clear the operator table's verifiers",
                     "UPDATE @container@.ope o SET \"PASSWORD\" = @container@.\"_fit\"(''::bytea, "
                     "12), \"_revision\" = o.\"_revision\" + 1 WHERE "
                     "@container@.\"_trimmed\"(o.\"PASSWORD\") <> ''::bytea")) {
        return std::nullopt;
    }
    return (*moved)[0][0].number();
}

// An old verifier's hash is 4 bytes: without the lock-out, a station could try every value.
void warnAboutOldVerifiers(Steps& steps, std::ostream& err) {
    // The first number counts verifiers of the old form; the second counts policy rows for area 0
    // in which both lock-out values are above zero. With 12 and 0 the warning appears; with 12 and
    // 1, or with 0 and 0, it does not. A failed query is reported but changes no result, as this
    // runs after the commit.
    const auto old = steps.query(
        "count the old verifiers",
        "SELECT (SELECT pg_catalog.count(*) FROM @container@.verifier f WHERE f.\"FORM\" = 1)"
        "::int8, (SELECT pg_catalog.count(*) FROM @container@.policy p WHERE p.\"AREA\" = 0 AND "
        "p.\"LOCKFAILURES\" > 0 AND p.\"LOCKMINUTES\" > 0)::int8");
    if (old && (*old)[0][0].number() > 0 && (*old)[0][1].number() == 0) {
        err << kSetupTool.name << ": warning: " << (*old)[0][0].number()
            << " users still have the old 4-byte verifier and the lock-out is off: switch the "
               "lock-out on in the security policy, or reset their passwords, before stations "
               "connect\n";
    }
}

}  // namespace

std::optional<ProtectionRoles> defaultRoles(std::string_view database, std::string_view schema) {
    // Database "Shop" and schema "public" give warden_shop_public_owner and
    // warden_shop_public_station. Testing the longer ending covers both names. The fixed parts
    // take 16 bytes, so the database and schema names may have 47 bytes together.
    const std::string stem = "warden_" + lowerCase(database) + "_" + lowerCase(schema) + "_";
    if (stem.size() + std::string_view("station").size() > kLongestRoleName) {
        return std::nullopt;
    }
    return ProtectionRoles{stem + "owner", stem + "station"};
}

// Inside a quoted identifier a doubled quote stands for one, so a"b becomes "a""b". Quoting also
// keeps upper case, which the server would otherwise fold to lower case.
std::string quotedIdentifier(std::string_view name) {
    return "\"" + replacedWord(name, "\"", "\"\"") + "\"";
}

// The same doubling for a string constant: it's becomes 'it''s'. For SQL text that goes out as a
// script, where no $1 values can be passed.
std::string quotedLiteral(std::string_view text) {
    return "'" + replacedWord(text, "'", "''") + "'";
}

// Both values go in with their quotes, so the SQL file must write its two marks bare. @container@
// is not replaced here and stays in the text handed to runScript.
std::string protectionScript(const ProtectionRoles& roles, std::string_view zone) {
    return replacedWord(replacedWord(kProtectionSql, "@station@", quotedIdentifier(roles.station)),
                        "@zone@", quotedLiteral(zone));
}

// First reads where the table set lies, settles the role names and checks them, all without
// changing anything; then does every change in one transaction. False therefore means that no
// change was kept, and true that the commit succeeded, even when warnings follow.
bool protectTableSet(store::TableSet& tableSet, const ProtectionRoles& given,
                     std::uint32_t fieldKey, std::ostream& out, std::ostream& err) {
    tables::Table& access = tableSet[store::SecurityTable::Access].table();
    Steps steps(access, err);
    // Looks up the schema through the row type of the `ope` table, which gives the real schema
    // name behind @container@ for the catalog queries. The session's time zone is read here too
    // and becomes part of the script.
    const auto place =
        steps.query("read where the table set is",
                    "SELECT pg_catalog.current_database()::text, n.nspname::text, "
                    "pg_catalog.current_setting('TimeZone') FROM pg_catalog.pg_type t JOIN "
                    "pg_catalog.pg_namespace n ON n.oid = t.typnamespace WHERE t.oid = "
                    "pg_catalog.pg_typeof(NULL::@container@.ope)");
    if (!place || place->empty()) {
        return false;
    }
    const std::string database = textOf((*place)[0][0]);
    const std::string schema = textOf((*place)[0][1]);
    const std::string zone = textOf((*place)[0][2]);
    ProtectionRoles roles = given;
    // A name that was given is kept and only a missing one is filled in. When both are given, the
    // default names are not formed, so their length limit cannot refuse the run.
    if (roles.owner.empty() || roles.station.empty()) {
        const auto defaults = defaultRoles(database, schema);
        if (!defaults) {
            return steps.refuse(
                "the default names of the roles would be longer than 63 bytes: "
                "name them with --owner-role and --station-role");
        }
        if (roles.owner.empty()) {
            roles.owner = defaults->owner;
        }
        if (roles.station.empty()) {
            roles.station = defaults->station;
        }
    }
    if (!rolesAsDescribed(steps, roles)) {
        return false;
    }
    std::optional<std::int64_t> moved;
    tables::Transaction transaction(access);
    if (transaction.error() != tables::kNoError) {
        err << kSetupTool.name << ": cannot protect the table set: " << access.errorText() << '\n';
        return false;
    }
    // The order matters. Ownership and the database's rights are changed while still acting as the
    // connected user, whose own rights these need. From SET LOCAL ROLE on, the owner role acts, so
    // new functions belong to it; the setting ends with the transaction. Other roles' rights are
    // taken before the script, or the station role would lose its fresh grants. The last two steps
    // call functions such as _random and _fit, so they follow the script. The first failure stops
    // the chain.
    const bool done =
        giveToOwner(steps, schema, roles) && closeDatabase(steps, database, roles) &&
        steps.run("act as the owner role", "SET LOCAL ROLE " + quotedIdentifier(roles.owner)) &&
        takeOthersRights(steps, schema) &&
        steps.run("make the server's functions", protectionScript(roles, zone)) &&
        keepState(steps, roles, fieldKey, schema) && (moved = moveVerifiers(steps)).has_value();
    // The step that failed has already said why on `err`, so nothing is added here.
    if (!done) {
        return false;  // the transaction goes back
    }
    if (transaction.commit() != tables::kNoError) {
        err << kSetupTool.name << ": cannot protect the table set: " << access.errorText() << '\n';
        return false;
    }
    out << kSetupTool.name << ": the table set is protected: owner role " << roles.owner
        << ", station role " << roles.station << '\n';
    out << kSetupTool.name << ": " << *moved
        << " verifiers moved out of the operator table (each takes its full form at its user's "
           "next login)\n";
    // Only after the commit, because this is advice: neither the warning nor a failure to count
    // undoes the protection.
    warnAboutOldVerifiers(steps, err);
    err << kSetupTool.name
        << ": note: this version of the security library refuses a protected table set: its "
           "stations need a library that logs in through the server\n";
    return true;
}

}  // namespace warden::setup
