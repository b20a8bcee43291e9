// Keyed tables and views: the driver's own part, the same on every engine (engine.h). It parses
// table names, keeps the record buffer, the record last read and the cursors, encodes positions,
// detects changes by revision, runs the options, and turns failures into error numbers.
//
// Invariants: a cursor's anchor (where next() and previous() continue) is held as the key bytes
// in record layout plus a record number, so it survives the record's deletion. The record last
// read or added is remembered by number, revision and a copy of its bytes, independent of later
// changes to the record buffer. Every operation ends the container's pending QUICKSCAN runs
// before it touches the engine, except the next step of such a run.
#include "tables/table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>

#include "tables/engine.h"

namespace warden::tables {

using detail::Bound;
using detail::Container;
using detail::Direction;
using detail::fail;
using detail::Failure;
using detail::kPhysicalOrder;
using detail::Layout;
using detail::Member;
using detail::RowId;

namespace {

// Two characters, a backslash and an exclamation mark, part the file name from the member name.
constexpr std::string_view kMemberMarker = "\\!";
// The member name used when the table name has no marker; parseName() sets singleTable with it.
constexpr std::string_view kSingleTableMember = "records";
// The longest position text, in characters, that decodePosition() looks at; a longer one is
// refused before any of it is parsed.
constexpr std::size_t kMaximumPosition = 512;
// How long an open waits for a table another program holds, unless "Recover=N" says otherwise.
constexpr std::chrono::milliseconds kDefaultRecoverWait{5000};

// The two parts of a table name. The file goes to openContainer() together with singleTable, the
// member into the Layout.
struct Address {
    std::string file;
    std::string member;
    bool singleTable = false;  // a file that holds one table, named without a member marker
};

// Splits a table name into file and member: "stock.db\!items" gives file "stock.db" and member
// "items", while "stock.db" alone gives member "records" with singleTable set. Failures are thrown
// as a Failure, so callers run it inside ErrorState::run().
Address parseName(std::string_view name) {
    // Names may come padded with spaces or zero bytes. The padding goes first, or it would become
    // part of the member name and fail the identifier check below.
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
        name.remove_suffix(1);
    Address address;
    // The last marker counts, so a file part may hold one itself: "a\!b\!c" gives file "a\!b" and
    // member "c".
    const auto marker = name.rfind(kMemberMarker);
    if (marker == std::string_view::npos) {
        address.file = std::string(name);
        address.member = std::string(kSingleTableMember);
        address.singleTable = true;
    } else {
        address.file = std::string(name.substr(0, marker));
        address.member = std::string(name.substr(marker + kMemberMarker.size()));
        // An engine may use the member's name as the name of a database table, so it must be a
        // plain identifier. This also refuses a name that ends with the marker and leaves the
        // member empty.
        if (!isIdentifier(address.member)) {
            fail(kInvalidFilename, "\"" + address.member + "\" is not a member table name");
        }
    }
    // Trailing zero bytes are gone by now, so one found here lies inside the name, where a system
    // call would take it for the end of the path and use another file.
    if (address.file.empty() || address.file.find('\0') != std::string::npos) {
        fail(kInvalidFilename, "the table name holds no file name");
    }
    return address;
}

}  // namespace

namespace detail {

// What an open table shares with its views, look-ups and field scans; gone when the table is
// closed. The look-ups' and field scans' prepared reads are owned here, by look-up or scan, and go
// first, so that closing the table finalizes them and lets the container close even while the
// look-ups and scans themselves live on.
struct OpenState {
    // The order of these fields matters: they are destroyed from the last to the first, so the
    // field scans and field reads go before the member that made them, and this state's hold on
    // the container goes last.
    std::shared_ptr<Container> container;
    std::shared_ptr<const Layout> layout;
    std::unique_ptr<Member> member;
    OpenMode mode = OpenMode::Shared;
    bool quickScan = false;
    // The map key is the address of the look-up's Impl, which stays the same when the FieldLookup
    // is moved. The Impl erases its own entry when it is destroyed. The scans below work the same
    // way.
    std::map<const void*, std::unique_ptr<FieldRead>> fieldReads;
    std::map<const void*, std::unique_ptr<FieldScan>> fieldScans;
};

// A read position in one order (a key, or record numbers) and the scans that move it.
class Cursor final : public PendingScan {
  public:
    Cursor(std::shared_ptr<Container> container, std::shared_ptr<const Layout> layout)
        : container_(std::move(container)), layout_(std::move(layout)) {}
    // While a run is pending the container knows this cursor by its address, so the run must be
    // ended and unregistered before the cursor is gone.
    ~Cursor() { abandonScan(); }
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    std::size_t order() const { return order_; }

    // These calls only note where to start; the engine is first asked in read(). At the start a
    // backward read finds nothing, at the end a forward read finds nothing.
    void toStart(std::size_t order) { moveTo(order, Anchor::Start); }
    void toEnd(std::size_t order) { moveTo(order, Anchor::End); }
    // At or after (forward), at or before (backward) the record's key values.
    void toValues(std::size_t key, const Record& values) {
        // The pending run is ended before the key buffer is overwritten. The key bytes are copied,
        // so later changes to the record buffer do not move the position.
        moveTo(key, Anchor::Values);
        layout_->keyBytes(key, values.bytes().data(), anchorKey_);
    }
    // At a record: inclusive (a restored position) or exclusive (the record just read).
    void toRecord(std::size_t order, const char* keyBytes, std::int64_t recordNumber,
                  bool inclusive) {
        // In record-number order the key bytes are not looked at, so the caller may pass a null
        // pointer for them, as setPhysical() does.
        moveTo(order, inclusive ? Anchor::At : Anchor::After);
        if (order != kPhysicalOrder)
            anchorKey_.assign(keyBytes, keyBytes + layout_->keys[order].width);
        // In key order the record number tells apart records with equal key values, so a position
        // lies between two duplicates and not merely at their common key.
        anchorRecord_ = recordNumber;
    }
    // Used after a direct read by key or number, so that the following next() or previous()
    // continues from the record just found and does not return it again.
    void afterRecord(std::size_t order, const Record& record, std::int64_t recordNumber) {
        moveTo(order, Anchor::After);
        if (order != kPhysicalOrder)
            layout_->keyBytes(order, record.bytes().data(), anchorKey_);
        anchorRecord_ = recordNumber;
    }

