// Definitions the table tests use: the operator table and the language resource table, written
// directly in the driver's definition form.
#pragma once

#include "tables/definition.h"

namespace warden::tables::test {

inline const TableDefinition& operatorsDefinition() {
    static const TableDefinition definition{
        "OPE",
        {Field::text("LOGIN", 8), Field::text("FIRSTNAME", 20), Field::text("SURNAME", 20),
         Field::text("PASSWORD", 12), Field::int16("NUMBER")},
        {{"KEY", {"SURNAME", "FIRSTNAME"}, Duplicates::Allowed},
         {"LOGINKEY", {"LOGIN"}, Duplicates::Refused}}};
    return definition;
}

inline const TableDefinition& resourceDefinition() {
    static const TableDefinition definition{
        "_IR",
        {Field::text("LANGUAGE", 3), Field::text("FILESECTION", 40), Field::int32("USERCODE"),
         Field::text("VARIABLE", 40), Field::text("SHORTVARIABLE", 60),
         Field::longText("LONGVARIABLE", 240)},
        {{"K_IRF", {"LANGUAGE", "FILESECTION", "USERCODE", "VARIABLE"}, Duplicates::Refused}}};
    return definition;
}

}  // namespace warden::tables::test
