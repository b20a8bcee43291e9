// The SQLite engine's connection: one per container file per process, shared by all tables of
// that container here; prepared statements; the mapping of SQLite results to error numbers;
// the share locks that make DenyWrite work between programs; and the writers' queue that gives
// the programs writing the container their turns in the order in which they came.
//
// Invariants: one Connection per container file per process (the registry is keyed by the
// canonical path, and a child process never uses a connection its parent made before a fork); a
// statement left pending by a QUICKSCAN run is reset before any other statement runs on the
// connection, so no read snapshot ever outlives the bracket or holds up a write; the share-lock
// descriptor is closed only after SQLite has closed its own descriptors of the file (closing any
// descriptor of a file drops the program's POSIX locks on it, which SQLite relies on).
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/engine.h"
#include "tables/sqlite/writer_queue.h"

namespace warden::tables::detail::sqlite {

// Throws the Failure that matches an SQLite result (busy → 32, read-only or no permission → 5,
// a missing file → 2, anything else → 90 with SQLite's message and extended code).
[[noreturn]] void failSqlite(sqlite3* db, int result);

// A prepared statement, reset and with its bindings cleared after every use.
class Statement {
  public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    // Steps once: true with a row, false when done; throws a Failure on an error.
    bool step();
    // Ends the run and releases its read snapshot.
    void reset();
    // The same, keeping the bindings: for a statement whose every parameter is bound again before
    // each run.
    void rewind();

    void bindBlob(int index, const void* data, std::size_t size);
    void bindInt(int index, std::int64_t value);
    void bindText(int index, std::string_view text);

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

class Connection final : public Container {
  public:
    // The connection for a container file, opened when no table of this process holds it.
    // `access.create` makes a missing file; otherwise a missing file is error 2. A file this
    // program may not write is opened for reading only when `access.readOnly` says the opener
    // only reads, and refused with 5 otherwise (also when a reading-only connection holds it
    // already). A container and every new file keep a WAL journal, so that readers and a writer
    // never wait for one another; a file of one table made earlier keeps the journal it has. A
    // reader who may write neither a WAL file nor its directory (an installed language file)
    // cannot make its -shm index: while no writer uses the file, he reads it immutable.
    static std::shared_ptr<Connection> forFile(const std::string& path,
                                               const ContainerAccess& access);
    ~Connection() override;

    sqlite3* db() const { return db_; }
    const std::string& path() const { return path_; }

    // Runs a statement without results (schema changes, transaction control).
    void execute(const std::string& sql);
    // A statement prepared once for the life of the connection (the checks at every open of a
    // member): the first call prepares `sql`, later calls find it. A use ends with its reset
    // (CachedStatement does it), so that no run of it keeps a read snapshot.
    Statement& cached(const std::string& sql);
    // The busy wait used by every statement, and a different one for a while (open()'s wait).
    // Writers wait their turn in the writers' queue (writer_queue.h) within the same time.
    void setBusyWait(std::chrono::milliseconds wait);
    static constexpr std::chrono::milliseconds kBusyWait{5000};

    // The turn of one write statement outside a transaction; a transaction holds its turn from
    // begin() to its end. 32 when the writers ahead held the lock longer than the busy wait; 90
    // inside a transaction that SQLite has already rolled back after a failure, until the
    // caller ends it (its commit then fails too).
    class StatementTurn {
      public:
        explicit StatementTurn(Connection& connection);
        ~StatementTurn();
        StatementTurn(const StatementTurn&) = delete;
        StatementTurn& operator=(const StatementTurn&) = delete;

      private:
        Connection& connection_;
        bool taken_ = false;
    };

    // Share locks of a member: Shared openers for writing hold it shared, a DenyWrite opener
    // holds it exclusive; within the process the same rule is kept by counting. Waits up to
    // `wait` for another program to let go; then error 32.
    void acquire(std::string_view member, Holds::Hold hold, std::chrono::milliseconds wait);
    void release(std::string_view member, Holds::Hold hold);

    // The Container operations (sqlite_engine.cpp).
    std::unique_ptr<Member> open(std::shared_ptr<const Layout> layout, OpenMode mode,
                                 std::chrono::milliseconds wait) override;
    void create(const Layout& layout, bool makeContainer) override;
    void rebuildKeys(const Layout& layout) override;
    void checkWhole(const Layout& layout) override;
    std::vector<std::string> holders() override;
    bool ownedByCaller() override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return inTransaction_; }
    // A deferred BEGIN: the first read takes the snapshot and its locks, COMMIT lets go of them.
    // Both statements are prepared once.
    void beginRead() override;
    void endRead() noexcept override;
    void keepChangeCount(const std::vector<std::string>& members) override;
    std::optional<std::int64_t> changeCount() override;
    // The header of the write-ahead log's index (the first of its two copies: the change
    // counter, the frame count and the salts, each read with one atomic load, after the
    // header's version and its mark of being made were checked), through SQLite's own mapping
    // of the -shm file: a descriptor of this program's own would drop its locks when closed.
    std::optional<ChangeToken> changeToken() override;
    void armStorageFault(Fault fault) override;
    [[noreturn]] void failRead(Fault fault) override;

  private:
    Connection(std::string path, sqlite3* db, int lockDescriptor, bool readOnly);
    void applyLock(std::string_view member);
    // REINDEX reads an index to clear it, so it fails on an index with a damaged page. Then the
    // member's indexes leave the schema (their pages belong to no b-tree any more), are made
    // again from the records, and VACUUM writes the file anew without the old pages. Not inside
    // a transaction (46).
    void replaceDamagedKeys(const Layout& layout);
    // Waits for this program's turn in the writers' queue within the busy wait; 32 otherwise.
    // Then SQLite's own busy wait gets what is left of the time.
    void waitForTurn();
    void restoreBusyWait();
    bool journalIsWal();
    // True when the container has no change count table (false also when that cannot be read).
    bool lacksChangeCount();

    std::string path_;
    sqlite3* db_;
    std::map<std::string, std::unique_ptr<Statement>, std::less<>> cached_;  // finalized first
    int lockDescriptor_;
    pid_t process_;     // the process that made it
    bool readOnly_;     // opened for reading only: the program may not write the file
    bool wal_ = false;  // the file keeps a write-ahead log, and this connection its index
    std::unique_ptr<Statement> changeCountRead_;
    std::unique_ptr<Statement> beginRead_;
    std::unique_ptr<Statement> commitRead_;
    bool uncounted_ = false;            // the container was found without a change count
    sqlite3_file* mainFile_ = nullptr;  // the main database file's object, once changeToken asked
    Holds holds_;
    WriterQueue queue_;
    std::chrono::milliseconds busyWait_ = kBusyWait;
    bool inTransaction_ = false;
};

}  // namespace warden::tables::detail::sqlite
