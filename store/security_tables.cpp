// The security tables' definitions; see security_tables.h. The fields are listed in their byte
// order, so the offsets follow from the widths.
#include "store/security_tables.h"

#include <stdexcept>

#include "runtime/text/calendar.h"
#include "tables/table.h"

namespace warden::store {
namespace {

using tables::Duplicates;
using tables::Field;
using tables::TableDefinition;

// The field order is the byte order, so a field's offset is the sum of the widths before it: LOGIN
// at 0, FIRSTNAME at 8, SURNAME at 28, PASSWORD at 48, NUMBER at 60, 62 bytes in all. Inserting,
// widening or moving a field would make programs misread the records already stored. Two operators
// may share a name, but LOGINKEY refuses a second record with the same login.
const TableDefinition kOperators{
    "OPE",
    {Field::text("LOGIN", kLoginWidth), Field::text("FIRSTNAME", kPersonNameWidth),
     Field::text("SURNAME", kPersonNameWidth), Field::text("PASSWORD", kPasswordWidth),
     Field::int16("NUMBER")},
    {{"KEY", {"SURNAME", "FIRSTNAME"}, Duplicates::Allowed},
     {"LOGINKEY", {"LOGIN"}, Duplicates::Refused}}};

// The key puts all the slots of one operator in one application next to each other, the special
// slots (0 and below) before the procedure slots. It allows duplicates, so the table itself does
// not stop a second record for the same slot.
const TableDefinition kAccess{
    "ACC",
    {Field::int16("APPLICATION"), Field::int16("OPERATOR"), Field::int16("HASHNUMBER"),
     Field::int32("ACCESS")},
    {{"KEY", {"APPLICATION", "OPERATOR", "HASHNUMBER"}, Duplicates::Allowed}}};

const TableDefinition kNames{"NAM",
                             {Field::int16("APPNUMBER"), Field::text("NAME", kRegisteredNameWidth),
                              Field::int16("HASHNUMBER")},
                             {{"KEY", {"APPNUMBER", "NAME"}, Duplicates::Allowed}}};

// Entries are ordered by date and then time. Duplicates are allowed because several events can
// fall on the same hundredth of a second.
const TableDefinition kAudit{
    "LOG",
    {Field::text("OPERATORCODE", kOperatorCodeWidth), Field::int16("APPLICATION"),
     Field::int16("WINDOWNUMBER"), Field::int16("ACTION"), Field::int32("DATE"),
     Field::int32("TIME"), Field::text("MACHINENAME", kMachineNameWidth),
     Field::text("DESCRIPTION", kDescriptionWidth)},
    {{"KEY", {"DATE", "TIME"}, Duplicates::Allowed}}};

const TableDefinition kTickets{"TIC",
                               {Field::text("HASH", kTicketHashWidth), Field::int16("OPERATOR"),
                                Field::int32("DATE"), Field::int32("TIME")},
                               {{"KEY", {"HASH"}, Duplicates::Refused}}};

// WHO is unique, so there is one counter record for each hash, and a further failure has to change
// that record instead of adding another.
const TableDefinition kTicketFailures{
    "TIF",
    {Field::text("WHO", kTicketHashWidth), Field::int32("SINCEDATE"), Field::int32("SINCETIME"),
     Field::int32("FAILURES"), Field::int32("BLOCKDATE"), Field::int32("BLOCKTIME")},
    {{"KEY", {"WHO"}, Duplicates::Refused}}};

// Fifteen 2-byte numbers and the 32-byte HASHKEY make the 62 bytes. The whole set's record and the
// areas' records share this one layout and differ only in AREA, whose key keeps it to one record
// each.
const TableDefinition kPolicy{
    "POL",
    {Field::int16("AREA"), Field::int16("LOCKFAILURES"), Field::int16("LOCKWINDOW"),
     Field::int16("LOCKMINUTES"), Field::int16("MINLENGTH"), Field::int16("CLASSES"),
     Field::int16("NOTLOGIN"), Field::int16("HISTORY"), Field::int16("MAXLENGTH"),
     Field::int16("EXPIRYDAYS"), Field::int16("WARNDAYS"), Field::int16("FIRSTCHANGE"),
     Field::int16("ACCOUNTAUDIT"), Field::int16("EVENTSAUDIT"), Field::int16("ACTIVITYAUDIT"),
     Field::text("HASHKEY", kPolicyKeyWidth)},
    {{"KEY", {"AREA"}, Duplicates::Refused}}};

const TableDefinition kCredentials{"CRE",
                                   {Field::int16("OPERATOR"), Field::int32("SETDATE"),
                                    Field::int32("SETTIME"), Field::int16("MUSTCHANGE")},
                                   {{"KEY", {"OPERATOR"}, Duplicates::Refused}}};

// The time of setting is part of the key, so one operator's records read in key order run from the
// oldest password to the newest.
const TableDefinition kPasswordHistory{
    "PWH",
    {Field::int16("OPERATOR"), Field::int32("SETDATE"), Field::int32("SETTIME"),
     Field::text("SALT", kHistorySaltWidth), Field::text("HASH", kHistoryHashWidth)},
    {{"KEY", {"OPERATOR", "SETDATE", "SETTIME"}, Duplicates::Allowed}}};

const TableDefinition kLoginFailures{
    "LGF",
    {Field::text("WHO", kLoginHashWidth), Field::int16("FAILURES"), Field::int32("SINCEDATE"),
     Field::int32("SINCETIME"), Field::int32("LOCKDATE"), Field::int32("LOCKTIME"),
     Field::int32("NOTBEFOREDATE"), Field::int32("NOTBEFORETIME"), Field::int16("DELAY")},
    {{"KEY", {"WHO"}, Duplicates::Refused}}};

// 64 bits wide, so that products with a day count are worked out in 64 bits too.
constexpr std::int64_t kSecondsPerDay = 86400;

// The runtime's day number of 1 January 1970, which shifts between days since 1970 and the
// runtime's own count. It is worked out at the first call and kept.
std::int32_t epochDay() {
    static const std::int32_t day = runtime::dateNumber(1970, 1, 1);
    return day;
}

}  // namespace

// Splits the seconds into whole days and a rest within the day, then writes both fields. For
// example, 90061 seconds is day 1 with 3661 seconds left, stored as epochDay() + 1 and 366100.
void setUtcInstant(tables::Record& record, std::string_view dateField, std::string_view timeField,
                   std::int64_t seconds) {
    std::int64_t day = seconds / kSecondsPerDay;
    std::int64_t rest = seconds % kSecondsPerDay;
    // Division in C++ rounds towards zero, so an instant before 1970 leaves a negative rest. For
    // -1 the day is 0 and the rest -1; the correction makes them day -1 and 86399, the last second
    // of 31 December 1969.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --day;
    }
    record.setInt32(dateField, static_cast<std::int32_t>(epochDay() + day));
    // The largest value is 86399 * 100 = 8639900, which fits the 32-bit field.
    record.setInt32(timeField, static_cast<std::int32_t>(rest * 100));
}

