// Access decisions and the operator-record operations; see access.h.
#include "security/access.h"

#include <limits>
#include <utility>
#include <vector>

#include "runtime/program/caller_error.h"
#include "runtime/windows/message_box.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

constexpr std::string_view kRestrictedKey = "AccessRestricted";
constexpr std::string_view kRestrictedDefault =
    "Your access to this part of the program has been restricted";
// Stands in place of the table name in the failure message of updateOperator when the put reports
// kRecordChanged.
constexpr std::string_view kChangedElsewhere = "Record Changed by Another Station";
constexpr std::string_view kOperatorsText = "wd_operators";

// The lowest slot number, where an operator's records start in ACC:KEY order.
constexpr std::int16_t kFirstSlot = -32768;

// A message box of caption "Security" (in the user's language); a text from section "Messages"
// breaks lines at "|".
void showSecurityMessage(const LibraryState& library, std::string text, bool barBreaksLine) {
    runtime::MessageBoxRequest request;
    request.text = std::move(text);
    request.barBreaksLine = barBreaksLine;
    request.caption = library.securityCaption();
    request.icon = runtime::MessageIcon::Information;
    request.buttons = runtime::message_button::Ok;
    request.defaultButton = runtime::message_button::Ok;
    library.labelButtons(request);
    runtime::showMessageBox(request);
}

// The fields of an access record by index, resolved once: every WD_ALLOWED sets the key and
// reads the value, and the look-up by field name would cost a tenth of the call.
struct AccessFields {
    std::size_t application;
    std::size_t op;
    std::size_t slot;
    std::size_t access;
};

const AccessFields& accessFields() {
    // The initializer runs once, at the first call. The indexes then serve each record of the
    // Access definition, the table's own as well as the separate look-up records.
    static const AccessFields fields = [] {
        const tables::TableDefinition& definition = store::definitionOf(SecurityTable::Access);
        // The order must follow the members of AccessFields. All four are plain indexes, so two
        // names swapped here would still compile and would read or write the wrong field.
        return AccessFields{definition.fieldIndex("APPLICATION"), definition.fieldIndex("OPERATOR"),
                            definition.fieldIndex("HASHNUMBER"), definition.fieldIndex("ACCESS")};
    }();
    return fields;
}

// Puts the key of (app, op, slot) into an access record.
void setKey(tables::Record& record, std::int16_t app, std::int16_t op, std::int16_t slot) {
    // ACCESS keeps whatever the record held before, so a caller that goes on to add the record
    // must set that field itself.
    const AccessFields& fields = accessFields();
    record.setInt16At(fields.application, app);
    record.setInt16At(fields.op, op);
    record.setInt16At(fields.slot, slot);
}

// ACC:ACCESS of an access record.
std::int32_t accessOf(const tables::Record& record) {
    return record.int32At(accessFields().access);
}

// Why the access table is not open: the error of its open when that failed, else 37.
store::TableError notOpenError(const tables::Table& table) {
    // A failed open leaves its own error in the table, which tells more than "not open". Only a
    // table without any error gets kFileNotOpen.
    store::TableError error = store::lastErrorOf(table);
    if (error.number == tables::kNoError) {
        error.number = tables::kFileNotOpen;
    }
    return error;
}

}  // namespace

// The two value records are buffers apart from the table's own record: accessValues_ serves stored
// and readingValues_ serves storedReading, so a look-up that finds its record leaves the table's
// current record alone.
AccessRights::AccessRights(LibraryState& library, const SessionTable& sessions, NameRegistry& names,
                           AuditTrail& audit)
    : library_(library),
      sessions_(sessions),
      names_(names),
      audit_(audit),
      accessValues_(store::definitionOf(SecurityTable::Access)),
      readingValues_(store::definitionOf(SecurityTable::Access)) {}

