// The PostgreSQL connection of a container: locations, binary parameters and results, prepared
// statements, error mapping, transactions, holds, snapshots and reconnection; see connection.h.
#include "tables/postgresql/connection.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "base/this_process.h"
#include "tables/definition.h"
#include "tables/errors.h"

namespace warden::tables::detail::postgresql {

namespace {

// PostgreSQL keeps identifiers of at most 63 bytes.
constexpr std::size_t kMaximumIdentifier = 63;

std::uint32_t nameHash(std::string_view name) {
    std::uint32_t hash = 2166136261U;  // FNV-1a over the upper-cased name
    for (char c : name) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        hash = (hash ^ static_cast<unsigned char>(upper)) * 16777619U;
    }
    return hash;
}

// The registry and its lock live through the end of the program (never destroyed), so that a
// library may close its tables while static objects are being destroyed at exit.
std::recursive_mutex& registryLock() {
    static auto* const lock = new std::recursive_mutex;
    return *lock;
}

std::map<std::string, std::weak_ptr<Connection>>& registry() {
    static auto* const connections = new std::map<std::string, std::weak_ptr<Connection>>;
    return *connections;
}

void ignoreNotice(void*, const char*) {}

std::string trimmedMessage(const char* text) {
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

std::int64_t bigEndian(const char* bytes, int size) {
    std::uint64_t bits = 0;
    for (int i = 0; i < size; ++i)
        bits = (bits << 8) | static_cast<unsigned char>(bytes[i]);
    switch (size) {
        case 2:
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
        case 4:
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        default:
            return static_cast<std::int64_t>(bits);
    }
}

// The error number of an SQLSTATE.
int errorOf(std::string_view state) {
    if (state == "23505")
        return kDuplicateKey;
    if (state == "55P03" || state == "40P01" || state == "40001")
        return kFileLocked;  // a lock wait ran out, a deadlock, a serialization failure
    if (state == "42501" || state == "25006")
        return kAccessDenied;  // no privilege, a read-only server
    if (state == "42P01" || state == "3F000" || state == "42883")
        return kFileNotFound;  // no such table, schema or function
    if (state.size() == 5 && state.substr(0, 2) == "WD" &&
        state.find_first_not_of("0123456789", 2) == std::string_view::npos) {
        // A refusal a function of the container raises as its own number ("WD089": 89).
        return (state[2] - '0') * 100 + (state[3] - '0') * 10 + (state[4] - '0');
    }
    return kDriverError;
}

}  // namespace

Location parseLocation(std::string_view location) {
    if (location.size() > kMaximumLocation) {
        fail(kInvalidFilename, "the connection URI of the table set is longer than " +
                                   std::to_string(kMaximumLocation) + " characters");
    }
    std::size_t schemeEnd = 0;
    for (const auto scheme : kPostgresSchemes) {
        if (location.substr(0, scheme.size()) == scheme)
            schemeEnd = scheme.size();
    }
    const auto separator = location.rfind('/');
    if (separator == std::string_view::npos || separator + 1 < schemeEnd ||
        separator + 1 == location.size()) {
        fail(kInvalidFilename, "the table name holds no container after the connection URI");
    }
    Location parsed{std::string(location.substr(0, separator)),
                    std::string(location.substr(separator + 1))};
    if (parsed.schema.empty() || parsed.schema.size() > kMaximumIdentifier ||
        parsed.schema.find('\0') != std::string::npos) {
        fail(kInvalidFilename, "\"" + parsed.schema + "\" cannot name a PostgreSQL schema");
    }
    char* problem = nullptr;
    PQconninfoOption* options = PQconninfoParse(parsed.uri.c_str(), &problem);
    if (options == nullptr) {
        std::string message = "the connection URI is not valid";
        if (problem != nullptr) {
            message += ": " + trimmedMessage(problem);
            PQfreemem(problem);
        }
        fail(kInvalidFilename, message);
    }
    bool password = false;
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
        if (std::strcmp(option->keyword, "password") == 0 && option->val != nullptr &&
            option->val[0] != '\0')
            password = true;
    }
    PQconninfoFree(options);
    if (password) {
        fail(kInvalidFilename,
             "the connection URI holds a password; keep it in the PostgreSQL password file "
             "(PGPASSFILE) or a service file (PGSERVICE) instead");
    }
    return parsed;
}

