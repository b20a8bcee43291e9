// The shared SQLite connection of a container file, prepared statements, error mapping, the
// transaction control with the writers' turns, and the share locks (open file description locks
// on bytes far beyond any SQLite lock byte).
#include "tables/sqlite/connection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/this_process.h"
#include "tables/definition.h"
#include "tables/errors.h"
#include "tables/sqlite/fault_vfs.h"

namespace warden::tables::detail::sqlite {

namespace {

// Share-lock bytes live in a window no SQLite lock uses (those sit near 1 GiB).
constexpr off_t kShareLockBase = static_cast<off_t>(0x7000000000LL);
constexpr std::uint32_t kShareLockSlots = 1U << 20;

std::uint32_t memberSlot(std::string_view member) {
    std::uint32_t hash = 2166136261U;  // FNV-1a over the upper-cased name
    for (char c : member) {
        const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        hash = (hash ^ static_cast<unsigned char>(upper)) * 16777619U;
    }
    return hash % kShareLockSlots;
}

// The registry and its lock live through the end of the program (never destroyed), so that a
// library may close its tables while static objects are being destroyed at exit.
std::recursive_mutex& registryLock() {
    static auto* const lock =
        new std::recursive_mutex;  // a failed open destroys its connection while holding it
    return *lock;
}

std::map<std::string, std::weak_ptr<Connection>>& registry() {
    static auto* const connections = new std::map<std::string, std::weak_ptr<Connection>>;
    return *connections;
}

// What a name that is not a regular file is, for messages.
std::string kindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "a directory";
        case std::filesystem::file_type::fifo:
            return "a named pipe";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "a device";
        case std::filesystem::file_type::socket:
            return "a socket";
        default:
            return "no regular file";
    }
}

// A new container of member tables (a table set) is no one else's business: 0600, or 0660 in
// a set-group-id directory (a directory made for a group, whose group the file takes). SQLite
// gives its -wal, -shm and journal files the container's mode. An empty file is an empty
// database to SQLite, so the file is made here with its mode before SQLite opens it; a
// container another program made meanwhile is left as it is.
void createPrivateContainer(const std::string& path, const std::filesystem::path& directory) {
    struct stat folder {};
    const bool groupDirectory =
        ::stat(directory.c_str(), &folder) == 0 && (folder.st_mode & S_ISGID);
    const mode_t mode = groupDirectory ? 0660 : 0600;
    const int descriptor =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor >= 0) {
        fchmod(descriptor, mode);  // whatever the umask left of it
        ::close(descriptor);
    }
}

// The name SQLite opens a file by: a URI, so that nothing in the path is taken for a URI's
// own characters, and `immutable` can be asked for.
std::string fileUri(const std::string& path, bool immutable) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '/' || byte == '-' ||
                           byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            uri += kDigits[byte >> 4];
            uri += kDigits[byte & 0x0F];
        }
    }
    return immutable ? uri + "?immutable=1" : uri;
}

// True when `path` is in write-ahead-log mode (its header's read and write versions are 2), no
// writer uses its log now (no -shm beside it), and this program could not make the log's index
// (it may not write the directory).
bool walWithoutIndex(const std::string& path) {
    unsigned char header[20] = {};
    const int file = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) {
        return false;
    }
    const bool read =
        ::pread(file, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(file);
    const auto directory = std::filesystem::path(path).parent_path();
    return read && header[18] == 2 && header[19] == 2 &&
           ::access((path + "-shm").c_str(), F_OK) != 0 && ::access(directory.c_str(), W_OK) != 0;
}

bool permissionProblem(int systemError) {
    return systemError == EACCES || systemError == EPERM || systemError == EROFS;
}

}  // namespace

void failSqlite(sqlite3* db, int result) {
    const int primary = result & 0xFF;
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    switch (primary) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            fail(kFileLocked, std::move(message));
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            fail(kAccessDenied, std::move(message));
        case SQLITE_CANTOPEN:
            if (permissionProblem(systemError))
                fail(kAccessDenied, std::move(message));
            if (systemError == ENOENT)
                fail(kFileNotFound, std::move(message));
            break;
        default:
            break;
    }
    throw Failure{kDriverError, result, std::move(message), {}};
}

Statement::Statement(sqlite3* db, const std::string& sql) : db_(db) {
    const int result = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
    if (result != SQLITE_OK) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        failSqlite(db, result);
    }
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

bool Statement::step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    failSqlite(db_, result);
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void Statement::rewind() {
    sqlite3_reset(statement_);
}

void Statement::bindBlob(int index, const void* data, std::size_t size) {
    sqlite3_bind_blob64(statement_, index, data, size, SQLITE_STATIC);
}

void Statement::bindInt(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
}