    // Reads the next record in `direction` into `into`; false when there is none (the record is
    // unchanged then). With `quickScan` the run stays pending for the following step.
    bool read(Member& member, Direction direction, Record& into, bool quickScan) {
        // A pending run is continued only if QUICKSCAN is still on and the direction is the same.
        // This path must not call quiesce(), which would end the very run it is about to step. Any
        // other case starts a new scan from the anchor.
        if (pending_ != nullptr && quickScan && pendingDirection_ == direction) {
            if (pending_->step(into, row_))
                return accept(into);
            // The run is used up, but the anchor still stands behind the last record it gave, so a
            // later read starts a new run from there.
            abandonScan();
            return false;
        }
        // Ends the runs pending on the container, this cursor's own included, so that pending_ is
        // null when a new scan is started.
        container_->quiesce();
        Bound bound = Bound::None;
        // Turns the anchor into the bound of the scan. After set() the anchor is Values, so the
        // first next() starts at the key values, inclusive; accept() then makes it After, and the
        // second next() starts behind the record just read, exclusive. Start and End need no
        // bound.
        switch (anchor_) {
            case Anchor::Unset:
                // No set, reset or read by key has placed the cursor yet, so there is no order to
                // follow. The caller reports it as a record not available.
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
        detail::Scan& scan = scanFor(member, direction, bound);
        scan.start(anchorKey_.data(), anchorRecord_, quickScan);
        if (!scan.step(into, row_))
            return false;
        // With QUICKSCAN the scan stays open for the next step, and the container must know of it
        // so that quiesce() can end it before another operation. Without it the scan is finished
        // before returning, and the next read starts again from the anchor.
        if (quickScan) {
            pending_ = &scan;
            pendingDirection_ = direction;
            container_->registerScan(this);
        } else {
            scan.finish();
        }
        return accept(into);
    }

    const RowId& row() const { return row_; }

    // Ends the pending run, if there is one, and can be called again without effect. It is reached
    // from this class and, through PendingScan, from the container. The anchor is left alone, so
    // reading can go on from the same place.
    void abandonScan() override {
        if (pending_ == nullptr)
            return;
        pending_->finish();
        pending_ = nullptr;
        container_->unregisterScan(this);
    }

  private:
    // Values holds key bytes without a record number, At and After hold both. At includes the
    // record itself (a restored position), After excludes it (a record already read).
    enum class Anchor { Unset, Start, End, Values, At, After };

    void moveTo(std::size_t order, Anchor anchor) {
        abandonScan();
        order_ = order;
        anchor_ = anchor;
    }

    // Called after a successful step of either path in read(), once the step has filled row_ and
    // the record.
    bool accept(const Record& record) {
        // The anchor moves behind the record; a pending run stays pending.
        anchor_ = Anchor::After;
        if (order_ != kPhysicalOrder)
            layout_->keyBytes(order_, record.bytes().data(), anchorKey_);
        anchorRecord_ = row_.number;
        return true;
    }

    // Finds the scan for this order, direction and bound, and makes it at its first use. Forward
    // scans take places 0 to 3 and backward ones 4 to 7: a backward scan whose bound has the value
    // 2 is at 4 + 2 = 6. The values of Bound must therefore stay within 0 to 3; a fifth would fall
    // into the other direction's half or past the array.
    detail::Scan& scanFor(Member& member, Direction direction, Bound bound) {
        const std::size_t slot =
            (direction == Direction::Forward ? 0 : 4) + static_cast<std::size_t>(bound);
        auto& byOrder = scans_[order_];
        if (!byOrder[slot])
            byOrder[slot] = member.scan(order_, direction, bound);
        return *byOrder[slot];
    }

    std::shared_ptr<Container> container_;
    std::shared_ptr<const Layout> layout_;
    std::size_t order_ = kPhysicalOrder;
    Anchor anchor_ = Anchor::Unset;
    std::vector<char> anchorKey_;
    std::int64_t anchorRecord_ = 0;
    RowId row_;
    // Points into scans_ while a run is pending, else null. Adding scans for other orders does not
    // move it, since a map keeps its nodes in place and the scans are held by pointer.
    detail::Scan* pending_ = nullptr;
    Direction pendingDirection_ = Direction::Forward;
    std::map<std::size_t, std::array<std::unique_ptr<detail::Scan>, 8>> scans_;
};

namespace {

std::string hexText(const char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // A plain char may be signed; without this cast a byte from 0x80 up would give a negative
        // index into the digits. The byte 0xE9 becomes "E9".
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Reads pairs of hex digits back into bytes. On false, what was decoded before the bad pair may
// remain in the output, so the caller must not use it.
bool fromHex(std::string_view text, std::vector<char>& into) {
    if (text.size() % 2 != 0)
        return false;
    into.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        // Both digits must be taken: for "4G" the conversion succeeds with 4 but stops after one
        // character, and the comparison of the end pointer refuses it.
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2)
            return false;
        into.push_back(static_cast<char>(value));
    }
    return true;
}

// The whole text must be the number. An empty text, a leading space or plus sign, or anything left
// over ("12x") gives false.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// A position: "P<record number>" in record-number order, "K<key>:<key bytes in hex>:<record
// number>" in key order.
struct Position {
    std::size_t order = kPhysicalOrder;
    std::vector<char> keyBytes;
    std::int64_t recordNumber = 0;
};

// Record 7 gives "P7" in record-number order. In key 1, with the key bytes "AB", it gives
// "K1:4142:7". Hex digits hold no colon, so text or binary keys cannot be confused with the
// separators.
std::string encodePosition(const Layout& layout, std::size_t order, const char* recordBytes,
                           std::int64_t recordNumber) {
    if (order == kPhysicalOrder)
        return "P" + std::to_string(recordNumber);
    std::vector<char> key;
    layout.keyBytes(order, recordBytes, key);
    return "K" + std::to_string(order) + ":" + hexText(key.data(), key.size()) + ":" +
           std::to_string(recordNumber);
}

// Checks a position text completely before it reaches a cursor, since it comes from the caller and
// may belong to another table or be no position at all. False leaves the output partly filled.
bool decodePosition(const Layout& layout, std::string_view text, Position& position) {
    if (text.size() > kMaximumPosition || text.empty())
        return false;
    if (text.front() == 'P') {
        position.order = kPhysicalOrder;
        return parseNumber(text.substr(1), position.recordNumber) && position.recordNumber > 0;
    }
    if (text.front() != 'K')
        return false;
    // The first colon ends the key number and the last one starts the record number. With a single
    // colon both searches find the same place, and the text is refused.
    const auto first = text.find(':');
    const auto second = text.rfind(':');
    if (first == std::string_view::npos || second == first)
        return false;
    // The key number must exist in this layout before it is used as an index for the width check
    // below.
    if (!parseNumber(text.substr(1, first - 1), position.order) ||
        position.order >= layout.keys.size())
        return false;
    // Cursor::toRecord() copies exactly the key's width from these bytes, so a shorter key must be
    // refused here or the copy would read past its end.
    if (!fromHex(text.substr(first + 1, second - first - 1), position.keyBytes) ||
        position.keyBytes.size() != layout.keys[position.order].width) {
        return false;
    }
    return parseNumber(text.substr(second + 1), position.recordNumber) && position.recordNumber > 0;
}

// The record last read or added: by number and revision, with a copy of its bytes.
struct CurrentRecord {
    // Zero means that there is no current record; put(), remove() and position() test for it
    // before they use the other fields.
    std::int64_t number = 0;
    std::int64_t revision = 0;
    std::size_t order = kPhysicalOrder;
    std::vector<char> bytes;

