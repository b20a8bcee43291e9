// Access decisions and the operator-record operations; see access.h.
#include "security/access.h"

#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/message_box.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

constexpr std::string_view kRestrictedKey = "AccessRestricted";
constexpr std::string_view kRestrictedDefault =
    "Your access to this part of the program has been restricted";
// updateOperator hands one of these two texts to showStandardMessage: this one when put returns
// kRecordChanged, kOperatorsText on any other error. deleteOperator passes kOperatorsText in every
// case.
constexpr std::string_view kChangedElsewhere = "Record Changed by Another Station";
constexpr std::string_view kOperatorsText = "wd_operators";

// The lowest slot number, where an operator's records start in ACC:KEY order.
constexpr std::int16_t kFirstSlot = -32768;

// Sequential reads that cost about as much as one seek by key.
constexpr int kReadsPerSeek = 12;

// A message box of caption "Security"; a text from section "Messages" breaks lines at "|".
void showSecurityMessage(std::string text, bool barBreaksLine) {
    runtime::MessageBoxRequest request;
    request.text = std::move(text);
    request.barBreaksLine = barBreaksLine;
    request.caption = std::string(store::kSecurityCaption);
    request.icon = runtime::MessageIcon::Information;
    request.buttons = runtime::message_button::Ok;
    request.defaultButton = runtime::message_button::Ok;
    runtime::showMessageBox(request);
}

// Where the fields of an access record lie in its bytes, resolved once: every WD_ALLOWED sets
// the key and reads the value, and the look-up by field name would cost a tenth of the call.
struct AccessPlaces {
    std::size_t application;
    std::size_t op;
    std::size_t slot;
    std::size_t access;
};

// The offsets hold for the layout of definitionOf(SecurityTable::Access) only, so setKey and
// accessOf must be given records of that definition, such as accessValues_, the table's own record
// or a view's record.
const AccessPlaces& accessPlaces() {
    // A function-local static is initialised on the first call, and safely so when several threads
    // make that call at once. Later calls return the same struct.
    static const AccessPlaces places = [] {
        const tables::TableDefinition& definition = store::definitionOf(SecurityTable::Access);
        const auto place = [&definition](std::string_view field) {
            return definition.offsetOf(definition.fieldIndex(field));
        };
        return AccessPlaces{place("APPLICATION"), place("OPERATOR"), place("HASHNUMBER"),
                            place("ACCESS")};
    }();
    return places;
}