std::string quotedName(std::string_view name) {
    std::string quotedText = "\"";
    for (const char c : name) {
        quotedText += c;
        if (c == '"')
            quotedText += '"';
    }
    return quotedText + "\"";
}

// --- Parameters and results --------------------------------------------------------------------

char* Parameters::slot(std::size_t size) {
    if (count_ == values_.size()) {
        values_.push_back(nullptr);
        lengths_.push_back(0);
        formats_.push_back(1);
        numbers_.emplace_back();
    }
    lengths_[count_] = static_cast<int>(size);
    return numbers_[count_].data();
}

void Parameters::addBytes(const char* data, std::size_t size) {
    char* own = slot(size);
    // An empty value still needs a pointer: a null one would be SQL NULL.
    values_[count_] = size > 0 ? data : own;
    ++count_;
}

void Parameters::addInt16(std::int64_t value) {
    char* bytes = slot(2);
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[0] = static_cast<char>(bits >> 8);
    bytes[1] = static_cast<char>(bits & 0xFF);
    values_[count_++] = bytes;
}

void Parameters::addInt32(std::int64_t value) {
    char* bytes = slot(4);
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((bits >> (24 - 8 * i)) & 0xFF);
    values_[count_++] = bytes;
}

void Parameters::addInt64(std::int64_t value) {
    char* bytes = slot(8);
    const auto bits = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((bits >> (56 - 8 * i)) & 0xFF);
    values_[count_++] = bytes;
}

void Parameters::addText(std::string_view text) {
    addBytes(text.data(), text.size());
}

void Parameters::addNull() {
    slot(0);
    values_[count_++] = nullptr;
}

void Parameters::addBool(bool value) {
    char* bytes = slot(1);
    bytes[0] = value ? 1 : 0;
    values_[count_++] = bytes;
}

Result& Result::operator=(Result&& other) noexcept {
    if (this != &other) {
        PQclear(result_);
        result_ = other.result_;
        other.result_ = nullptr;
    }
    return *this;
}

std::int64_t Result::changed() const {
    const char* tuples = result_ ? PQcmdTuples(result_) : "";
    std::int64_t count = 0;
    for (; *tuples >= '0' && *tuples <= '9'; ++tuples)
        count = count * 10 + (*tuples - '0');
    return count;
}

std::string_view Result::bytes(int row, int column) const {
    return {PQgetvalue(result_, row, column),
            static_cast<std::size_t>(PQgetlength(result_, row, column))};
}

