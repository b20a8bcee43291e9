// The PostgreSQL engine's connection (libpq): one per container (database and schema) per
// process, shared by all tables of that container here; prepared statements in binary form; the
// mapping of server errors to error numbers; the DenyWrite holds; the write lock of
// transactions; the read snapshot of QUICKSCAN runs; and the reconnection after the server
// restarted.
//
// Invariants: a child process never uses (nor ends) a session its parent opened before a fork;
// every statement that carries values is prepared (PQprepare) and run with bound
// binary parameters, never with values in its text; a prepared statement is kept per SQL text
// for the life of the connection and prepared again on the new session after a reconnection. A
// statement that meets a broken connection outside a transaction (and outside a QUICKSCAN
// snapshot) is run once more on a new session; inside one, the transaction is lost with the
// session and the operation reports 90 until the transaction is ended. The holds of this
// process's tables are taken again on the new session; while another program has one of them,
// every statement answers 32. No password is ever part of a location (libpq's password file or
// service file provide it).
#pragma once

#include <libpq-fe.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/engine.h"

namespace warden::tables::detail::postgresql {

// Disarms a storage fault of the fault seam that no write of this engine met yet.
void disarmStorageFault();

// The longest location kept, the connection URI and its container together.
inline constexpr std::size_t kMaximumLocation = 1024;

struct Location {
    std::string uri;     // libpq's connection URI
    std::string schema;  // the container
};
// "<uri>/<container>": the part after the last '/' is the container. 45 for a location that is
// too long, holds a password, has no container or a container name PostgreSQL cannot keep.
Location parseLocation(std::string_view location);

// An SQL identifier for any name: double-quoted, inner quotes doubled.
std::string quotedName(std::string_view name);

// Type OIDs of the parameters and results.
inline constexpr Oid kByteaOid = 17;
inline constexpr Oid kInt8Oid = 20;
inline constexpr Oid kInt2Oid = 21;
inline constexpr Oid kInt4Oid = 23;
inline constexpr Oid kTextOid = 25;

// The bound values of one run of a statement, in binary form; reused from run to run so that
// binding allocates nothing once its size is reached.
class Parameters {
  public:
    void clear() { count_ = 0; }
    void addBytes(const char* data, std::size_t size);
    void addInt16(std::int64_t value);
    void addInt32(std::int64_t value);
    void addInt64(std::int64_t value);
    void addText(std::string_view text);

    int count() const { return static_cast<int>(count_); }
    const char* const* values() const { return values_.data(); }
    const int* lengths() const { return lengths_.data(); }
    const int* formats() const { return formats_.data(); }

  private:
    char* slot(std::size_t size);

    std::size_t count_ = 0;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<int> formats_;
    std::deque<std::array<char, 8>> numbers_;  // stable while more are added
};

// A finished statement's result, cleared when it goes.
class Result {
  public:
    Result() = default;
    explicit Result(PGresult* result) : result_(result) {}
    ~Result() { PQclear(result_); }
    Result(Result&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    Result& operator=(Result&& other) noexcept;
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;

    PGresult* get() const { return result_; }
    int rows() const { return result_ ? PQntuples(result_) : 0; }
    // The number of rows an INSERT, UPDATE or DELETE changed.
    std::int64_t changed() const;
    // Binary columns.
    std::string_view bytes(int row, int column) const;
    std::int64_t integer(int row, int column) const;

  private:
    PGresult* result_ = nullptr;
};

class Connection;

// A prepared statement of a connection, by its SQL text. Cheap to make again: the connection
// prepares each text once per session.
class Statement {
  public:
    Statement(Connection& connection, std::string sql, std::vector<Oid> types);
    const std::string& sql() const { return sql_; }
    const std::vector<Oid>& types() const { return types_; }

  private:
    friend class Connection;
    std::string sql_;
    std::vector<Oid> types_;
    const std::string* name_ = nullptr;  // the connection's name for the text
};

class Connection final : public Container {
  public:
    // The connection for a container, made when no table of this process holds it. A server
    // that cannot be reached is 90 with libpq's message.
    static std::shared_ptr<Connection> forLocation(const Location& location);
    ~Connection() override;

    const Location& location() const { return location_; }

    // Runs a prepared statement with binary results. `retry`: whether a broken connection
    // outside a transaction may run it once more on a new session.
    enum class Retry { Yes, No };
    Result run(const Statement& statement, const Parameters& parameters, Retry retry);
    // As run(), but inside a transaction a failure undoes this statement alone (a savepoint),
    // as it does on the embedded engine, instead of spoiling the whole transaction.
    Result runAlone(const Statement& statement, const Parameters& parameters, Retry retry);
    // Runs a statement without values (schema changes, transaction control).
    void command(const std::string& sql);