// Works out the rights of the session's operator for a procedure and writes the audit entries that
// go with the call. It may write to the tables on the way; allowedReading is the counterpart that
// does not.
std::int32_t AccessRights::allowed(std::string_view procedure, std::int32_t app,
                                   std::int32_t flags) {
    // GetAccess(a, 0, LevelSlot) and GetAccess(a, 0, number) both ask the session; it is found
    // once.
    const Session& session = sessions_.find(app);
    // Rights start at 0 and are only raised by a proven answer, so a supervisor-only procedure, a
    // failed name look-up and a failed read all end as a refusal.
    std::int32_t rights = 0;
    std::int32_t procedureNumber = 0;
    // A supervisor needs no look-up of the name, so the audit entries below carry procedure number
    // 0 for one.
    if (session.level == store::kSupervisor) {
        rights = store::kAllRights;
    } else if ((flags & kSupervisorOnly) == 0) {
        if (const auto number = names_.procedureNumber(app, procedure)) {
            procedureNumber = *number;
            rights = procedureRights(session, app, procedureNumber);
        } else {
            runtime::noteCallerError(names_.lastFailure().number);
        }
    }
    // substr stops at the end of a shorter name, so names below the width pass whole and longer
    // ones are cut to it.
    const std::string_view description = procedure.substr(0, store::kDescriptionWidth);
    if ((rights & store::kMayUse) == 0) {
        audit_.record(app, AuditKind::SecurityEvents, description, procedureNumber,
                      store::kAccessDenied);
    }
    // This comes last because it can take back rights already granted: if the entry cannot be
    // written, even a supervisor gets 0.
    if (!audit_.record(app, AuditKind::Activity, description, procedureNumber,
                       store::kWindowOpened)) {
        rights = 0;  // the area requires the entry of every procedure opened
    }
    return rights;
}

// Answers from the cache only when the table is open, the setting allows it and the cache can be
// proven against the table; in the other cases the value is read as without a cache.
std::int32_t AccessRights::procedureRights(const Session& session, std::int32_t app,
                                           std::int32_t number) {
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    const Configuration& settings = library_.configuration();
    cache_.setEnabled(settings.rightsCache);
    // Each real read passes its error number on to the caller's error state. An answer from the
    // cache notes nothing.
    const auto readNoted = [&] {
        const store::Reading<std::int32_t> read = ofSession(session, app, number);
        runtime::noteCallerError(read.error.number);
        return read;
    };
    // With the table closed the read still runs, because it yields the error that explains why the
    // table is not open.
    if (!table.isOpen() || !settings.rightsCache) {
        return readNoted().value;
    }
    // The period is handed over on each cached call, so a changed setting counts from the next
    // call on.
    table.setChangeQuietTime(std::chrono::seconds(settings.rightsCacheSeconds));
    // Without proof the cached values may be out of date, so the table is read and the result is
    // not remembered either.
    if (!cache_.prove(table, sessions_.changes())) {
        return readNoted().value;
    }
    // The cache is keyed by the same 16-bit numbers that stored puts into the record key, so both
    // speak of the same application and operator.
    const auto app16 = static_cast<std::int16_t>(app);
    const auto op16 = static_cast<std::int16_t>(session.operatorNumber);
    if (const std::optional<std::int32_t> known = cache_.find(app16, op16, number)) {
        return *known;
    }
    const store::Reading<std::int32_t> read = readNoted();
    // A failed read carries the value 0. Remembering it would turn one passing error into a
    // refusal for later calls as well.
    if (!read.failed()) {
        cache_.remember(app16, op16, number, read.value);
    }
    return read.value;
}

// Gives the same answer as allowed when that needs no write. An empty result is not a refusal: it
// means that the answer calls for an audit entry, a registration or a new record, which allowed
// takes care of.
std::optional<std::int32_t> AccessRights::allowedReading(std::string_view procedure,
                                                         std::int32_t app, std::int32_t flags) {
    if (audit_.on(app, AuditKind::Activity)) {
        return std::nullopt;  // every call writes an entry
    }
    const Session& session = sessions_.find(app);
    std::int32_t rights = 0;
    if (session.level == store::kSupervisor) {
        rights = store::kAllRights;
    } else if ((flags & kSupervisorOnly) == 0) {
        // There are three outcomes: a failed read is noted and leaves the rights at 0, a name
        // without a number gives an empty result, and a number leads on to the stored rights.
        const store::Reading<std::optional<std::int32_t>> number =
            names_.registeredProcedureNumber(app, procedure);
        if (number.failed()) {
            runtime::noteCallerError(number.error.number);
        } else if (!number.value) {
            return std::nullopt;  // to be registered
        } else {
            const std::optional<std::int32_t> stored =
                storedReading(app, session.operatorNumber, *number.value);
            if (!stored) {
                return std::nullopt;  // to be made from the default access
            }
            rights = *stored;
        }
    }
    // This can be tested only once the rights are known, since granted rights leave nothing to
    // write under SecurityEvents while a refusal does.
    if (audit_.on(app, AuditKind::SecurityEvents) && (rights & store::kMayUse) == 0) {
        return std::nullopt;  // a refusal to write down
    }
    return rights;
}

