// A protected table set on PostgreSQL: wardmk2 --protect checks the roles and changes nothing
// when they are not as described; on the protected set a login role granted the station role
// can read only what is not secret, change nothing directly, create nothing, and change through
// the server's functions only what the session its connection opened may; a role not granted
// the station role can call nothing. The library refuses a protected set.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sodium.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "admin/tools.h"
#include "runtime/program/program_end.h"
#include "runtime/windows/ui_script.h"
#include "setup/protection.h"
#include "setup/setup_program.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_directory.h"
#include "store/table_opening.h"
#include "tables/table.h"
#include "tests/support/postgres.h"
#include "tests/support/temp_dir.h"

namespace warden::setup {
namespace {

const std::string kPressOk =
    "expect ?DoneText text \"Security Access Files Created\"\n"
    "expect window title WardMk\n"
    "press ?Ok\n";

// What a statement on one connection gave: its first value, or the server's error.
struct Answer {
    bool ok = false;
    std::string value;
    std::string error;
};

// One connection to the test database as one role, as a station (or an intruder) would make it.
class Connection {
  public:
    explicit Connection(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
        if (PQstatus(connection_.get()) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(connection_.get()));
        PQsetNoticeProcessor(
            connection_.get(), [](void*, const char*) {}, nullptr);
    }

    Answer run(const std::string& sql) {
        PGresult* result = PQexec(connection_.get(), sql.c_str());
        Answer answer;
        const auto status = PQresultStatus(result);
        answer.ok = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
        if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
            answer.value = PQgetvalue(result, 0, 0);
        answer.error = PQresultErrorMessage(result);
        PQclear(result);
        return answer;
    }