std::int64_t Result::integer(int row, int column) const {
    return bigEndian(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}

Statement::Statement(Connection& connection, std::string sql, std::vector<Oid> types)
    : sql_(std::move(sql)), types_(std::move(types)) {
    auto [entry, added] = connection.prepared_.try_emplace(sql_);
    if (added)
        entry->second.name = "w" + std::to_string(connection.prepared_.size());
    name_ = &entry->second.name;
}

// --- The connection ------------------------------------------------------------------------------

std::shared_ptr<Connection> Connection::forLocation(const Location& location) {
    const std::string key = location.uri + '\n' + location.schema;
    const std::lock_guard guard(registryLock());
    auto& connections = registry();
    if (auto found = connections.find(key); found != connections.end()) {
        // A session opened before a fork belongs to the parent; the child opens its own.
        if (auto existing = found->second.lock(); existing && existing->process_ == getpid())
            return existing;
    }
    std::shared_ptr<Connection> connection(new Connection(location));
    connection->connect();
    connections[key] = connection;
    return connection;
}

Connection::Connection(Location location)
    : location_(std::move(location)),
      process_(getpid()),
      schemaKey_(static_cast<std::int32_t>(nameHash(location_.schema))) {}

Connection::~Connection() {
    // The server rolls back an open transaction and drops the holds. A child never ends its
    // parent's session: ending it would tell the server that the parent is done.
    if (process_ == getpid())
        PQfinish(connection_);
    const std::lock_guard guard(registryLock());
    auto& connections = registry();
    const std::string key = location_.uri + '\n' + location_.schema;
    if (auto found = connections.find(key); found != connections.end() && found->second.expired())
        connections.erase(found);
}

void Connection::connect() {
    PQfinish(connection_);
    connection_ = PQconnectdb(location_.uri.c_str());
    if (connection_ == nullptr)
        fail(kDriverError, "out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
        Failure failure{kDriverError, 0, trimmedMessage(PQerrorMessage(connection_)), {}};
        PQfinish(connection_);
        connection_ = nullptr;
        throw failure;
    }
    PQsetNoticeProcessor(connection_, ignoreNotice, nullptr);
    ++session_;
    inTransaction_ = false;
    snapshotUsers_ = 0;
    deferredUnlocks_.clear();  // the old session's locks went with it
    lostHolds_.clear();
    setLockWait(kLockWait);
}

void Connection::reconnect() {
    connect();
    // Take the holds of this process's open tables again on the new session.
    const auto members = holds_.members();
    lostHolds_.assign(members.begin(), members.end());
    retakeLostHolds();
}

void Connection::retakeLostHolds() {
    retaking_ = true;
    try {
        while (!lostHolds_.empty()) {
            const std::string member = lostHolds_.back();
            lostHolds_.pop_back();
            try {
                if (holds_.held(member))
                    applyLock(member, holds_.exclusive(member), std::chrono::milliseconds(0), true);
            } catch (const Failure&) {
                lostHolds_.push_back(member);
                throw;
            }
        }
    } catch (const Failure& failure) {
        retaking_ = false;
        if (failure.error == kFileLocked) {
            fail(kFileLocked,
                 "another program took the table while the connection to the database server "
                 "was lost");
        }
        throw;
    }
    retaking_ = false;
}

void Connection::requireOwnSession() const {
    if (process_ != getpid()) {
        fail(kDriverError,
             "the connection to the database server belongs to the parent process; open the "
             "table again in this one");
    }
}

bool Connection::sessionUsable() {
    if (connection_ == nullptr)
        return false;
    // A session the server ended while it was idle (a restart) left the server's last message
    // and then the end of the stream in the socket: read until nothing is left, so that the end
    // is found before a statement is sent into it.
    constexpr int kMostReads = 16;
    for (int read = 0; read < kMostReads; ++read) {
        if (PQconsumeInput(connection_) == 0 || PQstatus(connection_) != CONNECTION_OK)
            return false;
        pollfd socket{PQsocket(connection_), POLLIN, 0};
        if (poll(&socket, 1, 0) <= 0)
            break;
    }
    return true;
}

void Connection::reviveIfIdleAndBroken() {
    requireOwnSession();
    if (sessionUsable()) {
        // Until every hold is back, no table works without its own.
        if (!lostHolds_.empty() && !retaking_)
            retakeLostHolds();
        return;
    }
    if (!retryAllowed()) {
        // The transaction is lost with the session; it stays running here, every statement
        // failing, until commit() or rollback() ends it, so that no later write of it is made
        // on its own on a new session. A read snapshot has nothing to lose.
        snapshotUsers_ = 0;
        fail(kDriverError,
             "the connection to the database server was lost; the transaction was rolled back");
    }
    reconnect();
}

void Connection::failResult(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* constraint = result ? PQresultErrorField(result, PG_DIAG_CONSTRAINT_NAME) : nullptr;
    Failure failure;
    failure.message = primary ? std::string(primary) : trimmedMessage(PQerrorMessage(connection_));
    if (PQstatus(connection_) == CONNECTION_BAD) {
        const bool lostTransaction = inTransaction_;  // kept running until it is ended
        snapshotUsers_ = 0;
        failure.error = kDriverError;
        failure.message = "the connection to the database server was lost" +
                          std::string(lostTransaction ? "; the transaction was rolled back" : "") +
                          ": " + failure.message;
        throw failure;
    }
    failure.error = errorOf(state ? state : "");
    if (state)
        failure.message += " [" + std::string(state) + "]";
    if (failure.error == kDuplicateKey && constraint)
        failure.key = constraint;
    throw failure;
}

Result Connection::run(const Statement& statement, const Parameters& parameters, Retry retry) {
    reviveIfIdleAndBroken();
    for (int attempt = 0;; ++attempt) {
        const bool mayRetry = retry == Retry::Yes && attempt == 0 && retryAllowed();
        Prepared& prepared = prepared_.find(statement.sql())->second;
        if (prepared.session != session_) {
            Result made(PQprepare(connection_, prepared.name.c_str(), statement.sql().c_str(),
                                  static_cast<int>(statement.types().size()),
                                  statement.types().data()));
            if (PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
                if (PQstatus(connection_) == CONNECTION_BAD && mayRetry) {
                    reconnect();
                    continue;
                }
                failResult(made.get());
            }
            prepared.session = session_;
        }
        Result result(PQexecPrepared(connection_, prepared.name.c_str(), parameters.count(),
                                     parameters.values(), parameters.lengths(),
                                     parameters.formats(), 1));
        const auto status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
            lastRoundTrip_ = std::chrono::steady_clock::now();
            return result;
        }
        if (PQstatus(connection_) == CONNECTION_BAD && mayRetry) {
            reconnect();
            continue;
        }
        failResult(result.get());
    }
}