    // The default lock wait, the one every statement waits for a lock held by another program
    // before it answers 32.
    static constexpr std::chrono::milliseconds kLockWait{5000};

    // DenyWrite holds of a member (session advisory locks on the schema and member): Shared
    // openers for writing hold it shared, a DenyWrite opener exclusive; within the process the
    // same rule is kept by counting. Waits up to `wait` for another program; then 32.
    void acquire(std::string_view member, Holds::Hold hold, std::chrono::milliseconds wait);
    void release(std::string_view member, Holds::Hold hold);

    // The read snapshot of QUICKSCAN runs outside a transaction: the first user begins a
    // read-only repeatable-read transaction, the last one ends it.
    void enterSnapshot();
    void leaveSnapshot();

    // The Container operations (postgresql_engine.cpp).
    std::unique_ptr<Member> open(std::shared_ptr<const Layout> layout, OpenMode mode,
                                 std::chrono::milliseconds wait) override;
    void create(const Layout& layout, bool makeContainer) override;
    void rebuildKeys(const Layout& layout) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTransaction_; }
    void armStorageFault(Fault fault) override;
    std::optional<std::string> closeToPublic() override;
    std::int64_t clock() override;
    void keepChangeCount(const std::vector<std::string>& members) override;
    std::optional<std::int64_t> changeCount() override;
    // The notifications of the change count's triggers on the schema's channel, which this
    // connection listens to once its own notification came back; and a round trip older than
    // the quiet time (a setting of the driver, RoundTrip=<seconds>) changes the token too.
    std::optional<ChangeToken> changeToken() override;
    // The longest the connection goes without a round trip before changeToken() changes.
    void setQuietTime(std::chrono::milliseconds quiet) override { quietTime_ = quiet; }
    // The fault seam's read faults: the server raises the error of a failing disk (58030) or
    // of a damaged page (XX001), or ends this session, as a real one would.
    [[noreturn]] void failRead(Fault fault) override;
    // The fault seam: when a storage fault is armed, the server is made to fail this write
    // with the error of a failing disk (58030) or a full one (53100), as a real one would.
    void meetArmedFault();

  private:
    explicit Connection(Location location);
    void connect();
    // Reconnects when the session was lost while idle, outside a transaction and a snapshot.
    void reviveIfIdleAndBroken();
    // Whether the session is still there, as far as its socket tells without a round trip.
    bool sessionUsable();
    // 90 in a child made by fork(): the session is the parent's.
    void requireOwnSession() const;
    void reconnect();
    // Takes again the holds lost with the old session; 32 while another program has one.
    void retakeLostHolds();
    bool retryAllowed() const { return !inTransaction_ && snapshotUsers_ == 0; }
    // Throws the Failure of a failed result (or of the broken connection).
    [[noreturn]] void failResult(const PGresult* result);
    // Takes (exclusive when `exclusive`) or lets go of the advisory lock of a member.
    void applyLock(std::string_view member, bool exclusive, std::chrono::milliseconds wait,
                   bool take);
    void setLockWait(std::chrono::milliseconds wait);
    // Lets go of the locks of tables closed while the transaction had failed, once it ended.
    void releaseDeferredLocks() noexcept;

    struct Prepared {
        std::string name;
        std::uint64_t session = 0;  // the session it was prepared on
    };

    Location location_;
    pid_t process_;  // the process that made it
    PGconn* connection_ = nullptr;
    std::uint64_t session_ = 0;  // raised by every (re)connection
    std::map<std::string, Prepared, std::less<>> prepared_;
    Holds holds_;
    bool inTransaction_ = false;
    int snapshotUsers_ = 0;
    std::vector<std::pair<std::string, bool>> deferredUnlocks_;  // member, exclusive
    std::vector<std::string> lostHolds_;  // held here, not yet taken on the new session
    bool retaking_ = false;
    std::int32_t schemaKey_ = 0;
    // The change count's notifications: the session that listens (0: none), the notifications
    // taken, the round trips' times.
    bool listen();
    std::string changeChannel() const;
    std::uint64_t listening_ = 0;
    std::uint64_t notifications_ = 0;
    std::uint64_t quietPeriods_ = 0;
    std::chrono::steady_clock::time_point lastRoundTrip_{};
    std::chrono::milliseconds quietTime_{2000};

    friend class Statement;
};

}  // namespace warden::tables::detail::postgresql
