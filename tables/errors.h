// The error numbers of the keyed-table driver and their texts. Every table operation answers
// with one of these numbers (0 = success); the numbers are the ones the applications above test,
// so they never change meaning.
#pragma once

#include <string_view>

namespace warden::tables {

enum ErrorNumber : int {
    kNoError = 0,
    kFileNotFound = 2,         // the file, or the member inside the container, does not exist
    kAccessDenied = 5,         // no permission (read-only file or directory), or a write through
                               // a table opened for reading only, or create of an existing table
    kFileLocked = 32,          // another program holds the table (a lock, or a busy writer)
    kRecordNotAvailable = 33,  // next/previous ran past the end, or there is no record last read
    kRecordNotFound = 35,      // get by key, by record number or by position found nothing
    kFileNotOpen = 37,         // the operation needs an open table
    kDuplicateKey = 40,        // a unique key refused the value; duplicateKey() names the key
    kInvalidFilename = 45,     // the table name or the member name is not a valid name
    kKeysNeedRebuilding = 46,  // a key is inconsistent with the records; rebuildKeys() mends it
    kInvalidRecordDeclaration = 47,  // the stored layout differs from the definition, or the
                                     // definition itself is invalid
    kFileAlreadyOpen = 52,           // open() of a Table object that is already open
    kTransactionActive = 56,         // begin() while a transaction is already running
    kRecordChanged = 89,  // another program changed or deleted the record since it was read
    kNoTransaction = 91,  // commit() or rollback() without begin()
    kDriverError = 90,    // SQLite failed; the message and code are SQLite's own
};

// The fixed text of an error number ("File Not Found", ...). Unknown numbers give
// "Unknown Error". For kDriverError the table's own errorText() carries SQLite's message instead.
std::string_view standardErrorText(int error);

}  // namespace warden::tables