// The record layout holds numbers little-endian.
void putNumber(tables::Record& record, std::size_t offset, std::uint32_t value, std::size_t size) {
    char* bytes = record.bytes().data() + offset;
    // Writes the lowest byte first. For example, slot -2 arrives as 0xFFFE and is stored as FE FF.
    // The size may be at most 4, since a larger shift would exceed the width of value, and the
    // caller must make sure that offset + size lies within the record.
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Puts the key of (app, op, slot) into an access record.
void setKey(tables::Record& record, std::int16_t app, std::int16_t op, std::int16_t slot) {
    const AccessPlaces& places = accessPlaces();
    putNumber(record, places.application, static_cast<std::uint16_t>(app), 2);
    putNumber(record, places.op, static_cast<std::uint16_t>(op), 2);
    putNumber(record, places.slot, static_cast<std::uint16_t>(slot), 2);
}

// ACC:ACCESS of an access record.
std::int32_t accessOf(const tables::Record& record) {
    const char* bytes = record.bytes().data() + accessPlaces().access;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // where char is signed, which would set all higher bits of the sum. The bytes 2C 01 00 00
        // give 0x2C + 0x100 = 300.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

// The four references are kept, not copied, so their objects must outlive this one. accessValues_
// is a record of its own beside the table's, so the quick look-up in stored leaves the table's
// record alone. The look-up itself is made on first use, in lookUpAccess.
AccessRights::AccessRights(LibraryState& library, const SessionTable& sessions, NameRegistry& names,
                           AuditTrail& audit)
    : library_(library),
      sessions_(sessions),
      names_(names),
      audit_(audit),
      accessValues_(store::definitionOf(SecurityTable::Access)) {}

// Works out the rights for one procedure and logs the call as the audit settings ask. A session at
// supervisor level gets kAllRights without any table read. For others, kSupervisorOnly in the
// flags leaves the rights at 0; without it they come from the access record whose slot is the
// procedure's number.
std::int32_t AccessRights::allowed(std::string_view procedure, std::int32_t app,
                                   std::int32_t flags) {
    // GetAccess(a, 0, LevelSlot) and GetAccess(a, 0, number) both ask the session; it is found
    // once.
    const Session& session = sessions_.find(app);
    std::int32_t rights = 0;
    std::int32_t procedureNumber = 0;
    if (session.level == store::kSupervisor) {
        rights = store::kAllRights;
    } else if ((flags & kSupervisorOnly) == 0) {
        // When the registry yields no number, both the rights and the number stay 0, and the audit
        // entries below carry that 0.
        if (const auto number = names_.procedureNumber(app, procedure)) {
            procedureNumber = *number;
            rights = ofSession(session, app, procedureNumber);
        }
    }
    const std::string_view description = procedure.substr(0, store::kDescriptionWidth);
    if (audit_.securityEvents() && (rights & store::kMayUse) == 0) {
        audit_.write(app, description, procedureNumber, store::kAccessDenied);
    }
    if (audit_.activity()) {
        audit_.write(app, description, procedureNumber, store::kWindowOpened);
    }
    return rights;
}

// Operator 0 means the operator of the application's current session. Any other number goes
// straight to the access records, also for the level slot.
std::int32_t AccessRights::get(std::int32_t app, std::int32_t op, std::int32_t slot) {
    return op == 0 ? ofSession(sessions_.find(app), app, slot) : stored(app, op, slot);
}

// The level is answered from the session and not from the table, so a level changed in the table
// shows here only once session.level itself differs. All other slots are read under the session's
// operator number.
std::int32_t AccessRights::ofSession(const Session& session, std::int32_t app, std::int32_t slot) {
    return slot == store::kLevelSlot ? session.level : stored(app, session.operatorNumber, slot);
}

// Reading can write: a missing record is added with the value firstValue gives, so the next call
// finds it. A closed table or a read error other than "not found" gives 0, that is, no rights. The
// numbers are narrowed to 16 bits, the width of the key fields.
std::int32_t AccessRights::stored(std::int32_t app, std::int32_t op, std::int32_t slot) {
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    if (!table.isOpen()) {
        return 0;
    }
    const auto app16 = static_cast<std::int16_t>(app);
    const auto op16 = static_cast<std::int16_t>(op);
    const auto slot16 = static_cast<std::int16_t>(slot);
    setKey(accessValues_, app16, op16, slot16);
    // The common case ends here, outside any write transaction.
    const int error = lookUpAccess(table);
    if (error == tables::kNoError) {
        return accessOf(accessValues_);
    }
    if (error != tables::kRecordNotFound) {
        return 0;
    }
    tables::Record& record = table.record();
    const auto read = [&] {
        setKey(record, app16, op16, slot16);
        return table.get("KEY");
    };
    std::int32_t value = 0;
    // The key is read again inside the transaction, because another station may have added the
    // record since the look-up above. If so, its value counts and nothing is added.
    inWriteTransaction(table, [&] {
        const int again = read();
        if (again == tables::kNoError) {
            value = record.int32("ACCESS");
            return true;
        }
        if (again != tables::kRecordNotFound) {
            return false;
        }
        value = firstValue(app16, op16, slot16);
        // firstValue has used this same record to read the default access slot, so the key must be
        // set again before the add. Without it the record would carry the default slot's key.
        setKey(record, app16, op16, slot16);
        record.setInt32("ACCESS", value);
        // If the add fails, value still holds the first value and is returned, though no record
        // keeps it.
        return table.add() == tables::kNoError;
    });
    return value;
}

// Expects the key in accessValues_ and leaves ACCESS there when the result is kNoError. The
// look-up object is reused between calls and rebuilt at most once per call.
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

// Returns one level per entry of operators, in the same order. With the table closed, all are 0.
std::vector<std::int32_t> AccessRights::levels(std::int32_t app,
                                               const std::vector<std::int16_t>& operators) {
    std::vector<std::int32_t> found(operators.size(), 0);
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    if (!table.isOpen()) {
        return found;
    }
    const auto app16 = static_cast<std::int16_t>(app);
    std::unordered_map<std::int16_t, std::size_t> positions;
    for (std::size_t i = 0; i < operators.size(); ++i) {
        // emplace keeps the first position of a repeated operator. For {5, 7, 5} the pass fills
        // positions 0 and 1 at most; position 2 stays unseen and is read through get at the end.
        positions.emplace(operators[i], i);
    }
    // One pass over the application's records in key order (operator, then slot), in one read
    // snapshot: the first level record of each operator counts, as a look-up by key finds it.
    // An operator's procedure slots follow his level; past a few of them the pass skips to the
    // next operator, since one seek costs about as much as a dozen reads in order.
    std::vector<bool> seen(operators.size(), false);
    tables::View view(table, "KEY");
    tables::Record& record = view.record();
    // The lowest operator and slot place the pass ahead of all records of this application.
    setKey(record, app16, kFirstSlot, kFirstSlot);
    table.send("QUICKSCAN=on");
    int error = view.set();
    std::int16_t current = kFirstSlot;
    int slotsAfterLevel = 0;
    // error is tested before next is called, so a failed set, whether the first or one made by a
    // skip, ends the pass. So does the first record of another application.
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError &&
           record.int16("APPLICATION") == app16) {
        const std::int16_t op = record.int16("OPERATOR");
        const std::int16_t slot = record.int16("HASHNUMBER");
        if (op != current) {
            current = op;
            slotsAfterLevel = 0;
        }
        if (slot == store::kLevelSlot) {
            const auto position = positions.find(op);
            if (position != positions.end() && !seen[position->second]) {
                seen[position->second] = true;
                found[position->second] = record.int32("ACCESS");
            }
        } else if (slot > store::kLevelSlot && ++slotsAfterLevel > kReadsPerSeek) {
            // After operator 32767 there is none to skip to: op + 1 would wrap to -32768 and start
            // the pass over from the beginning.
            if (op == std::numeric_limits<std::int16_t>::max()) {
                break;
            }
            setKey(record, app16, static_cast<std::int16_t>(op + 1), kFirstSlot);
            error = view.set();
        }
    }
    // The loop is left by its condition or by break, never by return, so the mode switched on
    // above is always switched off here.
    table.send("QUICKSCAN=off");
    // The rest have no level record (or the pass failed): GetAccess reads or creates each, all
    // in one write transaction.
    std::vector<std::size_t> rest;
    for (std::size_t i = 0; i < operators.size(); ++i) {
        if (!seen[i]) {
            rest.push_back(i);
        }
    }
    if (!rest.empty()) {
        // get may open a write transaction of its own in stored, which then runs inside this one.
        inWriteTransaction(table, [&] {
            for (const std::size_t i : rest) {
                found[i] = get(app, operators[i], store::kLevelSlot);
            }
            return true;
        });
    }
    return found;
}

// Gives the value a missing record starts with: 0 for the workgroup slot and for kPinOperator,
// otherwise the operator's default access. It reads through the table's own record and overwrites
// its key and fields. If the default access slot is itself the missing one, the read finds nothing
// and the result is 0.
std::int32_t AccessRights::firstValue(std::int16_t app, std::int16_t op, std::int16_t slot) {
    if (slot == store::kWorkgroupSlot || op == store::kPinOperator) {
        return 0;
    }
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    tables::Record& record = table.record();
    setKey(record, app, op, store::kDefaultAccessSlot);
    if (table.get("KEY") != tables::kNoError) {
        return 0;
    }
    const std::int32_t defaultAccess = record.int32("ACCESS");
    // kSupervisor is a level, not a set of rights, so it is turned into kAllRights, as allowed
    // does for the session's level.
    return defaultAccess == store::kSupervisor ? store::kAllRights : defaultAccess;
}

// Changes the record of that key or adds it if missing. The caller gets no result; a failure is
// shown to the user in a message box.
void AccessRights::set(std::int32_t app, std::int32_t op, std::int32_t slot, std::int32_t value) {
    const auto app16 = static_cast<std::int16_t>(app);
    const auto op16 = static_cast<std::int16_t>(op);
    const auto slot16 = static_cast<std::int16_t>(slot);
    tables::Table& table = library_.tables()[SecurityTable::Access].table();
    tables::Record& record = table.record();
    store::TableError failure;
    const auto failed = [&] {
        // The error is taken at the moment of failure, before the end of the transaction can
        // replace the table's last error. Returning false lets "|| failed()" both note the error
        // and make the step fail.
        failure = store::lastErrorOf(table);
        return false;
    };
    if (!table.isOpen()) {
        // Why the table is not open, when its open failed; otherwise that it is not.
        failure = store::lastErrorOf(table);
        if (failure.number == tables::kNoError) {
            failure.number = tables::kFileNotOpen;
        }
    }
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
        // No noted error means that none of the steps inside failed but the transaction itself
        // did, so the table's last error is used.
        reportFailedWrite(failure.number == tables::kNoError ? store::lastErrorOf(table) : failure);
    }
}

