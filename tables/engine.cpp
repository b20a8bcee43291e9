// The engine-neutral pieces of the engine interface: layouts, the record layout's numbers, the
// pending-scan registry, the scoped transaction and the choice of engine by location.
#include "tables/engine.h"

#include <cstring>
#include <ctime>

#include "tables/errors.h"
#include "tables/postgresql/postgresql_module.h"
#include "tables/sqlite/fault_vfs.h"
#include "tables/sqlite/sqlite_engine.h"

namespace warden::tables::detail {

// Sets only the error number and message. The driver code stays 0 and the key name empty, so a
// failure that carries either has to be thrown as a Failure built in full.
void fail(int error, std::string message) {
    throw Failure{error, 0, std::move(message), {}};
}

Layout::Layout(const TableDefinition& definition, std::string memberName)
    : member(std::move(memberName)), fields(definition.fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        offsets.push_back(definition.offsetOf(i));
        if (fields[i].type == FieldType::LongText)
            longText = i;
    }
    // Needs a usable definition, because the index from fieldIndex() is used unchecked. Each
    // component's keyOffset is the width reached so far: for KEY of the OPE example, SURNAME gets
    // 0 and FIRSTNAME 20, and the width ends at 40.
    for (const auto& key : definition.keys) {
        KeyLayout layout;
        layout.name = key.name;
        layout.indexName = member + "." + key.name;
        layout.unique = key.duplicates == Duplicates::Refused;
        for (const auto& component : key.components) {
            const auto field = definition.fieldIndex(component);
            layout.components.push_back(
                {field, fields[field].type, offsets[field], fields[field].size, layout.width});
            layout.width += fields[field].size;
        }
        keys.push_back(std::move(layout));
    }
}

// The result suits a test for equality, not byte-wise ordering: numbers stay little-endian, so a
// short 256 (00 01) would sort before 1 (01 00). The caller's buffer is resized, so one buffer can
// serve many records.
void Layout::keyBytes(std::size_t key, const char* record, std::vector<char>& into) const {
    const auto& layout = keys[key];
    into.resize(layout.width);
    for (const auto& component : layout.components) {
        std::memcpy(into.data() + component.keyOffset, record + component.recordOffset,
                    component.size);
    }
}

std::int64_t readLittleEndian(const char* bytes, std::size_t size) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over
        // the higher bits.
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    // Narrowing to 16 bits first restores the sign of a short: the bytes FE FF give 65534 in bits
    // and come back as -2.
    if (size == 2)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return static_cast<std::int32_t>(bits);
}