// Unlike currentWorkgroup, this does not create a missing workgroup record; it returns an empty
// result instead.
std::optional<std::int32_t> AccessRights::currentWorkgroupReading(std::int32_t app) {
    return storedReading(app, sessions_.find(app).operatorNumber, store::kWorkgroupSlot);
}

// Reads one access value without creating it. Empty means that the table is closed or the record
// is missing; any other error is noted for the caller and gives 0, which grants nothing.
std::optional<std::int32_t> AccessRights::storedReading(std::int32_t app, std::int32_t op,
                                                        std::int32_t slot) {
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    if (!table.isOpen()) {
        return std::nullopt;
    }
    // The look-up is made at the first use and kept for later calls. It fetches only ACCESS, found
    // through the key fields set below.
    if (!readingLookup_) {
        readingLookup_.emplace(table, "KEY", std::vector<std::string_view>{"ACCESS"});
    }
    setKey(readingValues_, static_cast<std::int16_t>(app), static_cast<std::int16_t>(op),
           static_cast<std::int16_t>(slot));
    int error = readingLookup_->get(readingValues_);
    if (error == tables::kFileNotOpen) {
        // The table was closed and opened again since the look-up was made.
        readingLookup_.emplace(table, "KEY", std::vector<std::string_view>{"ACCESS"});
        error = readingLookup_->get(readingValues_);
    }
    if (error == tables::kRecordNotFound) {
        return std::nullopt;
    }
    if (error != tables::kNoError) {
        runtime::noteCallerError(readingLookup_->lastError());
        return 0;
    }
    return accessOf(readingValues_);
}

// Drops the error, so a 0 may be a stored value or a failed read. Code that must tell them apart
// calls read.
std::int32_t AccessRights::get(std::int32_t app, std::int32_t op, std::int32_t slot) {
    return read(app, op, slot).value;
}

store::Reading<std::int32_t> AccessRights::read(std::int32_t app, std::int32_t op,
                                                std::int32_t slot) {
    // Operator 0 stands for the operator of the current session; currentWorkgroup relies on this.
    return op == 0 ? ofSession(sessions_.find(app), app, slot) : stored(app, op, slot);
}

store::Reading<std::int32_t> AccessRights::ofSession(const Session& session, std::int32_t app,
                                                     std::int32_t slot) {
    // The session already holds its level, so no table is needed. With an operator number given,
    // read goes to stored instead and the level comes from the access table.
    if (slot == store::kLevelSlot) {
        return {session.level, {}};
    }
    return stored(app, session.operatorNumber, slot);
}

// Returns the value of a record and creates the record on a miss. The common case is one look-up
// outside a transaction; only a miss pays for a write transaction, in which the record is sought
// again, given its first value and added.
store::Reading<std::int32_t> AccessRights::stored(std::int32_t app, std::int32_t op,
                                                  std::int32_t slot) {
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    if (!table.isOpen()) {
        return {0, notOpenError(table)};
    }
    const auto app16 = static_cast<std::int16_t>(app);
    const auto op16 = static_cast<std::int16_t>(op);
    const auto slot16 = static_cast<std::int16_t>(slot);
    setKey(accessValues_, app16, op16, slot16);
    const int error = lookUpAccess(table);
    if (error == tables::kNoError) {
        return {accessOf(accessValues_), {}};
    }
    // Only a record known to be missing may be created. After any other error the record might
    // exist, so the error goes back as it is.
    if (error != tables::kRecordNotFound) {
        return {0, store::lastErrorOf(*accessLookup_)};
    }
    // From here on the table's own record is the work buffer, so a miss overwrites what the caller
    // had in it.
    tables::Record& record = table.record();
    const auto readRecord = [&] {
        setKey(record, app16, op16, slot16);
        return table.get("KEY");
    };
    store::Reading<std::int32_t> reading;
    // Tells whether a value was settled, which is not the same as whether the transaction
    // succeeded: a first value counts even if its add fails.
    bool known = false;
    inWriteTransaction(table, [&] {
        // Another station may have added the record between the look-up and the start of the
        // transaction. Without this second read the add below could meet a record that already
        // exists.
        const int again = readRecord();
        if (again == tables::kNoError) {
            reading.value = record.int32("ACCESS");
            known = true;
            return true;
        }
        if (again != tables::kRecordNotFound) {
            return false;
        }
        // This reads the default access through the same table record and so changes its key,
        // which is why the key is set again before the add.
        const store::Reading<std::int32_t> first = firstValue(app16, op16, slot16);
        if (first.failed()) {
            reading.error = first.error;
            return false;
        }
        reading.value = first.value;
        known = true;
        setKey(record, app16, op16, slot16);
        record.setInt32("ACCESS", first.value);
        return table.add() == tables::kNoError;  // a failed add is not reported
    });
    // An error set by firstValue is kept; in the other cases the table still holds the error that
    // stopped the work.
    if (!known) {
        // The transaction could not begin, or a read inside it failed: nothing is known.
        if (!reading.failed()) {
            reading.error = store::lastErrorOf(table);
        }
        reading.value = 0;
    }
    return reading;
}

