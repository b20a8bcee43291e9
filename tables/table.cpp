// Keyed tables and views over the shared SQLite connection of their container.
//
// Invariants: SQL text is built only from validated identifiers (member, field and key names),
// always double-quoted; every value is bound. A cursor's anchor (where next() and previous()
// continue) is held as the key bytes in record layout plus a record number, so it survives the
// record's deletion. The record last read or added is remembered by number, revision and a copy of
// its bytes, independent of later changes to the record buffer.
#include "tables/table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

#include "tables/connection.h"

namespace warden::tables {

using detail::Connection;
using detail::fail;
using detail::failSqlite;
using detail::Failure;
using detail::Statement;

namespace {

constexpr std::string_view kMemberMarker = "\\!";
constexpr std::string_view kSingleTableMember = "records";
constexpr std::size_t kMaximumPosition = 512;

std::string quoted(std::string_view identifier) {
    return "\"" + std::string(identifier) + "\"";
}

struct Address {
    std::string file;
    std::string member;
};

Address parseName(std::string_view name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.remove_suffix(1);
    Address address;
    const auto marker = name.rfind(kMemberMarker);
    if (marker == std::string_view::npos) {
        address.file = std::string(name);
        address.member = std::string(kSingleTableMember);
    } else {
        address.file = std::string(name.substr(0, marker));
        address.member = std::string(name.substr(marker + kMemberMarker.size()));
        if (!isIdentifier(address.member)) {
            fail(kInvalidFilename, "\"" + address.member + "\" is not a member table name");
        }
    }
    if (address.file.empty() || address.file.find('\0') != std::string::npos) {
        fail(kInvalidFilename, "the table name holds no file name");
    }
    return address;
}

std::int64_t readLittleEndian(const char* bytes, std::size_t size) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    if (size == 2)
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
    return static_cast<std::int32_t>(bits);
}

void writeLittleEndian(char* bytes, std::size_t size, std::int64_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

std::string declaredType(const Field& field) {
    switch (field.type) {
        case FieldType::Text:
            return "BLOB(" + std::to_string(field.size) + ")";
        case FieldType::Int16:
            return "SMALLINT";
        case FieldType::Int32:
            return "INTEGER";
        case FieldType::LongText:
            return "LONGBLOB(" + std::to_string(field.size) + ")";
    }
    return {};
}

}  // namespace

namespace detail {

// What the SQL of one member needs to know about its definition.
struct Layout {
    struct Component {
        std::size_t field;
        FieldType type;
        std::size_t recordOffset;
        std::size_t size;
        std::size_t keyOffset;  // in the key bytes (the components laid out one after the other)
    };
    struct KeyLayout {
        std::string indexName;  // "<member>.<key>"
        std::vector<Component> components;
        std::size_t width = 0;
        std::string columns;  // "C1","C2"
        bool unique = false;
    };

    Layout(const TableDefinition& definition, std::string memberName)
        : member(std::move(memberName)), fields(definition.fields) {
        selectList = "\"_recno\",\"_revision\"";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            offsets.push_back(definition.offsetOf(i));
            selectList += "," + quoted(fields[i].name);
            if (fields[i].type == FieldType::LongText)
                longText = i;
        }
        for (const auto& key : definition.keys) {
            KeyLayout layout;
            layout.indexName = member + "." + key.name;
            layout.unique = key.duplicates == Duplicates::Refused;
            for (const auto& component : key.components) {
                const auto field = definition.fieldIndex(component);
                layout.components.push_back(
                    {field, fields[field].type, offsets[field], fields[field].size, layout.width});
                layout.width += fields[field].size;
                if (!layout.columns.empty())
                    layout.columns += ",";
                layout.columns += quoted(fields[field].name);
            }
            keys.push_back(std::move(layout));
        }
    }

    // The key bytes of a record in record layout.
    void keyBytes(std::size_t key, const char* record, std::vector<char>& into) const {
        const auto& layout = keys[key];
        into.resize(layout.width);
        for (const auto& component : layout.components) {
            std::memcpy(into.data() + component.keyOffset, record + component.recordOffset,
                        component.size);
        }
    }

    // Binds key bytes to parameters first, first + 1, ...; returns the next free parameter.
    int bindKey(Statement& statement, int first, std::size_t key, const char* keyBytes) const {
        int parameter = first;
        for (const auto& component : keys[key].components) {
            const char* bytes = keyBytes + component.keyOffset;
            if (component.type == FieldType::Text) {
                statement.bindBlob(parameter++, bytes, component.size);
            } else {
                statement.bindInt(parameter++, readLittleEndian(bytes, component.size));
            }
        }
        return parameter;
    }

    // Binds every field of a record to parameters 1, 2, ...; returns the next free parameter.
    int bindFields(Statement& statement, const Record& record) const {
        int parameter = 1;
        const char* bytes = record.bytes().data();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const auto& field = fields[i];
            switch (field.type) {
                case FieldType::Text:
                    statement.bindBlob(parameter++, bytes + offsets[i], field.size);
                    break;
                case FieldType::Int16:
                case FieldType::Int32:
                    statement.bindInt(parameter++,
                                      readLittleEndian(bytes + offsets[i], field.size));
                    break;
                case FieldType::LongText: {
                    std::string_view text = record.longText();
                    while (!text.empty() && text.back() == ' ')
                        text.remove_suffix(1);
                    statement.bindBlob(parameter++, text.data(), text.size());
                    break;
                }
            }
        }
        return parameter;
    }