Result Connection::runAlone(const Statement& statement, const Parameters& parameters, Retry retry) {
    if (!inTransaction_)
        return run(statement, parameters, retry);
    command("SAVEPOINT warden_statement");
    try {
        Result result = run(statement, parameters, retry);
        command("RELEASE SAVEPOINT warden_statement");
        return result;
    } catch (const Failure&) {
        if (inTransaction_ && PQstatus(connection_) == CONNECTION_OK)
            command("ROLLBACK TO SAVEPOINT warden_statement");
        throw;
    }
}

void Connection::command(const std::string& sql) {
    reviveIfIdleAndBroken();
    for (int attempt = 0;; ++attempt) {
        const bool mayRetry = attempt == 0 && retryAllowed();
        Result result(PQexec(connection_, sql.c_str()));
        const auto status = PQresultStatus(result.get());
        if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)
            return;
        if (PQstatus(connection_) == CONNECTION_BAD && mayRetry) {
            reconnect();
            continue;
        }
        failResult(result.get());
    }
}

void Connection::setLockWait(std::chrono::milliseconds wait) {
    Statement statement(*this, "SELECT set_config('lock_timeout',$1,false)", {kTextOid});
    Parameters parameters;
    const std::string value = std::to_string(wait.count()) + "ms";
    parameters.addText(value);
    run(statement, parameters, Retry::No);
}

void Connection::begin() {
    quiesce();
    command("BEGIN");
    inTransaction_ = true;
    // Writers of one container take turns, as they do in one file of the embedded engine: the
    // look-up-then-add of a writer is never interleaved with another's.
    try {
        Statement lock(*this, "SELECT pg_advisory_xact_lock($1)", {kInt8Oid});
        Parameters parameters;
        parameters.addInt64(schemaKey_);
        run(lock, parameters, Retry::No);
    } catch (...) {
        rollback();
        throw;
    }
}

namespace {

// The storage fault armed by the fault seam, for the next write of any connection.
std::optional<Fault>& armedFault() {
    static std::optional<Fault> fault;
    return fault;
}

}  // namespace

void disarmStorageFault() {
    armedFault().reset();
}

void Connection::armStorageFault(Fault fault) {
    armedFault() = fault;
}

std::string Connection::changeChannel() const {
    // A channel is the database's and its name at most 63 bytes: the schema's hash names it.
    return "warden_changes_" + std::to_string(static_cast<std::uint32_t>(schemaKey_));
}