// The reverse of setUtcInstant: whole seconds written there come back unchanged, while hundredths
// stored by other means are dropped by the division.
std::int64_t utcInstantOf(const tables::Record& record, std::string_view dateField,
                          std::string_view timeField) {
    // The date is widened before the arithmetic. In 32 bits the product would overflow after 24855
    // days, which is reached in January 2038.
    return (static_cast<std::int64_t>(record.int32(dateField)) - epochDay()) * kSecondsPerDay +
           record.int32(timeField) / 100;
}

// Returns a reference to the one definition held here, so nothing is copied. A new SecurityTable
// value needs a case both here and in memberName; until then it ends in the exception.
const TableDefinition& definitionOf(SecurityTable table) {
    switch (table) {
        case SecurityTable::Operators:
            return kOperators;
        case SecurityTable::Access:
            return kAccess;
        case SecurityTable::Names:
            return kNames;
        case SecurityTable::Audit:
            return kAudit;
        case SecurityTable::Tickets:
            return kTickets;
        case SecurityTable::TicketFailures:
            return kTicketFailures;
        case SecurityTable::Policy:
            return kPolicy;
        case SecurityTable::Credentials:
            return kCredentials;
        case SecurityTable::PasswordHistory:
            return kPasswordHistory;
        case SecurityTable::LoginFailures:
            return kLoginFailures;
    }
    throw std::invalid_argument("unknown security table");
}

// These names are part of a table's address in the container, so changing one would make programs
// look for another member than the one existing table sets hold. They don't follow from the
// definitions' prefixes: "ACC" is "access" and "TIC" is "autologin".
std::string_view memberName(SecurityTable table) {
    switch (table) {
        case SecurityTable::Operators:
            return "ope";
        case SecurityTable::Access:
            return "access";
        case SecurityTable::Names:
            return "sna";
        case SecurityTable::Audit:
            return "log";
        case SecurityTable::Tickets:
            return "autologin";
        case SecurityTable::TicketFailures:
            return "autologinfail";
        case SecurityTable::Policy:
            return "policy";
        case SecurityTable::Credentials:
            return "credential";
        case SecurityTable::PasswordHistory:
            return "pwhistory";
        case SecurityTable::LoginFailures:
            return "loginfail";
    }
    throw std::invalid_argument("unknown security table");
}

std::vector<std::string> changeWatchedMembers() {
    return {std::string(memberName(SecurityTable::Access)),
            std::string(memberName(SecurityTable::Names))};
}

// No separator is added, so the directory must bring its own: "/srv/sec/" gives "/srv/sec/Wrdn",
// but "/srv/sec" would give "/srv/secWrdn". Each companion's name is the container's full name
// with a suffix appended.
std::vector<std::string> tableSetFiles(std::string_view securityDirectory) {
    std::string container(securityDirectory);
    container += kContainerName;
    std::vector<std::string> files{container};
    for (const std::string_view suffix : tables::kCompanionSuffixes) {
        files.push_back(container + std::string(suffix));
    }
    return files;
}

std::string tableName(std::string_view securityDirectory, SecurityTable table) {
    std::string name(securityDirectory);
    name += kContainerName;
    // One backslash and an exclamation mark once the escape is resolved; they separate the
    // container from the member.
    name += "\\!";
    name += memberName(table);
    return name;
}

std::string_view levelName(std::int32_t level) {
    switch (level) {
        case kSupervisor:
            return kSupervisorName;
        case kOperator:
            return kOperatorName;
        case kInquirer:
            return kInquirerName;
        case kNoAccess:
            return kNoAccessName;
        // A level record may hold a value that is none of the four levels, so this is an ordinary
        // result and not an error, unlike an unknown table above.
        default:
            return {};
    }
}

}  // namespace warden::store