    // Fills a record from a row of selectList; returns the record number and revision.
    std::pair<std::int64_t, std::int64_t> readRow(sqlite3_stmt* row, Record& into) const {
        char* bytes = into.bytes().data();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const int column = static_cast<int>(i) + 2;
            const auto& field = fields[i];
            switch (field.type) {
                case FieldType::Text: {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
                    const auto size = std::min(
                        static_cast<std::size_t>(sqlite3_column_bytes(row, column)), field.size);
                    if (size > 0)
                        std::memcpy(bytes + offsets[i], data, size);
                    std::memset(bytes + offsets[i] + size, ' ', field.size - size);
                    break;
                }
                case FieldType::Int16:
                case FieldType::Int32:
                    writeLittleEndian(bytes + offsets[i], field.size,
                                      sqlite3_column_int64(row, column));
                    break;
                case FieldType::LongText: {
                    const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
                    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
                    into.setLongText(data ? std::string_view(data, size) : std::string_view{});
                    break;
                }
            }
        }
        return {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
    }

    std::string member;
    std::vector<Field> fields;
    std::vector<std::size_t> offsets;
    std::size_t longText = TableDefinition::npos;
    std::vector<KeyLayout> keys;
    std::string selectList;
};

// What an open table shares with its views; gone when the table is closed.
struct OpenState {
    std::shared_ptr<Connection> connection;
    std::shared_ptr<const Layout> layout;
    OpenMode mode = OpenMode::Shared;
    bool quickScan = false;
};

enum class Direction { Forward, Backward };

// A read position in one order (a key, or record numbers) and the statements that move it.
class Cursor final : public PendingScan {
  public:
    static constexpr std::size_t kPhysical = TableDefinition::npos;

    Cursor(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout)
        : connection_(std::move(connection)), layout_(std::move(layout)) {}
    ~Cursor() { abandonScan(); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    std::size_t order() const { return order_; }

    void toStart(std::size_t order) { moveTo(order, Anchor::Start); }
    void toEnd(std::size_t order) { moveTo(order, Anchor::End); }
    // At or after (forward), at or before (backward) the record's key values.
    void toValues(std::size_t key, const Record& values) {
        moveTo(key, Anchor::Values);
        layout_->keyBytes(key, values.bytes().data(), anchorKey_);
    }
    // At a record: inclusive (a restored position) or exclusive (the record just read).
    void toRecord(std::size_t order, const char* keyBytes, std::int64_t recordNumber,
                  bool inclusive) {
        moveTo(order, inclusive ? Anchor::At : Anchor::After);
        if (order != kPhysical)
            anchorKey_.assign(keyBytes, keyBytes + layout_->keys[order].width);
        anchorRecord_ = recordNumber;
    }
    void afterRecord(std::size_t order, const Record& record, std::int64_t recordNumber) {
        moveTo(order, Anchor::After);
        if (order != kPhysical)
            layout_->keyBytes(order, record.bytes().data(), anchorKey_);
        anchorRecord_ = recordNumber;
    }

    // Reads the next record in `direction` into `into`; false when there is none (the record is
    // unchanged then). With `quickScan` the statement stays pending for the following step.
    bool read(Direction direction, Record& into, bool quickScan) {
        if (pending_ != nullptr && quickScan && pendingDirection_ == direction) {
            if (pending_->step())
                return accept(*pending_, into, true);
            abandonScan();
            return false;
        }
        connection_->quiesce();
        Bound bound = Bound::None;
        switch (anchor_) {
            case Anchor::Unset:
                return false;
            case Anchor::Start:
                if (direction == Direction::Backward)
                    return false;
                break;
            case Anchor::End:
                if (direction == Direction::Forward)
                    return false;
                break;
            case Anchor::Values:
                bound = Bound::ValuesInclusive;
                break;
            case Anchor::At:
                bound = Bound::RecordInclusive;
                break;
            case Anchor::After:
                bound = Bound::RecordExclusive;
                break;
        }
        Statement& statement = statementFor(direction, bound);
        int parameter = 1;
        if (bound != Bound::None && order_ != kPhysical) {
            parameter = layout_->bindKey(statement, parameter, order_, anchorKey_.data());
        }
        if (bound == Bound::RecordInclusive || bound == Bound::RecordExclusive) {
            statement.bindInt(parameter, anchorRecord_);
        }
        if (!statement.step()) {
            statement.reset();
            return false;
        }
        if (quickScan) {
            pending_ = &statement;
            pendingDirection_ = direction;
            connection_->registerScan(this);
        }
        return accept(statement, into, quickScan);
    }

    std::int64_t recordNumber() const { return recordNumber_; }
    std::int64_t revision() const { return revision_; }

    void abandonScan() override {
        if (pending_ == nullptr)
            return;
        pending_->reset();
        pending_ = nullptr;
        connection_->unregisterScan(this);
    }

  private:
    enum class Anchor { Unset, Start, End, Values, At, After };
    enum class Bound { None, ValuesInclusive, RecordInclusive, RecordExclusive };

    void moveTo(std::size_t order, Anchor anchor) {
        abandonScan();
        order_ = order;
        anchor_ = anchor;
    }

    bool accept(Statement& statement, Record& into, bool keepPending) {
        std::tie(recordNumber_, revision_) = layout_->readRow(statement.get(), into);
        // The anchor moves behind the record; a pending statement stays pending.
        anchor_ = Anchor::After;
        if (order_ != kPhysical)
            layout_->keyBytes(order_, into.bytes().data(), anchorKey_);
        anchorRecord_ = recordNumber_;
        if (!keepPending)
            statement.reset();
        return true;
    }

    Statement& statementFor(Direction direction, Bound bound) {
        const std::size_t slot =
            (direction == Direction::Forward ? 0 : 4) + static_cast<std::size_t>(bound);
        auto& byOrder = statements_[order_];
        if (!byOrder[slot])
            byOrder[slot] =
                std::make_unique<Statement>(connection_->db(), scanSql(direction, bound));
        return *byOrder[slot];
    }

    std::string scanSql(Direction direction, Bound bound) const {
        const bool forward = direction == Direction::Forward;
        std::string sql = "SELECT " + layout_->selectList + " FROM " + quoted(layout_->member);
        std::vector<std::string> columns;
        if (order_ != kPhysical) {
            const auto& key = layout_->keys[order_];
            sql += " INDEXED BY " + quoted(key.indexName);
            for (const auto& component : key.components)
                columns.push_back(quoted(layout_->fields[component.field].name));
        }
        std::vector<std::string> tuple = columns;
        if (bound != Bound::ValuesInclusive)
            tuple.push_back("\"_recno\"");
        if (bound != Bound::None) {
            const char* comparison = forward ? (bound == Bound::RecordExclusive ? ">" : ">=")
                                             : (bound == Bound::RecordExclusive ? "<" : "<=");
            std::string left;
            std::string right;
            for (std::size_t i = 0; i < tuple.size(); ++i) {
                left += (i ? "," : "") + tuple[i];
                right += (i ? ",?" : "?") + std::to_string(i + 1);
            }
            sql += " WHERE (" + left + ")" + comparison + "(" + right + ")";
        }
        columns.push_back("\"_recno\"");
        sql += " ORDER BY ";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i ? "," : "") + columns[i] + (forward ? "" : " DESC");
        }
        return sql;
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::size_t order_ = kPhysical;
    Anchor anchor_ = Anchor::Unset;
    std::vector<char> anchorKey_;
    std::int64_t anchorRecord_ = 0;
    std::int64_t recordNumber_ = 0;
    std::int64_t revision_ = 0;
    Statement* pending_ = nullptr;
    Direction pendingDirection_ = Direction::Forward;
    std::map<std::size_t, std::array<std::unique_ptr<Statement>, 8>> statements_;
};

