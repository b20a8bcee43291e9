// Access decisions: the rights of the session's operator in a procedure (WD_ALLOWED), the
// reading and writing of access values per application, operator and slot (GetAccess,
// SetAccess and the workgroup forms), the copying of one operator's values to another, the
// writing back and deleting of the operator record buffer, and the restricted-access message.
//
// Policy for a slot met for the first time: a procedure slot takes the operator's default
// access (3 means every right, 0 none, anything else as it stands); the workgroup slot and the
// PIN operator's slots take 0; the record is then added, so later changes of the default do
// not reach it. A missing record is added inside one write transaction after a second look, so
// two programs never add the same combination twice.
//
// The access table must be open (the login and WD_SETPIN acquire it, and it stays open once
// acquired); every operation checks it: without it reads answer 0 and create nothing, copies do
// nothing, and a write shows its failure message (with the error of the open that failed, or
// "File Not Open").
//
// Invariants: no table error ever surfaces as a right: a value that cannot be read answers 0
// (no rights) and adds nothing, and the reading forms (read(), levels()) say that it failed, so
// that a decision that needs every value (does the area have users?) is never made from a
// partial read.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "warden.h"

#include "security/audit.h"
#include "security/library_state.h"
#include "security/names.h"
#include "security/rights_cache.h"
#include "security/session.h"
#include "store/standard_message.h"
#include "tables/table.h"

namespace warden::security {

// Flag bit of WD_ALLOWED: the procedure is reserved for supervisors.
inline constexpr std::int32_t kSupervisorOnly = WD_SUPERVISOR_ONLY;

class AccessRights {
  public:
    AccessRights(LibraryState& library, const SessionTable& sessions, NameRegistry& names,
                 AuditTrail& audit);

    // `WD_ALLOWED`: every right for a Supervisor; 0 for anybody else in a supervisor-only
    // procedure; otherwise the rights on the procedure, registered when new. Writes the audit
    // entries the switches ask for.
    std::int32_t allowed(std::string_view procedure, std::int32_t app, std::int32_t flags);

    // WD_ALLOWED's reading form, for a call beside a window that waits on another thread: the
    // answer allowed() gives when that needs neither a new record (the procedure registered, its
    // access record there) nor an audit entry; nothing when it needs either. It reads through
    // look-ups of its own: the tables' record buffers and positions stay as the window left
    // them. A read that fails answers 0, its error noted for the caller.
    std::optional<std::int32_t> allowedReading(std::string_view procedure, std::int32_t app,
                                               std::int32_t flags);
    // WD_CURRENTWORKGROUP's reading form: nothing when the workgroup record is missing (it
    // would be made).
    std::optional<std::int32_t> currentWorkgroupReading(std::int32_t app);

    // `GetAccess`: op 0 stands for the session's operator, and slot 0 of the session's operator
    // is the session's level (no table read). 0 when the value cannot be read.
    std::int32_t get(std::int32_t app, std::int32_t op, std::int32_t slot);
    // GetAccess with its error: a value that cannot be read (the table is not open, a read
    // fails, the write transaction that would create the record cannot begin) answers the
    // error, with 0, and adds nothing. A record that is read but cannot be added is no error:
    // its value is known.
    store::Reading<std::int32_t> read(std::int32_t app, std::int32_t op, std::int32_t slot);
    // `SetAccess`: creates or overwrites the record; a failed write shows "Unable to write
    // modified access : " and the error text. True when the value was written.
    bool set(std::int32_t app, std::int32_t op, std::int32_t slot, std::int32_t value);
    // SetAccess's failure message, "Unable to write modified access : " and the error text.
    void reportFailedWrite(const store::TableError& error);

    // `GetAccess`(app, op, LevelSlot) for each of `operators` (numbers 1 and more), in their
    // order: the records there are read without a write transaction, and the missing ones are
    // created, as get() creates them, in one write transaction for all. Any level that cannot
    // be read fails the whole reading (every level 0, none created).
    store::Reading<std::vector<std::int32_t>> levels(std::int32_t app,
                                                     const std::vector<std::int16_t>& operators);

    std::int32_t workgroup(std::int32_t app, std::int32_t op);
    // `SetWorkgroup`. A workgroup is a 16-bit number: one outside -32768..32767 is refused
    // (false) and nothing is written.
    bool setWorkgroup(std::int32_t app, std::int32_t op, std::int32_t workgroup);
    // `WD_CURRENTWORKGROUP`.
    std::int32_t currentWorkgroup(std::int32_t app);

    // `WD_COPYACCESS`: every record of `source` in `app` that `target` lacks is added for
    // `target` with the source's value; the target's own records stay as they are.
    void copy(std::int32_t app, std::int32_t target, std::int32_t source);

  private:
    // GetAccess for the operator of `session`: its level for the level slot, else stored().
    store::Reading<std::int32_t> ofSession(const Session& session, std::int32_t app,
                                           std::int32_t slot);
    // GetAccess from the table for an operator named: the record (app, op, slot), created with
    // its first value when missing.
    store::Reading<std::int32_t> stored(std::int32_t app, std::int32_t op, std::int32_t slot);
    // The value a missing record (app, op, slot) is created with; an error when the operator's
    // default access cannot be read (a missing one gives 0).
    store::Reading<std::int32_t> firstValue(std::int16_t app, std::int16_t op, std::int16_t slot);
    // Reads ACC:ACCESS of the record whose key values accessValues_ holds into it: the one
    // field, without touching the table's record buffer. The driver's error number.
    int lookUpAccess(tables::Table& table);
    // Starts levelScan_ over the level records of the application that `values` holds. The
    // driver's error number.
    int scanLevels(tables::Table& table, const tables::Record& values);
    // The session's rights on procedure `number`: from memory while the table set proves them
    // fresh (rights_cache.h), else read (and remembered when the read succeeded; a failed read
    // noted for the caller).
    std::int32_t procedureRights(const Session& session, std::int32_t app, std::int32_t number);
    // The stored value of (app, op, slot) through the reading look-up: nothing when the record
    // is missing (it would be made) or the table is not open; 0 when the read fails, its error
    // noted for the caller.
    std::optional<std::int32_t> storedReading(std::int32_t app, std::int32_t op, std::int32_t slot);

    LibraryState& library_;
    const SessionTable& sessions_;
    NameRegistry& names_;
    AuditTrail& audit_;
    std::optional<tables::FieldLookup> accessLookup_;  // made on first use, again after a reopen
    RightsCache cache_;
    tables::Record accessValues_;                 // its key values in, ACC:ACCESS out
    std::optional<tables::FieldScan> levelScan_;  // the same, for levels()
    // The same for the reading forms, which never share what a window's own work may be using.
    std::optional<tables::FieldLookup> readingLookup_;
    tables::Record readingValues_;
};

// `UpdateOperator`: writes the operator record buffer over the record last read. A change made
// by another program since it was read (error 89) shows standard message 15 with "Record
// Changed by Another Station" and overwrites nothing; another failure shows it with
// "wd_operators". 0 on success, 1 after a message.
std::int32_t updateOperator(LibraryState& library);

// `DeleteOperator`: reads the current operator record again at its position and deletes it;
// a failure shows standard message 17 with "wd_operators". 0 on success, 1 after a message.
std::int32_t deleteOperator(LibraryState& library);

// The message of a part of the program the operator may not use: "Messages"/"AccessRestricted",
// caption "Security".
void showAccessRestricted(const LibraryState& library);

}  // namespace warden::security
