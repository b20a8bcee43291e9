// The document of wardadm export and import read back: the whole table set as JSON, checked
// field by field against the tables' definitions before anything of a table set is touched.
//
// Invariants: every failure is a ToolFailure naming the document and what is wrong in it (never
// another exception, whatever the bytes); a record decoded fits its table's fields, its record
// number is from 1 to the table's highest, and the scrambled fields are scrambled with the key
// given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/security_tables.h"
#include "tables/definition.h"

namespace warden::admin {

// One table of the document, decoded for the target.
struct ImportedTable {
    store::SecurityTable which;
    std::int64_t highest = 0;
    std::vector<std::pair<std::int32_t, tables::Record>> records;
};

// The tables of the document `text` (called `name` in the messages), in the order the setup
// program makes them, with the scrambled fields scrambled with `key`.
std::vector<ImportedTable> readTableSetDocument(std::string_view text, std::uint32_t key,
                                                const std::string& name);

}  // namespace warden::admin
