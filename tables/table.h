// Keyed tables: shared open, keys, positions, record numbers and error numbers, over a storage
// engine that nothing above the driver sees (engine.h).
//
// Names. "<container>\!<member>" addresses the member table <member> of the container
// <container> (the backslash-bang is the member marker; the last one counts); any other name
// is a container that holds one table. Trailing blanks of a name are ignored. Member names are
// identifiers (a letter, then letters, digits or '_'); anything else is error 45.
//
// Engines. The container names its engine. A PostgreSQL connection URI followed by '/' and the
// container's name ("postgresql:///sales?host=/run/warden/Wrdn") is a schema of that database
// (tables/postgresql/postgresql_engine.h; the URI is kept whole up to 1,024 characters and may
// not hold a password); anything else is an SQLite database file (tables/sqlite/sqlite_engine.h).
// On both, each member is a table with one column per field named after the field, plus the
// hidden columns "_recno" (the record number, never reused, also after deletes) and
// "_revision" (raised by every update, so that put() and remove() notice a change made by
// another program since the record was read: error 89); each key is an index named
// "<member>.<key>", unique where the key refuses duplicates, and key order is the same. A
// container that holds one table keeps it as the member "records". All tables of one container
// opened in one process share one connection. Every statement is prepared; values are always
// bound, never put into SQL.
//
// Sharing. Tables are opened shared by default: other programs read and write at the same time,
// and every read sees every change committed before it (except inside a QUICKSCAN bracket, and
// inside a ReadTransaction, whose reads see one snapshot taken at the first of them). A
// table opened DenyWrite keeps other openers for writing out (they get error 32) until it is
// closed; the kernel (or the database server) drops such a hold when its program ends, so a
// stopped program never leaves a lock behind. A program that is busy writing makes the others wait
// up to a few seconds before they get error 32.
//
// Errors. Every operation returns its error number (errors.h; 0 = success) and leaves it in
// lastError(); errorText() describes it: the error number's standard text, or for 90 the engine's
// own message, with driverErrorCode() the engine's code. A message box shows errorText()
// followed by " (" and lastError(), or for 90 driverErrorCode(), and ")".
// Damage. open() checks the keys at a cost that does not grow with the table (a small table
// whole, a large one by samples from the ends of its orders), so damage deeper inside shows
// when an operation reaches it: damage in a key is 46, for that operation and for every later
// open of the table in this program until rebuildKeys(); damage in the records is 90.
//
// Driver options, through send(): "QUICKSCAN=on" starts a bracket of sequential reads: next()
// and previous() keep stepping one read snapshot instead of seeking afresh, so they are
// faster but do not see changes other programs commit meanwhile; "QUICKSCAN=off" ends it (any
// other operation on the container also ends the current snapshot, so writes are never held up).
// "Recover=N" lets open() wait up to N seconds for a table another program holds before it
// answers 32 (the default wait is a few seconds). Option names ignore letter case. The answer is
// the option's value after the change; an unknown option is answered with an empty text and
// ignored.
//
// The library is meant for one thread; a Table and its Views must be used on one thread at a
// time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/definition.h"
#include "tables/errors.h"
#include "tables/server_value.h"

namespace warden::tables {

enum class OpenMode {
    Shared,     // read and write, others may read and write (the classic mode 0x42)
    DenyWrite,  // read and write, others may only read (0x22)
    ReadOnly,   // read only, others may read and write (0x40); writes answer 5. The only mode
                // in which a file this program may not write opens.
};

// The files an SQLite container keeps beside itself, by the suffix added to its file name: its
// write-ahead log, the log's shared-memory index, and its rollback journal.
inline constexpr std::string_view kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// A token of a container's state that every commit to it changes, read without a query (see
// Table::changeToken). Two equal tokens of one table mean that no commit came between them.
struct ChangeToken {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    bool operator==(const ChangeToken&) const = default;
};

// True when `location` names a container that a database server keeps (a PostgreSQL
// connection URI), not a file of this machine.
bool isServerLocation(std::string_view location);

// The mode of a classic open-mode number (0x42, 0x22, 0x40, 0x12 and so on by their access and
// sharing bits); 0 counts as 0x42.
OpenMode openModeFromNumber(int mode);

class View;
namespace detail {
class Container;
}

class Table {
  public:
    // Nothing is touched on disk until create() or open().
    Table(const TableDefinition& definition, std::string name);
    ~Table();  // closes the table
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& name() const;
    const TableDefinition& definition() const;
    // The table's record buffer: reads fill it, add() and put() write it, get() and set() take
    // their key values from it.
    Record& record();
    const Record& record() const;