void AccessRights::reportFailedWrite(const store::TableError& error) {
    showSecurityMessage("Unable to write modified access : " + store::errorText(error), false);
}

// op is narrowed before get tests it for 0, so 65536 also asks for the session's operator.
std::int32_t AccessRights::workgroup(std::int32_t app, std::int32_t op) {
    return get(static_cast<std::int16_t>(app), static_cast<std::int16_t>(op),
               store::kWorkgroupSlot);
}

// A number outside -32768 to 32767, such as 40000, is refused and nothing is written. True says
// only that the number fits; a failed write is reported by set.
bool AccessRights::setWorkgroup(std::int32_t app, std::int32_t op, std::int32_t workgroup) {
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

// Gives the target the slots it lacks; slots it already has keep their value. With source slots 5
// and 9 and target slot 9, only slot 5 is added.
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
        // The source is read to its end before the first write, because the reads and writes share
        // the table's record and each get by key would move it off the source's sequence.
        std::vector<std::pair<std::int16_t, std::int32_t>> sourceValues;
        setKey(record, app16, source16, kFirstSlot);
        if (table.set("KEY") != tables::kNoError) {
            return false;
        }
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

// Writes the operator record as it now stands in the table's buffer, so the caller must have read
// and changed it there. Returns 0 on success, and 1 after showing the error.
std::int32_t updateOperator(LibraryState& library) {
    tables::Table& table = library.tables()[SecurityTable::Operators].table();
    if (table.put() == tables::kNoError) {
        return 0;
    }
    const store::TableError error = store::lastErrorOf(table);
    store::showStandardMessage(
        store::StandardMessage::UpdateOperationError, error,
        error.number == tables::kRecordChanged ? kChangedElsewhere : kOperatorsText);
    return 1;
}

std::int32_t deleteOperator(LibraryState& library) {
    tables::Table& table = library.tables()[SecurityTable::Operators].table();
    const std::string position = table.position();
    // The record is read again by its position just before the removal. If that read fails, remove
    // is not called and the message shows the read's error. The results are as for updateOperator.
    if (table.reget(position) == tables::kNoError && table.remove() == tables::kNoError) {
        return 0;
    }
    store::showStandardMessage(store::StandardMessage::DeleteOperationError,
                               store::lastErrorOf(table), kOperatorsText);
    return 1;
}

void showAccessRestricted(const LibraryState& library) {
    showSecurityMessage(library.text(store::kMessagesSection, kRestrictedKey, kRestrictedDefault),
                        true);
}

}  // namespace warden::security
