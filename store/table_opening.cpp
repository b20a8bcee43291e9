// Opening a security table with its recovery paths; see table_opening.h.
#include "store/table_opening.h"

#include <utility>

#include "runtime/program/program_end.h"
#include "runtime/windows/message_box.h"

namespace warden::store {

// Opens a table and turns each failure into a message, after which the work goes on or the program
// ends. openTable() tries the open, once more for a lock, and then branches on the error: a
// missing table leads to createTable() or endForMissingTable(), an open one to endIfProtected().
// Whether lookup_ is filled is what tells the two kinds of opener apart, so forLibrary() needs a
// function that is not empty. The lastErrorOf() functions copy an object's error state into the
// form the messages take.
TableOpener TableOpener::forLibrary(TextLookup lookup) {
    return TableOpener(std::move(lookup));
}

TableOpener TableOpener::forSetupProgram() {
    return TableOpener(TextLookup{});
}

TableOpened TableOpener::openTable(tables::Table& table, bool create, tables::OpenMode mode) const {
    int error = table.open(mode);
    if (error == tables::kFileLocked) {
        // With the default wait this sends "Recover=10". A table that is still locked afterwards
        // reaches the default case and ends with message 30.
        table.send("Recover=" + std::to_string(recoverSeconds_));
        error = table.open(mode);
    }
    switch (error) {
        case tables::kNoError:
        case tables::kFileAlreadyOpen:
            if (lookup_) {
                endIfProtected(table);
            }
            return TableOpened::Existing;
        case tables::kFileNotFound:
            // Tested before `create`, so the library's opener ignores that argument. The call does
            // not return.
            if (lookup_) {
                endForMissingTable();
            }
            if (create) {
                createTable(table, mode);
                return TableOpened::Created;
            }
            endWithStandardMessage(StandardMessage::FileCreationError, lastErrorOf(table),
                                   table.name());
        case tables::kInvalidRecordDeclaration:
            endWithStandardMessage(StandardMessage::InvalidFile, lastErrorOf(table), table.name());
        case tables::kKeysNeedRebuilding:
            // The answer needs no test: only Yes comes back from this message. When errors go to
            // the caller it throws, so the rebuild below is not reached.
            showStandardMessage(StandardMessage::InvalidKey, lastErrorOf(table), table.name());
            if (table.rebuildKeys() != tables::kNoError) {
                endWithStandardMessage(StandardMessage::KeyRebuildError, lastErrorOf(table),
                                       table.name());
            }
            // This result skips the switch and meets only the test below it, so keys reported as
            // damaged a second time end the program instead of starting another rebuild.
            error = table.open(mode);
            break;
        default:
            break;
    }
    if (error != tables::kNoError && error != tables::kFileAlreadyOpen) {
        showStandardMessage(StandardMessage::FileAccessError, lastErrorOf(table), table.name());
        runtime::haltProgram(kDiskErrorHaltText);
    }
    return TableOpened::Existing;
}

void TableOpener::createTable(tables::Table& table, tables::OpenMode mode) const {
    // Creating and opening fail with different messages, 4 and 5, which tells a file that could
    // not be made from one that was made but did not open.
    if (table.create() != tables::kNoError) {
        endWithStandardMessage(StandardMessage::FileCreationError, lastErrorOf(table),
                               table.name());
    }
    if (table.open(mode) != tables::kNoError) {
        endWithStandardMessage(StandardMessage::CreatedFileOpenError, lastErrorOf(table),
                               table.name());
    }
}

void TableOpener::endIfProtected(tables::Table& table) const {
    const bool isProtected = table.protectedByServer();
    // Checked before the answer is used, because after an error `isProtected` says nothing about
    // the set.
    if (table.lastError() != tables::kNoError) {
        // The error is copied before close() can replace it, and the table is closed first because
        // the message may throw and the halt does not return.
        const TableError unknown = lastErrorOf(table);
        table.close();
        showStandardMessage(StandardMessage::FileAccessError, unknown, table.name());
        runtime::haltProgram(kDiskErrorHaltText);
    }
    if (isProtected) {
        table.close();
        endWithMessage(tables::kAccessDenied, kProtectedSetKey, kProtectedSetDefault);
    }
}

void TableOpener::endForMissingTable() const {
    endWithMessage(tables::kFileNotFound, kNoFileKey, kNoFileDefault);
}

void TableOpener::endWithMessage(int error, std::string_view key,
                                 std::string_view defaultText) const {
    // Comes first: when errors go to the caller it throws here, before a text is looked up or a
    // box shown.
    reportTableError(TableError{error, {}, 0});
    runtime::MessageBoxRequest request;
    // Needs a filled lookup_; calling an empty std::function throws std::bad_function_call.
    request.text = lookup_(kMessagesSection, key, defaultText);
    request.caption = std::string(kSecurityCaption);
    request.icon = runtime::MessageIcon::Information;
    request.buttons = runtime::message_button::Ok;
    request.defaultButton = runtime::message_button::Ok;
    request.barBreaksLine = true;
    runtime::showMessageBox(request);
    runtime::haltProgram(runtime::messageBoxShownText(request));
}

TableError lastErrorOf(const tables::Table& table) {
    return TableError{table.lastError(), table.errorText(), table.driverErrorCode()};
}

TableError lastErrorOf(const tables::View& view) {
    return TableError{view.lastError(), view.errorText(), view.driverErrorCode()};
}

TableError lastErrorOf(const tables::FieldLookup& lookup) {
    return TableError{lookup.lastError(), lookup.errorText(), lookup.driverErrorCode()};
}

TableError lastErrorOf(const tables::FieldScan& scan) {
    return TableError{scan.lastError(), scan.errorText(), scan.driverErrorCode()};
}

}  // namespace warden::store