namespace {

bool memberExists(Connection& connection, std::string_view member) {
    Statement statement(
        connection.db(),
        "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
    statement.bindText(1, member);
    const bool found = statement.step();
    statement.reset();
    return found;
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The stored columns and indexes of a member against its definition: 47 when they differ.
void checkLayout(Connection& connection, const Layout& layout) {
    std::vector<std::pair<std::string, std::string>> expected{{"_recno", "INTEGER"}};
    for (const auto& field : layout.fields)
        expected.emplace_back(field.name, declaredType(field));
    expected.emplace_back("_revision", "INTEGER");
    Statement columns(connection.db(), "SELECT name, type FROM pragma_table_info(?1)");
    columns.bindText(1, layout.member);
    std::size_t index = 0;
    while (columns.step()) {
        if (index >= expected.size() ||
            !sameName(columnText(columns.get(), 0), expected[index].first) ||
            !sameName(columnText(columns.get(), 1), expected[index].second)) {
            columns.reset();
            fail(kInvalidRecordDeclaration,
                 "the stored columns of " + layout.member + " differ from its definition");
        }
        ++index;
    }
    columns.reset();
    if (index != expected.size()) {
        fail(kInvalidRecordDeclaration,
             "the stored columns of " + layout.member + " differ from its definition");
    }

    Statement indexes(connection.db(),
                      "SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE name NOT LIKE "
                      "'sqlite!_%' ESCAPE '!'");
    Statement indexColumns(connection.db(),
                           "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    indexes.bindText(1, layout.member);
    std::size_t found = 0;
    while (indexes.step()) {
        const auto name = columnText(indexes.get(), 0);
        const bool unique = sqlite3_column_int(indexes.get(), 1) != 0;
        const auto key =
            std::find_if(layout.keys.begin(), layout.keys.end(),
                         [&](const Layout::KeyLayout& k) { return sameName(k.indexName, name); });
        bool matches = key != layout.keys.end();
        if (matches) {
            indexColumns.bindText(1, name);
            std::size_t component = 0;
            while (indexColumns.step()) {
                if (component >= key->components.size() ||
                    !sameName(columnText(indexColumns.get(), 0),
                              layout.fields[key->components[component].field].name)) {
                    matches = false;
                }
                ++component;
            }
            indexColumns.reset();
            matches = matches && component == key->components.size();
        }
        if (matches)
            ++found;
        if (!matches || unique != key->unique) {
            indexes.reset();
            fail(kInvalidRecordDeclaration,
                 "the stored keys of " + layout.member + " differ from its definition");
        }
    }
    indexes.reset();
    if (found != layout.keys.size()) {
        fail(kInvalidRecordDeclaration,
             "the stored keys of " + layout.member + " differ from its definition");
    }
}

// SQLite's own check of the member and its indexes: 46 when an index disagrees with the records,
// 90 (SQLITE_CORRUPT) for other damage.
void checkIntegrity(Connection& connection, const Layout& layout) {
    Statement check(connection.db(), "PRAGMA integrity_check(" + quoted(layout.member) + ")");
    std::string problems;
    while (check.step()) {
        const auto line = columnText(check.get(), 0);
        if (line == "ok")
            continue;
        if (!problems.empty())
            problems += "; ";
        problems += line;
    }
    check.reset();
    if (problems.empty())
        return;
    if (problems.find("index") != std::string::npos)
        fail(kKeysNeedRebuilding, problems);
    throw Failure{kDriverError, SQLITE_CORRUPT, problems};
}

std::string createSql(const Layout& layout) {
    std::string sql =
        "CREATE TABLE " + quoted(layout.member) + "(\"_recno\" INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const auto& field : layout.fields) {
        sql += "," + quoted(field.name) + " " + declaredType(field) + " NOT NULL";
    }
    return sql + ",\"_revision\" INTEGER NOT NULL DEFAULT 0)";
}

std::string hexText(const char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

bool fromHex(std::string_view text, std::vector<char>& into) {
    if (text.size() % 2 != 0)
        return false;
    into.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2)
            return false;
        into.push_back(static_cast<char>(value));
    }
    return true;
}

template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A position: "P<record number>" in record-number order, "K<key>:<key bytes in hex>:<record
// number>" in key order.
struct Position {
    std::size_t order = Cursor::kPhysical;
    std::vector<char> keyBytes;
    std::int64_t recordNumber = 0;
};

std::string encodePosition(const Layout& layout, std::size_t order, const char* recordBytes,
                           std::int64_t recordNumber) {
    if (order == Cursor::kPhysical)
        return "P" + std::to_string(recordNumber);
    std::vector<char> key;
    layout.keyBytes(order, recordBytes, key);
    return "K" + std::to_string(order) + ":" + hexText(key.data(), key.size()) + ":" +
           std::to_string(recordNumber);
}

bool decodePosition(const Layout& layout, std::string_view text, Position& position) {
    if (text.size() > kMaximumPosition || text.empty())
        return false;
    if (text.front() == 'P') {
        position.order = Cursor::kPhysical;
        return parseNumber(text.substr(1), position.recordNumber) && position.recordNumber > 0;
    }
    if (text.front() != 'K')
        return false;
    const auto first = text.find(':');
    const auto second = text.rfind(':');
    if (first == std::string_view::npos || second == first)
        return false;
    if (!parseNumber(text.substr(1, first - 1), position.order) ||
        position.order >= layout.keys.size())
        return false;
    if (!fromHex(text.substr(first + 1, second - first - 1), position.keyBytes) ||
        position.keyBytes.size() != layout.keys[position.order].width) {
        return false;
    }
    return parseNumber(text.substr(second + 1), position.recordNumber) && position.recordNumber > 0;
}

// The record last read or added: by number and revision, with a copy of its bytes.
struct CurrentRecord {
    std::int64_t number = 0;
    std::int64_t revision = 0;
    std::size_t order = Cursor::kPhysical;
    std::vector<char> bytes;

    void take(std::int64_t recordNumber, std::int64_t recordRevision, std::size_t readOrder,
              const Record& record) {
        number = recordNumber;
        revision = recordRevision;
        order = readOrder;
        bytes.assign(record.bytes().begin(), record.bytes().end());
    }
    void forget() { number = 0; }
};

// Runs an operation, turning a Failure into the error state; returns the error number.
struct ErrorState {
    int error = 0;
    int driverCode = 0;
    std::string message;

    template <typename Body>
    int run(Body&& body) {
        try {
            body();
            error = 0;
            driverCode = 0;
            message.clear();
        } catch (const Failure& failure) {
            error = failure.error;
            driverCode = failure.error == kDriverError ? failure.driverCode : 0;
            message = failure.message;
        } catch (const std::bad_alloc&) {
            error = kDriverError;
            driverCode = SQLITE_NOMEM;
            message = "out of memory";
        }
        return error;
    }

    std::string text() const {
        if (error == kDriverError)
            return message;
        return std::string(standardErrorText(error));
    }
};

}  // namespace
}  // namespace detail

