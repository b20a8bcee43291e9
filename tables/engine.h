// Inside the driver: the interface between the engine-neutral tables (table.cpp: record numbers,
// key order, cursors, positions, change detection, error numbers) and a storage engine (one
// folder per engine: tables/sqlite/, tables/postgresql/). An engine keeps a container as it likes;
// it offers the few operations below on member tables whose records are laid out as in their
// Layout.
//
// Contract of every engine:
// - Failures are thrown as Failure, with the driver's error number (errors.h); 90 carries the
//   engine's own code and message. A unique key refusing a write is 40 with Failure::key set.
// - Key order compares text components byte by byte at full width and number components
//   numerically, ties broken by record number; the same on every engine.
// - Record numbers are positive, assigned by the engine on insert, never reused.
// - Every record carries a revision, raised by every update; update() and remove() name the
//   revision they read and change nothing when it differs (the caller answers 89).
// - Reads see every change committed before they start. A Scan's run (start() to the end or
//   finish()) may keep one read snapshot; Container::quiesce() ends every run, and the neutral
//   part calls it before every operation that is not the next step of a pending run.
// - The engine's objects are used on one thread at a time, like the tables above them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tables/definition.h"
#include "tables/faults.h"
#include "tables/table.h"

namespace warden::tables::detail {

// A failure inside an operation: the error number, and for 90 the engine's code and message.
struct Failure {
    int error = 0;
    int driverCode = 0;
    std::string message;
    std::string key;  // the refusing key's name, for 40
};

[[noreturn]] void fail(int error, std::string message = {});

// A member table's definition as the engines and the cursors need it.
struct Layout {
    struct Component {
        std::size_t field;
        FieldType type;
        std::size_t recordOffset;
        std::size_t size;
        std::size_t keyOffset;  // in the key bytes (the components laid out one after the other)
    };
    struct KeyLayout {
        std::string name;       // "LOGINKEY"
        std::string indexName;  // "<member>.<key>", the name an engine gives the key's index
        std::vector<Component> components;
        std::size_t width = 0;
        bool unique = false;
    };

    Layout(const TableDefinition& definition, std::string memberName);

    // The key bytes of a record in record layout.
    void keyBytes(std::size_t key, const char* record, std::vector<char>& into) const;

    std::string member;
    std::vector<Field> fields;
    std::vector<std::size_t> offsets;
    std::size_t longText = TableDefinition::npos;
    std::vector<KeyLayout> keys;
};

// The order of record numbers, beside the keys' orders 0, 1, ...
inline constexpr std::size_t kPhysicalOrder = TableDefinition::npos;

// Little-endian numbers of the record layout.
std::int64_t readLittleEndian(const char* bytes, std::size_t size);
void writeLittleEndian(char* bytes, std::size_t size, std::int64_t value);

// An SQL identifier made from a validated name (field, key, member): double-quoted.
std::string quoted(std::string_view identifier);

// The WHERE and ORDER BY clauses of a run, for the engines that speak SQL: over `keyColumns`
// (quoted; empty in record-number order) records compare as the tuple (key columns, "_recno"),
// and a values bound compares the key columns alone. `marker(n)` is the engine's n-th parameter
// marker ("?1", "$1"), numbered from 1 in the order of the tuple.
enum class Direction { Forward, Backward };
// Where a run starts: at the order's first record (None), at or after the key values
// (ValuesInclusive), at or after a record (RecordInclusive), strictly after it (RecordExclusive);
// "after" means before for a Backward run.
enum class Bound { None, ValuesInclusive, RecordInclusive, RecordExclusive };

std::string runClauses(std::vector<std::string> keyColumns, Direction direction, Bound bound,
                       std::string (*marker)(std::size_t));

// The in-process rule of the holds of open tables: per member, any number of Shared openers for
// writing, or one DenyWrite opener. An engine makes the same rule hold between programs with a
// lock it takes for the first holder and lets go after the last.
class Holds {
  public:
    enum class Hold { Writer, DenyWriter };
    // The hold of a table opened in `mode`; none for ReadOnly.
    static std::optional<Hold> of(OpenMode mode);
    // Counts one holder more; 32 when this process's own holders refuse it. True when it is the
    // member's first holder.
    bool add(std::string_view member, Hold hold);
    // Counts one holder less (after a failed lock of a first holder, too). True when it was the
    // member's last.
    bool remove(std::string_view member, Hold hold);
    bool held(std::string_view member) const;
    bool exclusive(std::string_view member) const;
    // The members that are held (upper-cased names).
    std::vector<std::string> members() const;