  private:
    struct Closer {
        void operator()(PGconn* connection) const { PQfinish(connection); }
    };
    std::unique_ptr<PGconn, Closer> connection_;
};

std::string bytesToHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text = "'\\x";
    for (const unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text + "'::bytea";
}

// The station's proof of a password: the Argon2id hash with the salt the server gave, at the
// least cost (the server does not see the cost, only the hash).
std::string proofOf(std::string_view password, std::string_view salt) {
    std::string hash(32, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(), password.data(),
                      password.size(), reinterpret_cast<const unsigned char*>(salt.data()),
                      crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("no memory for the hash");
    return hash;
}

// The 4-byte hash of the old verifiers (the library's, written out): the first bytes of the
// 16-byte Argon2id hash with the 4-byte salt widened by a fixed tag.
std::string legacyHash(std::string_view password, std::string_view salt) {
    std::string wide = std::string(salt.substr(0, 4)) + "warden-ope12";
    std::string hash(16, '\0');
    if (crypto_pwhash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(), password.data(),
                      password.size(), reinterpret_cast<const unsigned char*>(wide.data()),
                      crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("no memory for the hash");
    return hash.substr(0, 4);
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An old 12-byte verifier of `password`: salt, hash, hash of the upper case.
std::string legacyVerifier(std::string_view password) {
    std::string salt(4, '\0');
    do
        randombytes_buf(salt.data(), salt.size());
    while (salt.find(' ') != std::string::npos);
    return salt + legacyHash(password, salt) + legacyHash(upperAscii(std::string(password)), salt);
}

std::string bytesOfHex(const std::string& text) {  // "\x0a1b..." as PostgreSQL prints bytea
    std::string bytes;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// A login as the operator table keeps it: blank-padded to 8, each group of four that holds
// some of it scrambled with the built-in key (the library's scrambler, written out).
std::string storedLogin(std::string_view login) {
    std::string stored(login);
    stored.resize(8, ' ');
    for (std::size_t start = 0; start < login.size() && start < 8; start += 4) {
        for (std::size_t byte = 0; byte < 4; ++byte)
            stored[start + byte] =
                static_cast<char>(static_cast<unsigned char>(stored[start + byte]) ^
                                  ((store::kBuiltInFieldKey >> (8 * byte)) & 0xFFu));
    }
    return stored;
}

constexpr int kArea = 1;
constexpr int kNewArea = 7;
constexpr int kSupervisor = 1;
constexpr int kClerk = 2;

class ProtectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::postgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        database_.emplace();
        prepare(database_->uri());
    }

    // The roles of the database at `uri` (the shared server's, or a private one's), and a
    // Warden.Ini that names it.
    void prepare(const std::string& uri) {
        uri_ = uri;
        name_ = test::postgresQuery(uri_, "SELECT current_database()");
        roles_ = *defaultRoles(name_, "Wrdn");
        station_ = name_ + "_pos1";
        intruder_ = name_ + "_intruder";
        admin("CREATE ROLE " + roles_.owner + " NOLOGIN; CREATE ROLE " + roles_.station +
              " NOLOGIN; CREATE ROLE " + station_ + " LOGIN IN ROLE " + roles_.station +
              "; CREATE ROLE " + intruder_ + " LOGIN; GRANT CREATE ON DATABASE " + name_ + " TO " +
              roles_.owner);
        rolesMade_ = true;
        current_.write("Warden.Ini", "[Warden]\npath=" + uri_ + "\n");
    }

    void TearDown() override {
        if (!rolesMade_)
            return;
        admin("DROP SCHEMA IF EXISTS \"Wrdn\" CASCADE");
        for (const std::string& role : {roles_.owner, roles_.station, station_, intruder_}) {
            if (admin("SELECT count(*) FROM pg_roles WHERE rolname = '" + role + "'") == "1")
                admin("DROP OWNED BY " + role + "; DROP ROLE " + role);
        }
    }

    std::string uri() const { return uri_; }
    std::string uriAs(const std::string& role) const {
        std::string as = uri();
        as.replace(as.find("user=warden"), 11, "user=" + role);
        return as;
    }
    std::string admin(const std::string& sql) { return test::postgresQuery(uri(), sql); }

    // One run of wardmk2 in the process: its status and what it printed.
    std::pair<int, std::string> runWardmk2(const SetupOptions& options, bool windowShown) {
        runtime::ScopedUiScript scripted(windowShown ? kPressOk : "");
        runtime::ScopedProgramEndCapture capture;
        std::ostringstream report;
        int status = -1;
        try {
            status = runSetup(options, report, report);
        } catch (const runtime::ProgramEnded& end) {
            report << "ended: " << end.end().haltText;
        }
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed()) << report.str();
        return {status, report.str()};
    }

    SetupOptions protecting() const {
        SetupOptions options;
        options.protect = true;
        return options;
    }

    // A plain table set with a Supervisor and an Operator of area 1 (old 12-byte verifiers), a
    // right, the PIN, a ticket, an audit entry and a count of failed logins.
    void makeFilledSet() {
        ASSERT_EQ(runWardmk2({}, true).first, 0);
        bossVerifier_ = legacyVerifier("boss-secret");
        clerkVerifier_ = legacyVerifier("clerk-secret");
        admin(
            "INSERT INTO \"Wrdn\".ope(\"LOGIN\", \"FIRSTNAME\", \"SURNAME\", \"PASSWORD\", "
            "\"NUMBER\") VALUES (" +
            hex(storedLogin("BOSS")) + ", 'Bo', 'Boss', " + hex(bossVerifier_) + ", 1), (" +
            hex(storedLogin("CLERK")) + ", 'Cl', 'Clerk', " + hex(clerkVerifier_) +
            ", 2);"
            "INSERT INTO \"Wrdn\".access(\"APPLICATION\", \"OPERATOR\", \"HASHNUMBER\", "
            "\"ACCESS\") VALUES (1, 1, 0, 3), (1, 2, 0, 1), (1, 2, 5, 1), (1, -1, 0, 4321);"
            "INSERT INTO \"Wrdn\".autologin(\"HASH\", \"OPERATOR\", \"DATE\", \"TIME\") VALUES "
            "('ticket-hash', 2, 80000, 0);"
            "INSERT INTO \"Wrdn\".log(\"OPERATORCODE\", \"APPLICATION\", \"WINDOWNUMBER\", "
            "\"ACTION\", \"DATE\", \"TIME\", \"MACHINENAME\", \"DESCRIPTION\") VALUES ('BOSS', 1, "
            "0, 1, 80000, 0, 'desk', 'logged in');"
            "INSERT INTO \"Wrdn\".loginfail(\"WHO\", \"FAILURES\", \"SINCEDATE\", \"SINCETIME\", "
            "\"LOCKDATE\", \"LOCKTIME\", \"NOTBEFOREDATE\", \"NOTBEFORETIME\", \"DELAY\") VALUES "
            "('someone', 2, 0, 0, 0, 0, 0, 0, 0)");
    }

    // The set protected, with full verifiers for both users (as the server's own functions
    // make them) so that a station can log them in.
    void makeProtectedSet() {
        makeFilledSet();
        const auto [status, report] = runWardmk2(protecting(), true);
        ASSERT_EQ(status, 0) << report;
        for (const auto& [number, password] :
             {std::pair{kSupervisor, "boss-secret"}, std::pair{kClerk, "clerk-secret"}}) {
            std::string salt(16, '\0');
            randombytes_buf(salt.data(), salt.size());
            const std::string proof = proofOf(password, salt);
            admin("UPDATE \"Wrdn\".verifier SET \"FORM\" = 2, \"SALT\" = " + hex(salt) +
                  ", \"PROOF\" = pg_catalog.sha256(" + hex(proof) +
                  "), \"UPPERPROOF\" = pg_catalog.sha256(" + hex(proof) +
                  ") WHERE \"OPERATOR\" = " + std::to_string(number));
        }
    }

    // Logs `number` into `area` on `connection` with `password`, as a station would: the
    // server's answer (0 let in) and the session's secret. A verifier in the old form is
    // proved with the old hash and given a new full one.
    std::pair<std::string, std::string> logIn(Connection& connection, int area, int number,
                                              const std::string& password, bool changing = false) {
        const Answer salt = connection.run(
            "SELECT form || ' ' || encode(salt, 'hex') FROM "
            "\"Wrdn\".login_salt(" +
            std::to_string(number) + "::int2, NULL)");
        EXPECT_TRUE(salt.ok) << salt.error;
        const bool old = salt.value.starts_with("1 ");
        const std::string given = bytesOfHex("\\x" + salt.value.substr(2));
        std::string upgrade = "NULL, NULL, NULL";
        std::string proof;
        if (old) {
            proof = legacyHash(password, given);
            std::string fresh(16, '\0');
            randombytes_buf(fresh.data(), fresh.size());
            upgrade = hex(fresh) + ", " + hex(proofOf(password, fresh)) + ", " +
                      hex(proofOf(upperAscii(password), fresh));
        } else {
            proof = proofOf(password, given);
        }
        const std::string call = "\"Wrdn\".log_in(" + std::to_string(area) + "::int2, " +
                                 std::to_string(number) + "::int2, NULL, " + hex(proof) +
                                 ", false, " + upgrade + (changing ? ", true" : ", false") +
                                 ", 'desk')";
        const Answer answer = connection.run(
            "SELECT answer::text || ' ' || coalesce(pg_catalog.encode(answer_secret, "
            "'hex'), '') FROM " +
            call);
        EXPECT_TRUE(answer.ok) << answer.error;
        const std::size_t blank = answer.value.find(' ');
        if (blank == std::string::npos)
            return {answer.value, ""};
        return {answer.value.substr(0, blank), answer.value.substr(blank + 1)};
    }

    std::string setLevel(Connection& connection, int area, int number, int level) {
        const Answer answer = connection.run("SELECT \"Wrdn\".set_access(" + std::to_string(area) +
                                             "::int2, " + std::to_string(number) +
                                             "::int2, 0::int2, " + std::to_string(level) + ")");
        return answer.ok ? "done" : answer.error;
    }

    std::optional<test::TestDatabase> database_;
    std::string uri_;
    std::string bossVerifier_;
    std::string clerkVerifier_;
    std::string name_;
    ProtectionRoles roles_;
    std::string station_;
    std::string intruder_;
    bool rolesMade_ = false;
    const test::TempDir current_;
    const test::TempDir system_;
    const test::ScopedEnv windir_{"WINDIR", system_.path().string()};
    const test::ScopedCurrentDirectory here_{current_.path()};
};

// A statement refused as the server refuses a missing privilege.
#define EXPECT_DENIED(answer)                                                                 \
    do {                                                                                      \
        const Answer denied = (answer);                                                       \
        EXPECT_FALSE(denied.ok) << "it was allowed";                                          \
        EXPECT_NE(denied.error.find("permission denied"), std::string::npos) << denied.error; \
    } while (false)

TEST_F(ProtectionTest, ItMovesTheVerifiersAndGivesEverythingToTheOwner) {
    makeFilledSet();
    const auto [status, report] = runWardmk2(protecting(), true);
    ASSERT_EQ(status, 0) << report;
    EXPECT_NE(report.find("the table set is protected: owner role " + roles_.owner +
                          ", station role " + roles_.station),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("2 verifiers moved out of the operator table"), std::string::npos)
        << report;
    EXPECT_NE(report.find("note: this version of the security library refuses a protected "
                          "table set"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("warning: 2 users still have the old 4-byte verifier and the lock-out "
                          "is off"),
              std::string::npos)
        << report;
    EXPECT_EQ(admin("SELECT string_agg(\"OPERATOR\" || ':' || \"FORM\" || ':' || "
                    "encode(substr(\"SALT\", 1, 4) || substr(\"PROOF\", 1, 4) || "
                    "substr(\"UPPERPROOF\", 1, 4), 'hex'), ' ' ORDER BY \"OPERATOR\") FROM "
                    "\"Wrdn\".verifier"),
              "1:1:" + bytesToHex(bossVerifier_) + " 2:1:" + bytesToHex(clerkVerifier_));
    EXPECT_EQ(admin("SELECT count(*) FROM \"Wrdn\".ope WHERE rtrim(\"PASSWORD\", ' ') <> ''"), "0");
    // Nothing in the schema is anyone else's, and nobody else holds a right there but the
    // station role's own.
    EXPECT_EQ(admin("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                    "c.relnamespace WHERE n.nspname = 'Wrdn' AND pg_get_userbyid(c.relowner) "
                    "<> '" +
                    roles_.owner + "'"),
              "0");
    EXPECT_EQ(admin("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                    "p.pronamespace WHERE n.nspname = 'Wrdn' AND pg_get_userbyid(p.proowner) <> '" +
                    roles_.owner + "'"),
              "0");
    EXPECT_EQ(admin("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'Wrdn'"),
              roles_.owner);
    EXPECT_EQ(admin("SELECT has_database_privilege('public', current_database(), 'CONNECT')::text "
                    "|| has_database_privilege('public', current_database(), 'TEMP')::text || "
                    "has_database_privilege('" +
                    roles_.station + "', current_database(), 'CONNECT')::text"),
              "falsefalsetrue");

    // A second run makes the functions anew and changes no record.
    const std::string records = admin(
        "SELECT (SELECT string_agg(t::text, ',') FROM \"Wrdn\".verifier t) || (SELECT "
        "string_agg(t::text, ',') FROM \"Wrdn\".ope t) || (SELECT string_agg(t::text, ',') "
        "FROM \"Wrdn\".\"_protection\" t)");
    const auto again = runWardmk2(protecting(), true);
    EXPECT_EQ(again.first, 0) << again.second;
    EXPECT_NE(again.second.find("0 verifiers moved"), std::string::npos) << again.second;
    EXPECT_EQ(admin("SELECT (SELECT string_agg(t::text, ',') FROM \"Wrdn\".verifier t) || (SELECT "
                    "string_agg(t::text, ',') FROM \"Wrdn\".ope t) || (SELECT string_agg(t::text, "
                    "',') FROM \"Wrdn\".\"_protection\" t)"),
              records);
}

// As it is deployed: the administrator who runs wardmk2 is no superuser, only the database's
// owner and a member of the owner role.
TEST_F(ProtectionTest, TheDatabasesOwnerProtectsItWithoutBeingASuperuser) {
    const std::string administrator = name_ + "_admin";
    admin("CREATE ROLE " + administrator + " LOGIN IN ROLE " + roles_.owner + "; ALTER DATABASE " +
          name_ + " OWNER TO " + administrator);
    current_.write("Warden.Ini", "[Warden]\npath=" + uriAs(administrator) + "\n");
    EXPECT_EQ(runWardmk2({}, true).first, 0);
    const auto [status, report] = runWardmk2(protecting(), true);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(admin("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'Wrdn'"),
              roles_.owner);
    EXPECT_EQ(admin("SELECT has_database_privilege('public', current_database(), 'CONNECT')"), "f");
    Connection station(uriAs(station_));
    EXPECT_DENIED(
        station.run("INSERT INTO \"Wrdn\".access(\"APPLICATION\", \"OPERATOR\", "
                    "\"HASHNUMBER\", \"ACCESS\") VALUES (1, 2, 0, 3)"));
    EXPECT_TRUE(station.run("SELECT \"Wrdn\".register_name(0::int2, 'APP', false)").ok);
    admin("ALTER DATABASE " + name_ +
          " OWNER TO warden; DROP SCHEMA \"Wrdn\" CASCADE; DROP OWNED "
          "BY " +
          administrator + "; DROP ROLE " + administrator);
}

// A role that may not take CONNECT from PUBLIC is told the SQL, and the whole transaction goes
// back: the schema stays its maker's.
TEST_F(ProtectionTest, ARoleThatMayNotCloseTheDatabaseChangesNothing) {
    const std::string maker = name_ + "_maker";
    admin("CREATE ROLE " + maker + " LOGIN IN ROLE " + roles_.owner +
          "; GRANT CREATE ON "
          "DATABASE " +
          name_ + " TO " + maker);
    current_.write("Warden.Ini", "[Warden]\npath=" + uriAs(maker) + "\n");
    EXPECT_EQ(runWardmk2({}, true).first, 0);
    const auto [status, report] = runWardmk2(protecting(), false);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find("he should run: REVOKE CONNECT, TEMPORARY ON DATABASE \"" + name_ +
                          "\" FROM PUBLIC; GRANT CONNECT ON DATABASE \"" + name_ + "\" TO \"" +
                          roles_.station + "\";"),
              std::string::npos)
        << report;
    EXPECT_EQ(admin("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'Wrdn'"),
              maker);
    EXPECT_EQ(admin("SELECT to_regclass('\"Wrdn\".\"_protection\"') IS NULL"), "t");
    admin("DROP SCHEMA \"Wrdn\" CASCADE; DROP OWNED BY " + maker + "; DROP ROLE " + maker);
}

// Roles not as described: wardmk2 says which and changes nothing.
struct RoleCase {
    const char* name;
    const char* sql;  // run on the made roles; $owner, $station and $pos stand for them
    const char* said;
};

const RoleCase kRoleCases[] = {
    {"NoOwnerRole", "DROP OWNED BY $owner; DROP ROLE $owner", "there is no owner role"},
    {"NoStationRole", "DROP ROLE $station", "there is no station role"},
    {"OwnerCanLogIn", "ALTER ROLE $owner LOGIN", "can log in: it must be NOLOGIN"},
    {"StationCanLogIn", "ALTER ROLE $station LOGIN", "can log in: it must be NOLOGIN"},
    {"StationMayCreateRoles", "ALTER ROLE $station CREATEROLE", "may create roles"},
    {"StationIsAMemberOfTheOwner", "GRANT $owner TO $station", "is a member of the owner role"},
    {"AStationLoginHoldsTheOwner", "GRANT $owner TO $pos", "are granted both"},
};

class ProtectionRoleTest : public ProtectionTest, public ::testing::WithParamInterface<RoleCase> {};

std::string withRoles(std::string sql, const std::vector<std::pair<std::string, std::string>>& by) {
    for (const auto& [word, role] : by) {
        for (std::size_t at = sql.find(word); at != std::string::npos; at = sql.find(word))
            sql.replace(at, word.size(), role);
    }
    return sql;
}

TEST_P(ProtectionRoleTest, RolesNotAsDescribedChangeNothing) {
    makeFilledSet();
    const std::string before = admin(
        "SELECT (SELECT string_agg(t::text, ',') FROM \"Wrdn\".ope t) || "
        "pg_get_userbyid((SELECT nspowner FROM pg_namespace WHERE nspname = 'Wrdn')) || "
        "has_database_privilege('public', current_database(), 'CONNECT')::text");
    admin(withRoles(GetParam().sql,
                    {{"$owner", roles_.owner}, {"$station", roles_.station}, {"$pos", station_}}));
    const auto [status, report] = runWardmk2(protecting(), false);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find(GetParam().said), std::string::npos) << report;
    EXPECT_EQ(admin("SELECT (SELECT string_agg(t::text, ',') FROM \"Wrdn\".ope t) || "
                    "pg_get_userbyid((SELECT nspowner FROM pg_namespace WHERE nspname = 'Wrdn')) "
                    "|| has_database_privilege('public', current_database(), 'CONNECT')::text"),
              before);
    EXPECT_EQ(admin("SELECT to_regclass('\"Wrdn\".\"_protection\"') IS NULL"), "t");
}

INSTANTIATE_TEST_SUITE_P(Roles, ProtectionRoleTest, ::testing::ValuesIn(kRoleCases),
                         [](const auto& roleCase) { return std::string(roleCase.param.name); });

TEST_F(ProtectionTest, OtherRolesNamedOnTheCommandLineAreUsed) {
    makeFilledSet();
    admin("CREATE ROLE " + name_ + "_keeper NOLOGIN; CREATE ROLE " + name_ +
          "_tills NOLOGIN; GRANT CREATE ON DATABASE " + name_ + " TO " + name_ + "_keeper");
    SetupOptions options = protecting();
    options.ownerRole = name_ + "_keeper";
    options.stationRole = name_ + "_tills";
    const auto [status, report] = runWardmk2(options, true);
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(admin("SELECT pg_get_userbyid(nspowner) FROM pg_namespace WHERE nspname = 'Wrdn'"),
              name_ + "_keeper");
    EXPECT_EQ(admin("SELECT has_table_privilege('" + name_ +
                    "_tills', '\"Wrdn\".sna', "
                    "'SELECT')::text"),
              "true");
    admin("DROP SCHEMA \"Wrdn\" CASCADE; DROP OWNED BY " + name_ + "_keeper, " + name_ +
          "_tills; DROP ROLE " + name_ + "_keeper, " + name_ + "_tills");
}

TEST_F(ProtectionTest, APlainRunOnAProtectedSetChangesNothing) {
    makeProtectedSet();
    const auto [status, report] = runWardmk2({}, false);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find("the table set is protected: only wardmk2 --protect"), std::string::npos)
        << report;
}

TEST_F(ProtectionTest, AStationReadsWhatIsNotSecretAndChangesNothingDirectly) {
    makeProtectedSet();
    Connection station(uriAs(station_));
    // What it may read.
    EXPECT_EQ(station.run("SELECT count(*) FROM \"Wrdn\".ope").value, "2");
    EXPECT_EQ(station.run("SELECT count(*) FROM \"Wrdn\".sna").value, "0");
    EXPECT_TRUE(station.run("SELECT \"AREA\", \"LOCKFAILURES\" FROM \"Wrdn\".policy").ok);
    EXPECT_EQ(station
                  .run("SELECT string_agg(\"OPERATOR\" || ':' || \"HASHNUMBER\" || ':' || "
                       "\"ACCESS\", ' ' ORDER BY \"_recno\") FROM \"Wrdn\".access")
                  .value,
              "1:0:3 2:0:1 2:5:1");  // the PIN's record is hidden
    EXPECT_EQ(station
                  .run("SELECT count(*) FROM \"Wrdn\".ope WHERE rtrim(\"PASSWORD\", ' ') <> "
                       "''")
                  .value,
              "0");
    // Secrets.
    for (const char* secret : {"verifier", "autologin", "autologinfail", "loginfail", "credential",
                               "pwhistory", "log", "\"_protection\"", "\"_sessions\""}) {
        SCOPED_TRACE(secret);
        EXPECT_DENIED(station.run(std::string("SELECT * FROM \"Wrdn\".") + secret));
    }
    EXPECT_DENIED(station.run("SELECT \"HASHKEY\" FROM \"Wrdn\".policy"));
    EXPECT_DENIED(station.run("SELECT \"Wrdn\".access_value(1::int2, -1::int2, 0::int2)"));
    // Direct changes.
    EXPECT_DENIED(
        station.run("UPDATE \"Wrdn\".access SET \"ACCESS\" = 3 WHERE \"OPERATOR\" = 2 "
                    "AND \"HASHNUMBER\" = 0"));
    EXPECT_DENIED(
        station.run("INSERT INTO \"Wrdn\".access(\"APPLICATION\", \"OPERATOR\", "
                    "\"HASHNUMBER\", \"ACCESS\") VALUES (1, 2, 0, 3)"));
    EXPECT_DENIED(station.run("UPDATE \"Wrdn\".ope SET \"PASSWORD\" = 'x'"));
    EXPECT_DENIED(station.run("DELETE FROM \"Wrdn\".log"));
    EXPECT_DENIED(station.run("UPDATE \"Wrdn\".log SET \"DESCRIPTION\" = 'nothing'"));
    EXPECT_DENIED(station.run("TRUNCATE \"Wrdn\".log"));
    EXPECT_DENIED(
        station.run("INSERT INTO \"Wrdn\".sna(\"APPNUMBER\", \"NAME\", \"HASHNUMBER\") "
                    "VALUES (9, 'x', 0)"));
    EXPECT_DENIED(station.run("UPDATE \"Wrdn\".\"_changes\" SET count = 0"));
    // Nothing new in the schema, and nothing temporary that could stand in for it.
    EXPECT_DENIED(station.run("CREATE TABLE \"Wrdn\".mine(i int)"));
    EXPECT_DENIED(
        station.run("CREATE FUNCTION \"Wrdn\".mine() RETURNS int LANGUAGE sql AS "
                    "'SELECT 1'"));
    EXPECT_DENIED(station.run("CREATE TEMPORARY TABLE mine(i int)"));
    // The server's helpers are the owner's alone.
    EXPECT_DENIED(station.run("SELECT \"Wrdn\".\"_put_access\"(1::int2, 2::int2, 0::int2, 3)"));
    EXPECT_EQ(admin("SELECT \"ACCESS\" FROM \"Wrdn\".access WHERE \"OPERATOR\" = 2 AND "
                    "\"HASHNUMBER\" = 0"),
              "1");
}

TEST_F(ProtectionTest, ARoleNotGrantedTheStationRoleCallsNothing) {
    makeProtectedSet();
    // Even with the right to connect, given by mistake.
    admin("GRANT CONNECT ON DATABASE " + name_ + " TO " + intruder_);
    Connection intruder(uriAs(intruder_));
    EXPECT_DENIED(intruder.run("SELECT * FROM \"Wrdn\".login_salt(1::int2, NULL)"));
    EXPECT_DENIED(intruder.run("SELECT * FROM \"Wrdn\".ope"));
    EXPECT_DENIED(intruder.run("SELECT \"Wrdn\".register_name(0::int2, 'APP', false)"));
    // Without it, it cannot even connect.
    admin("REVOKE CONNECT ON DATABASE " + name_ + " FROM " + intruder_);
    EXPECT_THROW(Connection{uriAs(intruder_)}, std::runtime_error);
}

TEST_F(ProtectionTest, TheServerChecksThePasswordAndTheSessionItOpened) {
    makeProtectedSet();
    Connection boss(uriAs(station_));
    EXPECT_EQ(logIn(boss, kArea, kSupervisor, "wrong").first, "1");
    const auto [answer, secret] = logIn(boss, kArea, kSupervisor, "boss-secret");
    ASSERT_EQ(answer, "0");
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(setLevel(boss, kArea, kClerk, 2), "done");
    // The server keeps only the secret's hash.
    EXPECT_EQ(admin("SELECT count(*) FROM \"Wrdn\".\"_sessions\" WHERE \"SECRET\" = "
                    "sha256('\\x" +
                    secret + "'::bytea)"),
              "1");
    EXPECT_EQ(admin("SELECT count(*) FROM \"Wrdn\".\"_sessions\" WHERE \"SECRET\" = '\\x" + secret +
                    "'::bytea"),
              "0");

    // Another connection of the same login role has no session, and cannot take over one whose
    // connection is still there.
    Connection other(uriAs(station_));
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".set_access(1::int2, 2::int2, 0::int2, 3)"));
    EXPECT_EQ(
        other.run("SELECT \"Wrdn\".resume_session(1::int2, '\\x" + secret + "'::bytea)").value,
        "f");
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".set_access(1::int2, 2::int2, 0::int2, 3)"));

    // An Operator's session may not call a Supervisor's function.
    const auto clerk = logIn(other, kArea, kClerk, "clerk-secret");
    ASSERT_EQ(clerk.first, "0");
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".set_access(1::int2, 2::int2, 0::int2, 3)"));
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".delete_user(1::int2, 1::int2, 'desk')"));
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".unlock_user(1::int2, 2::int2, 'desk')"));
    EXPECT_DENIED(other.run("SELECT * FROM \"Wrdn\".audit_trail(1::int2)"));
    // ... nor make himself the first Supervisor of a new area, nor change a user there.
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".set_access(" + std::to_string(kNewArea) +
                            "::int2, 2::int2, 0::int2, 3)"));
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".change_user(" + std::to_string(kNewArea) +
                            "::int2, 1::int2, 'BOSS', 'Bo', 'Boss', 'BOSS', 'Bo', 'Mine', "
                            "'desk')"));
    // An audit entry goes in the session's own name, and only the station's own actions.
    EXPECT_TRUE(other.run("SELECT \"Wrdn\".audit(1::int2, 3::int2, 5::int2, 'desk', 'opened')").ok);
    EXPECT_DENIED(other.run("SELECT \"Wrdn\".audit(1::int2, 0::int2, 8::int2, 'desk', 'login')"));
    EXPECT_EQ(admin("SELECT \"Wrdn\".\"_trimmed\"(\"OPERATORCODE\") FROM \"Wrdn\".log WHERE "
                    "\"DESCRIPTION\" LIKE 'opened%'"),
              "\\x434c45524b");  // CLERK
    EXPECT_EQ(admin("SELECT \"ACCESS\" FROM \"Wrdn\".access WHERE \"OPERATOR\" = 2 AND "
                    "\"HASHNUMBER\" = 0 AND \"APPLICATION\" = 1"),
              "2");

    // WD_LOGOUT ends the session: its rights are gone.
    EXPECT_EQ(boss.run("SELECT \"Wrdn\".log_out(1::int2)").value, "t");
    EXPECT_DENIED(boss.run("SELECT \"Wrdn\".set_access(1::int2, 2::int2, 0::int2, 1)"));
    // A failed login ends one too.
    ASSERT_EQ(logIn(boss, kArea, kSupervisor, "boss-secret").first, "0");
    EXPECT_EQ(logIn(boss, kArea, kSupervisor, "wrong").first, "1");
    EXPECT_DENIED(boss.run("SELECT \"Wrdn\".set_access(1::int2, 2::int2, 0::int2, 1)"));
}

