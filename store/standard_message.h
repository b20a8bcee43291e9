// The standard messages of the table operations: a fixed set of numbered message boxes that
// report a failed open, create, key rebuild, insert, update, delete or read, or ask the user to
// confirm a delete or a save. Some of them end the application once the user has pressed OK.
//
// Every message names the last table error through its error text (errorText below), and most
// name a table or a key through one caller's text (T1).
//
// Where table errors go: by default to the user, in these messages (and the fatal ones end the
// program); with TableErrorMode::ToCaller (Warden.Ini's OnTableError=return), and always on a
// thread other than the UI thread, which shows nothing, to the caller alone: every message that
// reports an error throws TableErrorForCaller instead of showing itself, so the export answers
// its failure value and its caller learns the error number (runtime/program/caller_error.h).
// Either way the number is noted for the caller. The questions that report no error (32, 33, and
// 16 and 18 asked without one) are shown as before. The texts are fixed: none is looked up
// in a language file. Pieces are joined without added blanks; T1 is used without its trailing
// blanks. The texts never break lines at "|", so a table name holding one shows as it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

#include "runtime/program/caller_error.h"
#include "runtime/windows/message_box.h"
#include "tables/errors.h"

namespace warden::store {

// The message numbers in use.
enum class StandardMessage : std::int32_t {
    InvalidFile = 1,
    InvalidKey = 2,
    KeyRebuildError = 3,
    FileCreationError = 4,
    CreatedFileOpenError = 5,
    RecordInsertError = 14,
    UpdateOperationError = 15,
    RecordUpdateRetry = 16,
    DeleteOperationError = 17,
    RecordDeleteRetry = 18,
    DuplicateKeyError = 24,
    FileAccessError = 30,
    ConfirmDelete = 32,
    UpdateCancelled = 33,
    RecordRetrievalError = 35,
    ViewOpenError = 36,
};

// The last error of a table operation, as the messages name it.
struct TableError {
    int number = 0;          // the driver's error number (tables/errors.h); 0: none
    std::string driverText;  // for the driver's own file-system error (90): its message
    int driverCode = 0;      // for 90: the driver's own code
};

// A value read from a table, or the table error that kept it from being known: then the value
// is its type's safe default (0, false, empty), never a guess.
template <typename Value>
struct Reading {
    Value value{};
    TableError error;  // number 0: the value was read
    bool failed() const { return error.number != tables::kNoError; }
};

// A failure of the system met beside the driver's work (no memory for a password hash, say), as
// the messages name it: 90 with the system's reason and number.
inline TableError systemErrorOf(const std::system_error& error) {
    return TableError{tables::kDriverError, error.code().message(), error.code().value()};
}

// Where the table errors of this process go (one setting for the process, from the configuration
// the security library read; ToUser until it is read).
enum class TableErrorMode { ToUser, ToCaller };
void setTableErrorMode(TableErrorMode mode);
TableErrorMode tableErrorMode();
// True when a table error now goes to the caller alone: ToCaller, or not the UI thread.
bool tableErrorsToCaller();

// A table error that ends the export instead of a message.
class TableErrorForCaller : public runtime::ErrorForCaller {
  public:
    explicit TableErrorForCaller(TableError error);
    const TableError& error() const { return error_; }

  private:
    TableError error_;
};

// Every report of a table error passes here before its message: notes the number for the caller
// and, when table errors go to the caller alone, throws TableErrorForCaller. Error 0 is no error:
// nothing happens.
void reportTableError(const TableError& error);

// The most bytes an error text holds.
inline constexpr std::size_t kErrorTextWidth = 150;

// The error text: for error 90 the driver's text, a blank and its code in parentheses; for any
// other number the number's standard text, a blank and the number in parentheses
// ("File Not Found (2)"). Cut to kErrorTextWidth bytes.
std::string errorText(const TableError& error);

// The message box of a standard message, as it is shown.
runtime::MessageBoxRequest standardMessageBox(StandardMessage message, const TableError& error,
                                              std::string_view t1);

// The halt text of a message that ends the application ("Invalid File!"); empty for a message
// that returns. For InvalidKey it is the halt text of the answer No.
std::string_view standardMessageHaltText(StandardMessage message);

// Shows the message and returns the button pressed (1 OK, 2 Yes, 4 No, 64 Cancel). A message
// that ends the application does not return: after the user's answer the program is halted
// with its halt text (InvalidKey halts on any answer but Yes, and returns Yes).
std::int32_t showStandardMessage(StandardMessage message, const TableError& error,
                                 std::string_view t1 = {});

// Shows a message that ends the application and ends it with the message's halt text, whatever
// the answer. For messages whose halt text is empty the halt text is empty too.
[[noreturn]] void endWithStandardMessage(StandardMessage message, const TableError& error,
                                         std::string_view t1 = {});

}  // namespace warden::store