    // The revision is the one put() and remove() will expect to find in the table. The copied
    // bytes let position() encode the key as it was read, even after the program has changed the
    // record buffer.
    void take(std::int64_t recordNumber, std::int64_t recordRevision, std::size_t readOrder,
              const Record& record) {
        number = recordNumber;
        revision = recordRevision;
        order = readOrder;
        bytes.assign(record.bytes().begin(), record.bytes().end());
    }
    // Clearing the number is enough: the old order, revision and bytes stay behind but are not
    // used while it is zero.
    void forget() { number = 0; }
};

// Runs an operation, turning a Failure into the error state; returns the error number.
struct ErrorState {
    int error = 0;
    int driverCode = 0;
    std::string message;
    std::string key;  // the refusing key of a 40

    // Success clears the earlier error, so the state describes the latest operation that went
    // through here. A Failure or a lack of memory becomes an error number. Other exceptions, such
    // as the std::invalid_argument for an unknown key or field, pass through to the caller.
    template <typename Body>
    int run(Body&& body) {
        try {
            body();
            error = 0;
            driverCode = 0;
            message.clear();
            key.clear();
        } catch (const Failure& failure) {
            error = failure.error;
            driverCode = failure.error == kDriverError ? failure.driverCode : 0;
            message = failure.message;
            key = failure.key;
        } catch (const std::bad_alloc&) {
            error = kDriverError;
            driverCode = 0;
            message = "out of memory";
        }
        return error;
    }

    // A driver error has no fitting standard text, so its own message is shown; an invalid file
    // name gets both. For other errors the details remain available through
    // Table::failureDetail().
    std::string text() const {
        if (error == kDriverError)
            return message;
        if (error == kInvalidFilename && !message.empty())
            return std::string(standardErrorText(error)) + ": " + message;
        return std::string(standardErrorText(error));
    }
};

}  // namespace
}  // namespace detail

using detail::Cursor;
using detail::OpenState;

class Table::Impl {
  public:
    Impl(const TableDefinition& tableDefinition, std::string tableName)
        : definition(tableDefinition), name(std::move(tableName)), record(tableDefinition) {}

    TableDefinition definition;
    std::string name;
    Record record;
    detail::ErrorState status;
    std::chrono::milliseconds recoverWait = kDefaultRecoverWait;
    // The option as the program set it, kept also while the table is closed. open() copies it into
    // the OpenState, where the table's cursor and its views read it.
    bool quickScan = false;

    // Null while the table is closed. Views, look-ups and field scans hold weak pointers to it, so
    // letting it go here is what makes them report that the table is not open.
    std::shared_ptr<OpenState> state;
    std::unique_ptr<Cursor> cursor;
    detail::CurrentRecord current;
    std::vector<char> boundKey;  // the key bytes of the last get(); kept for reuse

    // These three dereference the state without a check; requireOpen() or requireWritable() must
    // have passed first.
    Container& container() { return *state->container; }
    Member& member() { return *state->member; }
    const Layout& layout() const { return *state->layout; }

    // Throws a Failure, like the other checks here, and therefore belongs inside status.run(),
    // which turns it into the error number.
    void requireOpen() const {
        if (!state)
            fail(kFileNotOpen, "the table is not open");
    }
    void requireWritable() const {
        requireOpen();
        if (state->mode == OpenMode::ReadOnly)
            fail(kAccessDenied, "the table is open for reading only");
        if (state->container->inReadTransaction())
            fail(kTransactionActive, "a read transaction is running");
    }
    // Throws std::invalid_argument, not a Failure. Callers use it outside status.run(), so an
    // unknown key name reaches the program as an exception and leaves lastError() as it was.
    std::size_t keyNamed(std::string_view key) const {
        const auto index = definition.keyIndex(key);
        if (index == TableDefinition::npos) {
            throw std::invalid_argument("no key " + std::string(key) + " in " + definition.prefix);
        }
        return index;
    }