void Connection::keepChangeCount(const std::vector<std::string>& members) {
    quiesce();
    ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
    const std::string schema = quotedName(location_.schema);
    command("CREATE TABLE IF NOT EXISTS " + schema + ".\"_changes\"(\"count\" bigint NOT NULL)");
    command("INSERT INTO " + schema + ".\"_changes\" SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM " +
            schema + ".\"_changes\")");
    // The function names no schema of its own: its table's schema comes with every call.
    command("CREATE OR REPLACE FUNCTION " + schema +
            ".\"_changed\"() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
            "EXECUTE pg_catalog.format('UPDATE %I.\"_changes\" SET \"count\" = \"count\" + 1', "
            "TG_TABLE_SCHEMA); PERFORM pg_catalog.pg_notify(TG_ARGV[0], ''); RETURN NULL; END "
            "$body$");
    for (const std::string& member : members) {
        command("CREATE OR REPLACE TRIGGER \"_changes\" AFTER INSERT OR UPDATE OR DELETE ON " +
                schema + "." + quotedName(member) + " FOR EACH STATEMENT EXECUTE FUNCTION " +
                schema + ".\"_changed\"('" + changeChannel() + "')");
    }
    transaction.commit();
}

std::optional<std::int64_t> Connection::changeCount() {
    const Statement read(
        *this, "SELECT \"count\" FROM " + quotedName(location_.schema) + ".\"_changes\" LIMIT 1",
        {});
    try {
        const Result result = runAlone(read, Parameters(), Retry::Yes);
        lastRoundTrip_ = std::chrono::steady_clock::now();
        if (result.rows() != 1) {
            return std::nullopt;
        }
        return result.integer(0, 0);
    } catch (const Failure& failure) {
        if (failure.error == kFileNotFound) {
            return std::nullopt;  // a schema made before it had a change count
        }
        throw;
    }
}

bool Connection::listen() {
    listening_ = 0;
    if (!changeCount()) {
        return false;  // no triggers: nothing would tell of a change
    }
    const std::string channel = quotedName(changeChannel());
    command("LISTEN " + channel);
    command("NOTIFY " + channel + ", 'listening'");
    // The notification of its own comes back to a session of the server's own; a pooler that
    // hands statements to other sessions would lose the others' notifications as well.
    bool own = false;
    if (PQconsumeInput(connection_) != 0) {
        while (PGnotify* note = PQnotifies(connection_)) {
            own = own || (note->be_pid == PQbackendPID(connection_) &&
                          std::string_view(note->extra) == "listening");
            ++notifications_;
            PQfreemem(note);
        }
    }
    if (own) {
        listening_ = session_;
        lastRoundTrip_ = std::chrono::steady_clock::now();
    }
    return own;
}

std::optional<ChangeToken> Connection::changeToken() {
    if (process_ != base::thisProcess() || connection_ == nullptr || inTransaction_ ||
        snapshotUsers_ > 0) {
        return std::nullopt;
    }
    if (listening_ != session_ && !listen()) {
        return std::nullopt;
    }
    if (PQtransactionStatus(connection_) != PQTRANS_IDLE || PQconsumeInput(connection_) == 0 ||
        PQstatus(connection_) != CONNECTION_OK) {
        return std::nullopt;
    }
    while (PGnotify* note = PQnotifies(connection_)) {
        ++notifications_;
        PQfreemem(note);
    }
    if (std::chrono::steady_clock::now() - lastRoundTrip_ > quietTime_) {
        ++quietPeriods_;  // the next change count read is the round trip that proves the session
    }
    return ChangeToken{session_ << 32 | (quietPeriods_ & 0xFFFFFFFFu), notifications_};
}

std::int64_t Connection::clock() {
    const Statement now(*this, "SELECT floor(extract(epoch FROM clock_timestamp()))::int8", {});
    return run(now, Parameters(), Retry::Yes).integer(0, 0);
}

std::optional<std::string> Connection::closeToPublic() {
    const Statement name(*this, "SELECT current_database()::text", {});
    const Result database = run(name, Parameters(), Retry::Yes);
    const std::string revoke = "REVOKE CONNECT ON DATABASE " +
                               quotedName(std::string(database.bytes(0, 0))) + " FROM PUBLIC";
    // A role without the right is only warned by the server and revokes nothing: whether it
    // took is asked afterwards.
    if (!inTransaction_) {
        command(revoke);
    }
    const Statement check(*this,
                          "SELECT has_database_privilege('public', current_database(), "
                          "'CONNECT')::int4",
                          {});
    const Result open = run(check, Parameters(), Retry::Yes);
    return open.integer(0, 0) != 0 ? std::optional<std::string>(revoke + ";") : std::nullopt;
}