TEST_F(ProtectionTest, TheSaltOfAnUnknownLoginTellsNothing) {
    makeProtectedSet();
    Connection station(uriAs(station_));
    const auto salt = [&](const std::string& op, const std::string& typed) {
        return station
            .run(
                "SELECT form || ':' || length(salt) || ':' || encode(salt, 'hex') FROM "
                "\"Wrdn\".login_salt(" +
                op + "::int2, sha256(" + typed + "::bytea))")
            .value;
    };
    const std::string known = salt("1", "'BOSS'");
    const std::string unknown = salt("0", "'NOBODY'");
    EXPECT_EQ(known.substr(0, 5), "2:16:");
    EXPECT_EQ(unknown.substr(0, 5), "2:16:");
    EXPECT_EQ(salt("0", "'NOBODY'"), unknown);  // the same each time
    EXPECT_NE(salt("0", "'SOMEONE'"), unknown);
    EXPECT_NE(unknown, known);
}

TEST_F(ProtectionTest, TheLibraryRefusesAProtectedSet) {
    makeProtectedSet();
    store::setTableErrorMode(store::TableErrorMode::ToCaller);
    const store::TableOpener opener =
        store::TableOpener::forLibrary([](std::string_view, std::string_view,
                                          std::string_view text) { return std::string(text); });
    tables::Table access(store::definitionOf(store::SecurityTable::Access),
                         store::tableName(uriAs(station_) + "/", store::SecurityTable::Access));
    try {
        opener.openTable(access, false);
        ADD_FAILURE() << "the library opened a protected table set";
    } catch (const store::TableErrorForCaller& error) {
        EXPECT_EQ(error.error().number, tables::kAccessDenied);
    }
    store::setTableErrorMode(store::TableErrorMode::ToUser);
    EXPECT_FALSE(access.isOpen());
    // Shown to the user, the refusal says why and the program ends.
    runtime::ScopedUiScript scripted("answer OK\n");
    runtime::ScopedProgramEndCapture capture;
    EXPECT_THROW(opener.openTable(access, false), runtime::ProgramEnded);
    std::string shown;
    for (const runtime::UiRecordEntry& entry : runtime::uiRecord())
        shown += entry.describe() + "\n";
    EXPECT_NE(shown.find("The security table set is protected by its database server"),
              std::string::npos)
        << shown;
    EXPECT_FALSE(access.isOpen());
}