    // The definition is checked before the name, and both before a container is opened, so a bad
    // declaration is reported without touching the file.
    Address checkedAddress() const {
        if (const auto problem = definition.problem(); !problem.empty())
            fail(kInvalidRecordDeclaration, problem);
        return parseName(name);
    }

    // One step of next() or previous(). When there is no further record the failure is thrown
    // before take(), so the current record stays the last one read: after reading record 9 as the
    // last, a failing next() still leaves recordNumber() at 9.
    void read(Direction direction) {
        requireOpen();
        detail::readStep(container());
        if (!cursor->read(member(), direction, record, state->quickScan))
            fail(kRecordNotAvailable, "no further record");
        current.take(cursor->row().number, cursor->row().revision, cursor->order(), record);
    }

    void closeState() {
        // The cursor goes first because its scans were made by the member, which goes with the
        // state. On a closed table these steps do nothing, so close() may be called twice.
        cursor.reset();
        state.reset();  // the member lets go of its hold on the table
        current.forget();
    }
};

bool isServerLocation(std::string_view location) {
    return detail::isPostgresLocation(location);
}

// Maps a numeric open mode: the low four bits are the access, the next four the sharing. 0x22 has
// access 2 and sharing 0x20 and gives DenyWrite; 0x42 gives Shared; 0x40 has access 0 and gives
// ReadOnly. Plain 0 must be tested first, as its access bits are 0 too and it would otherwise end
// as ReadOnly.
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

// The name is only stored. A malformed one shows up as an error number when the table is created
// or opened, not here.
Table::Table(const TableDefinition& definition, std::string name)
    : impl_(std::make_unique<Impl>(definition, std::move(name))) {}

Table::~Table() {
    // A table that was moved from has no Impl, so the pointer is tested.
    if (impl_)
        impl_->closeState();
}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&& other) noexcept {
    // Assigning a table to itself must not close it. Otherwise the table held so far is closed
    // before the other one's state is taken over.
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
// With QUICKSCAN on this is true as long as the table is open, whether or not a run is pending at
// the moment.
bool Table::holdsSnapshot() const {
    return impl_->state != nullptr &&
           (impl_->quickScan || impl_->state->container->inTransaction() ||
            impl_->state->container->inReadTransaction());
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
std::string Table::failureDetail() const {
    return impl_->status.error == kNoError ? std::string() : impl_->status.message;
}
std::string Table::duplicateKey() const {
    return impl_->status.error == kDuplicateKey ? impl_->status.key : std::string();
}
std::int32_t Table::recordNumber() const {
    return static_cast<std::int32_t>(impl_->current.number);
}

int Table::create() {
    return impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        // The container is held only for the length of this call; creating a table does not open
        // it.
        const auto container = detail::openContainer(
            address.file, {.create = true, .singleTable = address.singleTable});
        container->create(Layout(impl_->definition, address.member), true);
    });
}

int Table::createMember() {
    return impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        const auto container =
            detail::openContainer(address.file, {.singleTable = address.singleTable});
        container->create(Layout(impl_->definition, address.member), false);
    });
}

int Table::open(OpenMode mode) {
    return impl_->status.run([&] {
        // An open table must be closed first; opening again does not replace the earlier state or
        // its mode.
        if (impl_->state)
            fail(kFileAlreadyOpen, "the table is open already");
        const auto address = impl_->checkedAddress();
        // The state is built in a local variable and stored in the Impl after the steps that can
        // fail. If one of them throws, the local parts are released and the table is still closed.
        auto state = std::make_shared<OpenState>();
        state->container = detail::openContainer(
            address.file,
            {.readOnly = mode == OpenMode::ReadOnly, .singleTable = address.singleTable});
        state->layout = std::make_shared<const Layout>(impl_->definition, address.member);
        state->mode = mode;
        state->quickScan = impl_->quickScan;
        state->member = state->container->open(state->layout, mode, impl_->recoverWait);
        impl_->cursor = std::make_unique<Cursor>(state->container, state->layout);
        impl_->state = std::move(state);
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
        detail::readStep(impl_->container());
        impl_->container().quiesce();
        count = impl_->member().count();
    });
    // The engine counts in 64 bits, the answer has 32: 3,000,000,000 records are reported as
    // 2,147,483,647. A failure gives -1, so that an empty table (0) can be told from an error.
    return impl_->status.error == 0 ? static_cast<std::int32_t>(std::min<std::int64_t>(
                                          count, std::numeric_limits<std::int32_t>::max()))
                                    : -1;
}

int Table::get(std::string_view key) {
    const auto index = impl_->keyNamed(key);
    return impl_->status.run([&] {
        impl_->requireOpen();
        detail::readStep(impl_->container());
        impl_->container().quiesce();
        // The key bytes are copied out of the record buffer first, because readByKey() writes the
        // record it finds into the same buffer.
        impl_->layout().keyBytes(index, impl_->record.bytes().data(), impl_->boundKey);
        RowId row;
        // On a miss neither the current record nor the cursor changes, so next() and put() still
        // refer to what came before.
        if (!impl_->member().readByKey(index, impl_->boundKey.data(), impl_->record, row))
            fail(kRecordNotFound, "no record with these key values");
        impl_->current.take(row.number, row.revision, index, impl_->record);
        impl_->cursor->afterRecord(index, impl_->record, row.number);
    });
}

int Table::set(std::string_view key) {
    const auto index = impl_->keyNamed(key);
    return impl_->status.run([&] {
        impl_->requireOpen();
        // Moves the cursor without reading. The current record stays, so put() and remove() still
        // act on the record read before, until a next() or previous() succeeds.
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
        impl_->cursor->toStart(kPhysicalOrder);
    });
}

int Table::setPhysical(std::int32_t recordNumber) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        // The position is inclusive and the number need not exist: next() gives this record or the
        // nearest one after it, previous() this one or the nearest before it. getRecord() by
        // contrast fails when the exact number is missing.
        impl_->cursor->toRecord(kPhysicalOrder, nullptr, recordNumber, true);
    });
}