using detail::Cursor;
using detail::Direction;
using detail::Layout;
using detail::OpenState;

class Table::Impl {
  public:
    Impl(const TableDefinition& tableDefinition, std::string tableName)
        : definition(tableDefinition), name(std::move(tableName)), record(tableDefinition) {}

    TableDefinition definition;
    std::string name;
    Record record;
    detail::ErrorState status;
    std::string duplicateKey;
    std::chrono::milliseconds recoverWait = Connection::kBusyWait;
    bool quickScan = false;

    std::shared_ptr<OpenState> state;
    std::unique_ptr<Cursor> cursor;
    detail::CurrentRecord current;
    std::map<std::size_t, std::unique_ptr<Statement>> exactStatements;
    std::vector<char> boundKey;  // the key bytes bound to an exact statement; kept for reuse
    std::unique_ptr<Statement> insertStatement;
    std::unique_ptr<Statement> updateStatement;
    std::unique_ptr<Statement> deleteStatement;
    std::unique_ptr<Statement> byNumberStatement;
    std::unique_ptr<Statement> countStatement;

    Connection& connection() { return *state->connection; }
    const Layout& layout() const { return *state->layout; }

    void requireOpen() const {
        if (!state)
            fail(kFileNotOpen, "the table is not open");
    }
    void requireWritable() const {
        requireOpen();
        if (state->mode == OpenMode::ReadOnly)
            fail(kAccessDenied, "the table is open for reading only");
    }
    std::size_t keyNamed(std::string_view key) const {
        const auto index = definition.keyIndex(key);
        if (index == TableDefinition::npos) {
            throw std::invalid_argument("no key " + std::string(key) + " in " + definition.prefix);
        }
        return index;
    }
    Statement& prepared(std::unique_ptr<Statement>& slot, const std::string& sql) {
        if (!slot)
            slot = std::make_unique<Statement>(connection().db(), sql);
        return *slot;
    }