TEST_F(ProtectionTest, TheAdministrationToolsRefuseAProtectedSet) {
    makeProtectedSet();
    // As the set's owner and as a station: they work on the tables, which the server keeps.
    for (const std::string& as : {std::string("warden"), station_}) {
        current_.write("Warden.Ini",
                       "[Warden]\npath=" + (as == "warden" ? uri() : uriAs(as)) + "\n");
        for (const bool wardlog : {false, true}) {
            std::ostringstream out;
            std::ostringstream err;
            const int status = wardlog ? warden::admin::runWardlog({"list"}, out, err)
                                       : warden::admin::runWardadm({"users"}, out, err);
            EXPECT_EQ(status, 1) << as << ": " << err.str();
            EXPECT_NE(err.str().find("is protected by its database server (wardmk2 --protect)"),
                      std::string::npos)
                << as << ": " << err.str();
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(store::tableErrorMode(), store::TableErrorMode::ToUser);
        }
    }
}

TEST_F(ProtectionTest, AnOldVerifierProvesOnceAndTakesItsFullForm) {
    makeFilledSet();
    ASSERT_EQ(runWardmk2(protecting(), true).first, 0);
    Connection station(uriAs(station_));
    EXPECT_EQ(logIn(station, kArea, kClerk, "wrong").first, "1");
    EXPECT_EQ(admin("SELECT \"FORM\" FROM \"Wrdn\".verifier WHERE \"OPERATOR\" = 2"), "1");
    ASSERT_EQ(logIn(station, kArea, kClerk, "clerk-secret").first, "0");
    EXPECT_EQ(admin("SELECT \"FORM\" || ':' || length(\"Wrdn\".\"_trimmed\"(\"SALT\")) FROM "
                    "\"Wrdn\".verifier WHERE \"OPERATOR\" = 2"),
              "2:16");
    // From now on only the full hash proves it: the old one no longer does.
    const std::string salt =
        station.run("SELECT form FROM \"Wrdn\".login_salt(2::int2, NULL)").value;
    EXPECT_EQ(salt, "2");
    EXPECT_EQ(logIn(station, kArea, kClerk, "clerk-secret").first, "0");
    const Answer old =
        station.run("SELECT answer FROM \"Wrdn\".log_in(1::int2, 2::int2, NULL, " +
                    hex(clerkVerifier_.substr(4, 4)) + ", false, NULL, NULL, NULL, false, 'desk')");
    EXPECT_EQ(old.value, "1") << old.error;
    // The other user still has his old form.
    EXPECT_EQ(admin("SELECT \"FORM\" FROM \"Wrdn\".verifier WHERE \"OPERATOR\" = 1"), "1");
}