int Table::getRecord(std::int32_t recordNumber) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        detail::readStep(impl_->container());
        impl_->container().quiesce();
        RowId row;
        if (!impl_->member().readByNumber(recordNumber, impl_->record, row))
            fail(kRecordNotFound, "no record number " + std::to_string(recordNumber));
        impl_->current.take(row.number, row.revision, kPhysicalOrder, impl_->record);
        // Switches the cursor to record-number order, so next() continues by number even if a key
        // was in use before.
        impl_->cursor->afterRecord(kPhysicalOrder, impl_->record, row.number);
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
        detail::writeStep(impl_->container());
        impl_->container().quiesce();
        const auto number = impl_->member().insert(impl_->record);
        // A new record starts at revision 0, and being current it can be changed by put() without
        // reading it again. The cursor is not moved: next() continues from where it stood before
        // the add.
        impl_->current.take(number, 0, impl_->cursor->order(), impl_->record);
    });
}

int Table::addNumbered(std::int32_t recordNumber) {
    return impl_->status.run([&] {
        impl_->requireWritable();
        // Zero marks the absence of a current record and decodePosition() refuses numbers below 1,
        // so such a record could not be handled afterwards.
        if (recordNumber <= 0)
            fail(kDuplicateKey, "a record number is positive");
        detail::writeStep(impl_->container());
        impl_->container().quiesce();
        impl_->member().insertNumbered(recordNumber, impl_->record);
        impl_->current.take(recordNumber, 0, impl_->cursor->order(), impl_->record);
    });
}

std::int64_t Table::highestRecordNumber() {
    std::int64_t highest = -1;
    const int error = impl_->status.run([&] {
        impl_->requireOpen();
        detail::readStep(impl_->container());
        impl_->container().quiesce();
        highest = impl_->member().highestNumber();
    });
    return error == kNoError ? highest : -1;
}

int Table::reserveRecordNumbers(std::int64_t recordNumber) {
    return impl_->status.run([&] {
        impl_->requireWritable();
        detail::writeStep(impl_->container());
        impl_->container().quiesce();
        impl_->member().reserveNumbers(recordNumber);
    });
}

int Table::put() {
    return impl_->status.run([&] {
        impl_->requireWritable();
        auto& current = impl_->current;
        if (current.number == 0)
            fail(kRecordNotAvailable, "no record was read");
        detail::writeStep(impl_->container());
        impl_->container().quiesce();
        // The update applies only if the record still has the revision that was read. If two
        // programs read revision 3 and the first one's put() succeeds, the second finds revision 4
        // and gets kRecordChanged; it must read the record again before it can write.
        if (!impl_->member().update({current.number, current.revision}, impl_->record))
            fail(kRecordChanged, "the record was changed or deleted by another program");
        // The remembered revision must match the one update() leaves in the table, so that a
        // second put() in a row succeeds. The cursor keeps the key values the record was read
        // with, even if this put() changed them.
        current.take(current.number, current.revision + 1, current.order, impl_->record);
    });
}

int Table::remove() {
    return impl_->status.run([&] {
        impl_->requireWritable();
        auto& current = impl_->current;
        if (current.number == 0)
            fail(kRecordNotAvailable, "no record was read");
        detail::writeStep(impl_->container());
        impl_->container().quiesce();
        if (!impl_->member().remove({current.number, current.revision}))
            fail(kRecordChanged, "the record was changed or deleted by another program");
        // A second remove() or a put() now fails with kRecordNotAvailable. The record buffer and
        // the cursor are untouched, so next() goes on behind the deleted record.
        current.forget();
    });
}

std::string Table::position() const {
    // Encodes the record as it was read or added, in the order it was read in. The contents of the
    // record buffer play no part, so edits not yet written do not alter the position.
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
        // Places the cursor without reading or checking that the record exists. Being inclusive,
        // the next next() returns the record itself if it is still there, else the one that
        // follows it.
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
        // The inclusive read lands on the following record when the wanted one is gone. If record
        // 7 was deleted and 9 comes next, the numbers differ, and 9 is forgotten so that a put()
        // cannot write over it by mistake.
        if (impl_->current.number != decoded.recordNumber) {
            impl_->current.forget();
            fail(kRecordNotFound, "the record at this position is gone");
        }
    });
}

int Table::begin() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        // Transactions do not nest: a running one of either kind refuses the start.
        if (impl_->container().inTransaction() || impl_->container().inReadTransaction())
            fail(kTransactionActive, "a transaction is running already");
        impl_->container().begin();
    });
}

int Table::commit() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        if (!impl_->container().inTransaction())
            fail(kNoTransaction, "no transaction is running");
        detail::writeStep(impl_->container());
        impl_->container().commit();
    });
}

int Table::rollback() {
    return impl_->status.run([&] {
        impl_->requireOpen();
        if (!impl_->container().inTransaction())
            fail(kNoTransaction, "no transaction is running");
        impl_->container().rollback();
    });
}

int Table::rebuildKeys() {
    return impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        const auto container =
            impl_->state
                ? impl_->state->container
                : detail::openContainer(address.file, {.singleTable = address.singleTable});
        container->rebuildKeys(Layout(impl_->definition, address.member));
    });
}

int Table::checkWhole() {
    return impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        const auto container =
            impl_->state
                ? impl_->state->container
                : detail::openContainer(address.file,
                                        {.readOnly = true, .singleTable = address.singleTable});
        container->checkWhole(Layout(impl_->definition, address.member));
    });
}

std::vector<std::string> Table::holders() {
    // The list stays empty on failure too; lastError() tells that from a table without holders.
    std::vector<std::string> found;
    impl_->status.run([&] {
        const auto address = impl_->checkedAddress();
        const auto container =
            impl_->state
                ? impl_->state->container
                : detail::openContainer(address.file,
                                        {.readOnly = true, .singleTable = address.singleTable});
        found = container->holders();
    });
    return found;
}

bool Table::ownedByCaller() {
    bool owned = false;
    impl_->status.run([&] {
        impl_->requireOpen();
        owned = impl_->container().ownedByCaller();
    });
    return owned;
}

