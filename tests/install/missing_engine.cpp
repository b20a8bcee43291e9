// Opens a table on PostgreSQL through the table driver of an installed tree, as the libraries
// open their tables, and says what the open answered. Built by the package test against the
// installed private libwarden-tables.so.2.
//
//   missing-engine <location> <package>
//
// Ends with 0 when the open answers 90 with a text that names <package> (the PostgreSQL
// engine's module is missing), 1 otherwise.
#include <cstdio>
#include <string>

#include "tables/table.h"
#include "tests/tables/definitions.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LOCATION PACKAGE\n", argv[0]);
        return 64;
    }
    warden::tables::Table table(warden::tables::test::operatorsDefinition(), argv[1]);
    const int error = table.open();
    const std::string text = table.errorText();
    std::printf("%d: %s\n", error, text.c_str());
    return error == warden::tables::kDriverError && text.find(argv[2]) != std::string::npos ? 0 : 1;
}