// Expects the key in accessValues_ and leaves ACCESS there. The look-up object is kept between
// calls and is made anew once if the table was reopened in the meantime.
int AccessRights::lookUpAccess(tables::Table& table) {
    if (!accessLookup_) {
        accessLookup_.emplace(table, "KEY", std::vector<std::string_view>{"ACCESS"});
    }
    int error = accessLookup_->get(accessValues_);
    if (error == tables::kFileNotOpen && table.isOpen()) {
        // The table was closed and opened again since the look-up was made.
        accessLookup_.emplace(table, "KEY", std::vector<std::string_view>{"ACCESS"});
        error = accessLookup_->get(accessValues_);
    }
    return error;
}

// Returns one level for each entry of `operators`, at the same index. One scan covers the level
// records that exist, and stored handles the entries the scan left open. On failure the caller
// gets the error and zeros throughout.
store::Reading<std::vector<std::int32_t>> AccessRights::levels(
    std::int32_t app, const std::vector<std::int16_t>& operators) {
    store::Reading<std::vector<std::int32_t>> reading;
    // Values found before the failure are wiped, so an error does not come with a half-filled
    // list.
    const auto failed = [&reading, &operators](store::TableError error) {
        reading.error = std::move(error);
        reading.value.assign(operators.size(), 0);
        return reading;
    };
    reading.value.assign(operators.size(), 0);
    std::vector<std::int32_t>& found = reading.value;
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    if (!table.isOpen()) {
        return failed(notOpenError(table));
    }
    const auto app16 = static_cast<std::int16_t>(app);
    // Where each operator number first stands in `operators`, plus one (0: not asked for), by
    // number: a table of every 16-bit number costs less than a hash map of thousands of numbers.
    std::vector<std::uint32_t> positions(std::size_t{1} << 16, 0);
    // Going through the unsigned type maps negative numbers into the upper half of the table: -1
    // becomes index 65535 and -32768 becomes 32768. A direct conversion of a negative number would
    // give a huge index.
    const auto slotOf = [](std::int16_t op) {
        return static_cast<std::size_t>(static_cast<std::uint16_t>(op));
    };
    // Running backwards lets the first occurrence win. For operators 7, 3, 7 the entry of 7 is set
    // to 3 and later overwritten with 1, while 3 gets 2. The second 7 stays unseen and is read
    // through stored further down.
    for (std::size_t i = operators.size(); i-- > 0;) {
        positions[slotOf(operators[i])] = static_cast<std::uint32_t>(i + 1);
    }
    // One read of the application's level records in key order (operator, then record number),
    // in one read snapshot: the first level record of each operator counts, as a look-up by key
    // finds it. The other slots' records are never read.
    std::vector<bool> seen(operators.size(), false);
    tables::Record values(store::definitionOf(SecurityTable::Access));
    // The scan is bound to APPLICATION and HASHNUMBER only; the operator 0 in the key is a filler.
    setKey(values, app16, 0, store::kLevelSlot);
    int error = scanLevels(table, values);
    const AccessFields& fields = accessFields();
    // If the scan could not start, the loop is skipped and its error is judged below together with
    // the errors of next.
    while (error == tables::kNoError && (error = levelScan_->next(values)) == tables::kNoError) {
        const std::uint32_t position = positions[slotOf(values.int16At(fields.op))];
        // Position 0 marks an operator that was not asked for. The test of `seen` keeps the first
        // record when an operator has several level records.
        if (position != 0 && !seen[position - 1]) {
            seen[position - 1] = true;
            found[position - 1] = accessOf(values);
        }
    }
    // kRecordNotAvailable is the normal end of the scan; whatever else ended it is a failure.
    if (error != tables::kRecordNotAvailable) {
        return failed(store::lastErrorOf(*levelScan_));
    }
    // The rest have no level record: GetAccess reads or creates each, all in one write
    // transaction.
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < operators.size(); ++i) {
        if (!seen[i]) {
            rest.push_back(i);
        }
    }
    if (rest.empty()) {
        return reading;
    }
    bool allKnown = false;
    store::TableError readError;
    // On a miss stored calls inWriteTransaction itself, so its transaction runs inside this one.
    inWriteTransaction(table, [&] {
        for (const std::size_t i : rest) {
            const store::Reading<std::int32_t> level = stored(app, operators[i], store::kLevelSlot);
            if (level.failed()) {
                readError = level.error;
                return false;
            }
            found[i] = level.value;
        }
        allKnown = true;
        return true;
    });
    if (!allKnown) {
        // readError is set only when stored failed. If it is empty, the transaction itself did not
        // run, and the table holds the reason.
        return failed(readError.number != tables::kNoError ? readError : store::lastErrorOf(table));
    }
    return reading;
}

