// The library-wide state of libwarden.so; see library_state.h.
#include "security/library_state.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "runtime/settings/project_ini.h"
#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/user_wait.h"
#include "store/standard_message.h"

namespace warden::security {
namespace {

// Every library state of the process: the export lock's park check asks each of them.
std::vector<const LibraryState*>& liveStates() {
    // Built on first use, so a state constructed during static initialisation finds the list
    // ready.
    static std::vector<const LibraryState*> states;
    return states;
}

// GETTEXT takes C strings and a view need not end in a NUL, hence the copies. They live until the
// result has its own string. A null answer gives the default text; trailing blanks go in both
// cases.
std::string getText(std::string_view section, std::string_view key, std::string_view defaultText,
                    std::uint32_t options, std::int32_t item) {
    const std::string sectionText(section);
    const std::string keyText(key);
    const std::string defaultCopy(defaultText);
    const char* found =
        GETTEXT(keyText.c_str(), defaultCopy.c_str(), sectionText.c_str(), options, item, 0);
    return std::string(runtime::trimRight(found ? std::string_view(found) : defaultText));
}

}  // namespace

std::string lookUpWithGetText(std::string_view section, std::string_view key,
                              std::string_view defaultText) {
    // Item 0 asks for the whole text, not one entry of a list.
    return getText(section, key, defaultText, kOwnTextOptions, 0);
}

std::string captionWithGetText(std::string_view section, std::string_view key,
                               std::string_view defaultText, std::int32_t item) {
    return getText(section, key, defaultText, kButtonTextOptions, item);
}

// The opener is built from the member lookup_, not from the parameter, which has been moved from
// by then. Members initialise in declaration order, so lookup_ must stay declared before opener_.
LibraryState::LibraryState(store::TextLookup lookup, CaptionLookup captions)
    : lookup_(std::move(lookup)),
      captions_(std::move(captions)),
      opener_(store::TableOpener::forLibrary(lookup_)) {
    liveStates().push_back(this);
    // The check captures nothing and asks whichever states are alive, so it stays valid after this
    // one is destroyed.
    runtime::addUserWaitCheck([] { return !anyLibraryHoldsSnapshot(); });
}

LibraryState::~LibraryState() {
    // Without this, the next wait check would ask a destroyed state about its tables.
    std::erase(liveStates(), this);
}

bool LibraryState::setSettingsFile(std::string_view path) {
    // By now the tables may be addressed and open under the first settings, so a new path is
    // refused and the caller's error number set.
    if (configurationDone_) {
        runtime::noteCallerError(kSetIniTooLate);
        return false;
    }
    namedIni_ = std::string(runtime::trimRight(path));
    return true;
}

void LibraryState::loadConfiguration() {
    if (!configurationDone_) {
        // Set before the reading: a message box below may let the same thread call in again, and
        // that call must not start a second load.
        configurationDone_ = true;
        configuration_ = readConfiguration(namedIni_);
        // This mode holds for the whole process and is set before the first throw, so it applies
        // even when the settings file turns out unreadable.
        store::setTableErrorMode(configuration_.tableErrorsToCaller
                                     ? store::TableErrorMode::ToCaller
                                     : store::TableErrorMode::ToUser);
        // Thrown before the tables are addressed. Acquiring a table comes through here first, so
        // none is opened without an address.
        if (!configuration_.settingsProblem.empty()) {
            throw UnreadableSettings(configuration_.settingsProblem);
        }
        tables_.address(configuration_.securityDirectory);
        runtime::setProjectIni(PROJECTINI, configuration_.texts.languageFile);
        // Unlike settingsProblem, these files do not stop the load: each gets its message and the
        // loop goes on.
        for (const std::string& unreadable : configuration_.unreadableFiles) {
            runtime::MessageBoxRequest request;
            request.text = "Unable to read the settings file " + unreadable;
            request.caption = std::string(store::kSecurityCaption);
            request.icon = runtime::MessageIcon::Information;
            runtime::showMessageBox(request);
        }
    }
    // Outside the first-call block, so later calls are refused as well; the first one has already
    // thrown above.
    if (!configuration_.settingsProblem.empty()) {
        throw UnreadableSettings(configuration_.settingsProblem);
    }
    // Only the field key is tested here. A bad CryptKey surfaces in cryptKey(), so it does not
    // block work on the tables.
    if (keyUnusable(configuration_, kFieldKeyEntry)) {
        throw UnusableKey(std::string(kFieldKeyEntry), configuration_.wardenIni);
    }
}

// The texts and button captions come from the look-ups alone. Calling loadConfiguration here would
// throw the very error being shown.
void LibraryState::showUnreadableSettings() const {
    runtime::noteCallerError(kSettingsFile);
    runtime::MessageBoxRequest request;
    request.text =
        text(store::kMessagesSection, kUnreadableSettingsKey, kUnreadableSettingsDefault) + "|" +
        configuration_.settingsProblem;
    request.barBreaksLine = true;
    request.caption = securityCaption();
    request.icon = runtime::MessageIcon::Information;
    labelButtons(request);
    runtime::showMessageBox(request);
}

// The load throws for a bad FieldKey too, so scrambling needs both keys to be usable.
std::uint32_t LibraryState::cryptKey() {
    loadConfiguration();
    if (keyUnusable(configuration_, kCryptKeyEntry)) {
        throw UnusableKey(std::string(kCryptKeyEntry), configuration_.wardenIni);
    }
    return configuration_.cryptKey;
}

void LibraryState::showUnusableKey(const UnusableKey& unusable) const {
    runtime::noteCallerError(kUnusableKey);
    runtime::MessageBoxRequest request;
    // The bar becomes a line break: the explanation stands first, then the setting with its file
    // in parentheses.
    request.text = text(store::kMessagesSection, kUnusableKeyKey, kUnusableKeyDefault) + "|" +
                   unusable.entry() + " (" + configuration_.wardenIni + ")";
    request.barBreaksLine = true;
    request.caption = securityCaption();
    request.icon = runtime::MessageIcon::Information;
    labelButtons(request);
    runtime::showMessageBox(request);
}

void LibraryState::setLanguage(std::string_view name) {
    loadConfiguration();
    // No separator is put between the two parts, so the directory must bring its own: "lang/  "
    // and "de.ini" join as "lang/de.ini", but "lang" would give "langde.ini".
    const std::string file = languageFileSetting(
        std::string(runtime::trimRight(configuration_.languageDirectory)) + std::string(name));
    // The three places must name the same file, or texts, lists and PROJECTINI would follow
    // different languages.
    configuration_.texts.languageFile = file;
    configuration_.lists.languageFile = file;
    runtime::setProjectIni(PROJECTINI, file);
}

void LibraryState::acquireThroughOpener(store::SecurityTable which) {
    loadConfiguration();
    // The lambda runs only when nobody holds the table. A throw from the load above leaves the use
    // count untouched.
    tables_[which].acquire([this](tables::Table& table) { opener_.openTable(table, false); });
}

void LibraryState::acquireOperatorTable() {
    acquireThroughOpener(store::SecurityTable::Operators);
}

void LibraryState::acquireNamesTable() {
    acquireThroughOpener(store::SecurityTable::Names);
}

void LibraryState::acquireAccessTable() {
    loadConfiguration();
    // The lambda drops the error number, so a failed open does not end the application as it does
    // for the operator table.
    tables_[store::SecurityTable::Access].acquire(
        [](tables::Table& table) { openCreatingWhenMissing(table); });
}

void LibraryState::release(store::SecurityTable table) {
    tables_[table].release();
}

std::string LibraryState::text(std::string_view section, std::string_view key,
                               std::string_view defaultText) const {
    return lookup_(section, key, defaultText);
}

std::string LibraryState::caption(std::string_view section, std::string_view key,
                                  std::string_view defaultText, std::int32_t item) const {
    // Without a caption look-up, `item` is ignored and the whole text is the caption.
    return captions_ ? captions_(section, key, defaultText, item)
                     : lookup_(section, key, defaultText);
}

std::string LibraryState::securityCaption() const {
    return text(store::kMessagesSection, "SecurityCaption", store::kSecurityCaption);
}

std::string LibraryState::errorCaption() const {
    return text(store::kMessagesSection, "ErrorCaption", "Error");
}

// Reads the offered buttons from the request, so the caller must have chosen them before this
// call.
void LibraryState::labelButtons(runtime::MessageBoxRequest& request) const {
    namespace button = runtime::message_button;
    // The buttons in the order of the caption list, each with its caption when the list is
    // missing.
    struct Listed {
        std::int32_t bit;
        std::string_view caption;
    };
    // The order is part of the look-up: a button's position, counted from 1, is its item in the
    // caption list. OK must stay at 1 and Cancel at 7, as kOkCaptionItem and kCancelCaptionItem
    // say.
    constexpr Listed kList[] = {{button::Ok, "OK"},          {button::Yes, "&Yes"},
                                {button::No, "&No"},         {button::Abort, "&Abort"},
                                {button::Ignore, "&Ignore"}, {button::Retry, "&Retry"},
                                {button::Cancel, "Cancel"},  {button::Help, "&Help"}};
    const std::int32_t offered = runtime::messageBoxButtons(request);
    std::int32_t item = 0;
    for (const Listed& listed : kList) {
        // Counts buttons that are not offered too: a box with Yes and No takes items 2 and 3, not
        // 1 and 2.
        ++item;
        if ((offered & listed.bit) != 0) {
            request.buttonCaptions[listed.bit] =
                caption(kRuntimeCaptionSection, kRuntimeCaptionKey, listed.caption, item);
        }
    }
}

TableHold::TableHold(LibraryState& library, store::SecurityTable table)
    : library_(library), table_(table) {
    // If an acquisition throws, the object was never constructed and its destructor does not run,
    // so nothing is released that was not acquired.
    if (table == store::SecurityTable::Operators) {
        library.acquireOperatorTable();
    } else if (table == store::SecurityTable::Access) {
        library.acquireAccessTable();
    } else {
        throw std::invalid_argument("only the operator and access tables are held this way");
    }
}

TableHold::~TableHold() {
    // Works through a reference, so the library state must outlive the hold.
    library_.release(table_);
}

namespace {

LibraryState* made = nullptr;  // the state of the loaded library, once made

// When the program ends or the library is unloaded, the table set's connections close (the
// driver's state lives through the end), so that SQLite checkpoints the table set and removes
// its -wal and -shm files.
__attribute__((destructor)) void closeTablesAtEnd() {
    // Null when no call ever needed the state. Asking library() instead would build one at unload
    // just to close it.
    if (made != nullptr) {
        made->tables().closeAll();
    }
}

}  // namespace

// Kept alive through exit (a host may still call in while static objects go); its tables are
// closed by closeTablesAtEnd.
LibraryState& library() {
    // The language runs this initialiser once, even when threads race to the first call, and
    // `made` is set in the same step.
    static LibraryState* const state = made =
        new LibraryState(lookUpWithGetText, captionWithGetText);
    return *state;
}

runtime::Exports& exports() {
    // One object means one lock: with an object per export, two calls could change the
    // configuration or the use counts at the same time.
    static runtime::Exports libraryExports(lastCallerError, failureNumber);
    return libraryExports;
}

runtime::ExportLock& libraryLock() {
    return exports().lock();
}

// False when no state exists, so a wait for the user is then allowed.
bool anyLibraryHoldsSnapshot() {
    return std::any_of(liveStates().begin(), liveStates().end(),
                       [](const LibraryState* state) { return state->tables().holdsSnapshot(); });
}

int openCreatingWhenMissing(tables::Table& table) {
    int error = table.open(tables::OpenMode::Shared);
    // Only a missing container ends the attempt: open gives 2, createMember gives 2, and 2 is
    // returned. After any other result, even a failed creation, the second open decides, so a
    // table that another process made in between is still opened.
    if (error == tables::kFileNotFound && table.createMember() != tables::kFileNotFound) {
        error = table.open(tables::OpenMode::Shared);
    }
    return error;
}

bool inWriteTransaction(tables::Table& table, const std::function<bool()>& body) {
    tables::Transaction transaction(table);
    // The caller's transaction is already running. A false answer undoes nothing here; the caller
    // must roll back.
    if (transaction.error() == tables::kTransactionActive) {
        return body();
    }
    if (transaction.error() != tables::kNoError) {
        return false;
    }
    // A false answer skips the commit, and the transaction rolls back as it goes out of scope.
    return body() && transaction.commit() == tables::kNoError;
}

}  // namespace warden::security