    // --- Files ---------------------------------------------------------------------------------
    // Creates the table empty (and its container file when missing). 0, 5 (the table exists
    // already, or no permission), 45, 47 (invalid definition), 90. The table stays closed.
    int create();
    // Creates the table empty in a container that exists: 2 when the container does not (the
    // file, or the schema), which is then not made. Otherwise as create().
    int createMember();
    // 0, 2 (no file or no such member), 5, 32, 45, 46 (a key disagrees with the records: see
    // rebuildKeys()), 47 (the stored columns or keys differ from the definition), 52 (this
    // object is open already), 90 (also: the file is not a database, or it is damaged).
    int open(OpenMode mode = OpenMode::Shared);
    // Closes; closing a closed table is 0.
    int close();
    bool isOpen() const;
    // True while this program keeps a read snapshot or a write of the table's container open:
    // a write transaction over it runs, or this table is inside a QUICKSCAN bracket. Nothing
    // that another thread of the program may read beside should span such a time.
    bool holdsSnapshot() const;
    // The number of records; -1 when it cannot be counted (lastError() says why).
    std::int32_t records();

    // --- Reading by key ------------------------------------------------------------------------
    // Keys are named as in the definition ("LOGINKEY" or "OPE:LOGINKEY"); an unknown key name
    // throws std::invalid_argument.
    // Reads the first record (in key order) whose key components all equal those in the record
    // buffer. 0 or 35.
    int get(std::string_view key);
    // Key order from the key values in the record buffer: next() then reads the first record at
    // or after them, previous() the last record at or before them.
    int set(std::string_view key);
    // Key order from the start (next() reads the first record) or from the end (previous()
    // reads the last one).
    int setToStart(std::string_view key);
    int setToEnd(std::string_view key);
    // --- Reading in record-number order ----------------------------------------------------------
    // next() then reads the record with the lowest record number; previous() the highest.
    int setPhysical();
    // next() then reads the record numbered `recordNumber` or the first after it; previous()
    // that record or the last before it.
    int setPhysical(std::int32_t recordNumber);
    // Reads the record of that number. 0 or 35.
    int getRecord(std::int32_t recordNumber);
    // --- Stepping ------------------------------------------------------------------------------
    // The next or previous record in the order of the last set..., get or reset. 0, or 33 past the
    // end (then the record buffer is unchanged). Without a set... first, 33.
    int next();
    int previous();

    // --- Writing -------------------------------------------------------------------------------
    // Adds the record buffer as a new record; recordNumber() then gives its number. 0, 5, 40
    // (duplicateKey() names the refusing key), 90.
    int add();
    // Writes the record buffer over the record last read or added. 0, 5, 33 (there is none), 40,
    // 89 (another program changed or deleted it since it was read; nothing is written).
    int put();
    // Deletes the record last read or added. 0, 5, 33, 89. next() and previous() continue from
    // where it was.
    int remove();

    // Adds the record buffer under the record number given, as a copy of a table that keeps
    // its numbers does; recordNumber() then gives it. 0, 5, 40 (a record has that number, or a
    // unique key refuses it), 90.
    int addNumbered(std::int32_t recordNumber);
    // The highest record number the table has ever given, deleted records' included (0 when
    // none); -1 when it cannot be read (lastError() says why).
    std::int64_t highestRecordNumber();
    // From now on add() gives no record number at or below `recordNumber`. 0, 5, 90.
    int reserveRecordNumbers(std::int64_t recordNumber);

    // --- Positions and record numbers ------------------------------------------------------------
    // The position of the record last read or added, in the order in which it was read: an opaque
    // text of at most 512 bytes. Empty when there is no record last read.
    std::string position() const;
    // Restores a position: next() then reads the record at it (or, when it was deleted, the one
    // after where it was), previous() the record at it or before. 0, or 35 for a text that is no
    // position of this table.
    int reset(std::string_view position);
    // Reads the record at a position. 0 or 35.
    int reget(std::string_view position);
    // The record number of the record last read or added; 0 when there is none.
    std::int32_t recordNumber() const;