// Starts the kept scan with the key values given, after which the caller fetches the records with
// levelScan_->next. A scan made before the table was reopened is replaced and started once more.
int AccessRights::scanLevels(tables::Table& table, const tables::Record& values) {
    const auto made = [&] {
        levelScan_.emplace(table, "KEY", std::vector<std::string_view>{"APPLICATION", "HASHNUMBER"},
                           std::vector<std::string_view>{"OPERATOR", "ACCESS"});
    };
    if (!levelScan_) {
        made();
    }
    int error = levelScan_->start(values);
    if (error == tables::kFileNotOpen && table.isOpen()) {
        // The table was closed and opened again since the scan was made.
        made();
        error = levelScan_->start(values);
    }
    return error;
}

// Chooses the value for a record that does not exist yet. Workgroups and the records of
// kPinOperator begin at 0; the other slots take the operator's default access. A missing default
// gives 0 without an error, which also covers the default access slot asking for itself.
store::Reading<std::int32_t> AccessRights::firstValue(std::int16_t app, std::int16_t op,
                                                      std::int16_t slot) {
    if (slot == store::kWorkgroupSlot || op == store::kPinOperator) {
        return {0, {}};
    }
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    tables::Record& record = table.record();
    setKey(record, app, op, store::kDefaultAccessSlot);
    const int error = table.get("KEY");
    if (error == tables::kRecordNotFound) {
        return {0, {}};
    }
    if (error != tables::kNoError) {
        return {0, store::lastErrorOf(table)};
    }
    const std::int32_t defaultAccess = record.int32("ACCESS");
    // A default access equal to kSupervisor is turned into kAllRights; other values are taken over
    // unchanged.
    return {defaultAccess == store::kSupervisor ? store::kAllRights : defaultAccess, {}};
}

// Adds the record or changes the existing one, within one write transaction, and shows the user a
// message if that fails.
bool AccessRights::set(std::int32_t app, std::int32_t op, std::int32_t slot, std::int32_t value) {
    const auto app16 = static_cast<std::int16_t>(app);
    const auto op16 = static_cast<std::int16_t>(op);
    const auto slot16 = static_cast<std::int16_t>(slot);
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    tables::Record& record = table.record();
    store::TableError failure;
    // Keeps the error at the moment of failure, before the end of the transaction can replace it.
    // It returns false so that it can stand after "||" as the result of the failed step.
    const auto failed = [&] {
        failure = store::lastErrorOf(table);
        return false;
    };
    if (!table.isOpen()) {
        failure = notOpenError(table);
    }
    // The test of isOpen comes first, so no transaction is tried on a closed table and
    // notOpenError's answer stands.
    const bool written = table.isOpen() && inWriteTransaction(table, [&] {
                             setKey(record, app16, op16, slot16);
                             const int error = table.get("KEY");
                             if (error == tables::kRecordNotFound) {
                                 record.setInt32("ACCESS", value);
                                 return table.add() == tables::kNoError || failed();
                             }
                             if (error != tables::kNoError) {
                                 return failed();
                             }
                             record.setInt32("ACCESS", value);
                             return table.put() == tables::kNoError || failed();
                         });
    if (!written) {
        // No kept error means that the transaction itself failed, so the table is asked. The
        // message box appears only after the transaction has ended and so does not hold it open
        // while the user reads.
        reportFailedWrite(failure.number == tables::kNoError ? store::lastErrorOf(table) : failure);
    }
    return written;
}

