// Fuzzes the reader of wardadm's table-set document (the file wardadm import reads): arbitrary
// bytes must either be refused with a ToolFailure or give tables whose records are of their
// own table, each record number from 1 to its table's highest.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "admin/invocation.h"
#include "admin/transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto tables = warden::admin::readTableSetDocument(text, 0x5A17u, "fuzzed");
        for (const warden::admin::ImportedTable& table : tables) {
            for (const auto& [number, record] : table.records) {
                if (number < 1 || number > table.highest ||
                    record.definition().prefix != warden::store::definitionOf(table.which).prefix) {
                    std::abort();
                }
            }
        }
    } catch (const warden::admin::ToolFailure&) {
    }
    return 0;
}
