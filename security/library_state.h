// The library-wide state of libwarden.so: the configuration (read once, by the first operation
// that needs it), the security tables with their shared record buffers and use counts, the way
// the library's texts and button captions are looked up, and the request and response that its
// windows hand one another. One instance, library(), serves every host application using the
// loaded library; tests build their own.
//
// Invariants: the configuration is read at most once per instance (a failure while reading does
// not make it read again); the tables are addressed by the configured directory before any is
// opened; use counts start at 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/program/c_export.h"
#include "runtime/windows/message_box.h"
#include "security/caller_errors.h"
#include "security/configuration.h"
#include "security/window_request.h"
#include "store/table_opening.h"
#include "store/table_set.h"

namespace warden::security {

// Looks up a button caption: section, key, built-in default, and the item of a comma-separated
// list of captions to take (0: the whole text).
using CaptionLookup = std::function<std::string(std::string_view section, std::string_view key,
                                                std::string_view defaultText, std::int32_t item)>;

// The button captions of the runtime's caption list: section "ClaEnv", key "CLABUTTON".
inline constexpr std::string_view kRuntimeCaptionSection = "ClaEnv";
inline constexpr std::string_view kRuntimeCaptionKey = "CLABUTTON";
inline constexpr std::int32_t kOkCaptionItem = 1;
inline constexpr std::int32_t kCancelCaptionItem = 7;

// Thrown by every operation that needs a key that Warden.Ini sets to something that is not a
// key: nothing may read or write the table set (nor WD_CRYPT scramble) under another key.
class UnusableKey : public runtime::ErrorForCaller {
  public:
    UnusableKey(std::string entry, const std::string& wardenIni)
        : runtime::ErrorForCaller(kUnusableKey, entry + " in " + wardenIni + " is not a key"),
          entry_(std::move(entry)) {}
    const std::string& entry() const { return entry_; }

  private:
    std::string entry_;
};

// Thrown by every operation that needs the configuration while the Warden.Ini that WD_SETINI or
// WARDEN_INI names cannot be read: nothing falls back to another file.
class UnreadableSettings : public runtime::ErrorForCaller {
  public:
    explicit UnreadableSettings(const std::string& problem)
        : runtime::ErrorForCaller(kSettingsFile, "cannot read " + problem) {}
};

// The message of a named settings file that cannot be read: section "Messages", key
// "UnreadableSettings", caption "Security", then the file and why.
inline constexpr std::string_view kUnreadableSettingsKey = "UnreadableSettings";
inline constexpr std::string_view kUnreadableSettingsDefault =
    "The settings file the program names cannot be read, and the security files cannot be used "
    "without it:";

// The message of an unusable key setting: section "Messages", key "UnusableKey", caption
// "Security", then the setting and the file.
inline constexpr std::string_view kUnusableKeyKey = "UnusableKey";
inline constexpr std::string_view kUnusableKeyDefault =
    "A key setting of Warden.Ini is not a number, and the security files cannot be used without "
    "it:";

class LibraryState {
  public:
    // `lookup` serves every text the library shows (section, key, built-in default); `captions`
    // serves the button captions, and without it they come from `lookup` whole.
    explicit LibraryState(store::TextLookup lookup, CaptionLookup captions = {});

    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;
    ~LibraryState();

    // `LoadConfiguration`: reads the configuration unless it has been read, addresses the
    // tables, makes the configured language file liblingo's PROJECTINI, and sends the process's
    // table errors where OnTableError says (store/standard_message.h). Throws UnusableKey (at
    // every call) while the record scrambler's key, FieldKey, is unusable, and
    // UnreadableSettings while the named settings file cannot be read.
    void loadConfiguration();
    // `WD_SETINI`: the Warden.Ini to read instead of the current directory's (empty: back to
    // WARDEN_INI's or the current directory's). False, and nothing changed, once the
    // configuration has been read.
    bool setSettingsFile(std::string_view path);
    // Shows the message of a named settings file that cannot be read.
    void showUnreadableSettings() const;
    // The WD_CRYPT key; throws UnusableKey when CryptKey is unusable.
    std::uint32_t cryptKey();
    // Shows the message of an unusable key setting.
    void showUnusableKey(const UnusableKey& unusable) const;
    bool configurationDone() const { return configurationDone_; }
    const Configuration& configuration() const { return configuration_; }