    // --- Transactions --------------------------------------------------------------------------
    // One write transaction over every table of this container in this process: begin() waits for
    // other writers and holds them off until commit() or rollback(). Reads inside see the
    // transaction's own changes. begin(): 0, 32, 37, 56; commit()/rollback(): 0, 32, 90, 91.
    // Closing the last table of the container rolls back an open transaction. Writers use the
    // scoped Transaction below, which ends the transaction on every path.
    int begin();
    int commit();
    int rollback();

    // --- Keys ----------------------------------------------------------------------------------
    // Rebuilds every key of the table from its records and checks them. The table may be open or
    // closed. 0, 2, 5, 32, 40 (a unique key's records are no longer unique), 46 (still
    // inconsistent), 90.
    int rebuildKeys();

    // Checks the whole table, records and keys, whatever its size (open() checks a large table
    // by samples). The table may be open or closed. 0, 2, 47, 46 (a key disagrees with the
    // records: rebuildKeys() mends it), 90 (damage in the records).
    int checkWhole();
    // The other programs that have the table's container open, one line each, as far as the
    // engine can see them (the processes of this machine the user may inspect; the sessions of
    // the database server). Empty when none is seen or they cannot be told (lastError()).
    std::vector<std::string> holders();
    // Whether the user this program runs as owns the table's container: the owner of the file,
    // or on a database server the role that owns the schema, or a superuser. False when it
    // cannot be told (lastError()).
    bool ownedByCaller();

    // --- Changes -------------------------------------------------------------------------------
    // The change count of the container: one number that every insert, update and delete of the
    // members it watches raises (a table and triggers the container keeps itself, so that every
    // program writing the members raises it, whatever its version). keepChangeCount() makes it
    // for `members` when it is missing (wardmk2 does); changeCount() reads it (a query; nothing
    // when the container has none, or the read fails: lastError() says which).
    int keepChangeCount(const std::vector<std::string>& members);
    std::optional<std::int64_t> changeCount();
    // A token that every commit to the container changes, taken without a query: on SQLite the
    // header of the write-ahead log's index, read through SQLite's own mapping of it; on
    // PostgreSQL the notifications that the change count's triggers send, listened for on this
    // process's connection (then it also changes when that connection had no round trip for
    // a few seconds, so that a connection that died unnoticed is found out). Nothing when the
    // engine cannot tell now (no write-ahead log, a file this program may only read, a
    // transaction or read snapshot running, no change count, a connection whose own
    // notification did not come back, a child made by fork()): the caller must read then. An
    // SQLite container that changeCount() found without a change count gives none for as long as
    // its connection lasts, even after another program made one. Inside a ReadTransaction it is
    // the container's token now, not its snapshot's.
    std::optional<ChangeToken> changeToken();
    // How long a connection to a database server may go without a round trip before
    // changeToken() changes (2 seconds unless set; nothing for a file, nor for a table that is
    // not open).
    void setChangeQuietTime(std::chrono::milliseconds quiet);

    // --- Servers -------------------------------------------------------------------------------
    // The time now by the keeper of the table's container, in seconds since 1970 (UTC): the
    // database server's clock for a container a server keeps (every station of a table set then
    // goes by one clock), this machine's for a file. -1 when it cannot be read (lastError()
    // says why); 37 for a table that is not open.
    std::int64_t keeperTime();

    // For an open table whose container a database server keeps: takes the right to connect to
    // its database from every role that was not granted it, so that no other role can take the
    // table's holds (they are the server's advisory locks, which any connected role may take).
    // Nothing when that holds now or the table is a file's; otherwise the SQL the database's
    // owner must run. A table that is not open is 37.
    std::optional<std::string> closeDatabaseToPublic();