TEST_F(ProtectionTest, TheServerCountsTheFailuresAndLocksTheLogin) {
    makeProtectedSet();
    admin(
        "INSERT INTO \"Wrdn\".policy(\"AREA\", \"LOCKFAILURES\", \"LOCKWINDOW\", "
        "\"LOCKMINUTES\", \"MINLENGTH\", \"CLASSES\", \"NOTLOGIN\", \"HISTORY\", \"MAXLENGTH\", "
        "\"EXPIRYDAYS\", \"WARNDAYS\", \"FIRSTCHANGE\", \"ACCOUNTAUDIT\", \"EVENTSAUDIT\", "
        "\"ACTIVITYAUDIT\", \"HASHKEY\") VALUES (0, 3, 0, 10, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, "
        "'key')");
    Connection station(uriAs(station_));
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(logIn(station, kArea, kClerk, "wrong").first, "1") << attempt;
    // Locked: the right password is refused unverified.
    EXPECT_EQ(logIn(station, kArea, kClerk, "clerk-secret").first, "2");
    EXPECT_DENIED(station.run("DELETE FROM \"Wrdn\".loginfail"));
    // A Supervisor's session of the area sees the lock and ends it.
    Connection boss(uriAs(station_));
    ASSERT_EQ(logIn(boss, kArea, kSupervisor, "boss-secret").first, "0");
    EXPECT_NE(boss.run("SELECT \"Wrdn\".lock_state(1::int2, 2::int2)").value, "0");
    EXPECT_DENIED(station.run("SELECT \"Wrdn\".lock_state(1::int2, 2::int2)"));
    EXPECT_TRUE(boss.run("SELECT \"Wrdn\".unlock_user(1::int2, 2::int2, 'desk')").ok);
    EXPECT_EQ(logIn(station, kArea, kClerk, "clerk-secret").first, "0");
}