    // `WD_SETLANGUAGE`: reads the configuration first when needed, then makes the language
    // directory (without trailing blanks) followed by `name`, cut to 64 bytes, the language file
    // of the look-up and list settings and of PROJECTINI.
    void setLanguage(std::string_view name);

    store::TableSet& tables() { return tables_; }
    const store::TableSet& tables() const { return tables_; }
    const store::TableOpener& opener() const { return opener_; }

    // Both acquisitions read the configuration first when nothing has read it yet, so a table
    // is never opened before it is addressed.
    // Holders of the operator table: opened through the store's table opening, which never
    // creates it (a missing operator table ends the application).
    void acquireOperatorTable();
    // Holders of the access table: opened shared, created and opened again when missing; other
    // open errors are not reported.
    void acquireAccessTable();
    // Holders of the names table that open it through the store's table opening, as the
    // operator table (the access grid); a missing names table ends the application.
    void acquireNamesTable();
    // One holder of `table` less; the table closes when that was the last one.
    void release(store::SecurityTable table);

    // One of the library's texts, as `lookup` gives it.
    std::string text(std::string_view section, std::string_view key,
                     std::string_view defaultText) const;
    // A button caption, as `captions` gives it.
    std::string caption(std::string_view section, std::string_view key,
                        std::string_view defaultText, std::int32_t item) const;
    // The captions of the library's message boxes: "Security" and "Error" (section "Messages",
    // keys "SecurityCaption" and "ErrorCaption").
    std::string securityCaption() const;
    std::string errorCaption() const;
    // Gives the buttons of `request` the captions of the runtime's caption list (section
    // "ClaEnv", key "CLABUTTON": OK, Yes, No, Abort, Ignore, Retry, Cancel, Help).
    void labelButtons(runtime::MessageBoxRequest& request) const;

    // The library-wide request and response of its list and form windows.
    WindowHandover& handover() { return handover_; }

  private:
    // Opens `which` through the store's table opening when nobody holds it; one holder more.
    void acquireThroughOpener(store::SecurityTable which);

    store::TextLookup lookup_;
    CaptionLookup captions_;
    WindowHandover handover_;
    store::TableOpener opener_;
    std::string namedIni_;
    bool configurationDone_ = false;
    Configuration configuration_;
    store::TableSet tables_;
};

// One holder of the operator or the access table for the life of the object: acquired as
// LibraryState acquires it, released at the end on every path.
class TableHold {
  public:
    TableHold(LibraryState& library, store::SecurityTable table);
    ~TableHold();
    TableHold(const TableHold&) = delete;
    TableHold& operator=(const TableHold&) = delete;

  private:
    LibraryState& library_;
    store::SecurityTable table_;
};

// The look-ups of the loaded library: liblingo's GETTEXT with the library's options for its own
// texts and for the button captions.
std::string lookUpWithGetText(std::string_view section, std::string_view key,
                              std::string_view defaultText);
std::string captionWithGetText(std::string_view section, std::string_view key,
                               std::string_view defaultText, std::int32_t item);

// The state of the loaded library, with the look-ups above.
LibraryState& library();

// The exports of libwarden.so (runtime/program/c_export.h): their lock, under which they run one
// at a time (recursive, since a window's event loop may let the same thread call in again; the
// calls that only read go on beside a window that waits on another thread), and the numbers of
// WD_LASTERROR (caller_errors.h). Every wait for the user checks first that no library state
// holds a table transaction or a QUICKSCAN bracket open (runtime::addUserWaitCheck).
runtime::Exports& exports();
runtime::ExportLock& libraryLock();

// True while any library state of the process holds a table transaction or a QUICKSCAN bracket
// open (store::TableSet::holdsSnapshot).
bool anyLibraryHoldsSnapshot();

// Opens a table that the library creates itself when it is missing (the access and audit
// tables): shared; on error 2 it is created in its container and opened again. A container that
// does not exist is never made (only wardmk2 makes a table set): the answer is then 2. Returns
// the error number of the last step (0 when open).
int openCreatingWhenMissing(tables::Table& table);

// Runs `body` inside one write transaction of `table`'s container (every table of it in this
// process); rolls back when `body` answers false. True when `body` answered true and the
// transaction committed. The table's lastError() then tells the first failure: the failed
// operation inside `body`, or the begin or the commit. Inside a transaction that a
// caller runs already, `body` simply runs in it (its answer is the result; the caller commits
// or rolls back), so that many small writes can share one transaction.
bool inWriteTransaction(tables::Table& table, const std::function<bool()>& body);

}  // namespace warden::security