  private:
    struct Count {
        int writers = 0;
        int denyWriters = 0;
    };
    std::map<std::string, Count, std::less<>> counts_;
};

struct RowId {
    std::int64_t number = 0;
    std::int64_t revision = 0;
};

// A read in one order and direction from one kind of bound, prepared once.
class Scan {
  public:
    virtual ~Scan() = default;
    // Starts a run. `anchorKey` holds the order's key bytes (unused in record-number order and
    // for Bound::None), `anchorRecord` the record number of a record bound. `pending`: the run
    // will be stepped on (QUICKSCAN) and may keep one read snapshot until finish(); otherwise
    // only its first record is read.
    virtual void start(const char* anchorKey, std::int64_t anchorRecord, bool pending) = 0;
    // The run's next record; false at its end (the run is over then, `into` unchanged).
    virtual bool step(Record& into, RowId& row) = 0;
    // Ends the run and lets go of its read snapshot.
    virtual void finish() = 0;
};

// A get by exact key that reads only chosen fields, prepared once, allocating nothing per read.
class FieldRead {
  public:
    virtual ~FieldRead() = default;
    // Copies the chosen fields of the first record (in key order) whose key equals that of
    // `values` (bytes in record layout) into `into`, leaving its other fields alone; false when
    // there is none. `values` may be the bytes of `into`.
    virtual bool read(const char* values, Record& into) = 0;
};

// A read of chosen fields of every record whose chosen fields hold given values, in one order,
// prepared once; each read is one statement, so one read snapshot.
class FieldScan {
  public:
    virtual ~FieldScan() = default;
    // For each record whose `equal` fields hold the values of those fields in `values` (bytes in
    // record layout), in the order (ties by record number): its chosen fields into `into`, then
    // `take(number)`.
    virtual void read(const char* values, Record& into,
                      const std::function<void(std::int64_t number)>& take) = 0;
};

// One open member table; its prepared statements live as long as it does.
class Member {
  public:
    virtual ~Member() = default;
    virtual std::int64_t count() = 0;
    // The first record in key order whose key bytes equal `keyBytes`.
    virtual bool readByKey(std::size_t key, const char* keyBytes, Record& into, RowId& row) = 0;
    virtual bool readByNumber(std::int64_t number, Record& into, RowId& row) = 0;
    // The new record's number. 5, 40, 90.
    virtual std::int64_t insert(const Record& record) = 0;
    // False when the record is gone or its revision is no longer `row.revision`. 5, 40, 90.
    virtual bool update(const RowId& row, const Record& record) = 0;
    virtual bool remove(const RowId& row) = 0;
    // `order` is a key index or kPhysicalOrder.
    virtual std::unique_ptr<Scan> scan(std::size_t order, Direction direction, Bound bound) = 0;
    // `fields` are field indexes of the layout, none of them the long-text field unless the
    // record handed to read() has one.
    virtual std::unique_ptr<FieldRead> fieldRead(std::size_t key,
                                                 const std::vector<std::size_t>& fields) = 0;
    // Inserts the record under the record number given (a copy of a table keeps its numbers):
    // 40 when a record has that number or a unique key refuses it, 5, 90.
    virtual void insertNumbered(std::int64_t number, const Record& record) = 0;
    // The highest record number the member has ever given, deleted records' included; 0 when
    // it has given none.
    virtual std::int64_t highestNumber() = 0;
    // From now on the member gives no record number at or below `number`.
    virtual void reserveNumbers(std::int64_t number) = 0;
    // `order` is a key index or kPhysicalOrder; `equal` and `fields` are field indexes of the
    // layout, none of them the long-text field.
    virtual std::unique_ptr<FieldScan> fieldScan(std::size_t order,
                                                 const std::vector<std::size_t>& equal,
                                                 const std::vector<std::size_t>& fields) = 0;
};

// A run of a Scan that may be pending between steps (QUICKSCAN).
class PendingScan {
  public:
    virtual void abandonScan() = 0;

