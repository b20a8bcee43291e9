// Damage on disk for the tests of damaged table files: the header of one leaf page in the middle
// of an SQLite b-tree overwritten, so that SQLite reports the page malformed
// (SQLITE_CORRUPT) whenever a statement reaches it, while the rest of the file reads as before.
#pragma once

#include <string>
#include <vector>

namespace warden::test {

// Damages the leaf page in the middle of the b-tree `btree` (a table or an index name) of the
// database file at `path`, after moving the write-ahead log into the file. Answers every run of
// `length` bytes on that page that starts with `prefix` (say, the keys stored there); empty
// when the b-tree has too few leaf pages to have a middle one.
std::vector<std::string> damageLeafInTheMiddle(const std::string& path, const std::string& btree,
                                               const std::string& prefix, std::size_t length);

}  // namespace warden::test