void Statement::bindText(int index, std::string_view text) {
    sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

std::shared_ptr<Connection> Connection::forFile(const std::string& path,
                                                const ContainerAccess& access) {
    std::error_code unresolved;
    const auto absolute = std::filesystem::absolute(path);
    auto canonical = std::filesystem::weakly_canonical(absolute, unresolved).string();
    if (unresolved) {
        canonical = absolute.lexically_normal().string();  // a link loop, say: status() says
    }
    const std::lock_guard guard(registryLock());
    auto& connections = registry();
    if (auto found = connections.find(canonical); found != connections.end()) {
        // A connection made before a fork belongs to the parent; the child makes its own.
        if (auto existing = found->second.lock(); existing && existing->process_ == getpid()) {
            if (existing->readOnly_ && !access.readOnly)
                fail(kAccessDenied, canonical + " may only be read");
            return existing;
        }
    }
    std::error_code statusError;
    const auto status = std::filesystem::status(canonical, statusError);
    bool readOnly = false;
    if (statusError && statusError != std::errc::no_such_file_or_directory &&
        statusError != std::errc::not_a_directory) {
        // A name that is there but leads nowhere (a link loop, say) is not a missing file.
        throw Failure{kDriverError, SQLITE_CANTOPEN, canonical + ": " + statusError.message(), {}};
    }
    const bool made = !std::filesystem::exists(status);
    if (made) {
        if (!access.create)
            fail(kFileNotFound, "no file " + canonical);
        // SQLite retries a refused create as a read-only open, which then reports the missing
        // file; a directory that cannot be written is the real reason.
        const auto directory = std::filesystem::path(canonical).parent_path();
        if (::access(directory.c_str(), W_OK | X_OK) != 0 && permissionProblem(errno)) {
            fail(kAccessDenied, "cannot create a file in " + directory.string());
        }
        if (!access.singleTable) {
            createPrivateContainer(canonical, directory);
        }
    } else if (!std::filesystem::is_regular_file(status)) {
        fail(kAccessDenied, canonical + " is " + kindOf(status.type()) + ", not a table file");
    } else if (access.readOnly && ::access(canonical.c_str(), W_OK) != 0 &&
               permissionProblem(errno)) {
        readOnly = true;
    }
    // A reader who may write neither the file nor its directory (an installed file) cannot
    // make the index of a write-ahead log: while no writer uses the log, the file is read as it
    // stands (SQLite's immutable open).
    const bool immutable = readOnly && walWithoutIndex(canonical);
    sqlite3* db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_URI |
                      (access.create ? SQLITE_OPEN_CREATE : 0);
    const int result =
        sqlite3_open_v2(fileUri(canonical, immutable).c_str(), &db, flags, faultVfsName());
    if (result != SQLITE_OK) {
        try {
            failSqlite(db, result);
        } catch (...) {
            sqlite3_close(db);
            throw;
        }
    }
    // Without blocking, and only a regular file: a named pipe put in the file's place meanwhile
    // is refused here, before SQLite reads a byte (SQLite opens lazily).
    const int descriptor = ::open(
        canonical.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat opened {};
    if (descriptor < 0 || ::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int openError = descriptor < 0 ? errno : 0;
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        sqlite3_close(db);
        if (openError == 0) {
            fail(kAccessDenied, canonical + " is not a table file");
        }
        fail(permissionProblem(openError) ? kAccessDenied : kDriverError,
             "cannot open " + canonical);
    }
    std::shared_ptr<Connection> connection(new Connection(canonical, db, descriptor, readOnly));
    connection->setBusyWait(kBusyWait);
    if (!readOnly) {
        // The journal mode is the file's own: a container of member tables and every new file
        // get a write-ahead log, so that readers never wait for writers; a single-table file
        // made earlier with a rollback journal keeps it until it is made anew.
        if (!access.singleTable || made) {
            connection->execute("PRAGMA journal_mode=WAL");
        }
        connection->execute("PRAGMA synchronous=FULL");
        connection->wal_ = connection->journalIsWal();
    }
    connections[canonical] = connection;
    return connection;
}

Connection::Connection(std::string path, sqlite3* db, int lockDescriptor, bool readOnly)
    : path_(std::move(path)),
      db_(db),
      lockDescriptor_(lockDescriptor),
      process_(getpid()),
      readOnly_(readOnly),
      queue_(lockDescriptor) {}

Connection::~Connection() {
    // A child made by fork() never ends a transaction of its parent's.
    if (inTransaction_ && process_ == getpid())
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    queue_.endTurn();
    cached_.clear();
    sqlite3_close_v2(db_);
    ::close(lockDescriptor_);
    const std::lock_guard guard(registryLock());
    auto& connections = registry();
    if (auto found = connections.find(path_);
        found != connections.end() && found->second.expired()) {
        connections.erase(found);
    }
}

void Connection::execute(const std::string& sql) {
    quiesce();
    char* message = nullptr;
    const int result = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (result != SQLITE_OK)
        failSqlite(db_, result);
}

Statement& Connection::cached(const std::string& sql) {
    auto found = cached_.find(sql);
    if (found == cached_.end()) {
        found = cached_.emplace(sql, std::make_unique<Statement>(db_, sql)).first;
    }
    return *found->second;
}

bool Connection::journalIsWal() {
    Statement mode(db_, "PRAGMA journal_mode");
    const bool wal = mode.step() && std::string_view(reinterpret_cast<const char*>(
                                        sqlite3_column_text(mode.get(), 0))) == "wal";
    mode.reset();
    return wal;
}

void Connection::keepChangeCount(const std::vector<std::string>& members) {
    ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
    execute("CREATE TABLE IF NOT EXISTS \"_changes\"(\"count\" INTEGER NOT NULL)");
    execute("INSERT INTO \"_changes\" SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM \"_changes\")");
    for (const std::string& member : members) {
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            execute("CREATE TRIGGER IF NOT EXISTS " +
                    detail::quoted("_changes." + member + "." + event) + " AFTER " + event +
                    " ON " + detail::quoted(member) +
                    " BEGIN UPDATE \"_changes\" SET \"count\" = \"count\" + 1; END");
        }
    }
    transaction.commit();
    changeCountRead_.reset();
    uncounted_ = false;
}

bool Connection::lacksChangeCount() {
    Statement table(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
    sqlite3_bind_text(table.get(), 1, "_changes", -1, SQLITE_STATIC);
    const bool missing = table.step() && sqlite3_column_int(table.get(), 0) == 0;
    table.reset();
    return missing;
}

std::optional<std::int64_t> Connection::changeCount() {
    if (!changeCountRead_) {
        try {
            changeCountRead_ =
                std::make_unique<Statement>(db_, "SELECT \"count\" FROM \"_changes\" LIMIT 1");
        } catch (const Failure&) {
            // A container made before it had a change count: as long as this connection lasts,
            // it gives no change token either (its callers read every time). Any other failure
            // is only this call's.
            uncounted_ = lacksChangeCount();
            return std::nullopt;
        }
    }
    bool row = false;
    try {
        row = changeCountRead_->step();
    } catch (const Failure&) {
        changeCountRead_.reset();  // made again next time (the table may have gone)
        throw;
    }
    const std::int64_t count = row ? sqlite3_column_int64(changeCountRead_->get(), 0) : 0;
    changeCountRead_->reset();
    if (!row) {
        return std::nullopt;
    }
    return count;
}

std::optional<ChangeToken> Connection::changeToken() {
    if (!wal_ || readOnly_ || uncounted_ || process_ != base::thisProcess()) {
        return std::nullopt;
    }
    // The main file's object lives as long as the connection: asked for once.
    if (mainFile_ == nullptr &&
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &mainFile_) != SQLITE_OK) {
        mainFile_ = nullptr;
    }
    sqlite3_file* const file = mainFile_;
    if (file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2 ||
        file->pMethods->xShmMap == nullptr) {
        return std::nullopt;
    }
    // Region 0 of the index, as SQLite has mapped it (its size is SQLite's 32 KiB; not made
    // larger here).
    constexpr int kIndexRegion = 32768;
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kIndexRegion, 0, &region) != SQLITE_OK ||
        region == nullptr) {
        return std::nullopt;
    }
    const auto* words =
        const_cast<const std::uint32_t*>(static_cast<volatile std::uint32_t*>(region));
    const auto load = [words](int word) { return __atomic_load_n(&words[word], __ATOMIC_ACQUIRE); };
    // WalIndexHdr: iVersion, unused, iChange, isInit and bigEndCksum and szPage, mxFrame, nPage,
    // aFrameCksum[2], aSalt[2], aCksum[2]; native byte order.
    constexpr std::uint32_t kIndexVersion = 3007000;
    if (load(0) != kIndexVersion || (load(3) & 0xFF) != 1) {
        return std::nullopt;
    }
    const std::uint64_t change = load(2);
    const std::uint64_t frames = load(4);
    const std::uint64_t salt0 = load(8);
    const std::uint64_t salt1 = load(9);
    return ChangeToken{change << 32 | frames, salt0 << 32 | salt1};
}