    Address checkedAddress() const {
        if (const auto problem = definition.problem(); !problem.empty())
            fail(kInvalidRecordDeclaration, problem);
        return parseName(name);
    }

    void read(Direction direction) {
        requireOpen();
        if (!cursor->read(direction, record, state->quickScan))
            fail(kRecordNotAvailable, "no further record");
        current.take(cursor->recordNumber(), cursor->revision(), cursor->order(), record);
    }

    // Which unique key already holds the record's values (other than the record itself).
    std::string refusingKey(std::int64_t self) {
        for (std::size_t key = 0; key < definition.keys.size(); ++key) {
            if (definition.keys[key].duplicates != Duplicates::Refused)
                continue;
            Statement& statement = exactStatement(key);
            std::vector<char> values;
            layout().keyBytes(key, record.bytes().data(), values);
            layout().bindKey(statement, 1, key, values.data());
            bool clash = false;
            while (!clash && statement.step())
                clash = sqlite3_column_int64(statement.get(), 0) != self;
            statement.reset();
            if (clash)
                return definition.keys[key].name;
        }
        return {};
    }

    // Prepared once per key and open; the text of the statement is only built the first time.
    Statement& exactStatement(std::size_t key) {
        std::unique_ptr<Statement>& slot = exactStatements[key];
        if (slot)
            return *slot;
        const auto& keyLayout = layout().keys[key];
        std::string where;
        for (std::size_t i = 0; i < keyLayout.components.size(); ++i) {
            where += (i ? " AND " : "") +
                     quoted(layout().fields[keyLayout.components[i].field].name) + "=?" +
                     std::to_string(i + 1);
        }
        return prepared(slot, "SELECT " + layout().selectList + " FROM " + quoted(layout().member) +
                                  " INDEXED BY " + quoted(keyLayout.indexName) + " WHERE " + where +
                                  " ORDER BY " + keyLayout.columns + ",\"_recno\"");
    }

    // Turns a failed write into 40 with the refusing key when a unique key refused it.
    [[noreturn]] void failWrite(const Failure& failure, std::int64_t self) {
        if (failure.error == kDriverError && (failure.driverCode & 0xFF) == SQLITE_CONSTRAINT) {
            duplicateKey = refusingKey(self);
            fail(kDuplicateKey, "a unique key refused the record: " + duplicateKey);
        }
        throw failure;
    }

    void closeState() {
        cursor.reset();
        exactStatements.clear();
        insertStatement.reset();
        updateStatement.reset();
        deleteStatement.reset();
        byNumberStatement.reset();
        countStatement.reset();
        if (state) {
            if (state->mode == OpenMode::Shared)
                connection().release(layout().member, Connection::Hold::Writer);
            if (state->mode == OpenMode::DenyWrite)
                connection().release(layout().member, Connection::Hold::DenyWriter);
        }
        state.reset();
        current.forget();
    }
};

OpenMode openModeFromNumber(int mode) {
    if (mode == 0)
        return OpenMode::Shared;
    const int access = mode & 0x0F;
    const int sharing = mode & 0xF0;
    if (access == 0)
        return OpenMode::ReadOnly;
    if (sharing == 0x20 || sharing == 0x10 || sharing == 0x00)
        return OpenMode::DenyWrite;
    return OpenMode::Shared;
}

Table::Table(const TableDefinition& definition, std::string name)
    : impl_(std::make_unique<Impl>(definition, std::move(name))) {}

Table::~Table() {
    if (impl_)
        impl_->closeState();
}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&& other) noexcept {
    if (this != &other) {
        if (impl_)
            impl_->closeState();
        impl_ = std::move(other.impl_);
    }
    return *this;
}

