// The PostgreSQL engine's member tables: schema, checks, reads, writes, scans and field reads;
// see postgresql_engine.h.
//
// Invariants: SQL text is built only from validated names (member, field and key names, and the
// container name, always quoted by quotedName()); every value is bound as a binary parameter of a
// prepared statement. Reads may be run again on a new session after a lost connection; writes
// are not (their outcome on the lost session is unknown).
#include "tables/postgresql/postgresql_engine.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "tables/errors.h"
#include "tables/postgresql/connection.h"

namespace warden::tables::detail::postgresql {
namespace {

using Retry = Connection::Retry;

// Rows read at a time by a QUICKSCAN run.
constexpr std::int64_t kBatch = 64;

// Folds only A to Z and leaves other bytes as they are, whatever the locale: "Orders" gives
// "orders". The table name relies on this, because quoted names keep their case in PostgreSQL and
// tableId() compares them exactly.
std::string lowerName(std::string_view name) {
    std::string result(name);
    for (auto& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

// What the SQL of one member on this engine needs beyond its layout.
struct Names {
    // columns runs parallel to layout.fields and indexes to layout.keys, so a field or key number
    // from the layout indexes straight into them. The layout itself is not kept, which is why
    // keyColumns() takes it again.
    Names(const Connection& connection, const Layout& layout)
        : schema(connection.location().schema), table(lowerName(layout.member)) {
        qualified = quotedName(schema) + "." + quotedName(table);
        for (const auto& field : layout.fields)
            columns.push_back(quotedName(upperName(field.name)));
        // Index names stay unquoted here because checkLayout() compares them with relname and
        // write() with the name in a failure. They are quoted where SQL is built from them, in
        // create() and rebuildKeys().
        for (const auto& key : layout.keys)
            indexes.push_back(table + "." + upperName(key.name));
        // The two system columns come first, so field i is found in result column i + 2. readRow()
        // and rowKeyBytes() count on this offset.
        selectList = "\"_recno\",\"_revision\"";
        for (const auto& column : columns)
            selectList += "," + column;
    }

    // "C1","C2": the key's columns in order.
    std::string keyColumns(const Layout& layout, std::size_t key) const {
        // The names are already quoted, so the list can go into SQL as it is; the order is that of
        // the key's components, not that of the record's fields.
        std::string list;
        for (const auto& component : layout.keys[key].components)
            list += (list.empty() ? "" : ",") + columns[component.field];
        return list;
    }

    // Unquoted, for use as a bound value in catalog queries and in messages.
    std::string schema;
    std::string table;
    // Schema and table, each quoted. It goes into SQL text and is also bound as the argument of
    // pg_get_serial_sequence(), which parses it as an identifier.
    std::string qualified;
    // Quoted column names, one per field in layout order.
    std::vector<std::string> columns;
    // Unquoted index names, one per key in layout order; a position found here is a key number.
    std::vector<std::string> indexes;
    std::string selectList;
};

// The spellings must be those format_type() returns, since checkLayout() compares them as strings:
// "int2" would create the same column as "smallint" but fail the check. Text is kept as bytea, so
// it compares byte by byte and no collation or encoding changes the order of keys.
std::string sqlType(const Field& field) {
    switch (field.type) {
        case FieldType::Text:
        case FieldType::LongText:
            return "bytea";
        case FieldType::Int16:
            return "smallint";
        case FieldType::Int32:
            return "integer";
    }
    return {};
}

// The column comment that keeps a field's declared type and width.
std::string declaredType(const Field& field) {
    // Text and LongText are both bytea columns, so this string alone tells them apart and keeps
    // the width: a Text of 20 gives "text 20", a LongText of 2000 gives "long text 2000". A
    // changed spelling would make checkLayout() refuse tables that already exist.
    switch (field.type) {
        case FieldType::Text:
            return "text " + std::to_string(field.size);
        case FieldType::Int16:
            return "short";
        case FieldType::Int32:
            return "long";
        case FieldType::LongText:
            return "long text " + std::to_string(field.size);
    }
    return {};
}

// The type must agree with the call that binds the value: kInt2Oid with addInt16(), kInt4Oid with
// addInt32(), kByteaOid with addBytes(). Values travel in binary form, so a mismatch would give
// the server the wrong number of bytes or another meaning.
Oid componentType(FieldType type) {
    switch (type) {
        case FieldType::Int16:
            return kInt2Oid;
        case FieldType::Int32:
            return kInt4Oid;
        case FieldType::Text:
        case FieldType::LongText:
            break;
    }
    return kByteaOid;
}

// Same order as the values bindKey() adds and as the numbered markers in exactSql(); the three
// have to change together.
std::vector<Oid> keyTypes(const Layout& layout, std::size_t key) {
    std::vector<Oid> types;
    for (const auto& component : layout.keys[key].components)
        types.push_back(componentType(component.type));
    return types;
}

// Appends the key's components to the parameters without clearing them, so the caller clears first
// and may add more values afterwards. keyBytes is in the key's own layout (keyOffset), not the
// record's. Text goes in at full width with its trailing blanks, just as bindFields() stores it;
// otherwise an equality test would miss the record.
void bindKey(const Layout& layout, Parameters& parameters, std::size_t key, const char* keyBytes) {
    for (const auto& component : layout.keys[key].components) {
        const char* bytes = keyBytes + component.keyOffset;
        switch (component.type) {
            case FieldType::Int16:
                parameters.addInt16(readLittleEndian(bytes, component.size));
                break;
            case FieldType::Int32:
                parameters.addInt32(readLittleEndian(bytes, component.size));
                break;
            case FieldType::Text:
            case FieldType::LongText:
                parameters.addBytes(bytes, component.size);
                break;
        }
    }
}

// One type per field in layout order, matching the values of bindFields() and the markers that
// insertSql() and updateSql() number from $1.
std::vector<Oid> fieldTypes(const Layout& layout) {
    std::vector<Oid> types;
    for (const auto& field : layout.fields)
        types.push_back(componentType(field.type));
    return types;
}

// Adds one value per field, in layout order, after whatever the parameters hold already.
// insertNumbered() uses that to put the record number in front, update() to put the row's number
// and revision behind.
void bindFields(const Layout& layout, Parameters& parameters, const Record& record) {
    const char* bytes = record.bytes().data();
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        const auto& field = layout.fields[i];
        switch (field.type) {
            case FieldType::Text:
                parameters.addBytes(bytes + layout.offsets[i], field.size);
                break;
            case FieldType::Int16:
                parameters.addInt16(readLittleEndian(bytes + layout.offsets[i], field.size));
                break;
            case FieldType::Int32:
                parameters.addInt32(readLittleEndian(bytes + layout.offsets[i], field.size));
                break;
            // A long text is taken from record.longText(), not from the record's fixed bytes.
            // Trailing blanks are dropped before storing: "ab" followed by three blanks is bound
            // as 2 bytes, and a text of blanks alone as 0 bytes.
            case FieldType::LongText: {
                std::string_view text = record.longText();
                while (!text.empty() && text.back() == ' ')
                    text.remove_suffix(1);
                parameters.addBytes(text.data(), text.size());
                break;
            }
        }
    }
}

// Copies result column `column` of `row` into the field `field` of `into`.
void readColumn(const Layout& layout, const Result& result, int row, int column, std::size_t field,
                Record& into) {
    // The inverse of bindFields() for one field. The column number is passed separately because
    // each query puts the fields at a different offset: 2 in selectList, 1 in PostgresFieldScan
    // and 0 in PostgresFieldRead.
    const auto& definition = layout.fields[field];
    char* target = into.bytes().data() + layout.offsets[field];
    switch (definition.type) {
        case FieldType::Text: {
            const auto value = result.bytes(row, column);
            // The field's width limits the copy, so a longer stored value cannot run into the next
            // field. A shorter one is filled with blanks: "abc" in a field of 5 copies 3 bytes and
            // sets 2 blanks.
            const auto size = std::min(value.size(), definition.size);
            // An empty view may have a null data pointer, which memcpy must not be given even for
            // a size of 0.
            if (size > 0)
                std::memcpy(target, value.data(), size);
            std::memset(target + size, ' ', definition.size - size);
            break;
        }
        case FieldType::Int16:
        case FieldType::Int32:
            writeLittleEndian(target, definition.size, result.integer(row, column));
            break;
        case FieldType::LongText:
            into.setLongText(result.bytes(row, column));
            break;
    }
}

// Fills a record from a row of selectList.
RowId readRow(const Layout& layout, const Result& result, int row, Record& into) {
    // Result columns 0 and 1 are "_recno" and "_revision", hence the 2 added to the field number.
    for (std::size_t i = 0; i < layout.fields.size(); ++i)
        readColumn(layout, result, row, static_cast<int>(i) + 2, i, into);
    // The revision read here is what update() and remove() later demand to find unchanged.
    return {result.integer(row, 0), result.integer(row, 1)};
}

// The key bytes of a row of selectList, in record layout.
void rowKeyBytes(const Layout& layout, const Result& result, int row, std::size_t key,
                 std::vector<char>& into) {
    // Writes the layout that bindKey() reads, so that a row already fetched can serve as the
    // anchor of the next batch.
    const auto& keyLayout = layout.keys[key];
    into.resize(keyLayout.width);
    for (const auto& component : keyLayout.components) {
        char* target = into.data() + component.keyOffset;
        const int column = static_cast<int>(component.field) + 2;
        if (component.type == FieldType::Text) {
            const auto value = result.bytes(row, column);
            const auto size = std::min(value.size(), component.size);
            if (size > 0)
                std::memcpy(target, value.data(), size);
            // Blanks fill the component up to its width, as in readColumn(), so the key compares
            // equal to the stored full-width value.
            std::memset(target + size, ' ', component.size - size);
        } else {
            // component.field counts the record's fields, while keyOffset counts bytes inside the
            // key; the value goes from the one position to the other.
            writeLittleEndian(target, component.size, result.integer(row, column));
        }
    }
}

// Makes a copy, so the string does not depend on the result it was read from.
std::string text(const Result& result, int row, int column) {
    return std::string(result.bytes(row, column));
}

// The member's table id, or 0 when the schema has no such table.
std::int64_t tableId(Connection& connection, const Names& names) {
    // Ordinary and partitioned tables count, while a view or sequence of the same name does not.
    // An oid is an unsigned 32-bit number, so it is cast to int8 to be read without a sign
    // problem. The value 0 can stand for "none" because PostgreSQL gives no table that oid.
    const Statement statement(connection,
                              "SELECT c.oid::int8 FROM pg_class c JOIN pg_namespace n ON "
                              "n.oid=c.relnamespace WHERE n.nspname=$1 AND c.relname=$2 AND "
                              "c.relkind IN ('r','p')",
                              {kTextOid, kTextOid});
    Parameters parameters;
    parameters.addText(names.schema);
    parameters.addText(names.table);
    const Result result = connection.run(statement, parameters, Retry::Yes);
    return result.rows() == 1 ? result.integer(0, 0) : 0;
}

// Whether the schema of a container exists.
bool schemaExists(Connection& connection, const std::string& schema) {
    // An aggregate without grouping returns one row even when nothing matches, so reading row 0
    // needs no check of the row count.
    const Statement statement(
        connection, "SELECT count(*)::int4 FROM pg_namespace WHERE nspname=$1", {kTextOid});
    Parameters parameters;
    parameters.addText(schema);
    return connection.run(statement, parameters, Retry::Yes).integer(0, 0) != 0;
}

// The stored columns and indexes of a member against its layout: 47 when they differ. The
// answer: whether every index is valid (46 otherwise, for the caller to raise or mend).
bool checkLayout(Connection& connection, const Layout& layout, const Names& names,
                 std::int64_t table) {
    // Both queries below take the table id as their single parameter, so it is bound once and used
    // twice.
    Parameters parameters;
    parameters.addInt64(table);
    // Columns are compared by position: "_recno" first, then the fields in layout order, then
    // "_revision", which is the order create() gives them. A column added by hand or stored in
    // another place therefore counts as a difference.
    std::vector<std::array<std::string, 3>> expected{{"_recno", "bigint", ""}};
    for (const auto& field : layout.fields)
        expected.push_back({upperName(field.name), sqlType(field), declaredType(field)});
    expected.push_back({"_revision", "bigint", ""});
    // System columns have numbers below 1 and dropped columns stay in the catalog marked as such,
    // so both are filtered out. A column without a comment reads as an empty string, which matches
    // the expectation for the two system columns of this engine.
    const Statement columns(connection,
                            "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), "
                            "coalesce(col_description(a.attrelid, a.attnum), '') FROM "
                            "pg_attribute a WHERE a.attrelid=$1::oid AND a.attnum>0 AND NOT "
                            "a.attisdropped ORDER BY a.attnum",
                            {kInt8Oid});
    const Result stored = connection.run(columns, parameters, Retry::Yes);
    // The counts are compared first; the loop then indexes expected by row number and cannot run
    // past its end.
    bool same = stored.rows() == static_cast<int>(expected.size());
    for (int row = 0; same && row < stored.rows(); ++row) {
        const auto& want = expected[static_cast<std::size_t>(row)];
        same = text(stored, row, 0) == want[0] && text(stored, row, 1) == want[1] &&
               text(stored, row, 2) == want[2];
    }
    if (!same) {
        fail(kInvalidRecordDeclaration,
             "the stored columns of " + layout.member + " differ from its definition");
    }

    // For each index except the primary key: its name, whether it is unique, whether it is usable,
    // and its columns joined by commas in index order. WITH ORDINALITY keeps that order, which a
    // plain join with pg_attribute would not promise.
    const Statement indexes(
        connection,
        "SELECT ic.relname::text, x.indisunique, x.indisvalid AND x.indisready AND x.indislive, "
        "(SELECT string_agg(a.attname::text, ',' ORDER BY k.ord) FROM unnest(x.indkey::int2[]) "
        "WITH ORDINALITY AS k(attnum, ord) JOIN pg_attribute a ON a.attrelid=x.indrelid AND "
        "a.attnum=k.attnum) FROM pg_index x JOIN pg_class ic ON ic.oid=x.indexrelid WHERE "
        "x.indrelid=$1::oid AND NOT x.indisprimary",
        {kInt8Oid});
    const Result found = connection.run(indexes, parameters, Retry::Yes);
    bool valid = true;
    std::size_t matched = 0;
    for (int row = 0; row < found.rows(); ++row) {
        const auto name = text(found, row, 0);
        // An unknown name makes find() return the end, so key becomes the number of keys and the
        // next test fails. An index that is not part of the definition is thus refused like one
        // that differs.
        const auto key = static_cast<std::size_t>(
            std::find(names.indexes.begin(), names.indexes.end(), name) - names.indexes.begin());
        bool matches = key < layout.keys.size();
        if (matches) {
            std::string want;
            for (const auto& component : layout.keys[key].components)
                want += (want.empty() ? "" : ",") + upperName(layout.fields[component.field].name);
            // An index that allows duplicates has "_recno" as its last column, as create() builds
            // it: a key on NAME must read "NAME,_recno". A unique key reads just "NAME".
            if (!layout.keys[key].unique)
                want += ",_recno";
            // In binary form a boolean is a single byte, 1 for true, so it is compared with that
            // byte and not with "t".
            const bool unique = found.bytes(row, 1) == std::string_view("\1", 1);
            matches = text(found, row, 3) == want && unique == layout.keys[key].unique;
        }
        if (!matches) {
            fail(kInvalidRecordDeclaration,
                 "the stored keys of " + layout.member + " differ from its definition");
        }
        ++matched;
        // An unusable index is noted but does not end the loop, so a wrong definition in a later
        // row still raises its own error first.
        valid = valid && found.bytes(row, 2) == std::string_view("\1", 1);
    }
    // Every row that got here matched a key, and index names are unique within a schema, so a
    // lower count means that some key has no index.
    if (matched != layout.keys.size()) {
        fail(kInvalidRecordDeclaration,
             "the stored keys of " + layout.member + " differ from its definition");
    }
    return valid;
}

// SELECT ... in one order from one kind of bound, at most $n records. Records in key order are
// compared as the tuple (key columns, "_recno"), so ties come in record-number order.
std::string marker(std::size_t number) {
    // Given to runClauses() so that it writes parameters in PostgreSQL's form: 3 gives "$3".
    return "$" + std::to_string(number);
}

// SELECT ... in one order from one kind of bound, at most $n records; `types` gets the types
// of the parameters.
std::string scanSql(const Layout& layout, const Names& names, std::size_t order,
                    Direction direction, Bound bound, std::vector<Oid>& types) {
    // Parameters come in a fixed order: key columns, record number, limit, with those left out
    // that the bound does not need. A key of two columns with RecordExclusive gives $1 and $2 for
    // the key, $3 for the record number and $4 for the limit. start(), step() and fetch() bind in
    // this same order.
    std::vector<std::string> columns;
    if (order != kPhysicalOrder) {
        for (const auto& component : layout.keys[order].components)
            columns.push_back(names.columns[component.field]);
        if (bound != Bound::None)
            types = keyTypes(layout, order);
    }
    // In physical order there are no key columns, so the record number is the first parameter here
    // and the limit the second.
    if (bound == Bound::RecordInclusive || bound == Bound::RecordExclusive)
        types.push_back(kInt8Oid);
    // The limit has to stay last, because the statement takes its number from types.size() and
    // fetch() adds its value after the others.
    types.push_back(kInt8Oid);  // the limit
    return "SELECT " + names.selectList + " FROM " + names.qualified +
           runClauses(std::move(columns), direction, bound, marker) + " LIMIT $" +
           std::to_string(types.size());
}

// SELECT <columns> ... WHERE k1=$1 AND ... ORDER BY <key>,"_recno" LIMIT 1.
std::string exactSql(const Layout& layout, const Names& names, std::size_t key,
                     const std::string& columns) {
    // For a key on A and B the conditions are "A"=$1 AND "B"=$2. When several records share the
    // key, the order by "_recno" with LIMIT 1 picks the one with the lowest record number.
    std::string where;
    const auto& components = layout.keys[key].components;
    for (std::size_t i = 0; i < components.size(); ++i)
        where +=
            (i ? " AND " : "") + names.columns[components[i].field] + "=$" + std::to_string(i + 1);
    return "SELECT " + columns + " FROM " + names.qualified + " WHERE " + where + " ORDER BY " +
           names.keyColumns(layout, key) + ",\"_recno\" LIMIT 1";
}

// One run through a member in one order and direction. start() fetches from the anchor, step()
// hands out the rows and, for a pending run, fetches the next batch after the last row, and
// finish() drops the batch and any snapshot. A run that is not pending fetches a single record.
class PostgresScan final : public Scan {
  public:
    // first_ is prepared by statement(), which reads the connection, layout, names, order and
    // direction, so those members have to be declared, and thereby initialised, before it.
    PostgresScan(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                 std::shared_ptr<const Names> names, std::size_t order, Direction direction,
                 Bound bound)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          names_(std::move(names)),
          order_(order),
          direction_(direction),
          bound_(bound),
          first_(statement(bound)) {}
    // Leaves the snapshot if the scan is dropped in the middle of a run.
    ~PostgresScan() override { finish(); }
    PostgresScan(const PostgresScan&) = delete;
    PostgresScan& operator=(const PostgresScan&) = delete;

    // A scan can be started again with another anchor: finish() first discards the old batch and
    // leaves the old snapshot, while the prepared statements are kept.
    void start(const char* anchorKey, std::int64_t anchorRecord, bool pending) override {
        finish();
        pending_ = pending;
        // Batches are separate queries, so a pending run needs a snapshot for them to see one
        // state of the table. Inside a running transaction none is entered, and inSnapshot_ stays
        // false so that finish() does not leave one either.
        if (pending_ && !connection_->inTransaction()) {
            connection_->enterSnapshot();
            inSnapshot_ = true;
        }
        parameters_.clear();
        // anchorKey is read just for a bounded run in key order; for other runs its value does not
        // matter.
        if (bound_ != Bound::None && order_ != kPhysicalOrder)
            bindKey(*layout_, parameters_, order_, anchorKey);
        if (bound_ == Bound::RecordInclusive || bound_ == Bound::RecordExclusive)
            parameters_.addInt64(anchorRecord);
        // The bound values must be in place by now, since fetch() appends the limit behind them.
        fetch(first_);
    }

    // Returns false at the end of the run and then leaves into and row untouched. Rows already
    // fetched are served without a query.
    bool step(Record& into, RowId& row) override {
        if (next_ >= batch_.rows()) {
            // A batch shorter than kBatch was the last one. 130 records come as 64, 64 and 2, and
            // the run ends without a further query; 128 records need a third query, which returns
            // nothing. A run that is not pending ends after its one record.
            if (!pending_ || batch_.rows() < kBatch)
                return false;
            // The next batch, after the batch's last record, in the same snapshot.
            const int last = batch_.rows() - 1;
            parameters_.clear();
            if (order_ != kPhysicalOrder) {
                // The last row's key is copied out into lastKey_ before fetch() replaces the batch
                // it comes from.
                rowKeyBytes(*layout_, batch_, last, order_, lastKey_);
                bindKey(*layout_, parameters_, order_, lastKey_.data());
            }
            // Added after the key columns, so that records with equal keys are told apart by
            // number and a batch may end in the middle of them without skipping or repeating one.
            parameters_.addInt64(batch_.integer(last, 0));
            // Prepared when a run first needs a second batch, then kept for later runs too: its
            // SQL depends on order and direction, which stay the same for the life of the scan.
            if (!following_)
                following_ = std::make_unique<Statement>(statement(Bound::RecordExclusive));
            fetch(*following_);
            // Happens when the previous batch was exactly full and nothing follows it.
            if (batch_.rows() == 0)
                return false;
        }
        row = readRow(*layout_, batch_, next_++, into);
        return true;
    }

    // May be called repeatedly: start(), the destructor and the caller each do so, and a second
    // call finds nothing left to do.
    void finish() override {
        batch_ = Result();
        next_ = 0;
        if (inSnapshot_) {
            // Cleared before the call, so that a failure in leaveSnapshot() does not lead to
            // leaving the same snapshot twice.
            inSnapshot_ = false;
            connection_->leaveSnapshot();
        }
    }

  private:
    Statement statement(Bound bound) {
        std::vector<Oid> types;
        // scanSql() fills types as it builds the text, so it must have run before types is moved
        // into the statement.
        auto sql = scanSql(*layout_, *names_, order_, direction_, bound, types);
        return Statement(*connection_, std::move(sql), std::move(types));
    }

    void fetch(const Statement& statement) {
        // The last parameter, matching the LIMIT marker that scanSql() puts at the end.
        parameters_.addInt64(pending_ ? kBatch : 1);
        batch_ = connection_->run(statement, parameters_, Retry::Yes);
        next_ = 0;
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::shared_ptr<const Names> names_;
    std::size_t order_;
    Direction direction_;
    Bound bound_;
    // Starts a run at the bound given to the constructor; must stay declared below the members
    // that statement() reads.
    Statement first_;
    // Null until a run first goes past a full batch.
    std::unique_ptr<Statement> following_;
    Parameters parameters_;
    std::vector<char> lastKey_;
    Result batch_;
    // The row of batch_ that step() hands out next.
    int next_ = 0;
    // True for a run that will read on, which fetches kBatch records at a time instead of 1.
    bool pending_ = false;
    // True just while this scan itself has entered a snapshot that it must leave.
    bool inSnapshot_ = false;
};

// Reads selected fields of one record by its full key. The SELECT list holds exactly those fields
// in the order of fields_, without record number or revision, so result column i belongs to
// fields_[i].
class PostgresFieldRead final : public FieldRead {
  public:
    // names is needed only while the SQL is built, so a reference is enough. columnList() reads
    // fields_, which is why statement_ is declared after it.
    PostgresFieldRead(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                      const Names& names, std::size_t key, std::vector<std::size_t> fields)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          key_(key),
          fields_(std::move(fields)),
          statement_(*connection_, exactSql(*layout_, names, key, columnList(names)),
                     keyTypes(*layout_, key)) {}

    bool read(const char* values, Record& into) override {
        parameters_.clear();
        // values is laid out like a record, while bindKey() expects key layout, so the key is
        // first gathered into keyBytes_.
        layout_->keyBytes(key_, values, keyBytes_);
        bindKey(*layout_, parameters_, key_, keyBytes_.data());
        const Result result = connection_->run(statement_, parameters_, Retry::Yes);
        if (result.rows() == 0)
            return false;
        // Fields that were not asked for keep whatever into held before.
        for (std::size_t i = 0; i < fields_.size(); ++i)
            readColumn(*layout_, result, 0, static_cast<int>(i), fields_[i], into);
        return true;
    }

  private:
    // Runs during construction, when connection_, layout_, key_ and fields_ are set but statement_
    // is not.
    std::string columnList(const Names& names) const {
        std::string list;
        for (const auto field : fields_)
            list += (list.empty() ? "" : ",") + names.columns[field];
        return list;
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::size_t key_;
    std::vector<std::size_t> fields_;
    Statement statement_;
    Parameters parameters_;
    std::vector<char> keyBytes_;
};

// Reads selected fields of all records whose equal_ fields have given values, in a chosen order.
// There is no LIMIT: the whole result is fetched by one query and held in memory while the rows
// are passed on.
class PostgresFieldScan final : public FieldScan {
  public:
    PostgresFieldScan(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                      const Names& names, std::size_t order, std::vector<std::size_t> equal,
                      std::vector<std::size_t> fields)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          equal_(std::move(equal)),
          fields_(std::move(fields)),
          statement_(*connection_, sql(names, order), equalTypes()) {}

    // The same record is overwritten for each row, so take must use or copy the fields before it
    // returns. When nothing matches, take is not called and into stays as it was.
    void read(const char* values, Record& into,
              const std::function<void(std::int64_t number)>& take) override {
        parameters_.clear();
        for (const std::size_t field : equal_) {
            // The values are found at the fields' offsets in the record, unlike the key offsets
            // bindKey() uses, so the fields to compare need not form a key.
            const char* bytes = values + layout_->offsets[field];
            switch (layout_->fields[field].type) {
                case FieldType::Int16:
                    parameters_.addInt16(readLittleEndian(bytes, layout_->fields[field].size));
                    break;
                case FieldType::Int32:
                    parameters_.addInt32(readLittleEndian(bytes, layout_->fields[field].size));
                    break;
                case FieldType::Text:
                case FieldType::LongText:
                    // Compared at full width with trailing blanks, the form in which bindFields()
                    // stores a Text field.
                    parameters_.addBytes(bytes, layout_->fields[field].size);
                    break;
            }
        }
        const Result result = connection_->run(statement_, parameters_, Retry::Yes);
        for (int row = 0; row < result.rows(); ++row) {
            // Column 0 is the record number, so field i of the selection is in column i + 1.
            for (std::size_t i = 0; i < fields_.size(); ++i)
                readColumn(*layout_, result, row, static_cast<int>(i) + 1, fields_[i], into);
            take(result.integer(row, 0));
        }
    }

  private:
    // With one field A to compare, one field B to read and physical order, the result is SELECT
    // "_recno","B" FROM ... WHERE "A"=$1 ORDER BY "_recno". Without fields to compare the WHERE is
    // left out and the whole table is read.
    std::string sql(const Names& names, std::size_t order) const {
        std::string sql = "SELECT \"_recno\"";
        for (const std::size_t field : fields_)
            sql += "," + names.columns[field];
        sql += " FROM " + names.qualified;
        for (std::size_t i = 0; i < equal_.size(); ++i)
            sql += std::string(i == 0 ? " WHERE " : " AND ") + names.columns[equal_[i]] + "=$" +
                   std::to_string(i + 1);
        sql += " ORDER BY ";
        if (order != kPhysicalOrder)
            sql += names.keyColumns(*layout_, order) + ",";
        return sql + "\"_recno\"";
    }

    // Follows the order of equal_, as do the markers in sql() and the values bound in read().
    std::vector<Oid> equalTypes() const {
        std::vector<Oid> types;
        for (const std::size_t field : equal_)
            types.push_back(componentType(layout_->fields[field].type));
        return types;
    }

    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::vector<std::size_t> equal_;
    std::vector<std::size_t> fields_;
    Statement statement_;
    Parameters parameters_;
};

// An open member. Its common statements are prepared once at opening, and its methods fill the one
// parameters_ object, so each begins by clearing it and two calls must not overlap. Scans and
// field reads get parameters of their own but share the connection.
class PostgresMember final : public Member {
  public:
    PostgresMember(std::shared_ptr<Connection> connection, std::shared_ptr<const Layout> layout,
                   std::shared_ptr<const Names> names, OpenMode mode)
        : connection_(std::move(connection)),
          layout_(std::move(layout)),
          names_(std::move(names)),
          mode_(mode),
          unique_(std::any_of(layout_->keys.begin(), layout_->keys.end(),
                              [](const Layout::KeyLayout& key) { return key.unique; })),
          count_(*connection_, "SELECT count(*) FROM " + names_->qualified, {}),
          byNumber_(*connection_,
                    "SELECT " + names_->selectList + " FROM " + names_->qualified +
                        " WHERE \"_recno\"=$1",
                    {kInt8Oid}),
          insert_(*connection_, insertSql(), fieldTypes(*layout_)),
          update_(*connection_, updateSql(), withRow(fieldTypes(*layout_))),
          remove_(*connection_,
                  "DELETE FROM " + names_->qualified + " WHERE \"_recno\"=$1 AND \"_revision\"=$2",
                  {kInt8Oid, kInt8Oid}) {
        // Filled in key order, so readByKey() can index exact_ with the key's number.
        for (std::size_t key = 0; key < layout_->keys.size(); ++key) {
            exact_.emplace_back(*connection_, exactSql(*layout_, *names_, key, names_->selectList),
                                keyTypes(*layout_, key));
        }
    }
    // Gives back the hold that Connection::open() acquired for the same mode; a mode without a
    // hold has nothing to release.
    ~PostgresMember() override {
        if (const auto hold = Holds::of(mode_))
            connection_->release(layout_->member, *hold);
    }
    PostgresMember(const PostgresMember&) = delete;
    PostgresMember& operator=(const PostgresMember&) = delete;

    std::int64_t count() override {
        parameters_.clear();
        const Result result = connection_->run(count_, parameters_, Retry::Yes);
        return result.integer(0, 0);
    }

    // Where the key allows duplicates, the record with the lowest number is returned. Without a
    // match the answer is false and into and row are not changed.
    bool readByKey(std::size_t key, const char* keyBytes, Record& into, RowId& row) override {
        parameters_.clear();
        bindKey(*layout_, parameters_, key, keyBytes);
        const Result result = connection_->run(exact_[key], parameters_, Retry::Yes);
        if (result.rows() == 0)
            return false;
        row = readRow(*layout_, result, 0, into);
        return true;
    }

    bool readByNumber(std::int64_t number, Record& into, RowId& row) override {
        parameters_.clear();
        parameters_.addInt64(number);
        const Result result = connection_->run(byNumber_, parameters_, Retry::Yes);
        if (result.rows() == 0)
            return false;
        row = readRow(*layout_, result, 0, into);
        return true;
    }

    // Returns the number the identity column gave the record, which the statement's RETURNING
    // clause delivers as the single column. The revision starts at the column's default, 0.
    std::int64_t insert(const Record& record) override {
        connection_->meetArmedFault();
        parameters_.clear();
        bindFields(*layout_, parameters_, record);
        const Result result = write(insert_);
        return result.integer(0, 0);
    }

    // Stores a record under a number the caller chooses, which the identity column accepts because
    // create() declares it BY DEFAULT. The identity's sequence does not move, so reserveNumbers()
    // has to follow before insert() is used, or the sequence may give out a number that is already
    // taken.
    void insertNumbered(std::int64_t number, const Record& record) override {
        connection_->meetArmedFault();
        std::string columns = "\"_recno\"";
        std::string values = "$1";
        for (std::size_t i = 0; i < names_->columns.size(); ++i) {
            columns += "," + names_->columns[i];
            // $1 is the record number, so field i takes marker i + 2.
            values += ",$" + std::to_string(i + 2);
        }
        std::vector<Oid> types{kInt8Oid};
        for (const Oid type : fieldTypes(*layout_))
            types.push_back(type);
        const Statement statement(
            *connection_,
            "INSERT INTO " + names_->qualified + "(" + columns + ") VALUES(" + values + ")", types);
        parameters_.clear();
        parameters_.addInt64(number);
        bindFields(*layout_, parameters_, record);
        write(statement);
    }

    // Takes the larger of two numbers, each 0 when there is none. With the sequence at 10 and a
    // copied record 25 the answer is 25; with the sequence at 10 and the highest records deleted
    // it is still 10; a new, empty table gives 0.
    std::int64_t highestNumber() override {
        // The identity's sequence: the last number it gave (none while it gave none), or a
        // higher number a copy put in itself.
        const Statement statement(
            *connection_,
            "SELECT greatest(coalesce(pg_sequence_last_value(pg_get_serial_sequence($1,'_recno')"
            "::regclass),0),coalesce((SELECT max(\"_recno\") FROM " +
                names_->qualified + "),0))::int8",
            {kTextOid});
        parameters_.clear();
        // Bound in its quoted form, because the function parses its first argument as an
        // identifier and would fold unquoted capitals.
        parameters_.addText(names_->qualified);
        return connection_->run(statement, parameters_, Retry::Yes).integer(0, 0);
    }

    void reserveNumbers(std::int64_t number) override {
        // An identity sequence starts at 1, and setval() refuses a value below its minimum.
        if (number <= 0)
            return;
        // The sequence alone gives the numbers: records put in under their own numbers did not
        // move it.
        const Statement statement(
            *connection_,
            "SELECT setval(pg_get_serial_sequence($1,'_recno'),greatest($2,coalesce("
            "pg_sequence_last_value(pg_get_serial_sequence($1,'_recno')::regclass),0)),true)::int8",
            {kTextOid, kInt8Oid});
        parameters_.clear();
        parameters_.addText(names_->qualified);
        parameters_.addInt64(number);
        connection_->run(statement, parameters_, Retry::No);
    }

    // Succeeds only if the stored revision is still the one in row; false means the record is gone
    // or was changed since it was read. A success raises the stored revision by 1, say from 3 to
    // 4, so the same RowId will not match a second time.
    bool update(const RowId& row, const Record& record) override {
        connection_->meetArmedFault();
        parameters_.clear();
        bindFields(*layout_, parameters_, record);
        // Number and revision follow the fields, as updateSql() and withRow() expect.
        parameters_.addInt64(row.number);
        parameters_.addInt64(row.revision);
        return write(update_).changed() != 0;
    }

    // Checks the revision like update(), so a record changed since it was read is not deleted and
    // the answer is false. A delete cannot violate a unique key, so it does not need write().
    bool remove(const RowId& row) override {
        connection_->meetArmedFault();
        parameters_.clear();
        parameters_.addInt64(row.number);
        parameters_.addInt64(row.revision);
        return connection_->run(remove_, parameters_, Retry::No).changed() != 0;
    }

    std::unique_ptr<Scan> scan(std::size_t order, Direction direction, Bound bound) override {
        return std::make_unique<PostgresScan>(connection_, layout_, names_, order, direction,
                                              bound);
    }

    std::unique_ptr<FieldRead> fieldRead(std::size_t key,
                                         const std::vector<std::size_t>& fields) override {
        return std::make_unique<PostgresFieldRead>(connection_, layout_, *names_, key, fields);
    }

    std::unique_ptr<FieldScan> fieldScan(std::size_t order, const std::vector<std::size_t>& equal,
                                         const std::vector<std::size_t>& fields) override {
        return std::make_unique<PostgresFieldScan>(connection_, layout_, *names_, order, equal,
                                                   fields);
    }

  private:
    // Adds the types of the record number and the revision, both bigint, which stand last in
    // updateSql().
    static std::vector<Oid> withRow(std::vector<Oid> types) {
        types.push_back(kInt8Oid);
        types.push_back(kInt8Oid);
        return types;
    }

    // Two fields A and B give ("A","B") VALUES($1,$2). "_recno" and "_revision" are left to their
    // defaults.
    std::string insertSql() const {
        std::string columns;
        std::string values;
        for (std::size_t i = 0; i < names_->columns.size(); ++i) {
            columns += (i ? "," : "") + names_->columns[i];
            values += (i ? ",$" : "$") + std::to_string(i + 1);
        }
        return "INSERT INTO " + names_->qualified + "(" + columns + ") VALUES(" + values +
               ") RETURNING \"_recno\"";
    }

    // Each assignment ends in a comma because the one for "_revision" always follows. Two fields A
    // and B give SET "A"=$1,"B"=$2,"_revision"="_revision"+1 WHERE "_recno"=$3 AND "_revision"=$4.
    std::string updateSql() const {
        std::string assignments;
        for (std::size_t i = 0; i < names_->columns.size(); ++i)
            assignments += names_->columns[i] + "=$" + std::to_string(i + 1) + ",";
        const auto count = names_->columns.size();
        return "UPDATE " + names_->qualified + " SET " + assignments +
               "\"_revision\"=\"_revision\"+1 WHERE \"_recno\"=$" + std::to_string(count + 1) +
               " AND \"_revision\"=$" + std::to_string(count + 2);
    }

    // A write that a unique key may refuse: alone inside a transaction, so that the refusal
    // leaves the transaction usable; 40 names the key.
    Result write(const Statement& statement) {
        // Expects parameters_ to be filled already. Writes use Retry::No, as a repeated insert
        // could store the record twice.
        try {
            return unique_ ? connection_->runAlone(statement, parameters_, Retry::No)
                           : connection_->run(statement, parameters_, Retry::No);
        } catch (Failure& failure) {
            if (failure.error == kDuplicateKey) {
                // The failure arrives with the name of the index, such as "orders.BYNAME", and
                // leaves with the key's name from the layout. An index that belongs to no key,
                // such as the primary key's, gives an empty name.
                const auto index =
                    std::find(names_->indexes.begin(), names_->indexes.end(), failure.key) -
                    names_->indexes.begin();
                failure.key = static_cast<std::size_t>(index) < layout_->keys.size()
                                  ? layout_->keys[static_cast<std::size_t>(index)].name
                                  : std::string();
                failure.message = "a unique key refused the record: " + failure.key;
            }
            // Rethrows the same object, which was caught by reference, so the caller sees the
            // changed key and message. Other errors pass through unaltered.
            throw;
        }
    }

    // The statements below are prepared on this connection with SQL made from layout_ and names_,
    // so these members must stay declared before them.
    std::shared_ptr<Connection> connection_;
    std::shared_ptr<const Layout> layout_;
    std::shared_ptr<const Names> names_;
    OpenMode mode_;
    // Whether at least one key is unique; decides in write() between runAlone() and run().
    bool unique_;
    Statement count_;
    Statement byNumber_;
    Statement insert_;
    Statement update_;
    Statement remove_;
    // One statement per key, at the key's number.
    std::vector<Statement> exact_;
    Parameters parameters_;
};

}  // namespace

std::shared_ptr<Container> openContainer(const std::string& location) {
    return Connection::forLocation(parseLocation(location));
}

// The table and its layout are checked before the hold is acquired, so a member that is missing or
// does not match fails at once, without waiting for other sessions and without leaving a hold
// behind.
std::unique_ptr<Member> Connection::open(std::shared_ptr<const Layout> layout, OpenMode mode,
                                         std::chrono::milliseconds wait) {
    quiesce();
    auto names = std::make_shared<const Names>(*this, *layout);
    const auto table = tableId(*this, *names);
    if (table == 0)
        fail(kFileNotFound, "no table " + layout->member + " in schema " + location_.schema);
    // A layout that differs raises its own error inside checkLayout(); false means that the
    // definition fits but an index is unusable, which rebuildKeys() can mend.
    if (!checkLayout(*this, *layout, *names, table))
        fail(kKeysNeedRebuilding, "a key of " + layout->member + " is not valid");
    if (const auto hold = Holds::of(mode))
        acquire(layout->member, *hold, wait);
    // The member shares ownership of the connection, which therefore lives at least as long as the
    // member does.
    auto self = std::static_pointer_cast<Connection>(shared_from_this());
    return std::make_unique<PostgresMember>(std::move(self), std::move(layout), std::move(names),
                                            mode);
}

// Builds exactly what checkLayout() later expects, so a change to column order, types, comments or
// indexes has to be made in both. PostgreSQL can roll back such statements, so the transaction
// keeps a half-made table from remaining; if the caller's transaction is running, the work becomes
// part of it.
void Connection::create(const Layout& layout, bool makeContainer) {
    quiesce();
    const Names names(*this, layout);
    ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
    if (tableId(*this, names) != 0)
        fail(kAccessDenied, "the table " + layout.member + " exists already");
    // Without makeContainer a missing schema is an error; with it, the next command creates the
    // schema.
    if (!makeContainer && !schemaExists(*this, names.schema))
        fail(kFileNotFound, "no schema " + names.schema);
    command("CREATE SCHEMA IF NOT EXISTS " + quotedName(names.schema));
    // BY DEFAULT, not ALWAYS, so that insertNumbered() can supply its own record numbers. The
    // primary key on "_recno" also serves reads by number and scans in physical order.
    std::string sql = "CREATE TABLE " + names.qualified +
                      "(\"_recno\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    for (std::size_t i = 0; i < layout.fields.size(); ++i)
        sql += "," + names.columns[i] + " " + sqlType(layout.fields[i]) + " NOT NULL";
    // "_revision" comes last, after the fields, where checkLayout() looks for it. The default of 0
    // is what the insert statements rely on, as they do not name the column.
    command(sql + ",\"_revision\" bigint NOT NULL DEFAULT 0)");
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        // COMMENT takes no bound parameters, so the text is put into the statement. declaredType()
        // yields fixed words and a number, with no quote that would need doubling.
        command("COMMENT ON COLUMN " + names.qualified + "." + names.columns[i] + " IS '" +
                declaredType(layout.fields[i]) + "'");
    }
    for (std::size_t key = 0; key < layout.keys.size(); ++key) {
        const bool unique = layout.keys[key].unique;
        // "_recno" is added to an index that allows duplicates, so that it holds the full order
        // scans ask for. In a unique index it would defeat the purpose: two records with equal
        // keys differ in number and would both be accepted.
        command(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                quotedName(names.indexes[key]) + " ON " + names.qualified + "(" +
                names.keyColumns(layout, key) + (unique ? ")" : ",\"_recno\")"));
    }
    transaction.commit();
}

// Makes the same checks as open(), with the same errors, but takes no hold and prepares no member
// statements.
void Connection::checkWhole(const Layout& layout) {
    quiesce();
    const Names names(*this, layout);
    const auto table = tableId(*this, names);
    if (table == 0)
        fail(kFileNotFound, "no table " + layout.member + " in schema " + location_.schema);
    if (!checkLayout(*this, layout, names, table))
        fail(kKeysNeedRebuilding, "a key of " + layout.member + " is not valid");
}

std::vector<std::string> Connection::holders() {
    // The other sessions that hold one of the schema's table holds (advisory locks whose first
    // key is the schema's).
    quiesce();
    // Advisory locks taken with two 32-bit keys show the first as classid and have objsubid 2.
    // classid is an unsigned oid while the key is signed, so the sum and remainder convert it: -1
    // becomes 4294967295 and 5 stays 5. pg_locks covers the whole server, hence the test for the
    // current database. DISTINCT gives one row to a session that holds several tables.
    const Statement statement(
        *this,
        "SELECT DISTINCT a.pid::int8, coalesce(a.usename::text,''), "
        "coalesce(a.application_name,''), coalesce(a.client_hostname, host(a.client_addr), "
        "'local') FROM pg_locks l JOIN pg_stat_activity a ON a.pid=l.pid WHERE "
        "l.locktype='advisory' AND l.database=(SELECT oid FROM pg_database WHERE "
        "datname=current_database()) AND l.classid=(($1::int8+4294967296) % 4294967296)::oid "
        "AND l.objsubid=2 AND l.pid<>pg_backend_pid() ORDER BY 1",
        {kInt8Oid});
    Parameters parameters;
    parameters.addInt64(schemaKey_);
    const Result result = run(statement, parameters, Retry::Yes);
    std::vector<std::string> found;
    for (int row = 0; row < result.rows(); ++row) {
        // The parenthesis opened here is closed by the last piece, giving for example "server
        // process 412 (role clerk, import, from local)". The application name is left out when it
        // is empty.
        std::string line = "server process " + std::to_string(result.integer(row, 0)) + " (role " +
                           text(result, row, 1);
        if (const std::string name = text(result, row, 2); !name.empty())
            line += ", " + name;
        found.push_back(line + ", from " + text(result, row, 3) + ")");
    }
    return found;
}

// True for a superuser or for the role that owns the schema. When the schema does not exist,
// EXISTS is false and only a superuser gets true.
bool Connection::ownedByCaller() {
    quiesce();
    const Statement statement(
        *this,
        "SELECT (SELECT rolsuper FROM pg_roles WHERE rolname=current_user) OR EXISTS(SELECT 1 "
        "FROM pg_namespace WHERE nspname=$1 AND nspowner=(SELECT oid FROM pg_roles WHERE "
        "rolname=current_user))",
        {kTextOid});
    Parameters parameters;
    parameters.addText(location_.schema);
    const Result result = run(statement, parameters, Retry::Yes);
    return result.rows() == 1 && result.bytes(0, 0) == std::string_view("\1", 1);
}

// Order matters here: the definition is checked first, the indexes are rebuilt in one transaction,
// and the check is then repeated to see whether they have become valid.
void Connection::rebuildKeys(const Layout& layout) {
    quiesce();
    const Names names(*this, layout);
    const auto table = tableId(*this, names);
    if (table == 0)
        fail(kFileNotFound, "no table " + layout.member + " in schema " + location_.schema);
    // The answer is deliberately not used: a definition that differs still raises its error here,
    // but an invalid index is just what the steps below are to mend.
    checkLayout(*this, layout, names, table);
    {
        ScopedTransaction transaction(*this, ScopedTransaction::IfRunning::Join);
        // An index lives in its table's schema, so it is named with that schema and does not
        // depend on the search path.
        for (const auto& index : names.indexes)
            command("REINDEX INDEX " + quotedName(names.schema) + "." + quotedName(index));
        transaction.commit();
    }
    if (!checkLayout(*this, layout, names, table))
        fail(kKeysNeedRebuilding, "a key of " + layout.member + " is still not valid");
}

}  // namespace warden::tables::detail::postgresql