namespace {

Oid typeOf(ServerValue::Type type) {
    switch (type) {
        case ServerValue::Type::SmallInt:
            return kInt2Oid;
        case ServerValue::Type::Integer:
            return kInt4Oid;
        case ServerValue::Type::BigInt:
            return kInt8Oid;
        case ServerValue::Type::Boolean:
            return kBoolOid;
        case ServerValue::Type::Bytes:
            return kByteaOid;
        case ServerValue::Type::Text:
            break;
        case ServerValue::Type::Null:
            return 0;  // the server takes the type the statement needs there
    }
    return kTextOid;
}

void bindValue(Parameters& parameters, const ServerValue& value) {
    switch (value.type()) {
        case ServerValue::Type::SmallInt:
            parameters.addInt16(value.number());
            break;
        case ServerValue::Type::Integer:
            parameters.addInt32(value.number());
            break;
        case ServerValue::Type::BigInt:
            parameters.addInt64(value.number());
            break;
        case ServerValue::Type::Boolean:
            parameters.addBool(value.number() != 0);
            break;
        case ServerValue::Type::Bytes:
        case ServerValue::Type::Text:
            parameters.addBytes(value.bytes().data(), value.bytes().size());
            break;
        case ServerValue::Type::Null:
            parameters.addNull();
            break;
    }
}

constexpr Oid kNameOid = 19;
constexpr Oid kVarcharOid = 1043;
constexpr Oid kVoidOid = 2278;

// The value of one binary result cell.
ServerValue valueOf(const Result& result, int row, int column) {
    if (PQgetisnull(result.get(), row, column) != 0) {
        return ServerValue::null();
    }
    switch (PQftype(result.get(), column)) {
        case kVoidOid:
            return ServerValue::null();  // a function that answers nothing
        case kInt2Oid:
            return ServerValue::smallInt(result.integer(row, column));
        case kInt4Oid:
            return ServerValue::integer(result.integer(row, column));
        case kInt8Oid:
            return ServerValue::bigInt(result.integer(row, column));
        case kBoolOid:
            return ServerValue::boolean(result.bytes(row, column) == std::string_view("\1", 1));
        case kByteaOid:
            return ServerValue::bytes(result.bytes(row, column));
        case kTextOid:
        case kNameOid:
        case kVarcharOid:
            return ServerValue::text(result.bytes(row, column));
        default:
            fail(kDriverError, "a result of a type the driver does not read (oid " +
                                   std::to_string(PQftype(result.get(), column)) + ")");
    }
}

}  // namespace

std::string Connection::withContainer(std::string_view text) const {
    constexpr std::string_view kWord = "@container@";
    const std::string schema = quotedName(location_.schema);
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at = text.find(kWord); at != std::string_view::npos;
         at = text.find(kWord, from)) {
        replaced.append(text.substr(from, at - from));
        replaced += schema;
        from = at + kWord.size();
    }
    replaced.append(text.substr(from));
    return replaced;
}

std::vector<ServerRow> Connection::runWithValues(const std::string& sql,
                                                 const std::vector<ServerValue>& arguments) {
    std::vector<Oid> types;
    Parameters parameters;
    // A statement is prepared once per text: the types of its values go into the text, so that
    // the same statement with values of other types is prepared apart.
    std::string typed = "/*";
    for (const ServerValue& argument : arguments) {
        types.push_back(typeOf(argument.type()));
        typed += " " + std::to_string(types.back());
        bindValue(parameters, argument);
    }
    const Statement statement(*this, typed + " */ " + sql, std::move(types));
    const Result result = runAlone(statement, parameters, Retry::No);
    std::vector<ServerRow> rows;
    const int columns = PQnfields(result.get());
    for (int row = 0; row < result.rows(); ++row) {
        ServerRow values;
        for (int column = 0; column < columns; ++column) {
            values.push_back(valueOf(result, row, column));
        }
        rows.push_back(std::move(values));
    }
    return rows;
}

