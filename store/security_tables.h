// The security tables: the definitions of the operator, access, names, audit, ticket and account
// policy tables (fields in their byte order, keys), the values their fields hold, and the names
// by which a table set addresses them.
//
// Invariants: the record layouts never change, since every program that shares a table set
// reads the same bytes (OPE 62 bytes, ACC 10, NAM 47, LOG 70, TIC 42, TIF 52, POL 62, CRE 12,
// PWH 58, LGF 60). All tables are members of one container "Wrdn" in the security directory; a
// member is addressed as the directory (ending with '/'), "Wrdn", a backslash, '!' and the
// member name. Instants of the ticket and policy tables are UTC, by the table set's clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "warden.h"

#include "tables/definition.h"

namespace warden::store {

enum class SecurityTable {
    Operators,
    Access,
    Names,
    Audit,
    Tickets,
    TicketFailures,
    Policy,
    Credentials,
    PasswordHistory,
    LoginFailures
};

// The tables in the order the setup program creates them: access, audit, names, operators,
// then the ticket tables, then the account policy's.
inline constexpr std::array<SecurityTable, 10> kSetupOrder{
    SecurityTable::Access,       SecurityTable::Audit,       SecurityTable::Names,
    SecurityTable::Operators,    SecurityTable::Tickets,     SecurityTable::TicketFailures,
    SecurityTable::Policy,       SecurityTable::Credentials, SecurityTable::PasswordHistory,
    SecurityTable::LoginFailures};

// The account policy's tables: a table set made before them has none, and works without them.
inline constexpr std::array<SecurityTable, 4> kPolicyTables{
    SecurityTable::Policy, SecurityTable::Credentials, SecurityTable::PasswordHistory,
    SecurityTable::LoginFailures};

// The definition of a table: prefix "OPE", "ACC", "NAM", "LOG", "TIC" or "TIF".
//
// The ticket table holds a keyed hash of each automatic-login ticket (never its digits), its
// operator, and when it expires (DATE, a day number, and TIME, hundredths of a second, both by
// the table set's clock in UTC). The failure table counts the failed redemptions of each user
// and machine (WHO: a hash of both) and of the whole table set (one row of its own), since
// SINCEDATE/SINCETIME, and when a refusal ends (BLOCKDATE/BLOCKTIME).
//
// The account policy, "POL", "CRE", "PWH" and "LGF":
// - The policy table holds one record for the whole table set (AREA 0): the lock-out
//   (LOCKFAILURES failed logins within LOCKWINDOW minutes lock the login for LOCKMINUTES), the
//   password rules (MINLENGTH, CLASSES, NOTLOGIN, HISTORY, MAXLENGTH, EXPIRYDAYS, WARNDAYS,
//   FIRSTCHANGE) and the key of the hashes of typed logins (HASHKEY, 32 random bytes); and one
//   record per area (AREA, its number) with that area's audit settings (ACCOUNTAUDIT,
//   EVENTSAUDIT, ACTIVITYAUDIT). Every value 0 means the rule is off.
// - The credential table holds per operator (OPERATOR) when his password was set
//   (SETDATE/SETTIME) and whether he must change it (MUSTCHANGE: kFirstPasswordMark,
//   kResetPasswordMark).
// - The password history holds per operator the hashes of his last passwords (SALT, 16 bytes;
//   HASH, 32), by when each was set.
// - The failure table counts the failed logins of each typed login (WHO: a keyed hash of it in
//   upper case), known or not: FAILURES since SINCEDATE/SINCETIME, locked until
//   LOCKDATE/LOCKTIME, no attempt before NOTBEFOREDATE/NOTBEFORETIME, DELAY the seconds of the
//   last "not before".
const tables::TableDefinition& definitionOf(SecurityTable table);

// The member name inside the container: "ope", "access", "sna", "log", "autologin",
// "autologinfail", "policy", "credential", "pwhistory", "loginfail".
std::string_view memberName(SecurityTable table);

// The container's name inside the security directory.
inline constexpr std::string_view kContainerName = "Wrdn";

// The table set's own files in a security directory kept in files (ending with '/'): the
// container and its companions (tables::kCompanionSuffixes), the container first.
std::vector<std::string> tableSetFiles(std::string_view securityDirectory);

// The members whose changes the table set's change count counts (tables::Table::keepChangeCount):
// those the rights of WD_ALLOWED are read from, the access and names tables.
std::vector<std::string> changeWatchedMembers();

// The full name of a table: `securityDirectory` (which ends with '/'), "Wrdn\!" and the member
// name, e.g. "/srv/sec/Wrdn\!ope".
std::string tableName(std::string_view securityDirectory, SecurityTable table);

// Width of the fixed-width text variable that holds a table name.
inline constexpr std::size_t kTableNameWidth = 144;

// Field widths that callers pad or cut to.
inline constexpr std::size_t kLoginWidth = 8;
inline constexpr std::size_t kPersonNameWidth = 20;
inline constexpr std::size_t kPasswordWidth = 12;
inline constexpr std::size_t kRegisteredNameWidth = 43;
inline constexpr std::size_t kOperatorCodeWidth = 8;
inline constexpr std::size_t kMachineNameWidth = 8;
inline constexpr std::size_t kDescriptionWidth = 40;
inline constexpr std::size_t kTicketHashWidth = 32;
inline constexpr std::size_t kLoginHashWidth = 32;
inline constexpr std::size_t kPolicyKeyWidth = 32;
inline constexpr std::size_t kHistorySaltWidth = 16;
inline constexpr std::size_t kHistoryHashWidth = 32;

// The policy table's record of the whole table set; every other record is an area's.
inline constexpr std::int16_t kWholeSetArea = 0;
// Values of CRE:MUSTCHANGE: the password is still the first one the user form gave, or one a
// Supervisor reset.
inline constexpr std::int16_t kNoMark = 0;
inline constexpr std::int16_t kFirstPasswordMark = 1;
inline constexpr std::int16_t kResetPasswordMark = 2;

// An instant of the ticket and policy tables, UTC seconds since 1970, kept in two fields: a day
// number (as the runtime counts days) and hundredths of a second since that day's midnight.
void setUtcInstant(tables::Record& record, std::string_view dateField, std::string_view timeField,
                   std::int64_t seconds);
std::int64_t utcInstantOf(const tables::Record& record, std::string_view dateField,
                          std::string_view timeField);

// Operator numbers: 0 stands for no operator; the PIN record uses -1.
inline constexpr std::int16_t kNoOperator = 0;
inline constexpr std::int16_t kPinOperator = -1;

// The special slots of ACC:HASHNUMBER; procedure slots are 1 and more.
inline constexpr std::int16_t kLevelSlot = 0;
inline constexpr std::int16_t kDefaultAccessSlot = -1;
inline constexpr std::int16_t kWorkgroupSlot = -10;

// Values of the level slot.
inline constexpr std::int32_t kNoAccess = WD_NO_ACCESS;
inline constexpr std::int32_t kInquirer = WD_INQUIRER;
inline constexpr std::int32_t kOperator = WD_OPERATOR;
inline constexpr std::int32_t kSupervisor = WD_SUPERVISOR;

// The names of the levels, as the dialogs show them.
inline constexpr std::string_view kSupervisorName = "Supervisor";
inline constexpr std::string_view kOperatorName = "Operator";
inline constexpr std::string_view kInquirerName = "Inquirer";
inline constexpr std::string_view kNoAccessName = "No Access";

// The name of a level; blank for any other value (such as a level record that holds every
// right because it was made from a default access of 3).
std::string_view levelName(std::int32_t level);

// A procedure slot's right set with every right; bit 0 alone means "may use".
inline constexpr std::int32_t kAllRights = WD_ALL_RIGHTS;
inline constexpr std::int32_t kMayUse = WD_MAY_USE;

// Action codes of LOG:ACTION.
inline constexpr std::int16_t kAccessDenied = WD_AUDIT_ACCESS_DENIED;
inline constexpr std::int16_t kWindowOpened = WD_AUDIT_WINDOW_OPENED;
inline constexpr std::int16_t kAccessChanged = WD_AUDIT_ACCESS_CHANGED;
inline constexpr std::int16_t kTicketsBlocked = WD_AUDIT_TICKETS_BLOCKED;
inline constexpr std::int16_t kLoginSucceeded = WD_AUDIT_LOGIN_SUCCEEDED;
inline constexpr std::int16_t kLoginFailed = WD_AUDIT_LOGIN_FAILED;
inline constexpr std::int16_t kAccountLocked = WD_AUDIT_ACCOUNT_LOCKED;
inline constexpr std::int16_t kAccountUnlocked = WD_AUDIT_ACCOUNT_UNLOCKED;
inline constexpr std::int16_t kPasswordChanged = WD_AUDIT_PASSWORD_CHANGED;
inline constexpr std::int16_t kPasswordReset = WD_AUDIT_PASSWORD_RESET;
inline constexpr std::int16_t kUserAdded = WD_AUDIT_USER_ADDED;
inline constexpr std::int16_t kUserChanged = WD_AUDIT_USER_CHANGED;
inline constexpr std::int16_t kUserDeleted = WD_AUDIT_USER_DELETED;
inline constexpr std::int16_t kPolicyChanged = WD_AUDIT_POLICY_CHANGED;

}  // namespace warden::store