// Keeps only the low `size` bytes, at most four, so the caller must pass a value that fits the
// field.
void writeLittleEndian(char* bytes, std::size_t size, std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

// Escapes nothing, so the identifier must not contain a double quote itself.
std::string quoted(std::string_view identifier) {
    return "\"" + std::string(identifier) + "\"";
}

// With the columns "SURNAME" and "FIRSTNAME", Forward, RecordExclusive and markers like ?1, this
// gives WHERE ("SURNAME","FIRSTNAME","_recno")>(?1,?2,?3) ORDER BY the same three columns. The
// caller binds values in that order.
std::string runClauses(std::vector<std::string> keyColumns, Direction direction, Bound bound,
                       std::string (*marker)(std::size_t)) {
    const bool forward = direction == Direction::Forward;
    std::string clauses;
    std::vector<std::string> tuple = keyColumns;
    // A values bound leaves out the record number, so that every record with equal key values
    // falls inside the run.
    if (bound != Bound::ValuesInclusive)
        tuple.push_back("\"_recno\"");
    if (bound != Bound::None) {
        const char* comparison = forward ? (bound == Bound::RecordExclusive ? ">" : ">=")
                                         : (bound == Bound::RecordExclusive ? "<" : "<=");
        std::string left;
        std::string right;
        for (std::size_t i = 0; i < tuple.size(); ++i) {
            left += (i ? "," : "") + tuple[i];
            right += (i ? "," : "") + marker(i + 1);
        }
        clauses += " WHERE (" + left + ")" + comparison + "(" + right + ")";
    }
    // The record number always ends the ordering, even for a values bound, so duplicates keep a
    // fixed order and a run can resume after a given record.
    keyColumns.push_back("\"_recno\"");
    clauses += " ORDER BY ";
    for (std::size_t i = 0; i < keyColumns.size(); ++i)
        clauses += (i ? "," : "") + keyColumns[i] + (forward ? "" : " DESC");
    return clauses;
}

std::optional<Holds::Hold> Holds::of(OpenMode mode) {
    switch (mode) {
        case OpenMode::Shared:
            return Hold::Writer;
        case OpenMode::DenyWrite:
            return Hold::DenyWriter;
        case OpenMode::ReadOnly:
            break;
    }
    return std::nullopt;
}

bool Holds::add(std::string_view member, Hold hold) {
    auto& count = counts_[upperName(member)];
    // A deny-writer excludes everyone, a second deny-writer included, while writers exclude only a
    // deny-writer. A refusal leaves the counts as they were.
    if (count.denyWriters > 0 || (hold == Hold::DenyWriter && count.writers > 0))
        fail(kFileLocked, "the table is held by this program");
    // Deny-writers are known to be zero here, so the writers alone tell whether this is the first
    // holder.
    const bool first = count.writers == 0;
    (hold == Hold::Writer ? count.writers : count.denyWriters) += 1;
    return first;
}

bool Holds::remove(std::string_view member, Hold hold) {
    auto& count = counts_[upperName(member)];
    auto& holders = hold == Hold::Writer ? count.writers : count.denyWriters;
    // The count never drops below zero; removing from a member without holders still returns true.
    if (holders > 0)
        holders -= 1;
    return count.writers == 0 && count.denyWriters == 0;
}

bool Holds::held(std::string_view member) const {
    const auto found = counts_.find(upperName(member));
    // Entries stay in the map after their last holder has gone, so finding one is not enough: the
    // counts decide.
    return found != counts_.end() && (found->second.writers > 0 || found->second.denyWriters > 0);
}

bool Holds::exclusive(std::string_view member) const {
    const auto found = counts_.find(upperName(member));
    return found != counts_.end() && found->second.denyWriters > 0;
}

std::vector<std::string> Holds::members() const {
    std::vector<std::string> held;
    for (const auto& [member, count] : counts_) {
        if (count.writers > 0 || count.denyWriters > 0)
            held.push_back(member);
    }
    return held;
}

void Container::quiesce() {
    if (scans_.empty())
        return;
    // Abandoning a scan unregisters it, so walk a copy.
    const auto pending = scans_;
    for (PendingScan* scan : pending)
        scan->abandonScan();
}

void Container::enterRead() {
    // Only the outermost entry outside a write transaction begins a read. If beginRead() throws,
    // nothing has been counted yet and no leaveRead() is due.
    if (readers_ == 0 && !inTransaction()) {
        quiesce();  // a pending run's older snapshot would otherwise be the one read
        beginRead();
        readOwned_ = true;
    }
    ++readers_;
}

void Container::leaveRead() noexcept {
    // An unmatched call does nothing, and inner levels only count down; the last one out ends the
    // read, if one was begun here.
    if (readers_ == 0 || --readers_ > 0)
        return;
    if (readOwned_) {
        readOwned_ = false;
        quiesce();
        endRead();
    }
}

std::shared_ptr<Container> openContainer(const std::string& location,
                                         const ContainerAccess& access) {
    if (isPostgresLocation(location))
        return postgresql::engine().openContainer(location);
    return sqlite::openContainer(location, access);
}

bool isPostgresLocation(std::string_view location) {
    for (const std::string_view scheme : kPostgresSchemes) {
        // substr() clamps to the length, so a location shorter than the scheme just compares
        // unequal. The match is case-sensitive.
        if (location.substr(0, scheme.size()) == scheme)
            return true;
    }
    return false;
}

std::int64_t Container::clock() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::vector<ServerRow> Container::call(std::string_view /*function*/,
                                       const std::vector<ServerValue>& /*arguments*/) {
    fail(kFileNotFound, "the table set is a file: it runs no functions");
}

std::vector<ServerRow> Container::query(std::string_view /*statement*/,
                                        const std::vector<ServerValue>& /*arguments*/) {
    fail(kFileNotFound, "the table set is a file: it runs no statements of a server");
}

void Container::runScript(std::string_view /*script*/) {
    fail(kFileNotFound, "the table set is a file: it runs no statements of a server");
}

void disarmStorageFaults() {
    sqlite::armFileFault(0);
    // Asks only an engine that is already loaded, so disarming does not load the module.
    if (const postgresql::EngineEntry* engine = postgresql::loadedEngine())
        engine->disarmStorageFault();
}

ScopedTransaction::ScopedTransaction(Container& container, IfRunning ifRunning)
    : container_(container), owned_(!container.inTransaction()) {
    if (container.inReadTransaction())
        fail(kTransactionActive, "a read transaction is running");
    if (!owned_ && ifRunning == IfRunning::Refuse)
        fail(kTransactionActive, "a transaction is running already");
    // If begin() throws, the destructor does not run, so no rollback follows.
    if (owned_)
        container_.begin();
}

ScopedTransaction::~ScopedTransaction() {
    rollbackQuietly();
}

// For a joined transaction this does nothing: the outcome is left to whoever began it.
void ScopedTransaction::commit() {
    if (!owned_)
        return;
    try {
        container_.commit();
        // Cleared only once the commit has succeeded, so that the destructor then has nothing to
        // roll back.
        owned_ = false;
    } catch (...) {
        rollbackQuietly();
        throw;
    }
}

void ScopedTransaction::rollbackQuietly() noexcept {
    if (!owned_)
        return;
    // Given up before the attempt, so the destructor does not roll back a second time after a
    // failed commit.
    owned_ = false;
    // A failed commit may already have ended the transaction, which leaves nothing to roll back.
    if (!container_.inTransaction())
        return;
    try {
        container_.rollback();
    } catch (...) {
        // The first failure is the one reported; the engine ends a transaction it cannot roll
        // back when its connection goes.
    }
}

}  // namespace warden::tables::detail