    // The functions and statements of a database server, for a container the server keeps (a
    // file runs none: every call below answers 2 there). A table that is not open is 37.
    // Runs the container's own function `function` (an identifier: the schema's function of that
    // name) with `arguments` bound in their types and gives its rows. Inside a transaction a
    // failure undoes the call alone, never the transaction around it; the call is never run
    // again on a new session (what it wrote on a lost one is unknown). 0; 2 (no such function);
    // 5 (the server refused: no right to call it, or the function's own refusal); 40; 89; a
    // number the function raises as its own; 90.
    int call(std::string_view function, const std::vector<ServerValue>& arguments,
             std::vector<ServerRow>& rows);
    // One statement of the server's language with bound values ($1, $2 ...) and its rows: the
    // setup program's checks and work on the container's schema. In the statement the word
    // @container@ stands for the container's name as an identifier. Errors as for call().
    int query(std::string_view statement, const std::vector<ServerValue>& arguments,
              std::vector<ServerRow>& rows);
    // Statements of the server's language without values, run as one (inside the transaction
    // that runs, if one does); @container@ as for query(). Errors as for call().
    int runScript(std::string_view script);
    // Whether the table set's server checks the logins and the rights itself (wardmk2 --protect
    // made it so): then its stations may change nothing but through its functions. False for a
    // file, and when it cannot be told (lastError() says why; a table that is not open is 37).
    bool protectedByServer();

    // --- Options and errors --------------------------------------------------------------------
    std::string send(std::string_view option);
    int lastError() const;
    // standardErrorText(lastError()), or for 90 the engine's message ("file is not a database"),
    // or for 45 the standard text followed by ": " and what is wrong with the name.
    std::string errorText() const;
    // The engine's code when lastError() is 90 (SQLite's extended result code; 0 on PostgreSQL,
    // whose SQLSTATE ends the message in brackets); otherwise 0.
    int driverErrorCode() const;
    // The engine's own words for the last failure, whatever its number (the server's message
    // for a refused statement of query() or runScript()); empty when it gave none. For the
    // setup program's reports: it may name a table or a role, never a bound value.
    std::string failureDetail() const;
    // The key that refused the last add() or put() with error 40 ("LOGINKEY"); empty otherwise.
    std::string duplicateKey() const;

    class Impl;

  private:
    friend class View;
    friend class Transaction;
    friend class ReadTransaction;
    friend class FieldLookup;
    friend class FieldScan;
    std::unique_ptr<Impl> impl_;
};

// A scoped write transaction over the container of a table: the constructor begins it (waiting
// for other writers as Table::begin() does), commit() commits it, and the destructor rolls it back
// unless it was committed. The first error is the one that counts: a failed commit is rolled
// back and the table's lastError() and errorText() stay the commit's; a rollback never
// overwrites what a failed operation inside left there. Must not outlive the table.
//
//   Transaction transaction(table);
//   if (transaction.error() != 0) return ...;   // 32, 37, 56
//   ... table.add() ...;                         // any failure: return, and it is rolled back
//   return transaction.commit();                 // 0, or the commit's error (32, 90)
class Transaction {
  public:
    explicit Transaction(Table& table);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // 0 while the transaction runs; otherwise why it did not begin, or why commit() failed.
    int error() const;
    // Commits. 0, or the error of the commit (the transaction is rolled back then), or the
    // begin's error when it never began.
    int commit();

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A scoped read transaction over the container of a table: the reads of the container's tables
// in this program, from the first one inside it to its end, see one snapshot (the state of the
// last commit before that first read) and take the engine's read locks once instead of at every
// read. Several reads that belong together (one answer made of several records) cost less so,
// and see no commit of another program between them; the reads after its end see every commit
// again. Writers are not held off: with a write-ahead log they go on beside it, with SQLite's
// rollback journal a commit waits for its end, as for one read. Inside it every write of this
// program is refused with 56 (add, put, remove, begin, a Transaction), so that it never turns
// into a write; inside a write transaction it adds nothing, and nested ones join the outer one.
// Must end before its table is closed.
//
//   ReadTransaction reading(table);   // error() 37 when the table is not open; reads go on
//   ... lookup.get(values) ... lookup.get(others) ...
class ReadTransaction {
  public:
    explicit ReadTransaction(Table& table);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

    // 0 while it runs; otherwise why it did not begin (37, or the engine's failure; also the
    // table's lastError()), and the reads then take their own snapshots as outside it.
    int error() const;