const std::string& Table::name() const {
    return impl_->name;
}
const TableDefinition& Table::definition() const {
    return impl_->definition;
}
Record& Table::record() {
    return impl_->record;
}
const Record& Table::record() const {
    return impl_->record;
}
bool Table::isOpen() const {
    return impl_->state != nullptr;
}
int Table::lastError() const {
    return impl_->status.error;
}
std::string Table::errorText() const {
    return impl_->status.text();
}
int Table::driverErrorCode() const {
    return impl_->status.driverCode;
}
std::string Table::duplicateKey() const {
    return impl_->status.error == kDuplicateKey ? impl_->duplicateKey : std::string();
}
std::int32_t Table::recordNumber() const {
    return static_cast<std::int32_t>(impl_->current.number);
}

int Table::create() {
    return impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        const auto connection = Connection::forFile(address.file, true);
        const Layout layout(impl_->definition, address.member);
        const bool ownTransaction = !connection->inTransaction();
        if (ownTransaction)
            connection->execute("BEGIN IMMEDIATE");
        try {
            if (detail::memberExists(*connection, address.member))
                fail(kAccessDenied, "the table " + address.member + " exists already");
            connection->execute(detail::createSql(layout));
            for (const auto& key : layout.keys) {
                connection->execute(
                    std::string(key.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                    quoted(key.indexName) + " ON " + quoted(layout.member) + "(" + key.columns +
                    ")");
            }
            if (ownTransaction)
                connection->execute("COMMIT");
        } catch (...) {
            if (ownTransaction)
                sqlite3_exec(connection->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    });
}

int Table::open(OpenMode mode) {
    return impl_->status.run([&] {
        if (impl_->state)
            fail(kFileAlreadyOpen, "the table is open already");
        const auto address = impl_->checkedAddress();
        auto state = std::make_shared<OpenState>();
        state->connection = Connection::forFile(address.file, false);
        state->layout = std::make_shared<const Layout>(impl_->definition, address.member);
        state->mode = mode;
        state->quickScan = impl_->quickScan;
        Connection& connection = *state->connection;
        connection.setBusyWait(impl_->recoverWait);
        try {
            if (!detail::memberExists(connection, address.member))
                fail(kFileNotFound, "no table " + address.member);
            detail::checkLayout(connection, *state->layout);
            detail::checkIntegrity(connection, *state->layout);
            if (mode == OpenMode::Shared)
                connection.acquire(address.member, Connection::Hold::Writer, impl_->recoverWait);
            if (mode == OpenMode::DenyWrite)
                connection.acquire(address.member, Connection::Hold::DenyWriter,
                                   impl_->recoverWait);
        } catch (...) {
            connection.setBusyWait(Connection::kBusyWait);
            throw;
        }
        connection.setBusyWait(Connection::kBusyWait);
        impl_->state = std::move(state);
        impl_->cursor = std::make_unique<Cursor>(impl_->state->connection, impl_->state->layout);
        impl_->current.forget();
    });
}

int Table::close() {
    return impl_->status.run([&] { impl_->closeState(); });
}

std::int32_t Table::records() {
    std::int64_t count = -1;
    impl_->status.run([&] {
        impl_->requireOpen();
        impl_->connection().quiesce();
        Statement& statement = impl_->prepared(
            impl_->countStatement, "SELECT count(*) FROM " + quoted(impl_->layout().member));
        statement.step();
        count = sqlite3_column_int64(statement.get(), 0);
        statement.reset();
    });
    return impl_->status.error == 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                          count, std::numeric_limits<std::int32_t>::max()))
                                    : -1;
}

int Table::get(std::string_view key) {
    const auto index = impl_->keyNamed(key);
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->connection().quiesce();
        Statement& statement = impl_->exactStatement(index);
        std::vector<char>& values = impl_->boundKey;
        impl_->layout().keyBytes(index, impl_->record.bytes().data(), values);
        impl_->layout().bindKey(statement, 1, index, values.data());
        if (!statement.step()) {
            statement.reset();
            fail(kRecordNotFound, "no record with these key values");
        }
        const auto [number, revision] = impl_->layout().readRow(statement.get(), impl_->record);
        statement.reset();
        impl_->current.take(number, revision, index, impl_->record);
        impl_->cursor->afterRecord(index, impl_->record, number);
    });
}

int Table::set(std::string_view key) {
    const auto index = impl_->keyNamed(key);
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->cursor->toValues(index, impl_->record);
    });
}

int Table::setToStart(std::string_view key) {
    const auto index = impl_->keyNamed(key);
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->cursor->toStart(index);
    });
}

int Table::setToEnd(std::string_view key) {
    const auto index = impl_->keyNamed(key);
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->cursor->toEnd(index);
    });
}

int Table::setPhysical() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->cursor->toStart(Cursor::kPhysical);
    });
}

int Table::setPhysical(std::int32_t recordNumber) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->cursor->toRecord(Cursor::kPhysical, nullptr, recordNumber, true);
    });
}

