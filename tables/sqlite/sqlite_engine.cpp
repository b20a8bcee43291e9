// The SQLite engine's member tables: schema, checks, reads, writes and scans; see
// sqlite_engine.h.
//
// Invariants: SQL text is built only from validated identifiers (member, field and key names),
// always double-quoted; every value is bound. Every statement is prepared once per member (or
// per scan) and reset after each use, so no read snapshot outlives its operation except a
// pending QUICKSCAN run, which the connection ends before any other statement.
#include "tables/sqlite/sqlite_engine.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <tuple>

#include "tables/errors.h"
#include "tables/sqlite/connection.h"

namespace warden::tables::detail::sqlite {
namespace {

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

// "C1","C2": the key's columns in order.
std::string keyColumns(const Layout& layout, std::size_t key) {
    std::string columns;
    for (const auto& component : layout.keys[key].components) {
        if (!columns.empty())
            columns += ",";
        columns += quoted(layout.fields[component.field].name);
    }
    return columns;
}

// "_recno","_revision", then every field: the columns every read selects.
std::string selectList(const Layout& layout) {
    std::string list = "\"_recno\",\"_revision\"";
    for (const auto& field : layout.fields)
        list += "," + quoted(field.name);
    return list;
}

// Binds key bytes to parameters first, first + 1, ...; returns the next free parameter.
int bindKey(const Layout& layout, Statement& statement, int first, std::size_t key,
            const char* keyBytes) {
    int parameter = first;
    for (const auto& component : layout.keys[key].components) {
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
int bindFields(const Layout& layout, Statement& statement, const Record& record, int first = 1) {
    int parameter = first;
    const char* bytes = record.bytes().data();
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        switch (field.type) {
            case FieldType::Text:
                statement.bindBlob(parameter++, bytes + layout.offsets[i], field.size);
                break;
            case FieldType::Int16:
            case FieldType::Int32:
                statement.bindInt(parameter++,
                                  readLittleEndian(bytes + layout.offsets[i], field.size));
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

// Copies the result column `column` into the field `field` of `into`.
void readColumn(const Layout& layout, sqlite3_stmt* row, int column, std::size_t field,
                Record& into) {
    char* bytes = into.bytes().data();
    const auto& definition = layout.fields[field];
    const auto offset = layout.offsets[field];
    switch (definition.type) {
        case FieldType::Text: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
            const auto size = std::min(static_cast<std::size_t>(sqlite3_column_bytes(row, column)),
                                       definition.size);
            if (size > 0)
                std::memcpy(bytes + offset, data, size);
            std::memset(bytes + offset + size, ' ', definition.size - size);
            break;
        }
        case FieldType::Int16:
        case FieldType::Int32:
            writeLittleEndian(bytes + offset, definition.size, sqlite3_column_int64(row, column));
            break;
        case FieldType::LongText: {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(row, column));
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(row, column));
            into.setLongText(data ? std::string_view(data, size) : std::string_view{});
            break;
        }
    }
}

// Fills a record from a row of selectList().
RowId readRow(const Layout& layout, sqlite3_stmt* row, Record& into) {
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        readColumn(layout, row, static_cast<int>(i) + 2, i, into);
    }
    return {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1)};
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A statement of the connection's cache (Connection::cached()) in use: reset again however the
// use ends, so that no run of it outlives the use.
class CachedStatement {
  public:
    CachedStatement(Connection& connection, const std::string& sql)
        : statement_(connection.cached(sql)) {}
    ~CachedStatement() { statement_.reset(); }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    Statement& operator*() const { return statement_; }
    Statement* operator->() const { return &statement_; }