std::int64_t Table::keeperTime() {
    std::int64_t now = -1;
    const int error = impl_->status.run([&] {
        impl_->requireOpen();
        impl_->container().quiesce();
        now = impl_->container().clock();
    });
    return error == kNoError ? now : -1;
}

int Table::keepChangeCount(const std::vector<std::string>& members) {
    return impl_->status.run([&] {
        impl_->requireWritable();
        impl_->container().quiesce();
        impl_->container().keepChangeCount(members);
    });
}

std::optional<std::int64_t> Table::changeCount() {
    // No value may mean a failure or that the container has no count to give; lastError() tells
    // the two apart.
    std::optional<std::int64_t> count;
    impl_->status.run([&] {
        impl_->requireOpen();
        detail::readStep(impl_->container());
        impl_->container().quiesce();
        count = impl_->container().changeCount();
    });
    return count;
}

std::optional<ChangeToken> Table::changeToken() {
    if (!impl_->state) {
        return std::nullopt;
    }
    // Goes round status.run(), so asking for the token leaves lastError() alone: a closed table or
    // a Failure simply gives no token. It does not call quiesce() either, unlike changeCount().
    try {
        return impl_->container().changeToken();
    } catch (const detail::Failure&) {
        return std::nullopt;
    }
}

void Table::setChangeQuietTime(std::chrono::milliseconds quiet) {
    // On a closed table the value is dropped, not remembered for the next open, so this must be
    // called after open().
    if (impl_->state) {
        impl_->container().setQuietTime(quiet);
    }
}

int Table::call(std::string_view function, const std::vector<ServerValue>& arguments,
                std::vector<ServerRow>& rows) {
    // Cleared before the call, so that after a failure the caller does not take rows of an earlier
    // call for the answer.
    rows.clear();
    return impl_->status.run([&] {
        impl_->requireOpen();
        detail::readStep(impl_->container());
        impl_->container().quiesce();
        rows = impl_->container().call(function, arguments);
    });
}

int Table::query(std::string_view statement, const std::vector<ServerValue>& arguments,
                 std::vector<ServerRow>& rows) {
    rows.clear();
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->container().quiesce();
        rows = impl_->container().query(statement, arguments);
    });
}

int Table::runScript(std::string_view script) {
    return impl_->status.run([&] {
        impl_->requireOpen();
        impl_->container().quiesce();
        impl_->container().runScript(script);
    });
}

bool Table::protectedByServer() {
    // False stands for a failure as well, so a caller that must know has to look at lastError().
    bool answer = false;
    impl_->status.run([&] {
        impl_->requireOpen();
        impl_->container().quiesce();
        answer = impl_->container().serverProtected();
    });
    return answer;
}

std::optional<std::string> Table::closeDatabaseToPublic() {
    std::optional<std::string> advice;
    impl_->status.run([&] {
        impl_->requireOpen();
        impl_->container().quiesce();
        advice = impl_->container().closeToPublic();
    });
    return advice;
}