  private:
    std::shared_ptr<detail::Container> container_;  // while it runs
    int error_ = 0;
};

// A get by exact key that reads only the chosen fields, into a record the caller owns: prepared on
// first use, it allocates nothing per call. The table's record buffer and record last read are
// left alone, and so are the record's other fields. It may outlive its table's open: closing the
// table lets go of what the look-up prepared (so nothing of it keeps the file open), and every
// later call answers 37, also after the table was opened again.
//
//   FieldLookup rights(accessTable, "KEY", {"ACCESS"});
//   Record values(accessTable.definition());   // kept by the caller, reused
//   values.setInt16("APPLICATION", 7); ...
//   if (rights.get(values) == 0) use(values.int32("ACCESS"));
class FieldLookup {
  public:
    // Unknown key or field names throw std::invalid_argument.
    FieldLookup(Table& table, std::string_view key, const std::vector<std::string_view>& fields);
    ~FieldLookup();
    FieldLookup(FieldLookup&&) noexcept;
    FieldLookup& operator=(FieldLookup&&) noexcept;
    FieldLookup(const FieldLookup&) = delete;
    FieldLookup& operator=(const FieldLookup&) = delete;

    // Finds the first record (in key order) whose key components all equal those in `record`
    // and copies the chosen fields into `record`. 0, 35, 37, 90. A record of another table
    // throws std::invalid_argument.
    int get(Record& record);
    // As Table::lastError, errorText and driverErrorCode, for the last get().
    int lastError() const;
    std::string errorText() const;
    int driverErrorCode() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A read of chosen fields over every record whose `equal` fields hold given values, in the order of
// a key (of record numbers when `key` is empty, ties by record number in a key's order), into a
// record the caller owns: one statement, prepared on first use, that start() runs whole in one
// read snapshot, after which next() hands out its records one by one without reading again. The
// table's record buffer, its record last read and its cursors are left alone. The run is held in
// memory, so it suits fields of modest size; the long-text field cannot be chosen. Like a
// FieldLookup it may outlive its table's open: closing the table lets go of what it prepared, and
// every later start() answers 37, also after the table was opened again.
//
//   FieldScan levels(accessTable, "KEY", {"APPLICATION", "HASHNUMBER"}, {"OPERATOR", "ACCESS"});
//   Record values(accessTable.definition());   // kept by the caller, reused
//   values.setInt16("APPLICATION", 7);
//   values.setInt16("HASHNUMBER", 0);
//   int error = levels.start(values);          // 0, 37, 90, or the read's error
//   while (error == 0 && (error = levels.next(values)) == 0) { ... values.int16("OPERATOR") ... }
//   // 33 after the last record
class FieldScan {
  public:
    // Unknown key or field names, and the long-text field, throw std::invalid_argument.
    FieldScan(Table& table, std::string_view key, const std::vector<std::string_view>& equal,
              const std::vector<std::string_view>& fields);
    ~FieldScan();
    FieldScan(FieldScan&&) noexcept;
    FieldScan& operator=(FieldScan&&) noexcept;
    FieldScan(const FieldScan&) = delete;
    FieldScan& operator=(const FieldScan&) = delete;

    // Reads the run of the records whose `equal` fields hold the values those fields have in
    // `values`. 0, 37, 90, or another error of the read; after an error the run is empty. A
    // record of another table throws std::invalid_argument.
    int start(const Record& values);
    // Copies the chosen fields of the run's next record into `record`, leaving its other fields
    // alone. 0, or 33 after the last record (or after a start() that failed).
    int next(Record& record);
    // The record number of the record next() gave last; 0 before the first.
    std::int32_t recordNumber() const;
    // As Table::lastError, errorText and driverErrorCode, for the last start().
    int lastError() const;
    std::string errorText() const;
    int driverErrorCode() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// A read cursor over an open table in the order of one key, with its own position and its own
// record, independent of the table's record buffer and current record. It must not outlive its
// table's open; after the table is closed every call answers 37.
class View {
  public:
    View(Table& table, std::string_view key);
    ~View();
    View(View&&) noexcept;
    View& operator=(View&&) noexcept;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The view's own record; set() takes its key values from it, next() and previous() fill it.
    Record& record();
    // As Table::set, setToStart, setToEnd, next, previous, position and reset.
    int set();
    int setToStart();
    int setToEnd();
    int next();
    int previous();
    std::string position() const;
    int reset(std::string_view position);
    std::int32_t recordNumber() const;
    // As Table::lastError, errorText and driverErrorCode, for the view's last operation.
    int lastError() const;
    std::string errorText() const;
    int driverErrorCode() const;

  private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace warden::tables