TEST_F(ProtectionTest, ASupervisorAddsUsersSetsUpANewAreaAndChangesHisPassword) {
    makeProtectedSet();
    Connection boss(uriAs(station_));
    ASSERT_EQ(logIn(boss, kArea, kSupervisor, "boss-secret").first, "0");
    std::string salt(16, '\0');
    randombytes_buf(salt.data(), salt.size());
    const Answer added =
        boss.run("SELECT \"Wrdn\".add_user(1::int2, " + hex(storedLogin("NEWBIE")) +
                 ", 'New', 'Bie', " + hex(salt) + ", " + hex(proofOf("first-pass", salt)) + ", " +
                 hex(proofOf("FIRST-PASS", salt)) + ", NULL, NULL, 'desk')");
    ASSERT_TRUE(added.ok) << added.error;
    const std::string number = added.value;
    Connection newbie(uriAs(station_));
    // No level of his own yet: the password is right, the level No Access.
    EXPECT_EQ(logIn(newbie, kArea, std::stoi(number), "first-pass").first, "3");
    EXPECT_EQ(setLevel(boss, kArea, std::stoi(number), 1), "done");
    EXPECT_EQ(logIn(newbie, kArea, std::stoi(number), "first-pass").first, "0");
    EXPECT_EQ(
        admin("SELECT \"MUSTCHANGE\" FROM \"Wrdn\".credential WHERE \"OPERATOR\" = " + number),
        "1");  // his first password

    // A new area: the Supervisor of another area makes its first Supervisor.
    EXPECT_EQ(setLevel(boss, kNewArea, kSupervisor, 3), "done");
    EXPECT_EQ(logIn(boss, kNewArea, kSupervisor, "boss-secret").first, "0");

    // His own password: proved again, then changed.
    const std::string own =
        bytesOfHex(boss.run("SELECT salt FROM \"Wrdn\".session_salt(1::int2)").value);
    EXPECT_EQ(boss.run("SELECT \"Wrdn\".check_password(1::int2, " +
                       hex(proofOf("boss-secret", own)) + ", false)")
                  .value,
              "t");
    std::string fresh(16, '\0');
    randombytes_buf(fresh.data(), fresh.size());
    const Answer changed =
        boss.run("SELECT \"Wrdn\".change_password(1::int2, " + hex(proofOf("new-secret", own)) +
                 ", ''::bytea, " + hex(fresh) + ", " + hex(proofOf("new-secret", fresh)) + ", " +
                 hex(proofOf("NEW-SECRET", fresh)) + ", NULL, NULL, false, 'desk')");
    EXPECT_EQ(changed.value, "0") << changed.error;
    Connection again(uriAs(station_));
    EXPECT_EQ(logIn(again, kArea, kSupervisor, "boss-secret").first, "1");
    EXPECT_EQ(logIn(again, kArea, kSupervisor, "new-secret").first, "0");
}

TEST_F(ProtectionTest, NamesThePinAndTicketsGoThroughTheServer) {
    makeProtectedSet();
    Connection station(uriAs(station_));
    // Registering a name needs no session, and adds nothing twice.
    const std::string first =
        station.run("SELECT \"Wrdn\".register_name(0::int2, 'INVOICES', false)").value;
    EXPECT_EQ(station.run("SELECT \"Wrdn\".register_name(0::int2, 'INVOICES', false)").value,
              first);
    EXPECT_EQ(admin("SELECT count(*) FROM \"Wrdn\".sna"), "1");
    // The PIN check answers only whether it matches.
    EXPECT_EQ(station.run("SELECT \"Wrdn\".pin_matches(1::int2, 4321)").value, "t");
    EXPECT_EQ(station.run("SELECT \"Wrdn\".pin_matches(1::int2, 1234)").value, "f");
    // WD_SETPIN needs no login; the PIN keeps its one record, and stays out of sight.
    EXPECT_TRUE(station.run("SELECT \"Wrdn\".set_access(1::int2, -1::int2, 0::int2, 1234)").ok);
    EXPECT_EQ(station.run("SELECT \"Wrdn\".pin_matches(1::int2, 1234)").value, "t");
    EXPECT_DENIED(station.run("SELECT \"Wrdn\".set_access(1::int2, -1::int2, 5::int2, 1)"));
    EXPECT_EQ(station.run("SELECT count(*) FROM \"Wrdn\".access WHERE \"OPERATOR\" = -1").value,
              "0");
    // A ticket is issued for the session's own operator and redeemed once.
    EXPECT_EQ(station.run("SELECT \"Wrdn\".issue_ticket(1::int2, 'hash-of-ticket', 60)").value,
              "f");  // no session
    ASSERT_EQ(logIn(station, kArea, kClerk, "clerk-secret").first, "0");
    EXPECT_EQ(station.run("SELECT \"Wrdn\".issue_ticket(1::int2, 'hash-of-ticket', 60)").value,
              "t");
    Connection other(uriAs(station_));
    const auto redeem = [&] {
        return other
            .run(
                "SELECT answer || ':' || answer_operator FROM \"Wrdn\".redeem_ticket(1::int2, "
                "'hash-of-ticket', 'user@desk', 'desk')")
            .value;
    };
    EXPECT_EQ(redeem(), "0:2");
    EXPECT_EQ(redeem(), "1:0");
    EXPECT_NE(setLevel(other, kArea, kClerk, 3).find("permission denied"), std::string::npos);
}