  private:
    Statement& statement_;
};

bool memberExists(Connection& connection, std::string_view member) {
    const CachedStatement statement(
        connection, "SELECT 1 FROM sqlite_schema WHERE type='table' AND name=?1 COLLATE NOCASE");
    statement->bindText(1, member);
    return statement->step();
}

// The stored columns and indexes of a member against its definition: 47 when they differ. Its
// three statements take the member's name as a parameter, so a connection prepares them once
// for every member it opens.
void checkLayout(Connection& connection, const Layout& layout) {
    std::vector<std::pair<std::string, std::string>> expected{{"_recno", "INTEGER"}};
    for (const auto& field : layout.fields)
        expected.emplace_back(field.name, declaredType(field));
    expected.emplace_back("_revision", "INTEGER");
    {
        const CachedStatement columns(connection, "SELECT name, type FROM pragma_table_info(?1)");
        columns->bindText(1, layout.member);
        std::size_t index = 0;
        while (columns->step()) {
            if (index >= expected.size() ||
                !sameName(columnText(columns->get(), 0), expected[index].first) ||
                !sameName(columnText(columns->get(), 1), expected[index].second)) {
                fail(kInvalidRecordDeclaration,
                     "the stored columns of " + layout.member + " differ from its definition");
            }
            ++index;
        }
        if (index != expected.size()) {
            fail(kInvalidRecordDeclaration,
                 "the stored columns of " + layout.member + " differ from its definition");
        }
    }

    const CachedStatement indexes(connection,
                                  "SELECT name, \"unique\" FROM pragma_index_list(?1) WHERE name "
                                  "NOT LIKE 'sqlite!_%' ESCAPE '!'");
    indexes->bindText(1, layout.member);
    std::size_t found = 0;
    while (indexes->step()) {
        const auto name = columnText(indexes->get(), 0);
        const bool unique = sqlite3_column_int(indexes->get(), 1) != 0;
        const auto key =
            std::find_if(layout.keys.begin(), layout.keys.end(),
                         [&](const Layout::KeyLayout& k) { return sameName(k.indexName, name); });
        bool matches = key != layout.keys.end();
        if (matches) {
            const CachedStatement indexColumns(
                connection, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
            indexColumns->bindText(1, name);
            std::size_t component = 0;
            while (indexColumns->step()) {
                if (component >= key->components.size() ||
                    !sameName(columnText(indexColumns->get(), 0),
                              layout.fields[key->components[component].field].name)) {
                    matches = false;
                }
                ++component;
            }
            matches = matches && component == key->components.size();
        }
        if (matches)
            ++found;
        if (!matches || unique != key->unique) {
            fail(kInvalidRecordDeclaration,
                 "the stored keys of " + layout.member + " differ from its definition");
        }
    }
    if (found != layout.keys.size()) {
        fail(kInvalidRecordDeclaration,
             "the stored keys of " + layout.member + " differ from its definition");
    }
}

bool isCorrupt(const Failure& failure) {
    return failure.error == kDriverError && (failure.driverCode & 0xFF) == SQLITE_CORRUPT;
}

// The members whose keys a statement of this process found damaged, by the container file's
// identity and the member's name, until their keys are rebuilt. Their next open answers 46, so
// that the table opening offers the rebuild, although the open's own check need not reach the
// damaged page.
class DamagedKeys {
  public:
    void mark(const std::string& path, std::string_view member) {
        if (const auto key = keyOf(path, member)) {
            const std::lock_guard guard(lock_);
            marked_.insert(*key);
        }
    }
    bool marked(const std::string& path, std::string_view member) {
        {
            const std::lock_guard guard(lock_);
            if (marked_.empty())
                return false;
        }
        const auto key = keyOf(path, member);
        const std::lock_guard guard(lock_);
        return key && marked_.contains(*key);
    }
    void clear(const std::string& path, std::string_view member) {
        if (const auto key = keyOf(path, member)) {
            const std::lock_guard guard(lock_);
            marked_.erase(*key);
        }
    }

  private:
    using Key = std::tuple<dev_t, ino_t, std::string>;
    static std::optional<Key> keyOf(const std::string& path, std::string_view member) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            return std::nullopt;
        return Key{status.st_dev, status.st_ino, upperName(member)};
    }

    std::mutex lock_;
    std::set<Key> marked_;
};

DamagedKeys& damagedKeys() {
    static DamagedKeys keys;
    return keys;
}

// True when every record of the member reads whole from its own b-tree, without any index.
bool recordsReadWhole(Connection& connection, const Layout& layout) {
    try {
        Statement all(connection.db(), "SELECT " + selectList(layout) + " FROM " +
                                           quoted(layout.member) + " NOT INDEXED");
        while (all.step()) {
        }
        all.reset();
        return true;
    } catch (const Failure&) {
        return false;
    }
}

// After SQLite reported damage (SQLITE_CORRUPT) in a statement of the member: when its records
// still read whole, the damage lies in one of its indexes, which a rebuild mends: error 46,
// remembered for the member's next open. Otherwise the damage is in the data, and the failure
// (90) stands.
[[noreturn]] void failDamaged(Connection& connection, const Layout& layout,
                              const Failure& failure) {
    if (recordsReadWhole(connection, layout)) {
        damagedKeys().mark(connection.path(), layout.member);
        fail(kKeysNeedRebuilding, "a key of " + layout.member + " is damaged: " + failure.message);
    }
    throw failure;
}

// Runs `body`, a use of the member's statements; damage SQLite reports on the way is judged by
// failDamaged().
template <typename Body>
decltype(auto) judgingDamage(Connection& connection, const Layout& layout, Body&& body) {
    try {
        return body();
    } catch (const Failure& failure) {
        if (isCorrupt(failure))
            failDamaged(connection, layout, failure);
        throw;
    }
}

// SQLite's own check of the member and its indexes: 46 when an index disagrees with the records,
// 90 (SQLITE_CORRUPT) for other damage. Damage that stops the check itself is judged by
// failDamaged().
void checkIntegrity(Connection& connection, const Layout& layout) {
    std::string problems = judgingDamage(connection, layout, [&] {
        const CachedStatement check(connection,
                                    "PRAGMA integrity_check(" + quoted(layout.member) + ")");
        std::string lines;
        while (check->step()) {
            const auto line = columnText(check->get(), 0);
            if (line == "ok")
                continue;
            if (!lines.empty())
                lines += "; ";
            lines += line;
        }
        return lines;
    });
    if (problems.empty())
        return;
    if (problems.find("index") != std::string::npos)
        fail(kKeysNeedRebuilding, problems);
    throw Failure{kDriverError, SQLITE_CORRUPT, problems, {}};
}

// A member of at most this many records is checked whole at open; a larger one by samples.
constexpr int kWholeCheckRecords = 1000;
// How many records from each end of the record-number order, and entries from each end of a
// key's order, the sample takes.
constexpr int kSampleRecords = 8;

// "C1"=?first AND "C2"=?first+1 ...: the key's columns against parameters.
std::string keyEquals(const Layout& layout, std::size_t key, int first) {
    std::string condition;
    for (const auto& component : layout.keys[key].components) {
        condition += (condition.empty() ? "" : " AND ") +
                     quoted(layout.fields[component.field].name) + "=?" + std::to_string(first++);
    }
    return condition;
}

// The statements of the sampled check of one key, each simple enough to prepare in a few
// microseconds: the first and the last kSampleRecords records in record-number order with the
// key's values, the first and the last kSampleRecords entries of the key's index, whether the
// index holds an entry of given values and record number, and whether the record of a given
// number holds given values.
// "SELECT * FROM (<run ASC LIMIT n>) UNION ALL SELECT * FROM (<run DESC LIMIT n>)": both ends
// of one order in one statement. `order(direction)` gives the ORDER BY of a run.
template <typename Order>
std::string bothEndsSql(const std::string& select, const Order& order) {
    const std::string limit = " LIMIT " + std::to_string(kSampleRecords);
    return "SELECT * FROM (" + select + " ORDER BY " + order("ASC") + limit +
           ") UNION ALL SELECT * FROM (" + select + " ORDER BY " + order("DESC") + limit + ")";
}

std::string recordSampleSql(const Layout& layout, std::size_t key) {
    return bothEndsSql(
        "SELECT \"_recno\"," + keyColumns(layout, key) + " FROM " + quoted(layout.member) +
            " NOT INDEXED",
        [](std::string_view direction) { return "\"_recno\" " + std::string(direction); });
}

std::string entrySampleSql(const Layout& layout, std::size_t key) {
    return bothEndsSql("SELECT \"_recno\"," + keyColumns(layout, key) + " FROM " +
                           quoted(layout.member) + " INDEXED BY " +
                           quoted(layout.keys[key].indexName),
                       [&](std::string_view direction) {
                           std::string order;
                           for (const auto& component : layout.keys[key].components)
                               order += quoted(layout.fields[component.field].name) + " " +
                                        std::string(direction) + ",";
                           return order + "\"_recno\" " + std::string(direction);
                       });
}

std::string indexHoldsSql(const Layout& layout, std::size_t key) {
    const int recordParameter = static_cast<int>(layout.keys[key].components.size()) + 1;
    return "SELECT 1 FROM " + quoted(layout.member) + " INDEXED BY " +
           quoted(layout.keys[key].indexName) + " WHERE " + keyEquals(layout, key, 1) +
           " AND \"_recno\"=?" + std::to_string(recordParameter);
}

std::string recordHoldsSql(const Layout& layout, std::size_t key) {
    return "SELECT 1 FROM " + quoted(layout.member) + " NOT INDEXED WHERE \"_recno\"=?1 AND " +
           keyEquals(layout, key, 2);
}

// A sampled row: a record number and a key's values, copied out of the statement that read
// them. Two rows are the same when every value has the same type and the same bytes, which
// SQL's "=" then holds too.
class SampledRow {
  public:
    SampledRow(sqlite3_stmt* row, std::size_t components) {
        values_.reserve(components + 1);
        for (std::size_t column = 0; column <= components; ++column) {
            values_.push_back(
                sqlite3_value_dup(sqlite3_column_value(row, static_cast<int>(column))));
            if (values_.back() == nullptr)
                throw std::bad_alloc();
        }
    }
    ~SampledRow() {
        for (sqlite3_value* value : values_)
            sqlite3_value_free(value);
    }
    SampledRow(SampledRow&& other) noexcept : values_(std::move(other.values_)) {
        other.values_.clear();
    }
    SampledRow(const SampledRow&) = delete;
    SampledRow& operator=(const SampledRow&) = delete;
    SampledRow& operator=(SampledRow&&) = delete;

