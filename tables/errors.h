// The error numbers of the keyed-table driver and their texts. Every table operation answers
// with one of these numbers (0 = success); the numbers are the ones the applications above test,
// so they never change meaning. warden.h publishes them as WD_ERR_*, the one place that defines
// them, since host applications meet them in the messages about their table set.
#pragma once

#include <string_view>

#include "warden.h"

namespace warden::tables {

enum ErrorNumber : int {
    kNoError = 0,
    // the file, or the member inside the container, does not exist
    kFileNotFound = WD_ERR_FILE_NOT_FOUND,
    // no permission (read-only file or directory), or a write through a table opened for reading
    // only, or create of an existing table
    kAccessDenied = WD_ERR_ACCESS_DENIED,
    // another program holds the table (a lock, or a busy writer)
    kFileLocked = WD_ERR_FILE_LOCKED,
    // next/previous ran past the end, or there is no record last read
    kRecordNotAvailable = WD_ERR_RECORD_NOT_AVAILABLE,
    // get by key, by record number or by position found nothing
    kRecordNotFound = WD_ERR_RECORD_NOT_FOUND,
    // the operation needs an open table
    kFileNotOpen = WD_ERR_FILE_NOT_OPEN,
    // a unique key refused the value; duplicateKey() names the key
    kDuplicateKey = WD_ERR_DUPLICATE_KEY,
    // the table name or the member name is not a valid name
    kInvalidFilename = WD_ERR_INVALID_FILENAME,
    // a key is inconsistent with the records; rebuildKeys() mends it
    kKeysNeedRebuilding = WD_ERR_KEYS_NEED_REBUILDING,
    // the stored layout differs from the definition, or the definition itself is invalid
    kInvalidRecordDeclaration = WD_ERR_INVALID_RECORD_DECLARATION,
    // open() of a Table object that is already open
    kFileAlreadyOpen = WD_ERR_FILE_ALREADY_OPEN,
    // begin() while a transaction is already running
    kTransactionActive = WD_ERR_TRANSACTION_ACTIVE,
    // another program changed or deleted the record since it was read
    kRecordChanged = WD_ERR_RECORD_CHANGED,
    // commit() or rollback() without begin()
    kNoTransaction = WD_ERR_NO_TRANSACTION,
    // SQLite failed; the message and code are SQLite's own
    kDriverError = WD_ERR_DRIVER_ERROR,
};

// The fixed text of an error number ("File Not Found", ...). Unknown numbers give
// "Unknown Error". For kDriverError the table's own errorText() carries SQLite's message instead.
std::string_view standardErrorText(int error);

}  // namespace warden::tables