// The user form's changes on the server: a Supervisor of an area changes only the users whose
// every area he supervises; change login hands the session over and gives it back.
TEST_F(ProtectionTest, TheUserFormsChangesAreTheSupervisorsOfEveryAreaOfTheUser) {
    makeProtectedSet();
    admin(
        "INSERT INTO \"Wrdn\".ope(\"LOGIN\", \"FIRSTNAME\", \"SURNAME\", \"PASSWORD\", "
        "\"NUMBER\") VALUES (" +
        hex(storedLogin("ALIEN")) +
        ", 'Al', 'Ien', '', 3); INSERT INTO \"Wrdn\".access(\"APPLICATION\", \"OPERATOR\", "
        "\"HASHNUMBER\", \"ACCESS\") VALUES (2, 3, 0, 1)");
    Connection boss(uriAs(station_));
    const auto login = logIn(boss, kArea, kSupervisor, "boss-secret");
    ASSERT_EQ(login.first, "0");
    const auto call = [&](const std::string& sql) {
        const Answer answer = boss.run("SELECT " + sql);
        return answer.ok ? "done:" + answer.value : answer.error;
    };
    // The clerk's rights copied to the user of another area.
    EXPECT_EQ(call("\"Wrdn\".copy_access(1::int2, 3::int2, 2::int2)"), "done:");
    EXPECT_EQ(admin("SELECT string_agg(\"HASHNUMBER\" || ':' || \"ACCESS\", ' ' ORDER BY "
                    "\"HASHNUMBER\") FROM \"Wrdn\".access WHERE \"APPLICATION\" = 1 AND "
                    "\"OPERATOR\" = 3"),
              "0:1 5:1");
    // He has a level in area 2, which the Supervisor does not supervise.
    std::string salt(16, '\0');
    randombytes_buf(salt.data(), salt.size());
    const std::string verifier = hex(salt) + ", " + hex(proofOf("reset-pass", salt)) + ", " +
                                 hex(proofOf("RESET-PASS", salt)) + ", NULL, NULL, 'desk'";
    for (const std::string& sql : std::vector<std::string>{
             "\"Wrdn\".delete_user(1::int2, 3::int2, 'desk')",
             "\"Wrdn\".reset_password(1::int2, 3::int2, " + verifier + ")",
             "\"Wrdn\".unlock_user(1::int2, 3::int2, 'desk')",
             std::string("\"Wrdn\".change_user(1::int2, 3::int2, 'x', 'y', 'z', 'x', 'y', 'z', "
                         "'desk')")}) {
        SCOPED_TRACE(sql);
        EXPECT_NE(call(sql).find("permission denied"), std::string::npos);
    }
    // Nor the whole set's rules; his own area's audit he may set.
    const std::string rules =
        "3::int2, 0::int2, 10::int2, 0::int2, 0::int2, 0::int2, 0::int2, 12::int2, 0::int2, "
        "0::int2, 0::int2";
    EXPECT_NE(
        call("\"Wrdn\".save_policy(1::int2, true, " + rules + ", false, 0::int2, 0::int2, 0::int2)")
            .find("permission denied"),
        std::string::npos);
    EXPECT_EQ(call("\"Wrdn\".save_policy(1::int2, false, " + rules +
                   ", true, 1::int2, 0::int2, 0::int2)"),
              "done:");
    // The clerk is his alone: reset, his first login under it marked, the account audited.
    EXPECT_EQ(call("\"Wrdn\".reset_password(1::int2, 2::int2, " + verifier + ")"), "done:");
    Connection clerk(uriAs(station_));
    EXPECT_EQ(logIn(clerk, kArea, kClerk, "clerk-secret").first, "1");
    EXPECT_EQ(logIn(clerk, kArea, kClerk, "reset-pass").first, "0");
    EXPECT_EQ(clerk
                  .run("SELECT recorded || ':' || mark FROM \"Wrdn\".password_state(1::int2, "
                       "false)")
                  .value,
              "true:2");
    const Answer trail = boss.run(
        "SELECT string_agg(action::text, ',' ORDER BY entry_date, entry_time) FROM "
        "\"Wrdn\".audit_trail(1::int2)");
    // The entry the set had, then since the area's account audit was switched on: the reset,
    // the failed login, the login.
    EXPECT_EQ(trail.value, "1,13,9,8") << trail.error;
    EXPECT_NE(
        clerk.run("SELECT * FROM \"Wrdn\".audit_trail(1::int2)").error.find("permission denied"),
        std::string::npos);

    // Change login: the clerk takes the Supervisor's session over, which comes back with its
    // secret.
    EXPECT_EQ(logIn(boss, kArea, kClerk, "reset-pass", true).first, "0");
    EXPECT_NE(call("\"Wrdn\".set_access(1::int2, 3::int2, 0::int2, 2)").find("permission denied"),
              std::string::npos);
    EXPECT_EQ(call("\"Wrdn\".restore_session(1::int2, '\\x" + std::string(64, '0') + "'::bytea)"),
              "done:f");
    EXPECT_EQ(call("\"Wrdn\".restore_session(1::int2, '\\x" + login.second + "'::bytea)"),
              "done:t");
    EXPECT_EQ(call("\"Wrdn\".set_access(1::int2, 3::int2, 0::int2, 2)"), "done:");

    // The clerk goes with what the server kept of him; the last Supervisor of an area with
    // users stays.
    EXPECT_EQ(call("\"Wrdn\".delete_user(1::int2, 2::int2, 'desk')"), "done:");
    EXPECT_EQ(admin("SELECT (SELECT count(*) FROM \"Wrdn\".ope WHERE \"NUMBER\" = 2) + (SELECT "
                    "count(*) FROM \"Wrdn\".verifier WHERE \"OPERATOR\" = 2) + (SELECT count(*) "
                    "FROM \"Wrdn\".credential WHERE \"OPERATOR\" = 2)"),
              "0");
    EXPECT_NE(call("\"Wrdn\".set_access(1::int2, 1::int2, 0::int2, 1)").find("last Supervisor"),
              std::string::npos);
}