    bool operator==(const SampledRow& other) const {
        return std::equal(values_.begin(), values_.end(), other.values_.begin(),
                          other.values_.end(), sameValue);
    }

    // Binds the record number to parameter `recordParameter` and the key's values to the
    // parameters from `firstValue` on.
    void bind(Statement& probe, int recordParameter, int firstValue) const {
        sqlite3_bind_value(probe.get(), recordParameter, values_.front());
        for (std::size_t i = 1; i < values_.size(); ++i)
            sqlite3_bind_value(probe.get(), firstValue + static_cast<int>(i) - 1, values_[i]);
    }

  private:
    static bool sameValue(sqlite3_value* left, sqlite3_value* right) {
        const int type = sqlite3_value_type(left);
        if (type != sqlite3_value_type(right))
            return false;
        if (type == SQLITE_INTEGER)
            return sqlite3_value_int64(left) == sqlite3_value_int64(right);
        const int bytes = sqlite3_value_bytes(left);
        return bytes == sqlite3_value_bytes(right) &&
               (bytes == 0 || std::memcmp(sqlite3_value_blob(left), sqlite3_value_blob(right),
                                          static_cast<std::size_t>(bytes)) == 0);
    }

    std::vector<sqlite3_value*> values_;  // the record number first
};

std::vector<SampledRow> sampledRows(Connection& connection, const std::string& sql,
                                    std::size_t components) {
    const CachedStatement sample(connection, sql);
    std::vector<SampledRow> rows;
    while (sample->step())
        rows.emplace_back(sample->get(), components);
    return rows;
}

// The number of sampled records that a key disagrees with: the first and the last
// kSampleRecords records in record-number order must be found through the key's index under
// their own key values, and the first and the last kSampleRecords entries of the index must lead
// to records holding the entry's values. A record that the entries sampled show with its values
// needs no look-up in the index, and an entry that the records sampled show needs no look-up of
// its record (where the key's order follows the records' order or its reverse, none does);
// every other sample is one descent of a b-tree, so the check costs the same on a table of any
// size.
std::int64_t disagreeingSamples(Connection& connection, const Layout& layout, std::size_t key) {
    const std::size_t components = layout.keys[key].components.size();
    const auto missing = [&](const SampledRow& row, const std::string& probeSql, bool recordFirst) {
        const CachedStatement probe(connection, probeSql);
        if (recordFirst)
            row.bind(*probe, 1, 2);
        else
            row.bind(*probe, static_cast<int>(components) + 1, 1);
        return !probe->step();
    };
    const std::vector<SampledRow> records =
        sampledRows(connection, recordSampleSql(layout, key), components);
    const std::vector<SampledRow> entries =
        sampledRows(connection, entrySampleSql(layout, key), components);
    const auto shownIn = [](const SampledRow& row, const std::vector<SampledRow>& rows) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
    std::int64_t disagreeing = 0;
    for (const SampledRow& record : records) {
        if (!shownIn(record, entries) && missing(record, indexHoldsSql(layout, key), false))
            ++disagreeing;
    }
    for (const SampledRow& entry : entries) {
        if (!shownIn(entry, records) && missing(entry, recordHoldsSql(layout, key), true))
            ++disagreeing;
    }
    return disagreeing;
}

// True when the member holds more than kWholeCheckRecords records: one statement that skips
// that many records in record-number order and finds out whether another follows.
bool largerThanWholeCheck(Connection& connection, const Layout& layout) {
    const CachedStatement past(connection, "SELECT 1 FROM " + quoted(layout.member) +
                                               " NOT INDEXED ORDER BY \"_recno\" LIMIT 1 OFFSET " +
                                               std::to_string(kWholeCheckRecords));
    return past->step();
}

// The open's check of the member's keys, whose cost does not grow with the table: a member of
// at most kWholeCheckRecords records is checked whole (checkIntegrity()), a larger one by the
// samples of disagreeingSamples(). A key that a statement found damaged earlier answers 46 until
// it is rebuilt. Damage SQLite reports during the check is judged by failDamaged(). Every
// statement of the check is prepared once per connection.
void checkKeysAtOpen(Connection& connection, const Layout& layout) {
    if (damagedKeys().marked(connection.path(), layout.member))
        fail(kKeysNeedRebuilding, "a key of " + layout.member + " was found damaged");
    const bool large =
        judgingDamage(connection, layout, [&] { return largerThanWholeCheck(connection, layout); });
    if (!large) {
        checkIntegrity(connection, layout);
        return;
    }
    for (std::size_t key = 0; key < layout.keys.size(); ++key) {
        const std::int64_t disagreeing = judgingDamage(
            connection, layout, [&] { return disagreeingSamples(connection, layout, key); });
        if (disagreeing != 0)
            fail(kKeysNeedRebuilding, "the key " + layout.keys[key].name + " of " + layout.member +
                                          " disagrees with the records");
    }
}

std::string createIndexSql(const Layout& layout, std::size_t key) {
    return std::string(layout.keys[key].unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
           quoted(layout.keys[key].indexName) + " ON " + quoted(layout.member) + "(" +
           keyColumns(layout, key) + ")";
}

std::string createSql(const Layout& layout) {
    std::string sql =
        "CREATE TABLE " + quoted(layout.member) + "(\"_recno\" INTEGER PRIMARY KEY AUTOINCREMENT";
    for (const auto& field : layout.fields) {
        sql += "," + quoted(field.name) + " " + declaredType(field) + " NOT NULL";
    }
    return sql + ",\"_revision\" INTEGER NOT NULL DEFAULT 0)";
}

bool isConstraint(const Failure& failure) {
    return failure.error == kDriverError && (failure.driverCode & 0xFF) == SQLITE_CONSTRAINT;
}

// SELECT ... in one order, from one kind of bound. Records in key order are compared as the
// tuple (key columns, "_recno"), so ties come in record-number order.
std::string marker(std::size_t number) {
    return "?" + std::to_string(number);
}

std::string scanSql(const Layout& layout, std::size_t order, Direction direction, Bound bound) {
    std::string sql = "SELECT " + selectList(layout) + " FROM " + quoted(layout.member);
    std::vector<std::string> columns;
    if (order != kPhysicalOrder) {
        const auto& key = layout.keys[order];
        sql += " INDEXED BY " + quoted(key.indexName);
        for (const auto& component : key.components)
            columns.push_back(quoted(layout.fields[component.field].name));
    }
    return sql + runClauses(std::move(columns), direction, bound, marker);
}

// "SELECT <columns> FROM m INDEXED BY "m.KEY" WHERE k1=?1 AND ... ORDER BY <key>,"_recno"".
std::string exactSql(const Layout& layout, std::size_t key, const std::string& columns,
                     bool first) {
    const auto& keyLayout = layout.keys[key];
    std::string where;
    for (std::size_t i = 0; i < keyLayout.components.size(); ++i) {
        where += (i ? " AND " : "") + quoted(layout.fields[keyLayout.components[i].field].name) +
                 "=?" + std::to_string(i + 1);
    }
    return "SELECT " + columns + " FROM " + quoted(layout.member) + " INDEXED BY " +
           quoted(keyLayout.indexName) + " WHERE " + where + " ORDER BY " +
           keyColumns(layout, key) + ",\"_recno\"" + (first ? " LIMIT 1" : "");
}

class SqliteScan final : public Scan {
  public:
    SqliteScan(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
               std::size_t order, Direction direction, Bound bound)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          order_(order),
          bound_(bound),
          statement_(connection_->db(), scanSql(*layout_, order, direction, bound)) {}

    void start(const char* anchorKey, std::int64_t anchorRecord, bool) override {
        statement_.reset();
        int parameter = 1;
        if (bound_ != Bound::None && order_ != kPhysicalOrder)
            parameter = bindKey(*layout_, statement_, parameter, order_, anchorKey);
        if (bound_ == Bound::RecordInclusive || bound_ == Bound::RecordExclusive)
            statement_.bindInt(parameter, anchorRecord);
    }

    bool step(Record& into, RowId& row) override {
        if (!judgingDamage(*connection_, *layout_, [&] { return statement_.step(); })) {
            statement_.reset();
            return false;
        }
        row = readRow(*layout_, statement_.get(), into);
        return true;
    }

    void finish() override { statement_.reset(); }

  private:
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::size_t order_;
    Bound bound_;
    Statement statement_;
};

class SqliteFieldRead final : public FieldRead {
  public:
    SqliteFieldRead(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                    std::size_t key, std::vector<std::size_t> fields)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          key_(key),
          fields_(std::move(fields)),
          statement_(connection_->db(), exactSql(*layout_, key, columnList(), true)) {}

    bool read(const char* values, Record& into) override {
        int parameter = 1;
        for (const auto& component : layout_->keys[key_].components) {
            const char* bytes = values + component.recordOffset;
            if (component.type == FieldType::Text) {
                statement_.bindBlob(parameter++, bytes, component.size);
            } else {
                statement_.bindInt(parameter++, readLittleEndian(bytes, component.size));
            }
        }
        const bool found = judgingDamage(*connection_, *layout_, [&] { return statement_.step(); });
        if (found) {
            for (std::size_t i = 0; i < fields_.size(); ++i)
                readColumn(*layout_, statement_.get(), static_cast<int>(i), fields_[i], into);
        }
        statement_.rewind();  // every key component is bound again by the next read
        return found;
    }

  private:
    std::string columnList() const {
        std::string list;
        for (const auto field : fields_)
            list += (list.empty() ? "" : ",") + quoted(layout_->fields[field].name);
        return list;
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::size_t key_;
    std::vector<std::size_t> fields_;
    Statement statement_;
};

// Binds the fields `fields` of record bytes to parameters first, first + 1, ...
void bindFieldsOf(const Layout& layout, Statement& statement, int first,
                  const std::vector<std::size_t>& fields, const char* recordBytes) {
    int parameter = first;
    for (const std::size_t field : fields) {
        const char* bytes = recordBytes + layout.offsets[field];
        if (layout.fields[field].type == FieldType::Text) {
            statement.bindBlob(parameter++, bytes, layout.fields[field].size);
        } else {
            statement.bindInt(parameter++, readLittleEndian(bytes, layout.fields[field].size));
        }
    }
}

class SqliteFieldScan final : public FieldScan {
  public:
    SqliteFieldScan(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                    std::size_t order, std::vector<std::size_t> equal,
                    std::vector<std::size_t> fields)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          equal_(std::move(equal)),
          fields_(std::move(fields)),
          statement_(connection_->db(), sql(order)) {}

    void read(const char* values, Record& into,
              const std::function<void(std::int64_t number)>& take) override {
        bindFieldsOf(*layout_, statement_, 1, equal_, values);
        try {
            while (judgingDamage(*connection_, *layout_, [&] { return statement_.step(); })) {
                for (std::size_t i = 0; i < fields_.size(); ++i)
                    readColumn(*layout_, statement_.get(), static_cast<int>(i) + 1, fields_[i],
                               into);
                take(sqlite3_column_int64(statement_.get(), 0));
            }
        } catch (...) {
            statement_.reset();
            throw;
        }
        statement_.reset();
    }

  private:
    // SELECT "_recno",<fields> FROM m [INDEXED BY "m.KEY"] WHERE e1=?1 AND ... ORDER BY <key>
    // (or "_recno"). Walking the key's index gives equal values in record-number order, since its
    // entries end with the record number; naming "_recno" after the key's columns would make
    // SQLite sort the whole run whenever an equal field is not a leading column of the key.
    std::string sql(std::size_t order) const {
        std::string sql = "SELECT \"_recno\"";
        for (const std::size_t field : fields_)
            sql += "," + quoted(layout_->fields[field].name);
        sql += " FROM " + quoted(layout_->member);
        if (order != kPhysicalOrder)
            sql += " INDEXED BY " + quoted(layout_->keys[order].indexName);
        for (std::size_t i = 0; i < equal_.size(); ++i)
            sql += std::string(i == 0 ? " WHERE " : " AND ") +
                   quoted(layout_->fields[equal_[i]].name) + "=?" + std::to_string(i + 1);
        return sql + " ORDER BY " +
               (order == kPhysicalOrder ? std::string("\"_recno\"") : keyColumns(*layout_, order));
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::vector<std::size_t> equal_;
    std::vector<std::size_t> fields_;
    Statement statement_;
};

class SqliteMember final : public Member {
  public:
    SqliteMember(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                 OpenMode mode)
        : connection_(std::move(connection)), layout_(std::move(layout)), mode_(mode) {}
    ~SqliteMember() override {
        if (const auto hold = Holds::of(mode_))
            connection_->release(layout_->member, *hold);
    }
    SqliteMember(const SqliteMember&) = delete;
    SqliteMember& operator=(const SqliteMember&) = delete;

    std::int64_t count() override {
        Statement& statement =
            prepared(countStatement_, "SELECT count(*) FROM " + quoted(layout_->member));
        judgingDamage(*connection_, *layout_, [&] { return statement.step(); });
        const auto count = sqlite3_column_int64(statement.get(), 0);
        statement.reset();
        return count;
    }

    bool readByKey(std::size_t key, const char* keyBytes, Record& into, RowId& row) override {
        Statement& statement = exactStatement(key);
        bindKey(*layout_, statement, 1, key, keyBytes);
        const bool found = judgingDamage(*connection_, *layout_, [&] { return statement.step(); });
        if (found)
            row = readRow(*layout_, statement.get(), into);
        statement.reset();
        return found;
    }

    bool readByNumber(std::int64_t number, Record& into, RowId& row) override {
        Statement& statement =
            prepared(byNumberStatement_, "SELECT " + selectList(*layout_) + " FROM " +
                                             quoted(layout_->member) + " WHERE \"_recno\"=?1");
        statement.bindInt(1, number);
        const bool found = judgingDamage(*connection_, *layout_, [&] { return statement.step(); });
        if (found)
            row = readRow(*layout_, statement.get(), into);
        statement.reset();
        return found;
    }

    std::int64_t insert(const Record& record) override {
        const Connection::StatementTurn turn(*connection_);
        std::string columns;
        std::string parameters;
        for (std::size_t i = 0; i < layout_->fields.size(); ++i) {
            columns += (i ? "," : "") + quoted(layout_->fields[i].name);
            parameters += (i ? ",?" : "?") + std::to_string(i + 1);
        }
        Statement& statement =
            prepared(insertStatement_, "INSERT INTO " + quoted(layout_->member) + "(" + columns +
                                           ") VALUES(" + parameters + ")");
        bindFields(*layout_, statement, record);
        try {
            statement.step();
        } catch (const Failure& failure) {
            failWrite(failure, record, 0);
        }
        statement.reset();
        return sqlite3_last_insert_rowid(connection_->db());
    }

    void insertNumbered(std::int64_t number, const Record& record) override {
        const Connection::StatementTurn turn(*connection_);
        std::string columns = "\"_recno\"";
        std::string parameters = "?1";
        for (std::size_t i = 0; i < layout_->fields.size(); ++i) {
            columns += "," + quoted(layout_->fields[i].name);
            parameters += ",?" + std::to_string(i + 2);
        }
        Statement statement(connection_->db(), "INSERT INTO " + quoted(layout_->member) + "(" +
                                                   columns + ") VALUES(" + parameters + ")");
        statement.bindInt(1, number);
        bindFields(*layout_, statement, record, 2);
        try {
            statement.step();
        } catch (const Failure& failure) {
            failWrite(failure, record, 0);
        }
        statement.reset();
    }

    std::int64_t highestNumber() override {
        // AUTOINCREMENT keeps the highest number given in sqlite_sequence, also after deletes.
        Statement statement(connection_->db(),
                            "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name=?1 "
                            "COLLATE NOCASE),0),coalesce((SELECT max(\"_recno\") FROM " +
                                quoted(layout_->member) + "),0))");
        statement.bindText(1, layout_->member);
        statement.step();
        const std::int64_t highest = sqlite3_column_int64(statement.get(), 0);
        statement.reset();
        return highest;
    }

    void reserveNumbers(std::int64_t number) override {
        // SQLite gives the number after the highest of its sequence and of the records there.
        if (number <= highestNumber())
            return;
        const Connection::StatementTurn turn(*connection_);
        Statement update(connection_->db(),
                         "UPDATE sqlite_sequence SET seq=?2 WHERE name=?1 COLLATE NOCASE");
        update.bindText(1, layout_->member);
        update.bindInt(2, number);
        update.step();
        update.reset();
        if (sqlite3_changes(connection_->db()) == 0) {
            Statement insert(connection_->db(),
                             "INSERT INTO sqlite_sequence(name,seq) VALUES(?1,?2)");
            insert.bindText(1, layout_->member);
            insert.bindInt(2, number);
            insert.step();
            insert.reset();
        }
    }

    bool update(const RowId& row, const Record& record) override {
        const Connection::StatementTurn turn(*connection_);
        std::string assignments;
        for (std::size_t i = 0; i < layout_->fields.size(); ++i) {
            assignments += quoted(layout_->fields[i].name) + "=?" + std::to_string(i + 1) + ",";
        }
        const auto next = std::to_string(layout_->fields.size() + 1);
        const auto after = std::to_string(layout_->fields.size() + 2);
        Statement& statement =
            prepared(updateStatement_, "UPDATE " + quoted(layout_->member) + " SET " + assignments +
                                           "\"_revision\"=\"_revision\"+1 WHERE \"_recno\"=?" +
                                           next + " AND \"_revision\"=?" + after);
        const int parameter = bindFields(*layout_, statement, record);
        statement.bindInt(parameter, row.number);
        statement.bindInt(parameter + 1, row.revision);
        try {
            statement.step();
        } catch (const Failure& failure) {
            failWrite(failure, record, row.number);
        }
        statement.reset();
        return sqlite3_changes(connection_->db()) != 0;
    }

    bool remove(const RowId& row) override {
        const Connection::StatementTurn turn(*connection_);
        Statement& statement =
            prepared(deleteStatement_, "DELETE FROM " + quoted(layout_->member) +
                                           " WHERE \"_recno\"=?1 AND \"_revision\"=?2");
        statement.bindInt(1, row.number);
        statement.bindInt(2, row.revision);
        judgingDamage(*connection_, *layout_, [&] { return statement.step(); });
        statement.reset();
        return sqlite3_changes(connection_->db()) != 0;
    }

    std::unique_ptr<Scan> scan(std::size_t order, Direction direction, Bound bound) override {
        return std::make_unique<SqliteScan>(connection_, layout_, order, direction, bound);
    }

    std::unique_ptr<FieldRead> fieldRead(std::size_t key,
                                         const std::vector<std::size_t>& fields) override {
        return std::make_unique<SqliteFieldRead>(connection_, layout_, key, fields);
    }

    std::unique_ptr<FieldScan> fieldScan(std::size_t order, const std::vector<std::size_t>& equal,
                                         const std::vector<std::size_t>& fields) override {
        return std::make_unique<SqliteFieldScan>(connection_, layout_, order, equal, fields);
    }

  private:
    Statement& prepared(std::unique_ptr<Statement>& slot, const std::string& sql) {
        if (!slot)
            slot = std::make_unique<Statement>(connection_->db(), sql);
        return *slot;
    }

    // Prepared once per key; the text of the statement is only built the first time.
    Statement& exactStatement(std::size_t key) {
        if (exactStatements_.size() < layout_->keys.size())
            exactStatements_.resize(layout_->keys.size());
        std::unique_ptr<Statement>& slot = exactStatements_[key];
        if (slot)
            return *slot;
        return prepared(slot, exactSql(*layout_, key, selectList(*layout_), false));
    }

    // Which unique key already holds the record's values (other than the record itself).
    std::string refusingKey(const Record& record, std::int64_t self) {
        std::vector<char> values;
        for (std::size_t key = 0; key < layout_->keys.size(); ++key) {
            if (!layout_->keys[key].unique)
                continue;
            Statement& statement = exactStatement(key);
            layout_->keyBytes(key, record.bytes().data(), values);
            bindKey(*layout_, statement, 1, key, values.data());
            bool clash = false;
            while (!clash && statement.step())
                clash = sqlite3_column_int64(statement.get(), 0) != self;
            statement.reset();
            if (clash)
                return layout_->keys[key].name;
        }
        return {};
    }

    // Turns a failed write into 40 with the refusing key when a unique key refused it; damage
    // SQLite met on the way is judged by failDamaged().
    [[noreturn]] void failWrite(const Failure& failure, const Record& record, std::int64_t self) {
        if (isCorrupt(failure))
            failDamaged(*connection_, *layout_, failure);
        if (isConstraint(failure)) {
            auto key = refusingKey(record, self);
            throw Failure{kDuplicateKey, 0, "a unique key refused the record: " + key,
                          std::move(key)};
        }
        throw failure;
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    OpenMode mode_;
    std::vector<std::unique_ptr<Statement>> exactStatements_;
    std::unique_ptr<Statement> insertStatement_;
    std::unique_ptr<Statement> updateStatement_;
    std::unique_ptr<Statement> deleteStatement_;
    std::unique_ptr<Statement> byNumberStatement_;
    std::unique_ptr<Statement> countStatement_;
};

}  // namespace

std::shared_ptr<Container> openContainer(const std::string& path, const ContainerAccess& access) {
    return Connection::forFile(path, access);
}

namespace {

// The checks of an open read one snapshot: outside a transaction of the connection, they run in
// a read transaction of their own, which SQLite begins at their first read, instead of each of
// their statements beginning and ending one (in a write-ahead log, each is a few system calls on
// the log's index).
class ReadSnapshot {
  public:
    explicit ReadSnapshot(Connection& connection)
        : connection_(connection), own_(sqlite3_get_autocommit(connection.db()) != 0) {
        if (own_) {
            const CachedStatement begin(connection_, "BEGIN DEFERRED");
            begin->step();
        }
    }
    ~ReadSnapshot() {
        if (own_ && sqlite3_get_autocommit(connection_.db()) == 0) {
            Statement& end = connection_.cached("ROLLBACK");  // it wrote nothing
            sqlite3_step(end.get());
            end.reset();
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

  private:
    Connection& connection_;
    bool own_;
};

}  // namespace

std::unique_ptr<Member> Connection::open(std::shared_ptr<const Layout> layout, OpenMode mode,
                                         std::chrono::milliseconds wait) {
    quiesce();
    setBusyWait(wait);
    try {
        {
            const ReadSnapshot snapshot(*this);
            if (!memberExists(*this, layout->member))
                fail(kFileNotFound, "no table " + layout->member);
            checkLayout(*this, *layout);
            checkKeysAtOpen(*this, *layout);
        }
        if (const auto hold = Holds::of(mode))
            acquire(layout->member, *hold, wait);
    } catch (...) {
        setBusyWait(kBusyWait);
        throw;
    }
    setBusyWait(kBusyWait);
    auto self = std::static_pointer_cast<Connection>(shared_from_this());
    return std::make_unique<SqliteMember>(std::move(self), std::move(layout), mode);
}

void Connection::create(const Layout& layout, bool /*makeContainer: the file is there*/) {
    ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
    if (memberExists(*this, layout.member))
        fail(kAccessDenied, "the table " + layout.member + " exists already");
    execute(createSql(layout));
    for (std::size_t key = 0; key < layout.keys.size(); ++key)
        execute(createIndexSql(layout, key));
    transaction.commit();
    // A member made new has sound keys, also where its file took over the identity (device
    // and inode) of a deleted file whose member was marked damaged.
    damagedKeys().clear(path_, layout.member);
}

void Connection::rebuildKeys(const Layout& layout) {
    if (!memberExists(*this, layout.member))
        fail(kFileNotFound, "no table " + layout.member);
    checkLayout(*this, layout);
    try {
        ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
        for (const auto& key : layout.keys)
            execute("REINDEX " + quoted(key.indexName));
        transaction.commit();
    } catch (const Failure& failure) {
        if (isConstraint(failure))
            fail(kDuplicateKey, failure.message);
        if (!isCorrupt(failure) || !recordsReadWhole(*this, layout))
            throw;
        replaceDamagedKeys(layout);
    }
    checkIntegrity(*this, layout);
    damagedKeys().clear(path_, layout.member);
}

void Connection::checkWhole(const Layout& layout) {
    quiesce();
    if (!memberExists(*this, layout.member))
        fail(kFileNotFound, "no table " + layout.member);
    checkLayout(*this, layout);
    checkIntegrity(*this, layout);
}

std::vector<std::string> Connection::holders() {
    // Every process of this machine whose descriptors this user may read and that has the
    // container file open, itself left out.
    struct stat container {};
    if (::stat(path_.c_str(), &container) != 0)
        return {};
    std::vector<std::string> found;
    const std::string self = std::to_string(getpid());
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return found;
    while (const dirent* process = ::readdir(processes)) {
        const std::string pid = process->d_name;
        if (pid.empty() || pid == self ||
            !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::string descriptors = "/proc/" + pid + "/fd";
        DIR* opened = ::opendir(descriptors.c_str());
        if (opened == nullptr)
            continue;
        bool holds = false;
        while (const dirent* descriptor = ::readdir(opened)) {
            struct stat file {};
            const std::string link = descriptors + "/" + descriptor->d_name;
            if (descriptor->d_name[0] != '.' && ::stat(link.c_str(), &file) == 0 &&
                file.st_dev == container.st_dev && file.st_ino == container.st_ino) {
                holds = true;
                break;
            }
        }
        ::closedir(opened);
        if (!holds)
            continue;
        std::string name;
        const std::string comm = "/proc/" + pid + "/comm";
        if (std::FILE* file = std::fopen(comm.c_str(), "r")) {
            std::array<char, 64> line{};
            if (std::fgets(line.data(), line.size(), file) != nullptr)
                name = std::string(line.data(), std::strcspn(line.data(), "\n"));
            std::fclose(file);
        }
        found.push_back("pid " + pid + " (" + name + ")");
    }
    ::closedir(processes);
    return found;
}

bool Connection::ownedByCaller() {
    struct stat container {};
    return ::stat(path_.c_str(), &container) == 0 && container.st_uid == geteuid();
}

void Connection::replaceDamagedKeys(const Layout& layout) {
    if (inTransaction_)
        fail(kKeysNeedRebuilding, "a damaged key cannot be replaced inside a transaction");
    quiesce();
    {
        ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Refuse);
        Statement version(db_, "PRAGMA schema_version");
        version.step();
        const std::int64_t schemaVersion = sqlite3_column_int64(version.get(), 0);
        version.reset();
        execute("PRAGMA writable_schema=ON");
        try {
            Statement detach(db_, "DELETE FROM sqlite_schema WHERE type='index' AND name=?1");
            for (const auto& key : layout.keys) {
                detach.bindText(1, key.indexName);
                detach.step();
                detach.reset();
            }
        } catch (const Failure&) {
            execute("PRAGMA writable_schema=RESET");
            throw;
        }
        // Off again, and this connection reads the schema afresh; the raised version makes every
        // other connection to the file do the same.
        execute("PRAGMA writable_schema=RESET");
        execute("PRAGMA schema_version=" + std::to_string(schemaVersion + 1));
        transaction.commit();
    }
    {
        ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Refuse);
        for (std::size_t key = 0; key < layout.keys.size(); ++key)
            execute(createIndexSql(layout, key));
        transaction.commit();
    }
    execute("VACUUM");  // writes the file anew without the detached pages
}

}  // namespace warden::tables::detail::sqlite