int Table::getRecord(std::int32_t recordNumber) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->connection().quiesce();
        Statement& statement = impl_->prepared(
            impl_->byNumberStatement, "SELECT " + impl_->layout().selectList + " FROM " +
                                          quoted(impl_->layout().member) + " WHERE \"_recno\"=?1");
        statement.bindInt(1, recordNumber);
        if (!statement.step()) {
            statement.reset();
            fail(kRecordNotFound, "no record number " + std::to_string(recordNumber));
        }
        const auto [number, revision] = impl_->layout().readRow(statement.get(), impl_->record);
        statement.reset();
        impl_->current.take(number, revision, Cursor::kPhysical, impl_->record);
        impl_->cursor->afterRecord(Cursor::kPhysical, impl_->record, number);
    });
}

int Table::next() {
    return impl_->status.run([&] { impl_->read(Direction::Forward); });
}

int Table::previous() {
    return impl_->status.run([&] { impl_->read(Direction::Backward); });
}

int Table::add() {
    return impl_->status.run([&] {
        impl_->requireWritable();
        impl_->connection().quiesce();
        const auto& layout = impl_->layout();
        std::string columns;
        std::string parameters;
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            columns += (i ? "," : "") + quoted(layout.fields[i].name);
            parameters += (i ? ",?" : "?") + std::to_string(i + 1);
        }
        Statement& statement =
            impl_->prepared(impl_->insertStatement, "INSERT INTO " + quoted(layout.member) + "(" +
                                                        columns + ") VALUES(" + parameters + ")");
        layout.bindFields(statement, impl_->record);
        try {
            statement.step();
        } catch (const Failure& failure) {
            impl_->failWrite(failure, 0);
        }
        statement.reset();
        const auto number = sqlite3_last_insert_rowid(impl_->connection().db());
        impl_->current.take(number, 0, impl_->cursor->order(), impl_->record);
    });
}

int Table::put() {
    return impl_->status.run([&] {
        impl_->requireWritable();
        if (impl_->current.number == 0)
            fail(kRecordNotAvailable, "no record was read");
        impl_->connection().quiesce();
        const auto& layout = impl_->layout();
        std::string assignments;
        for (std::size_t i = 0; i < layout.fields.size(); ++i) {
            assignments += quoted(layout.fields[i].name) + "=?" + std::to_string(i + 1) + ",";
        }
        const auto next = std::to_string(layout.fields.size() + 1);
        const auto after = std::to_string(layout.fields.size() + 2);
        Statement& statement = impl_->prepared(
            impl_->updateStatement, "UPDATE " + quoted(layout.member) + " SET " + assignments +
                                        "\"_revision\"=\"_revision\"+1 WHERE \"_recno\"=?" + next +
                                        " AND \"_revision\"=?" + after);
        const int parameter = layout.bindFields(statement, impl_->record);
        statement.bindInt(parameter, impl_->current.number);
        statement.bindInt(parameter + 1, impl_->current.revision);
        try {
            statement.step();
        } catch (const Failure& failure) {
            impl_->failWrite(failure, impl_->current.number);
        }
        statement.reset();
        if (sqlite3_changes(impl_->connection().db()) == 0)
            fail(kRecordChanged, "the record was changed or deleted by another program");
        impl_->current.take(impl_->current.number, impl_->current.revision + 1,
                            impl_->current.order, impl_->record);
    });
}

int Table::remove() {
    return impl_->status.run([&] {
        impl_->requireWritable();
        if (impl_->current.number == 0)
            fail(kRecordNotAvailable, "no record was read");
        impl_->connection().quiesce();
        Statement& statement = impl_->prepared(impl_->deleteStatement,
                                               "DELETE FROM " + quoted(impl_->layout().member) +
                                                   " WHERE \"_recno\"=?1 AND \"_revision\"=?2");
        statement.bindInt(1, impl_->current.number);
        statement.bindInt(2, impl_->current.revision);
        statement.step();
        statement.reset();
        if (sqlite3_changes(impl_->connection().db()) == 0)
            fail(kRecordChanged, "the record was changed or deleted by another program");
        impl_->current.forget();
    });
}

std::string Table::position() const {
    if (!impl_->state || impl_->current.number == 0)
        return {};
    return detail::encodePosition(impl_->layout(), impl_->current.order,
                                  impl_->current.bytes.data(), impl_->current.number);
}

int Table::reset(std::string_view position) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        detail::Position decoded;
        if (!detail::decodePosition(impl_->layout(), position, decoded))
            fail(kRecordNotFound, "not a position of this table");
        impl_->cursor->toRecord(decoded.order, decoded.keyBytes.data(), decoded.recordNumber, true);
    });
}

int Table::reget(std::string_view position) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        detail::Position decoded;
        if (!detail::decodePosition(impl_->layout(), position, decoded))
            fail(kRecordNotFound, "not a position of this table");
        impl_->cursor->toRecord(decoded.order, decoded.keyBytes.data(), decoded.recordNumber, true);
        impl_->read(Direction::Forward);
        if (impl_->current.number != decoded.recordNumber) {
            impl_->current.forget();
            fail(kRecordNotFound, "the record at this position is gone");
        }
    });
}

int Table::begin() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        if (impl_->connection().inTransaction())
            fail(kTransactionActive, "a transaction is running already");
        impl_->connection().execute("BEGIN IMMEDIATE");
        impl_->connection().setInTransaction(true);
    });
}

