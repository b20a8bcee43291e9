// The security tables' definitions; see security_tables.h. The fields are listed in their byte
// order, so the offsets follow from the widths.
#include "store/security_tables.h"

#include <stdexcept>

#include "tables/table.h"

namespace warden::store {
namespace {

using tables::Duplicates;
using tables::Field;
using tables::TableDefinition;

const TableDefinition kOperators{
    "OPE",
    {Field::text("LOGIN", kLoginWidth), Field::text("FIRSTNAME", kPersonNameWidth),
     Field::text("SURNAME", kPersonNameWidth), Field::text("PASSWORD", kPasswordWidth),
     Field::int16("NUMBER")},
    {{"KEY", {"SURNAME", "FIRSTNAME"}, Duplicates::Allowed},
     {"LOGINKEY", {"LOGIN"}, Duplicates::Refused}}};

const TableDefinition kAccess{
    "ACC",
    {Field::int16("APPLICATION"), Field::int16("OPERATOR"), Field::int16("HASHNUMBER"),
     Field::int32("ACCESS")},
    {{"KEY", {"APPLICATION", "OPERATOR", "HASHNUMBER"}, Duplicates::Allowed}}};

const TableDefinition kNames{"NAM",
                             {Field::int16("APPNUMBER"), Field::text("NAME", kRegisteredNameWidth),
                              Field::int16("HASHNUMBER")},
                             {{"KEY", {"APPNUMBER", "NAME"}, Duplicates::Allowed}}};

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

const TableDefinition kTicketFailures{
    "TIF",
    {Field::text("WHO", kTicketHashWidth), Field::int32("SINCEDATE"), Field::int32("SINCETIME"),
     Field::int32("FAILURES"), Field::int32("BLOCKDATE"), Field::int32("BLOCKTIME")},
    {{"KEY", {"WHO"}, Duplicates::Refused}}};

}  // namespace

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
    }
    throw std::invalid_argument("unknown security table");
}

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
    }
    throw std::invalid_argument("unknown security table");
}

std::vector<std::string> changeWatchedMembers() {
    return {std::string(memberName(SecurityTable::Access)),
            std::string(memberName(SecurityTable::Names))};
}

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
        default:
            return {};
    }
}

}  // namespace warden::store