namespace {

std::string lowerText(std::string_view text) {
    std::string result(text);
    for (auto& c : result) {
        // Changes the ASCII letters only and does not depend on the locale; other bytes stay as
        // they are.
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

// Sets an option or, without a value, asks for it: " QuickScan = ON " turns the option on and
// returns "on", and "quickscan" then returns "on" again. A value that is not understood leaves the
// setting as it was, and the answer is the setting in force. An unknown option gives an empty
// text.
std::string Table::send(std::string_view option) {
    const auto equals = option.find('=');
    // Without an equals sign the whole text is taken as the name, as substr() then runs to the
    // end.
    const auto name = lowerText(trimmed(option.substr(0, equals)));
    const auto value = equals == std::string_view::npos
                           ? std::string()
                           : lowerText(trimmed(option.substr(equals + 1)));
    if (name == "quickscan") {
        if (value == "on" || value == "off") {
            impl_->quickScan = value == "on";
            if (impl_->state) {
                // The open state has its own copy, which the table and its views read at each
                // step, so the change takes effect at once. Switching it off also ends the runs
                // still pending.
                impl_->state->quickScan = impl_->quickScan;
                if (!impl_->quickScan)
                    impl_->container().quiesce();
            }
        }
        return impl_->quickScan ? "on" : "off";
    }
    if (name == "recover") {
        int seconds = 0;
        // Whole seconds from 0 to 3600 are accepted. The wait is used by the next open(); a table
        // already open is not affected. With the default of 5000 milliseconds, "recover=abc"
        // changes nothing and returns "5".
        if (detail::parseNumber(value, seconds) && seconds >= 0 && seconds <= 3600) {
            impl_->recoverWait = std::chrono::seconds(seconds);
        }
        return std::to_string(
            std::chrono::duration_cast<std::chrono::seconds>(impl_->recoverWait).count());
    }
    return {};
}

// --- Transaction ---------------------------------------------------------------------------------

class Transaction::Impl {
  public:
    explicit Impl(Table::Impl& owner) : table(owner) {}

    // Refers to the table's Impl, which keeps its address when the Table object is moved. commit()
    // writes its error state there, so the table must still exist then.
    Table::Impl& table;
    std::shared_ptr<Container> container;  // kept alive for the rollback, even past a close
    // Holds a value while the transaction runs; empty when the start failed and after commit().
    std::optional<detail::ScopedTransaction> scope;
    int error = kNoError;
};

Transaction::Transaction(Table& table) : impl_(std::make_unique<Impl>(*table.impl_)) {
    // A failed start does not throw a Failure: the scope stays empty and error() gives the reason.
    // Refuse makes the start fail when a transaction is running on the container already.
    impl_->error = impl_->table.status.run([&] {
        impl_->table.requireOpen();
        impl_->container = impl_->table.state->container;
        impl_->scope.emplace(*impl_->container, detail::ScopedTransaction::IfRunning::Refuse);
    });
}

Transaction::~Transaction() {
    // Ends a transaction that was not committed while the container is still held; after a
    // commit() the scope is empty and nothing happens.
    impl_->scope.reset();
}

int Transaction::error() const {
    return impl_->error;
}

int Transaction::commit() {
    // Without a running transaction the answer is the error of the failed start or failed commit,
    // and kNoTransaction after a commit that succeeded.
    if (!impl_->scope)
        return impl_->error != kNoError ? impl_->error : kNoTransaction;
    impl_->error = impl_->table.status.run([&] {
        detail::writeStep(*impl_->container);
        impl_->scope->commit();
    });
    // The scope ends whether or not the commit succeeded, so a failed commit cannot be tried again
    // on this object.
    impl_->scope.reset();
    return impl_->error;
}

// --- ReadTransaction -----------------------------------------------------------------------------

ReadTransaction::ReadTransaction(Table& table) {
    error_ = table.impl_->status.run([&] {
        table.impl_->requireOpen();
        table.impl_->container().enterRead();
        // Stored only after enterRead() has succeeded, so the destructor calls leaveRead() exactly
        // when there is a read to leave. The shared pointer keeps the container alive for that
        // call even if the table is closed meanwhile.
        container_ = table.impl_->state->container;
    });
}

ReadTransaction::~ReadTransaction() {
    if (container_)
        container_->leaveRead();
}

int ReadTransaction::error() const {
    return error_;
}

// --- View ----------------------------------------------------------------------------------------

class View::Impl {
  public:
    // A view belongs to the open state the table has now. Made on a closed table it gets no cursor
    // and stays unusable, and after a close and a new open of the table a new view must be made.
    Impl(Table::Impl& table, std::size_t viewKey)
        : state(table.state), key(viewKey), record(table.definition) {
        if (table.state)
            cursor = std::make_unique<Cursor>(table.state->container, table.state->layout);
    }

    // The returned pointer keeps the state alive while the caller works with it. Once this has
    // passed, the cursor is known to exist.
    std::shared_ptr<OpenState> openState() const {
        auto open = state.lock();
        if (!open || !cursor)
            fail(kFileNotOpen, "the table of this view is not open");
        return open;
    }

    // Works on the table's member and follows its QUICKSCAN setting, but with a cursor, record
    // buffer and current record of its own, so the table's place in its own order does not move.
    void read(Direction direction) {
        const auto open = openState();
        detail::readStep(*open->container);
        if (!cursor->read(*open->member, direction, record, open->quickScan))
            fail(kRecordNotAvailable, "no further record");
        current.take(cursor->row().number, cursor->row().revision, key, record);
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
std::string View::errorText() const {
    return impl_->status.text();
}
int View::driverErrorCode() const {
    return impl_->status.driverCode;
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
        // The order must be this view's key, so positions in record-number order or in another key
        // are refused. One that Table::position() made in the same key is accepted, as both use
        // the same encoding.
        if (!detail::decodePosition(*open->layout, position, decoded) ||
            decoded.order != impl_->key) {
            fail(kRecordNotFound, "not a position of this view");
        }
        impl_->cursor->toRecord(decoded.order, decoded.keyBytes.data(), decoded.recordNumber, true);
    });
}

// --- FieldLookup ---------------------------------------------------------------------------------

class FieldLookup::Impl {
  public:
    Impl() = default;
    // The address of this object is its key in fieldReads, so it must not be copied.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        // If the table is still open the prepared read is taken out of its state, as nothing could
        // use it any more. If the table was closed, the entry went with the state.
        if (const auto open = state.lock())
            open->fieldReads.erase(this);
    }

    std::weak_ptr<OpenState> state;
    std::size_t key = 0;
    std::vector<std::size_t> fields;
    std::size_t recordSize = 0;
    // This look-up's entry in the open state's fieldReads, once made; valid while that state
    // lives, and only used while it is locked.
    detail::FieldRead* read = nullptr;
    detail::ErrorState status;
};

FieldLookup::FieldLookup(Table& table, std::string_view key,
                         const std::vector<std::string_view>& fields)
    : impl_(std::make_unique<Impl>()) {
    const TableDefinition& definition = table.impl_->definition;
    // May be null: the look-up can be made on a closed table, but get() then reports kFileNotOpen,
    // also after a later open, since the pointer is not renewed.
    impl_->state = table.impl_->state;
    impl_->key = table.impl_->keyNamed(key);
    impl_->recordSize = definition.recordSize();
    for (const std::string_view field : fields) {
        const auto index = definition.fieldIndex(field);
        if (index == TableDefinition::npos)
            throw std::invalid_argument("no field " + std::string(field) + " in " +
                                        definition.prefix);
        impl_->fields.push_back(index);
    }
}
FieldLookup::~FieldLookup() = default;
FieldLookup::FieldLookup(FieldLookup&&) noexcept = default;
FieldLookup& FieldLookup::operator=(FieldLookup&&) noexcept = default;

int FieldLookup::get(Record& record) {
    if (record.bytes().size() != impl_->recordSize)
        throw std::invalid_argument("the record is not one of this look-up's table");
    bool found = false;
    impl_->status.run([&] {
        const auto open = impl_->state.lock();
        if (!open)
            fail(kFileNotOpen, "the table of this look-up is not open");
        detail::readStep(*open->container);
        open->container->quiesce();
        // The read is prepared at the first get() and reused afterwards. If preparing it fails,
        // this pointer stays null and the next get() tries again.
        if (impl_->read == nullptr) {
            auto& made = open->fieldReads[impl_.get()];
            made = open->member->fieldRead(impl_->key, impl_->fields);
            impl_->read = made.get();
        }
        // The record serves both ways: its bytes supply the key values to look for, and the chosen
        // fields are written into it.
        found = impl_->read->read(record.bytes().data(), record);
    });
    // A miss is an answer, not a failure: it is reported without a thrown Failure, so that a
    // look-up allocates nothing on either path.
    if (impl_->status.error == kNoError && !found)
        impl_->status.error = kRecordNotFound;
    return impl_->status.error;
}

int FieldLookup::lastError() const {
    return impl_->status.error;
}

std::string FieldLookup::errorText() const {
    return impl_->status.text();
}

int FieldLookup::driverErrorCode() const {
    return impl_->status.driverCode;
}

// --- FieldScan -----------------------------------------------------------------------------------

class FieldScan::Impl {
  public:
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (const auto open = state.lock())
            open->fieldScans.erase(this);
    }

    // The chosen fields' places in a record and in a row of the run.
    struct Slice {
        std::size_t recordOffset;
        std::size_t rowOffset;
        std::size_t size;
    };

    std::weak_ptr<OpenState> state;
    std::size_t order = kPhysicalOrder;
    std::vector<std::size_t> equal;
    std::vector<std::size_t> fields;
    std::vector<Slice> slices;
    std::size_t recordSize = 0;
    std::size_t rowSize = 0;  // the record number, then the chosen fields' bytes
    // This scan's entry in the open state's fieldScans, once made; valid while that state lives,
    // and only used while it is locked.
    detail::FieldScan* scan = nullptr;
    std::vector<char> rows;
    // An offset in bytes into rows, not a count of rows; it grows by rowSize with each row
    // delivered.
    std::size_t next = 0;
    std::int64_t number = 0;
    detail::ErrorState status;
};

FieldScan::FieldScan(Table& table, std::string_view key, const std::vector<std::string_view>& equal,
                     const std::vector<std::string_view>& fields)
    : impl_(std::make_unique<Impl>()) {
    const TableDefinition& definition = table.impl_->definition;
    impl_->state = table.impl_->state;
    // An empty key name means record-number order.
    impl_->order = key.empty() ? kPhysicalOrder : table.impl_->keyNamed(key);
    impl_->recordSize = definition.recordSize();
    const auto indexOf = [&](std::string_view field) {
        const auto index = definition.fieldIndex(field);
        if (index == TableDefinition::npos)
            throw std::invalid_argument("no field " + std::string(field) + " in " +
                                        definition.prefix);
        if (definition.fields[index].type == FieldType::LongText)
            throw std::invalid_argument("a field scan cannot read or compare the long text");
        return index;
    };
    for (const std::string_view field : equal)
        impl_->equal.push_back(indexOf(field));
    // Lays out a row: eight bytes for the record number, then the chosen fields without gaps.
    // Fields of 4 and 10 bytes lie at offsets 8 and 12, and the row is 22 bytes long.
    std::size_t rowOffset = sizeof(std::int64_t);
    for (const std::string_view field : fields) {
        const auto index = indexOf(field);
        impl_->fields.push_back(index);
        impl_->slices.push_back(
            {definition.offsetOf(index), rowOffset, definition.fields[index].size});
        rowOffset += definition.fields[index].size;
    }
    impl_->rowSize = rowOffset;
}
FieldScan::~FieldScan() = default;
FieldScan::FieldScan(FieldScan&&) noexcept = default;
FieldScan& FieldScan::operator=(FieldScan&&) noexcept = default;

// Runs the whole scan at once and keeps the rows in memory, where next() hands them out without
// asking the engine. Later changes to the table or its closing do not affect them, and the memory
// needed grows with the number of records found.
int FieldScan::start(const Record& values) {
    if (values.bytes().size() != impl_->recordSize)
        throw std::invalid_argument("the record is not one of this scan's table");
    // Reset before the run, so that after a failed start next() finds no rows left over from an
    // earlier scan.
    impl_->rows.clear();
    impl_->next = 0;
    impl_->number = 0;
    return impl_->status.run([&] {
        const auto open = impl_->state.lock();
        if (!open)
            fail(kFileNotOpen, "the table of this scan is not open");
        detail::readStep(*open->container);
        open->container->quiesce();
        if (impl_->scan == nullptr) {
            auto& made = open->fieldScans[impl_.get()];
            made = open->member->fieldScan(impl_->order, impl_->equal, impl_->fields);
            impl_->scan = made.get();
        }
        // The engine writes each record found into this working copy, so the caller's record,
        // whose bytes supply the values to compare with, is left unchanged.
        Record record(values);
        std::vector<char> row(impl_->rowSize);
        try {
            impl_->scan->read(values.bytes().data(), record, [&](std::int64_t number) {
                // Copied byte by byte, as a row in the buffer need not be aligned for a 64-bit
                // number.
                std::memcpy(row.data(), &number, sizeof number);
                for (const Impl::Slice& slice : impl_->slices)
                    std::memcpy(row.data() + slice.rowOffset,
                                record.bytes().data() + slice.recordOffset, slice.size);
                impl_->rows.insert(impl_->rows.end(), row.begin(), row.end());
            });
        } catch (...) {
            impl_->rows.clear();  // nothing of a run that failed part-way
            // Passed on so that status.run() can turn it into the error number.
            throw;
        }
    });
}

int FieldScan::next(Record& record) {
    if (record.bytes().size() != impl_->recordSize)
        throw std::invalid_argument("the record is not one of this scan's table");
    // True when no whole row is left, also for an empty result, since a row is at least eight
    // bytes long. This end is only returned: lastError() still tells how start() went.
    if (impl_->next + impl_->rowSize > impl_->rows.size())
        return kRecordNotAvailable;
    const char* row = impl_->rows.data() + impl_->next;
    std::memcpy(&impl_->number, row, sizeof impl_->number);
    // Only the chosen fields are written; the record's other fields keep what the caller had in
    // them.
    for (const Impl::Slice& slice : impl_->slices)
        std::memcpy(record.bytes().data() + slice.recordOffset, row + slice.rowOffset, slice.size);
    impl_->next += impl_->rowSize;
    return kNoError;
}

std::int32_t FieldScan::recordNumber() const {
    return static_cast<std::int32_t>(impl_->number);
}

int FieldScan::lastError() const {
    return impl_->status.error;
}

std::string FieldScan::errorText() const {
    return impl_->status.text();
}

int FieldScan::driverErrorCode() const {
    return impl_->status.driverCode;
}

}  // namespace warden::tables