int Table::commit() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        if (!impl_->connection().inTransaction())
            fail(kNoTransaction, "no transaction is running");
        impl_->connection().execute("COMMIT");
        impl_->connection().setInTransaction(false);
    });
}

int Table::rollback() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        if (!impl_->connection().inTransaction())
            fail(kNoTransaction, "no transaction is running");
        impl_->connection().setInTransaction(false);
        impl_->connection().execute("ROLLBACK");
    });
}

int Table::rebuildKeys() {
    return impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        const auto connection =
            impl_->state ? impl_->state->connection : Connection::forFile(address.file, false);
        const Layout layout(impl_->definition, address.member);
        if (!detail::memberExists(*connection, address.member))
            fail(kFileNotFound, "no table " + address.member);
        detail::checkLayout(*connection, layout);
        const bool ownTransaction = !connection->inTransaction();
        if (ownTransaction)
            connection->execute("BEGIN IMMEDIATE");
        try {
            for (const auto& key : layout.keys)
                connection->execute("REINDEX " + quoted(key.indexName));
            if (ownTransaction)
                connection->execute("COMMIT");
        } catch (const Failure& failure) {
            if (ownTransaction)
                sqlite3_exec(connection->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            if (failure.error == kDriverError && (failure.driverCode & 0xFF) == SQLITE_CONSTRAINT) {
                fail(kDuplicateKey, failure.message);
            }
            throw;
        }
        detail::checkIntegrity(*connection, layout);
    });
}

namespace {

std::string lowerText(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::string Table::send(std::string_view option) {
    const auto equals = option.find('=');
    const auto name = lowerText(trimmed(option.substr(0, equals)));
    const auto value = equals == std::string_view::npos
                           ? std::string()
                           : lowerText(trimmed(option.substr(equals + 1)));
    if (name == "quickscan") {
        if (value == "on" || value == "off") {
            impl_->quickScan = value == "on";
            if (impl_->state) {
                impl_->state->quickScan = impl_->quickScan;
                if (!impl_->quickScan)
                    impl_->connection().quiesce();
            }
        }
        return impl_->quickScan ? "on" : "off";
    }
    if (name == "recover") {
        int seconds = 0;
        if (detail::parseNumber(value, seconds) && seconds >= 0 && seconds <= 3600) {
            impl_->recoverWait = std::chrono::seconds(seconds);
        }
        return std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(impl_->recoverWait).count());
    }
    return {};
}

class View::Impl {
  public:
    Impl(Table::Impl& table, std::size_t viewKey)
        : state(table.state), key(viewKey), record(table.definition) {
        if (table.state)
            cursor = std::make_unique<Cursor>(table.state->connection, table.state->layout);
    }

    std::shared_ptr<OpenState> openState() const {
        auto open = state.lock();
        if (!open || !cursor)
            fail(kFileNotOpen, "the table of this view is not open");
        return open;
    }

    void read(Direction direction) {
        const auto open = openState();
        if (!cursor->read(direction, record, open->quickScan))
            fail(kRecordNotAvailable, "no further record");
        current.take(cursor->recordNumber(), cursor->revision(), key, record);
    }

    std::weak_ptr<OpenState> state;
    std::size_t key;
    Record record;
    std::unique_ptr<Cursor> cursor;
    detail::CurrentRecord current;
    detail::ErrorState status;
};

View::View(Table& table, std::string_view key)
    : impl_(std::make_unique<Impl>(*table.impl_, table.impl_->keyNamed(key))) {}
View::~View() = default;
View::View(View&&) noexcept = default;
View& View::operator=(View&&) noexcept = default;

Record& View::record() {
    return impl_->record;
}
int View::lastError() const {
    return impl_->status.error;
}
std::int32_t View::recordNumber() const {
    return static_cast<std::int32_t>(impl_->current.number);
}

int View::set() {
    return impl_->status.run([&] {
        impl_->openState();
        impl_->cursor->toValues(impl_->key, impl_->record);
    });
}

int View::setToStart() {
    return impl_->status.run([&] {
        impl_->openState();
        impl_->cursor->toStart(impl_->key);
    });
}

int View::setToEnd() {
    return impl_->status.run([&] {
        impl_->openState();
        impl_->cursor->toEnd(impl_->key);
    });
}

int View::next() {
    return impl_->status.run([&] { impl_->read(Direction::Forward); });
}

int View::previous() {
    return impl_->status.run([&] { impl_->read(Direction::Backward); });
}

std::string View::position() const {
    const auto open = impl_->state.lock();
    if (!open || impl_->current.number == 0)
        return {};
    return detail::encodePosition(*open->layout, impl_->key, impl_->current.bytes.data(),
                                  impl_->current.number);
}

int View::reset(std::string_view position) {
    return impl_->status.run([&] {
        const auto open = impl_->openState();
        detail::Position decoded;
        if (!detail::decodePosition(*open->layout, position, decoded) ||
            decoded.order != impl_->key) {
            fail(kRecordNotFound, "not a position of this view");
        }
        impl_->cursor->toRecord(decoded.order, decoded.keyBytes.data(), decoded.recordNumber, true);
    });
}

}  // namespace warden::tables