std::vector<ServerRow> Connection::call(std::string_view function,
                                        const std::vector<ServerValue>& arguments) {
    std::string sql =
        "SELECT * FROM " + quotedName(location_.schema) + "." + quotedName(function) + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        sql += (i == 0 ? "$" : ",$") + std::to_string(i + 1);
    }
    return runWithValues(sql + ")", arguments);
}

std::vector<ServerRow> Connection::query(std::string_view statement,
                                         const std::vector<ServerValue>& arguments) {
    return runWithValues(withContainer(statement), arguments);
}

void Connection::runScript(std::string_view script) {
    ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
    command(withContainer(script));
    transaction.commit();
}

bool Connection::serverProtected() {
    // A protected schema keeps its server's state in "_protection", which only its owner reads;
    // the catalog tells every role that the table is there, whatever its rights on the schema.
    if (protectionAskedOn_ == 0 || protectionAskedOn_ != session_) {
        const Statement ask(*this,
                            "SELECT pg_catalog.count(*)::int4 FROM pg_catalog.pg_class c JOIN "
                            "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                            "n.nspname = $1 AND c.relname = '_protection'",
                            {kTextOid});
        Parameters parameters;
        parameters.addText(location_.schema);
        protected_ = run(ask, parameters, Retry::Yes).integer(0, 0) != 0;
        protectionAskedOn_ = session_;
    }
    return protected_;
}

void Connection::failRead(Fault fault) {
    switch (fault) {
        case Fault::Damaged:
            command(
                "DO $$BEGIN RAISE EXCEPTION 'invalid page in block 0 of relation' "
                "USING ERRCODE = 'data_corrupted'; END$$");
            break;
        case Fault::ConnectionLost: {
            // The server ends the session in the middle of the statement, as a network that
            // fails does: the statement meets the dead connection, with no retry.
            reviveIfIdleAndBroken();
            const Result result(
                PQexec(connection_, "SELECT pg_terminate_backend(pg_backend_pid())"));
            failResult(result.get());
        }
        default:
            command(
                "DO $$BEGIN RAISE EXCEPTION 'could not read block 0: Input/output error' "
                "USING ERRCODE = 'io_error'; END$$");
            break;
    }
    fail(kDriverError, "the planned read fault was not met");
}

void Connection::meetArmedFault() {
    if (!armedFault()) {
        return;
    }
    const bool full = *armedFault() == Fault::DiskFull;
    armedFault().reset();
    command(full ? "DO $$BEGIN RAISE EXCEPTION 'could not extend file: No space left on device' "
                   "USING ERRCODE = 'disk_full'; END$$"
                 : "DO $$BEGIN RAISE EXCEPTION 'could not write block: Input/output error' "
                   "USING ERRCODE = 'io_error'; END$$");
}

void Connection::commit() {
    quiesce();
    if (armedFault()) {
        try {
            meetArmedFault();
        } catch (const Failure&) {
            rollback();  // the server gave the transaction up
            throw;
        }
    }
    inTransaction_ = false;
    requireOwnSession();
    if (!sessionUsable()) {
        fail(kDriverError,
             "the connection to the database server was lost; the transaction was rolled back");
    }
    Result result(PQexec(connection_, "COMMIT"));
    releaseDeferredLocks();
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK)
        failResult(result.get());
    if (std::strcmp(PQcmdStatus(result.get()), "ROLLBACK") == 0) {
        fail(kDriverError,
             "the transaction was rolled back by the server after an operation in it failed");
    }
}

void Connection::rollback() {
    quiesce();
    inTransaction_ = false;
    if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK || process_ != getpid())
        return;  // the session and its transaction are gone, or they are the parent's
    Result result(PQexec(connection_, "ROLLBACK"));
    releaseDeferredLocks();
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        failResult(result.get());
}

void Connection::releaseDeferredLocks() noexcept {
    if (PQstatus(connection_) != CONNECTION_OK ||
        PQtransactionStatus(connection_) == PQTRANS_INERROR)
        return;
    auto locks = std::move(deferredUnlocks_);
    deferredUnlocks_.clear();
    for (const auto& [member, exclusive] : locks) {
        try {
            applyLock(member, exclusive, std::chrono::milliseconds(0), false);
        } catch (const Failure&) {
            // The hold ends with the session at the latest.
        }
    }
}

