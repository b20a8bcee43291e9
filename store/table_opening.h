// Opening a security table with recovery from the common failures of a shared table file: a
// lock held by a program that stopped, damaged keys, a missing file. Every failure ends in a
// standard message (standard_message.h); the fatal ones end the application. When openTable()
// returns, the table is open. Where table errors go to the caller (standard_message.h), each of
// them ends the export instead, with its number: a missing table 2, a table that is held still
// 32, keys that need rebuilding 46 (they are not rebuilt), any other failure its own number.
//
// The two programs that open security tables differ only in what happens to a missing table:
// the security library never creates one (it shows the "NoFile" message, looked up through the
// function the library hands in, and the application ends); the setup program creates it when
// asked to, and otherwise ends with the file-creation message.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/standard_message.h"
#include "tables/table.h"

namespace warden::store {

// Looks up a user-visible text: section, key and the built-in default; returns the text to show.
using TextLookup = std::function<std::string(std::string_view section, std::string_view key,
                                             std::string_view defaultText)>;

// The missing-file message of the security library.
inline constexpr std::string_view kMessagesSection = "Messages";
inline constexpr std::string_view kNoFileKey = "NoFile";
inline constexpr std::string_view kNoFileDefault =
    "Unable to open Security Access file. | Consult your application supplier.";
inline constexpr std::string_view kSecurityCaption = "Security";

// The message of a table set whose database server checks the logins and the rights itself
// (wardmk2 --protect made it so): this library does not yet log in through the server's
// functions, so it refuses such a set rather than fail at its first change.
inline constexpr std::string_view kProtectedSetKey = "ProtectedSet";
inline constexpr std::string_view kProtectedSetDefault =
    "The security table set is protected by its database server, | which this version of the "
    "security library cannot use. | Consult your application supplier.";

// The halt text after a table that could not be opened for any other reason.
inline constexpr std::string_view kDiskErrorHaltText = "Disk Error";

// How long an open waits, on its second try, for a table another program holds.
inline constexpr int kRecoverSeconds = 10;

// What openTable() did to the table it opened.
enum class TableOpened { Existing, Created };

// Which program opens the table.
class TableOpener {
  public:
    // The security library: a missing table shows the text `lookup` gives for section
    // "Messages", key "NoFile" (with its "|" line breaks), caption "Security", and the
    // application ends; a table of a protected set (Table::protectedByServer) is closed again
    // and ends it the same way with key "ProtectedSet" (to the caller: 5).
    static TableOpener forLibrary(TextLookup lookup);
    // The setup program: a missing table is created when openTable() is asked to create it.
    static TableOpener forSetupProgram();

    // Opens `table` in `mode`: a table held by another program is tried again once after
    // "Recover=<recoverSeconds>"; a table whose keys need rebuilding is rebuilt when the user
    // agrees; a table of another layout, a missing table that is not created, and any other
    // failure end the application after their message. Says whether the table was there or
    // had to be created.
    TableOpened openTable(tables::Table& table, bool create,
                          tables::OpenMode mode = tables::OpenMode::Shared) const;

    // Creates `table` and opens it in `mode`; a failure of either ends the application after
    // its message. Used by openTable() for a missing table.
    void createTable(tables::Table& table, tables::OpenMode mode = tables::OpenMode::Shared) const;

    // The wait before the second try of a held table (kRecoverSeconds unless changed).
    int recoverSeconds() const { return recoverSeconds_; }
    void setRecoverSeconds(int seconds) { recoverSeconds_ = seconds; }

    // The security library's end for a missing table: the "NoFile" message, then the
    // application ends. Also used for the names table, which the library opens itself.
    [[noreturn]] void endForMissingTable() const;
    // The security library's refusal of an open table of a protected set: the table is closed,
    // the "ProtectedSet" message shown and the application ends (to the caller: 5). Whether
    // the set is protected cannot be told: message 30 and the end, as for a failed open.
    void endIfProtected(tables::Table& table) const;

  private:
    [[noreturn]] void endWithMessage(int error, std::string_view key,
                                     std::string_view defaultText) const;

    explicit TableOpener(TextLookup lookup) : lookup_(std::move(lookup)) {}

    TextLookup lookup_;  // set for the security library only
    int recoverSeconds_ = kRecoverSeconds;
};

// The last error of `table` (of a view of one, of a field look-up) as the standard messages
// name it.
TableError lastErrorOf(const tables::Table& table);
TableError lastErrorOf(const tables::View& view);
TableError lastErrorOf(const tables::FieldLookup& lookup);
TableError lastErrorOf(const tables::FieldScan& scan);

}  // namespace warden::store