  protected:
    ~PendingScan() = default;
};

// The engine's hold on one container in this process, shared by all its tables here.
class Container : public std::enable_shared_from_this<Container> {
  public:
    virtual ~Container() = default;
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Opens a member for use: 2 when it does not exist, 47 when its stored columns or keys
    // differ from the layout, 46 when a key disagrees with the records, 32 when another
    // program holds it against `mode` for longer than `wait` (which also bounds every wait
    // for a busy writer during the open). Closing the Member lets go of its hold.
    virtual std::unique_ptr<Member> open(std::shared_ptr<const Layout> layout, OpenMode mode,
                                         std::chrono::milliseconds wait) = 0;
    // Creates the member empty: 5 when it exists already. Without `makeContainer` a container
    // that does not exist yet (a schema; a file is never opened before it exists) is 2 and is
    // not made.
    virtual void create(const Layout& layout, bool makeContainer) = 0;
    // Rebuilds every key of the member from its records, then checks them as open() does.
    virtual void rebuildKeys(const Layout& layout) = 0;
    // Checks the whole member, whatever its size (open() checks a large one by samples): 2,
    // 47 as open(), 46 when a key disagrees with the records, 90 for other damage.
    virtual void checkWhole(const Layout& layout) = 0;
    // The other programs that have the container open now, one line each ("pid 4711
    // (warden-demo)"), as far as the engine can see them: the processes of this machine that
    // the user may inspect, or the sessions of the database server.
    virtual std::vector<std::string> holders() = 0;
    // Whether the user this program runs as owns the container: the file's owner, or on a
    // database server the role that owns the schema (or a superuser).
    virtual bool ownedByCaller() = 0;

    // One write transaction over the container: begin() waits for other writers (a busy wait)
    // and holds them off until commit() or rollback(). After a failed commit() inTransaction()
    // says whether the transaction is still running.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // A read transaction over the container (tables::ReadTransaction): the reads between
    // enterRead() and the matching leaveRead() see one snapshot, the state of the last commit
    // before the first of them, and take the engine's read locks once. Nested ones join the
    // outer one; inside a write transaction they add nothing. enterRead() fails as the engine's
    // begin of a read fails.
    void enterRead();
    void leaveRead() noexcept;
    // True while a read transaction of its own runs (not one joined to a write transaction):
    // then the neutral part refuses every write (56), so that it never turns into one.
    bool inReadTransaction() const { return readers_ > 0 && readOwned_; }

    // The keeper's clock, in seconds since 1970 (UTC): the database server's for a container a
    // server keeps, so that the stations of a table set share one clock; this machine's for a
    // file.
    virtual std::int64_t clock();

    // The change count (Table::keepChangeCount, changeCount, changeToken). keepChangeCount makes
    // it for the members named (lower-case member names) when it is missing; changeCount answers
    // nothing when there is none; changeToken nothing when the engine cannot tell.
    virtual void keepChangeCount(const std::vector<std::string>& members) = 0;
    virtual std::optional<std::int64_t> changeCount() = 0;
    virtual std::optional<ChangeToken> changeToken() = 0;
    // The longest a connection to a server goes without a round trip before changeToken()
    // changes (nothing to do for a file).
    virtual void setQuietTime(std::chrono::milliseconds /*quiet*/) {}

