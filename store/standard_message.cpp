// The standard messages; see standard_message.h. Each message is a row of data: caption, icon,
// buttons, default button, the text with the markers {E} (the error text) and {1} (T1), and the
// halt text of the messages that end the application.
#include "store/standard_message.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "runtime/program/program_end.h"
#include "runtime/text/text.h"
#include "runtime/windows/user_wait.h"
#include "tables/errors.h"

namespace warden::store {
namespace {

namespace button = runtime::message_button;
using runtime::MessageIcon;

// One message as data. The views point at string literals, so they stay valid for the whole run.
// An empty haltText marks a message after which the program goes on; any other text makes
// showStandardMessage end the program, except when InvalidKey is answered with Yes.
struct MessageRow {
    StandardMessage message;
    std::string_view caption;
    MessageIcon icon;
    std::int32_t buttons;
    std::int32_t defaultButton;
    std::string_view text;
    std::string_view haltText;
};

constexpr std::int32_t kYesNoCancel = button::Yes | button::No | button::Cancel;

// Rows are found by their message value, not by position, so their order is free, but each
// StandardMessage in use needs a row. The default button of the questions about deleting, retrying
// and saving is the one that does not go ahead; only InvalidKey defaults to Yes. A text without
// {E} or {1} simply leaves that value out.
constexpr std::array kMessages{
    MessageRow{StandardMessage::InvalidFile, "Invalid File", MessageIcon::Information, button::Ok,
               button::Ok, "Error: ({E}) accessing {1}.  Press OK to end this application.",
               "Invalid File!"},
    MessageRow{StandardMessage::InvalidKey, "Invalid Key", MessageIcon::Exclamation,
               button::Yes | button::No, button::Yes,
               "{1} key file is invalid.  Do you want to rebuild the key?", "Invalid Key!"},
    MessageRow{StandardMessage::KeyRebuildError, "Key Rebuild Error", MessageIcon::Information,
               button::Ok, button::Ok,
               "Error: ({E}) repairing key for {1}.  Press OK to end this application.",
               "Error Rebuilding Key!"},
    MessageRow{StandardMessage::FileCreationError, "File Creation Error", MessageIcon::Information,
               button::Ok, button::Ok,
               "Error: ({E}) creating {1}.  Press OK to end this application.",
               "File Creation Error!"},
    MessageRow{StandardMessage::CreatedFileOpenError, "File Creation Error",
               MessageIcon::Information, button::Ok, button::Ok,
               "Error: ({E}) opening created file:{1}.  Press OK to end this application.",
               "File Creation Error!"},
    MessageRow{StandardMessage::RecordInsertError, "Record Insert Error", MessageIcon::Information,
               button::Ok, button::Ok,
               "An error was experienced during the update of record.  Error: {E}.", ""},
    MessageRow{StandardMessage::UpdateOperationError, "Update Operation Error",
               MessageIcon::Information, button::Ok, button::Ok,
               "An error ({E}) was experienced when attempting to update a record from the file."
               "  Probable Cause: {1}.",
               ""},
    MessageRow{StandardMessage::RecordUpdateRetry, "Record Update Error", MessageIcon::Information,
               kYesNoCancel, button::Cancel,
               "An error was experienced changing this record.  Do you want to try to save again?",
               ""},
    MessageRow{StandardMessage::DeleteOperationError, "Delete Operation Error",
               MessageIcon::Information, button::Ok, button::Ok,
               "An error ({E}) was experienced when attempting to delete a record from the file "
               "{1}.",
               ""},
    MessageRow{StandardMessage::RecordDeleteRetry, "Record Update Error", MessageIcon::Information,
               kYesNoCancel, button::Cancel,
               "An error was experienced deleting this record.  Do you want to try to save again?",
               ""},
    MessageRow{StandardMessage::DuplicateKeyError, "Duplicate Key Error", MessageIcon::Information,
               button::Ok, button::Ok,
               "Adding this record creates a duplicate entry for the key:{1}", ""},
    MessageRow{StandardMessage::FileAccessError, "File Access Error", MessageIcon::Information,
               button::Ok, button::Ok, "File ({1}) could not be opened.  Error: {E}.", ""},
    MessageRow{StandardMessage::ConfirmDelete, "Confirm Delete", MessageIcon::Exclamation,
               button::Ok | button::Cancel, button::Cancel,
               "You've selected to delete the highlighted record.  Press OK to confirm deletion "
               "of this record.",
               ""},
    MessageRow{StandardMessage::UpdateCancelled, "Update Cancelled", MessageIcon::Exclamation,
               kYesNoCancel, button::No, "Do you want to save the changes to this record?", ""},
    MessageRow{StandardMessage::RecordRetrievalError, "Record Retrieval Error",
               MessageIcon::Information, button::Ok, button::Ok,
               "Error: ({E}) attempting to access a record from the {1} file.  Returning to "
               "previous window.",
               ""},
    MessageRow{StandardMessage::ViewOpenError, "View Open Error", MessageIcon::Information,
               button::Ok, button::Ok,
               "Error: ({E}) attempting to open the current VIEW. Filter and Range Limits "
               "ignored.",
               ""},
};

// Message 15's text when the record was changed elsewhere (or no error is known).
constexpr std::string_view kChangedByAnotherStation = "This record was changed by another station.";

// A linear search, ample for so short a table. The reference is to static data and stays valid. A
// value without a row throws, so a message added to the enumeration must get its row here.
const MessageRow& rowOf(StandardMessage message) {
    for (const MessageRow& row : kMessages) {
        if (row.message == message) {
            return row;
        }
    }
    throw std::invalid_argument("unknown standard message");
}

// Replaces {E} and {1} in one pass, so that a marker inside a replacement stays as it is.
std::string fillIn(std::string_view text, std::string_view error, std::string_view t1) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Near the end substr returns fewer than three characters, which cannot equal a marker, so
        // a lone brace is copied like any other character.
        if (text.substr(i, 3) == "{E}") {
            result += error;
            // Together with the loop's own step this passes over the three characters of the
            // marker. In "({E})" the marker is found at 1, i becomes 3 and then 4, and the closing
            // bracket is copied next.
            i += 2;
        } else if (text.substr(i, 3) == "{1}") {
            result += t1;
            i += 2;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Being local to the function, the setting is initialised at the first call, so it can be used
// even while other static objects are being built. Until setTableErrorMode is called, errors go to
// the user.
std::atomic<TableErrorMode>& modeSetting() {
    static std::atomic<TableErrorMode> mode{TableErrorMode::ToUser};
    return mode;
}

}  // namespace

void setTableErrorMode(TableErrorMode mode) {
    // One setting for the whole process, shared by all threads. Relaxed order is enough because no
    // other data is published along with the mode.
    modeSetting().store(mode, std::memory_order_relaxed);
}

TableErrorMode tableErrorMode() {
    return modeSetting().load(std::memory_order_relaxed);
}

// Off the user interface thread errors go to the caller whatever the mode, since no message box is
// to be shown from there.
bool tableErrorsToCaller() {
    return tableErrorMode() == TableErrorMode::ToCaller || !runtime::onUiThread();
}

// The base class is initialised before error_, so the number and the text are read from the
// parameter before it is moved from.
TableErrorForCaller::TableErrorForCaller(TableError error)
    : runtime::ErrorForCaller(error.number, "table error " + errorText(error)),
      error_(std::move(error)) {}

// The common gate of both functions that show messages. With an error to be given to the caller it
// throws, so the lines after the call run only when the user is to be told.
void reportTableError(const TableError& error) {
    // Messages that are plain questions, such as ConfirmDelete, can come with no error. They pass
    // through here without noting anything or throwing, even in the ToCaller mode.
    if (error.number == tables::kNoError) {
        return;
    }
    // Noted before the throw, so the number is recorded whichever way the error is delivered.
    runtime::noteCallerError(error.number);
    if (tableErrorsToCaller()) {
        throw TableErrorForCaller(error);
    }
}

// Gives the text with a number in brackets. For a driver error both come from the driver: "disk
// full" with code 13 becomes "disk full (13)". Otherwise the number is the table error's own, and
// the text is the standard one unless the driver explained an invalid file name.
std::string errorText(const TableError& error) {
    std::string text;
    if (error.number == tables::kDriverError) {
        text = error.driverText + " (" + std::to_string(error.driverCode) + ")";
    } else if (error.number == tables::kInvalidFilename && !error.driverText.empty()) {
        // The driver says what is wrong with the name, e.g. a password in a connection URI.
        text = error.driverText + " (" + std::to_string(error.number) + ")";
    } else {
        text = std::string(tables::standardErrorText(error.number)) + " (" +
               std::to_string(error.number) + ")";
    }
    // The limit covers the whole text including the number in brackets, so a text that is too long
    // is cut from its end.
    if (text.size() > kErrorTextWidth) {
        text.resize(kErrorTextWidth);
    }
    return text;
}

// Only builds the request; it neither reports the error nor shows anything. That lets both
// functions below share it, and the message can be had without a window.
runtime::MessageBoxRequest standardMessageBox(StandardMessage message, const TableError& error,
                                              std::string_view t1) {
    const MessageRow& row = rowOf(message);
    std::string_view text = row.text;
    // With kRecordChanged, or with no error at all, there is no useful error text to show, so the
    // row's text is replaced. The replacement has no markers, so neither the error nor t1 appears
    // in it.
    if (message == StandardMessage::UpdateOperationError &&
        (error.number == tables::kRecordChanged || error.number == tables::kNoError)) {
        text = kChangedByAnotherStation;
    }
    runtime::MessageBoxRequest request;
    // t1 may come from a fixed-width text, whose trailing blanks would otherwise stand in the
    // middle of the sentence.
    request.text = fillIn(text, errorText(error), runtime::trimRight(t1));
    request.caption = std::string(row.caption);
    request.icon = row.icon;
    request.buttons = row.buttons;
    request.defaultButton = row.defaultButton;
    request.barBreaksLine = false;
    return request;
}

// Empty for a message that does not end the program; showStandardMessage decides by this whether
// to return.
std::string_view standardMessageHaltText(StandardMessage message) {
    return rowOf(message).haltText;
}

// Returns the pressed button only for messages that let the program go on. An error meant for the
// caller leaves as TableErrorForCaller before any box is shown, so in that case the program is not
// ended here either.
std::int32_t showStandardMessage(StandardMessage message, const TableError& error,
                                 std::string_view t1) {
    reportTableError(error);
    const std::int32_t pressed = runtime::showMessageBox(standardMessageBox(message, error, t1));
    const std::string_view haltText = standardMessageHaltText(message);
    if (haltText.empty()) {
        return pressed;
    }
    // The one message with a halt text that may return: Yes hands control back so that the caller
    // can rebuild the key, while any other answer ends the program with "Invalid Key!".
    if (message == StandardMessage::InvalidKey && pressed == button::Yes) {
        return pressed;
    }
    // The function has no return after this call, so it relies on haltProgram not coming back.
    runtime::haltProgram(haltText);
}

// Unlike showStandardMessage, ends the program whatever button is pressed, even for a message
// whose halt text is empty. With errors going to the caller, a real error is still thrown first
// and the program keeps running.
void endWithStandardMessage(StandardMessage message, const TableError& error, std::string_view t1) {
    reportTableError(error);
    runtime::showMessageBox(standardMessageBox(message, error, t1));
    runtime::haltProgram(standardMessageHaltText(message));
}

}  // namespace warden::store