void Connection::setBusyWait(std::chrono::milliseconds wait) {
    busyWait_ = wait;
    restoreBusyWait();
}

void Connection::restoreBusyWait() {
    sqlite3_busy_timeout(db_, static_cast<int>(busyWait_.count()));
}

void Connection::waitForTurn() {
    const auto start = std::chrono::steady_clock::now();
    if (!queue_.waitForTurn(start + busyWait_)) {
        fail(kFileLocked, "other programs held the write lock for longer than the busy wait");
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    const auto left = std::max(busyWait_ - waited, std::chrono::milliseconds(0));
    sqlite3_busy_timeout(db_, static_cast<int>(left.count()));
}

Connection::StatementTurn::StatementTurn(Connection& connection) : connection_(connection) {
    if (connection_.inTransaction_ && sqlite3_get_autocommit(connection_.db_) != 0) {
        // SQLite rolled the transaction back itself after a failure inside it (an I/O error, a
        // full disk, no memory): run here, the write would be committed on its own.
        fail(kDriverError, "the transaction was rolled back after a failure inside it");
    }
    if (!connection_.inTransaction_ && !connection_.queue_.holdsTurn()) {
        connection_.waitForTurn();
        taken_ = true;
    }
}

Connection::StatementTurn::~StatementTurn() {
    if (taken_) {
        connection_.queue_.endTurn();
        connection_.restoreBusyWait();
    }
}

void Connection::begin() {
    if (readOnly_) {
        // Its descriptor is open for reading, so the writers' queue cannot be joined through it.
        fail(kAccessDenied, path_ + " may only be read");
    }
    waitForTurn();
    try {
        execute("BEGIN IMMEDIATE");
    } catch (...) {
        queue_.endTurn();
        restoreBusyWait();
        throw;
    }
    restoreBusyWait();
    inTransaction_ = true;
}

void Connection::commit() {
    try {
        execute("COMMIT");
    } catch (const Failure&) {
        // A busy commit leaves the transaction running; most other failures end it.
        inTransaction_ = sqlite3_get_autocommit(db_) == 0;
        if (!inTransaction_)
            queue_.endTurn();
        throw;
    }
    inTransaction_ = false;
    queue_.endTurn();
}

void Connection::rollback() {
    inTransaction_ = false;
    queue_.endTurn();
    if (sqlite3_get_autocommit(db_) != 0)
        return;  // SQLite ended it already, after the failure that led here
    execute("ROLLBACK");
}

void Connection::beginRead() {
    if (!beginRead_) {
        beginRead_ = std::make_unique<Statement>(db_, "BEGIN DEFERRED");
        commitRead_ = std::make_unique<Statement>(db_, "COMMIT");
    }
    // Neither statement has parameters: stepped and reset as they are, at the least cost.
    const int result = sqlite3_step(beginRead_->get());
    sqlite3_reset(beginRead_->get());
    if (result != SQLITE_DONE)
        failSqlite(db_, result);
}

void Connection::endRead() noexcept {
    if (sqlite3_get_autocommit(db_) != 0)
        return;  // SQLite ended it already, after a failure inside it
    const int result = sqlite3_step(commitRead_->get());
    sqlite3_reset(commitRead_->get());
    if (result != SQLITE_DONE) {
        // Nothing was written: a rollback lets go of the snapshot all the same.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Connection::armStorageFault(Fault fault) {
    armFileFault(fault == Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE);
}

void Connection::failRead(Fault fault) {
    // SQLite has no connection to lose: storage that went away answers I/O errors.
    const int result = fault == Fault::Damaged ? SQLITE_CORRUPT : SQLITE_IOERR_READ;
    throw Failure{kDriverError, result, sqlite3_errstr(result), {}};
}

void Connection::applyLock(std::string_view member) {
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockBase + static_cast<off_t>(memberSlot(member));
    lock.l_len = 1;
    lock.l_type = holds_.exclusive(member) ? F_WRLCK : holds_.held(member) ? F_RDLCK : F_UNLCK;
    if (fcntl(lockDescriptor_, F_OFD_SETLK, &lock) != 0) {
        fail(kFileLocked, "the table is held by another program");
    }
}

void Connection::acquire(std::string_view member, Holds::Hold hold,
                         std::chrono::milliseconds wait) {
    holds_.add(member, hold);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        try {
            applyLock(member);
            return;
        } catch (const Failure&) {
            if (std::chrono::steady_clock::now() >= deadline) {
                holds_.remove(member, hold);
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void Connection::release(std::string_view member, Holds::Hold hold) {
    holds_.remove(member, hold);
    // The lock belongs to the open file description, which a child made by fork() shares: its
    // unlock would end the parent's hold.
    if (process_ != getpid())
        return;
    try {
        applyLock(member);  // a downgrade or an unlock never conflicts
    } catch (const Failure&) {
    }
}

}  // namespace warden::tables::detail::sqlite
