// Damage on disk for the tests; see damaged_page.h.
#include "tests/support/damaged_page.h"

#include <sqlite3.h>

#include <fstream>

namespace warden::test {

// Spoils one leaf page of an SQLite b-tree and tells the caller which keys were on it. SQLite is
// used first to find the page, then closed, and the file is edited directly. The bytes are
// collected before the header is overwritten.
std::vector<std::string> damageLeafInTheMiddle(const std::string& path, const std::string& btree,
                                               const std::string& prefix, std::size_t length) {
    sqlite3* db = nullptr;
    std::vector<sqlite3_int64> leaves;
    std::int64_t pageSize = 0;
    // Without the checkpoint a newer copy of the page could stay in the write-ahead log and hide
    // the damage.
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) ==
            SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
            pageSize = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        // Ordering by path lists the leaves in key order, so the middle entry has neighbours on
        // both sides.
        sqlite3_prepare_v2(db,
                           "SELECT pageno FROM dbstat WHERE name=?1 AND pagetype='leaf' ORDER BY "
                           "path",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, btree.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            leaves.push_back(sqlite3_column_int64(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    if (leaves.size() < 3 || pageSize <= 0)
        return {};
    // Page numbers start at 1: with seven leaves, entry 3 is taken, and page 12 of 4096 bytes
    // starts at 45056.
    const auto offset = static_cast<std::streamoff>((leaves[leaves.size() / 2] - 1) * pageSize);

    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string page(static_cast<std::size_t>(pageSize), '\0');
    file.seekg(offset);
    file.read(page.data(), pageSize);
    std::vector<std::string> found;
    for (std::size_t at = page.find(prefix); at != std::string::npos;
         at = page.find(prefix, at + 1)) {
        found.push_back(page.substr(at, length));
    }
    // Reading moved the position, so it is set back to the start of the page, where the b-tree
    // header lies.
    file.seekp(offset);
    file.write("\x55\x55\x55\x55\x55\x55\x55\x55", 8);  // no b-tree page has this type
    return found;
}

}  // namespace warden::test