    // For a container that a database server keeps: takes the right to connect to its
    // database from every role (PUBLIC), so that only the roles granted it connect and take the
    // container's holds. Nothing when that is so now (or there is no server: a file); else the
    // SQL that someone with the right (the database's owner) must run.
    virtual std::optional<std::string> closeToPublic() { return std::nullopt; }

    // What the container's server runs beside the tables (Table::call, query, runScript); a
    // container without a server (a file) fails them with 2.
    virtual std::vector<ServerRow> call(std::string_view function,
                                        const std::vector<ServerValue>& arguments);
    virtual std::vector<ServerRow> query(std::string_view statement,
                                         const std::vector<ServerValue>& arguments);
    virtual void runScript(std::string_view script);
    // Whether the container's server checks the logins and the rights itself (the container
    // was made protected): then nothing but its functions changes it. False for a file.
    virtual bool serverProtected() { return false; }

    // The fault seam (faults.h): the next write the engine makes to its storage fails as
    // `fault` (an I/O error or a full disk) would make it fail.
    virtual void armStorageFault(Fault fault) = 0;
    // The fault seam's read faults: fails the read under way as `fault` (an I/O error, a
    // damaged page, a lost connection) makes this engine fail it. Never returns.
    [[noreturn]] virtual void failRead(Fault fault) = 0;

    // Ends every pending QUICKSCAN run, so that the next statement sees a fresh snapshot.
    void quiesce();
    void registerScan(PendingScan* scan) { scans_.insert(scan); }
    void unregisterScan(PendingScan* scan) { scans_.erase(scan); }

  protected:
    Container() = default;

    // The engine's begin and end of a read transaction; endRead() ends it whatever happened
    // inside (a failure may have ended it already).
    virtual void beginRead() = 0;
    virtual void endRead() noexcept = 0;

  private:
    std::set<PendingScan*> scans_;
    int readers_ = 0;         // the read transactions entered and not yet left
    bool readOwned_ = false;  // the outermost one began an engine's read transaction
};

// What an opener asks of a container.
struct ContainerAccess {
    // Makes a missing container file; otherwise a missing one is error 2 (a schema is made with
    // its first member).
    bool create = false;
    // The opener only reads: a file this program may not write is opened for reading only
    // (every write then answers 5) instead of being refused with 5.
    bool readOnly = false;
    // The file holds one table of its own rather than the members of a container.
    bool singleTable = false;
};

// Counts one write operation of the fault seam (faults.h): throws 32 when a planned busy fault
// is due, arms `container` when a planned storage fault is.
void writeStep(Container& container);
// Counts one read operation of the fault seam: throws 32 when a planned busy fault is due, and
// the engine's failure (Container::failRead) when another planned read fault is.
void readStep(Container& container);
// Disarms a storage fault armed in any engine that has not fired yet.
void disarmStorageFaults();

// The schemes of the locations that the PostgreSQL engine keeps.
inline constexpr std::string_view kPostgresSchemes[] = {"postgresql://", "postgres://"};
// "postgresql://..." or "postgres://...": a location that the PostgreSQL engine keeps.
bool isPostgresLocation(std::string_view location);

// The container at `location`, through the engine that keeps it: a PostgreSQL connection URI
// and a schema ("postgresql://.../<container>", tables/postgresql/, a module loaded on first
// use: postgresql_module.h), or else an SQLite file (tables/sqlite/).
std::shared_ptr<Container> openContainer(const std::string& location,
                                         const ContainerAccess& access);

// A write transaction over a container, ended on every path: begun by the constructor (or
// joined, when one is running and `ifRunning` says so), committed by commit(), rolled back by
// the destructor otherwise. Failures are thrown as Failure; a failed commit rolls back what is
// left and throws the commit's own failure, never the rollback's.
class ScopedTransaction {
  public:
    enum class IfRunning { Join, Refuse };  // Refuse: 56
    ScopedTransaction(Container& container, IfRunning ifRunning);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;

    void commit();

  private:
    void rollbackQuietly() noexcept;

    Container& container_;
    bool owned_;
};

}  // namespace warden::tables::detail