void AccessRights::reportFailedWrite(const store::TableError& error) {
    store::reportTableError(error);
    // The text holds an error message and is not from section "Messages", so a "|" in it must not
    // break the line.
    showSecurityMessage(library_, "Unable to write modified access : " + store::errorText(error),
                        false);
}

// An operator without a workgroup record gets one with the value 0, because get goes through
// stored.
std::int32_t AccessRights::workgroup(std::int32_t app, std::int32_t op) {
    return get(static_cast<std::int16_t>(app), static_cast<std::int16_t>(op),
               store::kWorkgroupSlot);
}

bool AccessRights::setWorkgroup(std::int32_t app, std::int32_t op, std::int32_t workgroup) {
    // The workgroup must fit 16 bits, both limits included: 32767 is accepted, while 32768 returns
    // false before the table is touched.
    if (workgroup < std::numeric_limits<std::int16_t>::min() ||
        workgroup > std::numeric_limits<std::int16_t>::max()) {
        return false;
    }
    set(static_cast<std::int16_t>(app), static_cast<std::int16_t>(op), store::kWorkgroupSlot,
        workgroup);
    return true;
}

std::int32_t AccessRights::currentWorkgroup(std::int32_t app) {
    return get(app, 0, store::kWorkgroupSlot);
}

// Gives the target operator the access records of the source that the target lacks; a record the
// target already has keeps its value.
void AccessRights::copy(std::int32_t app, std::int32_t target, std::int32_t source) {
    const auto app16 = static_cast<std::int16_t>(app);
    const auto target16 = static_cast<std::int16_t>(target);
    const auto source16 = static_cast<std::int16_t>(source);
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    if (!table.isOpen()) {
        return;
    }
    tables::Record& record = table.record();
    inWriteTransaction(table, [&] {
        // The source values are collected before anything is written, because reading on and
        // writing share the table's one record and position: a get or add for the target would
        // lose the place in the source's records.
        std::vector<std::pair<std::int16_t, std::int32_t>> sourceValues;
        // Starting at the lowest slot number makes the walk include negative slots too.
        setKey(record, app16, source16, kFirstSlot);
        if (table.set("KEY") != tables::kNoError) {
            return false;
        }
        // Records come in the order application, operator, slot, so the first one of another
        // application or operator ends the source's group.
        while (table.next() == tables::kNoError && record.int16("APPLICATION") == app16 &&
               record.int16("OPERATOR") == source16) {
            sourceValues.emplace_back(record.int16("HASHNUMBER"), record.int32("ACCESS"));
        }
        for (const auto& [slot, value] : sourceValues) {
            setKey(record, app16, target16, slot);
            const int error = table.get("KEY");
            if (error == tables::kRecordNotFound) {
                record.setInt32("ACCESS", value);
                if (table.add() != tables::kNoError) {
                    return true;
                }
            } else if (error != tables::kNoError) {
                return true;
            }
        }
        return true;
    });
}

// Writes the operator record currently held by the table, so the caller must have read and filled
// it. Returns 0 on success and 1 after a failure has been shown to the user.
std::int32_t updateOperator(LibraryState& library) {
    tables::Table& table = library.tables()[SecurityTable::Operators].table();
    if (table.put() == tables::kNoError) {
        return 0;
    }
    // The error is taken before the message is shown, as it decides which text goes with it.
    const store::TableError error = store::lastErrorOf(table);
    store::showStandardMessage(
        store::StandardMessage::UpdateOperationError, error,
        error.number == tables::kRecordChanged ? kChangedElsewhere : kOperatorsText);
    return 1;
}

// Deletes the current operator record and returns 0, or shows the failure and returns 1.
std::int32_t deleteOperator(LibraryState& library) {
    tables::Table& table = library.tables()[SecurityTable::Operators].table();
    const std::string position = table.position();
    // The record is read again at its position just before the removal. If that read fails,
    // nothing is removed and its error is the one shown.
    if (table.reget(position) == tables::kNoError && table.remove() == tables::kNoError) {
        return 0;
    }
    store::showStandardMessage(store::StandardMessage::DeleteOperationError,
                               store::lastErrorOf(table), kOperatorsText);
    return 1;
}

void showAccessRestricted(const LibraryState& library) {
    // The text comes from section "Messages", so "|" breaks its lines; kRestrictedDefault is
    // handed over as the default text.
    showSecurityMessage(
        library, library.text(store::kMessagesSection, kRestrictedKey, kRestrictedDefault), true);
}

}  // namespace warden::security