// The history rule is the server's: the station sends the new password's hashes with the
// history's salts, and the server compares them with what it keeps.
TEST_F(ProtectionTest, TheServerRefusesAPasswordTheHistoryKeeps) {
    makeProtectedSet();
    admin(
        "INSERT INTO \"Wrdn\".policy(\"AREA\", \"LOCKFAILURES\", \"LOCKWINDOW\", "
        "\"LOCKMINUTES\", \"MINLENGTH\", \"CLASSES\", \"NOTLOGIN\", \"HISTORY\", \"MAXLENGTH\", "
        "\"EXPIRYDAYS\", \"WARNDAYS\", \"FIRSTCHANGE\", \"ACCOUNTAUDIT\", \"EVENTSAUDIT\", "
        "\"ACTIVITYAUDIT\", \"HASHKEY\") VALUES (0, 0, 0, 0, 0, 0, 0, 3, 12, 0, 0, 0, 0, 0, 0, "
        "'key')");
    Connection boss(uriAs(station_));
    ASSERT_EQ(logIn(boss, kArea, kSupervisor, "boss-secret").first, "0");
    // Changes to `password`, the present one proved first (each change needs its own proof):
    // 0 changed, 2 kept by the history (or the present one).
    std::string present = "boss-secret";
    const auto change = [&](const std::string& password) {
        const std::string own =
            bytesOfHex(boss.run("SELECT salt FROM \"Wrdn\".session_salt(1::int2)").value);
        EXPECT_EQ(boss.run("SELECT \"Wrdn\".check_password(1::int2, " + hex(proofOf(present, own)) +
                           ", false)")
                      .value,
                  "t");
        const Answer salts = boss.run(
            "SELECT coalesce(string_agg(encode(salt, 'hex'), ','), '') FROM "
            "\"Wrdn\".history_salts(1::int2)");
        std::string proofs;
        for (std::size_t at = 0; at < salts.value.size(); at += 33)
            proofs += proofOf(password, bytesOfHex("\\x" + salts.value.substr(at, 32)));
        std::string fresh(16, '\0');
        randombytes_buf(fresh.data(), fresh.size());
        std::string historySalt(16, '\0');
        randombytes_buf(historySalt.data(), historySalt.size());
        const Answer answer =
            boss.run("SELECT \"Wrdn\".change_password(1::int2, " + hex(proofOf(password, own)) +
                     ", " + hex(proofs) + ", " + hex(fresh) + ", " + hex(proofOf(password, fresh)) +
                     ", " + hex(proofOf(upperAscii(password), fresh)) + ", " + hex(historySalt) +
                     ", " + hex(proofOf(password, historySalt)) + ", false, 'desk')");
        EXPECT_TRUE(answer.ok) << answer.error;
        if (answer.value == "0")
            present = password;
        return answer.value;
    };
    EXPECT_EQ(change("second-one"), "0");
    EXPECT_EQ(change("second-one"), "2");  // the present one
    EXPECT_EQ(change("third-one"), "0");
    EXPECT_EQ(change("second-one"), "2");  // kept by the history
    EXPECT_EQ(admin("SELECT count(*) FROM \"Wrdn\".pwhistory WHERE \"OPERATOR\" = 1"), "2");
}

// The station's side of the driver: the server's functions called with bound values, their
// rows read back, their refusals as the driver's numbers.
TEST_F(ProtectionTest, TheDriverCallsTheServersFunctionsWithBoundValues) {
    using tables::ServerRow;
    using tables::ServerValue;
    makeProtectedSet();
    tables::Table access(store::definitionOf(store::SecurityTable::Access),
                         store::tableName(uriAs(station_) + "/", store::SecurityTable::Access));
    ASSERT_EQ(access.open(), tables::kNoError) << access.errorText();
    EXPECT_TRUE(access.protectedByServer());
    std::vector<ServerRow> rows;
    ASSERT_EQ(access.call("login_salt", {ServerValue::smallInt(kClerk), ServerValue::null()}, rows),
              tables::kNoError)
        << access.failureDetail();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].number(), 2);
    ASSERT_EQ(rows[0][1].bytes().size(), 16u);
    const auto logIn = [&](int number, const std::string& password) {
        std::vector<ServerRow> salt;
        EXPECT_EQ(
            access.call("login_salt", {ServerValue::smallInt(number), ServerValue::null()}, salt),
            tables::kNoError);
        std::vector<ServerRow> answer;
        EXPECT_EQ(
            access.call(
                "log_in",
                {ServerValue::smallInt(kArea), ServerValue::smallInt(number), ServerValue::null(),
                 ServerValue::bytes(proofOf(password, salt.at(0).at(1).bytes())),
                 ServerValue::boolean(false), ServerValue::null(), ServerValue::null(),
                 ServerValue::null(), ServerValue::boolean(false), ServerValue::bytes("desk")},
                answer),
            tables::kNoError)
            << access.failureDetail();
        return answer.at(0);
    };
    const ServerRow clerk = logIn(kClerk, "clerk-secret");
    EXPECT_EQ(clerk[0].number(), 0);
    EXPECT_EQ(clerk[1].type(), ServerValue::Type::Integer);
    EXPECT_EQ(clerk[1].number(), 1);
    EXPECT_EQ(clerk[2].bytes().size(), 32u);
    // Refusals: the server's own, a missing function, a record changed meanwhile.
    EXPECT_EQ(access.call("set_access",
                          {ServerValue::smallInt(kArea), ServerValue::smallInt(kClerk),
                           ServerValue::smallInt(0), ServerValue::integer(3)},
                          rows),
              tables::kAccessDenied);
    EXPECT_NE(access.failureDetail().find("permission denied"), std::string::npos)
        << access.failureDetail();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(access.call("no_such_function", {}, rows), tables::kFileNotFound);
    EXPECT_EQ(logIn(kSupervisor, "boss-secret")[0].number(), 0);
    EXPECT_EQ(
        access.call("change_user",
                    {ServerValue::smallInt(kArea), ServerValue::smallInt(kClerk),
                     ServerValue::bytes("NOT HIS"), ServerValue::bytes("Cl"),
                     ServerValue::bytes("Clerk"), ServerValue::bytes("X"), ServerValue::bytes("Y"),
                     ServerValue::bytes("Z"), ServerValue::bytes("desk")},
                    rows),
        tables::kRecordChanged);
    // The same statement with values of another type is its own.
    EXPECT_EQ(access.call("set_access",
                          {ServerValue::smallInt(kArea), ServerValue::smallInt(kClerk),
                           ServerValue::smallInt(0), ServerValue::integer(2)},
                          rows),
              tables::kNoError)
        << access.failureDetail();
    EXPECT_EQ(admin("SELECT \"ACCESS\" FROM \"Wrdn\".access WHERE \"OPERATOR\" = 2 AND "
                    "\"HASHNUMBER\" = 0"),
              "2");
}

// A server that restarts takes every connection with it: a station binds its session again
// with the secret the login gave it.
class ProtectionRestartTest : public ProtectionTest {
  protected:
    void SetUp() override {
        if (!test::postgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server: run the tests through scripts/with-postgres";
        server_.emplace();
        test::postgresQuery(server_->uri(), "CREATE DATABASE sales");
        prepare(server_->uri("sales"));
    }

    std::optional<test::PostgresServer> server_;
};

TEST_F(ProtectionRestartTest, TheSecretBindsTheSessionAgainAfterARestart) {
    makeProtectedSet();
    std::string secret;
    {
        Connection boss(uriAs(station_));
        const auto login = logIn(boss, kArea, kSupervisor, "boss-secret");
        ASSERT_EQ(login.first, "0");
        secret = login.second;
        server_->stop();
    }
    server_->start();
    Connection boss(uriAs(station_));
    EXPECT_DENIED(boss.run("SELECT \"Wrdn\".set_access(1::int2, 2::int2, 0::int2, 2)"));
    EXPECT_EQ(boss.run("SELECT \"Wrdn\".resume_session(1::int2, '\\x" + std::string(64, '0') +
                       "'::bytea)")
                  .value,
              "f");
    EXPECT_EQ(boss.run("SELECT \"Wrdn\".resume_session(1::int2, '\\x" + secret + "'::bytea)").value,
              "t");
    EXPECT_EQ(setLevel(boss, kArea, kClerk, 2), "done");
    // Once taken up, the session is this connection's alone.
    Connection other(uriAs(station_));
    EXPECT_EQ(
        other.run("SELECT \"Wrdn\".resume_session(1::int2, '\\x" + secret + "'::bytea)").value,
        "f");
}

}  // namespace
}  // namespace warden::setup