void Connection::enterSnapshot() {
    // Counted once it began: a begin that failed leaves no user behind.
    if (snapshotUsers_ == 0)
        command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    ++snapshotUsers_;
}

void Connection::leaveSnapshot() {
    if (snapshotUsers_ == 0 || --snapshotUsers_ > 0)
        return;
    try {
        command("COMMIT");
    } catch (const Failure&) {
        // A read-only snapshot has nothing to lose; a broken session is revived by the next
        // statement.
    }
    releaseDeferredLocks();
}

void Connection::applyLock(std::string_view member, bool exclusive, std::chrono::milliseconds wait,
                           bool take) {
    Parameters parameters;
    parameters.addInt32(schemaKey_);
    parameters.addInt32(static_cast<std::int32_t>(nameHash(member)));
    if (!take) {
        Statement unlock(*this,
                         exclusive ? "SELECT pg_advisory_unlock($1,$2)"
                                   : "SELECT pg_advisory_unlock_shared($1,$2)",
                         {kInt4Oid, kInt4Oid});
        run(unlock, parameters, Retry::No);
        return;
    }
    if (wait.count() == 0) {
        Statement attempt(*this,
                          exclusive ? "SELECT pg_try_advisory_lock($1,$2)"
                                    : "SELECT pg_try_advisory_lock_shared($1,$2)",
                          {kInt4Oid, kInt4Oid});
        const Result result = run(attempt, parameters, Retry::No);
        if (result.rows() != 1 || result.bytes(0, 0) != std::string_view("\1", 1))
            fail(kFileLocked, "the table is held by another program");
        return;
    }
    Statement lock(
        *this,
        exclusive ? "SELECT pg_advisory_lock($1,$2)" : "SELECT pg_advisory_lock_shared($1,$2)",
        {kInt4Oid, kInt4Oid});
    setLockWait(wait);
    try {
        run(lock, parameters, Retry::No);
    } catch (const Failure& failure) {
        // In a failed transaction the savepoint around the open restores the wait when it
        // is rolled back; no statement can run before.
        if (PQstatus(connection_) == CONNECTION_OK &&
            PQtransactionStatus(connection_) != PQTRANS_INERROR)
            setLockWait(kLockWait);
        if (failure.error == kFileLocked)
            fail(kFileLocked, "the table is held by another program");
        throw;
    }
    setLockWait(kLockWait);
}

void Connection::acquire(std::string_view member, Holds::Hold hold,
                         std::chrono::milliseconds wait) {
    if (!holds_.add(member, hold))
        return;  // this process holds it already, and so does its session
    const bool exclusive = hold == Holds::Hold::DenyWriter;
    try {
        if (inTransaction_) {
            // A lock wait that runs out must not spoil the transaction around the open.
            command("SAVEPOINT warden_hold");
            try {
                applyLock(member, exclusive, wait, true);
            } catch (const Failure&) {
                if (inTransaction_ && PQstatus(connection_) == CONNECTION_OK)
                    command("ROLLBACK TO SAVEPOINT warden_hold");
                throw;
            }
            command("RELEASE SAVEPOINT warden_hold");
        } else {
            applyLock(member, exclusive, wait, true);
        }
    } catch (...) {
        holds_.remove(member, hold);
        throw;
    }
}

void Connection::release(std::string_view member, Holds::Hold hold) {
    const bool exclusive = holds_.exclusive(member);
    if (!holds_.remove(member, hold))
        return;
    if (connection_ == nullptr || PQstatus(connection_) != CONNECTION_OK)
        return;  // the session took its locks with it
    if (process_ != getpid())
        return;  // the session and its locks are the parent's
    if (PQtransactionStatus(connection_) == PQTRANS_INERROR) {
        // A failed transaction runs no statement, not even an unlock: it runs when the
        // transaction has ended.
        deferredUnlocks_.emplace_back(std::string(member), exclusive);
        return;
    }
    try {
        applyLock(member, exclusive, std::chrono::milliseconds(0), false);
    } catch (const Failure&) {
        // The hold ends with the session at the latest.
    }
}

}  // namespace warden::tables::detail::postgresql
