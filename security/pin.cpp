// The PIN list and the PIN check; see pin.h.
#include "security/pin.h"

#include <new>

#include "runtime/windows/message_box.h"
#include "store/security_tables.h"
#include "store/table_opening.h"

namespace warden::security {

// Stores a host's PIN in the access table and compares it at login. setPin() and check() use the
// same record key, the PIN's application number with kPinOperator and kLevelSlot, so what one
// writes the other reads. usePin() registers the PIN and remembers the expected value; check()
// looks at the first entry alone.
PinList::PinList(LibraryState& library, NameRegistry& names, AccessRights& access)
    : library_(library), names_(names), access_(access) {}

void PinList::setPin(std::string_view pin, std::int32_t value) {
    library_.loadConfiguration();
    library_.acquireAccessTable();
    const std::int32_t app = names_.registerName(pin);
    if (app == 0) {
        // Without its registration the PIN has no record to go to; it is reported as a failed
        // write of the PIN record.
        access_.reportFailedWrite(
            store::lastErrorOf(library_.tables()[store::SecurityTable::Names].table()));
        return;
    }
    access_.set(app, store::kPinOperator, store::kLevelSlot, value);
}

void PinList::usePin(std::string_view pin, std::int32_t value) {
    // An entry whose number is 0 still joins the list; check() then tries the registration again.
    const std::int32_t app = names_.registerName(pin);
    try {
        entries_.push_back(
            PinEntry{std::string(pin.substr(0, store::kRegisteredNameWidth)), value, app});
    } catch (const std::bad_alloc& error) {
        runtime::MessageBoxRequest request;
        request.text = std::string("Using Pin Error : ") + error.what();
        request.buttons = runtime::message_button::Ok;
        runtime::showMessageBox(request);
    }
}

store::Reading<bool> PinList::check() {
    if (entries_.empty()) {
        return {true, {}};
    }
    PinEntry& first = entries_.front();
    if (first.application == 0) {
        first.application = names_.registerName(first.pin);
        if (first.application == 0) {
            return {false, names_.lastFailure()};
        }
    }
    const store::Reading<std::int32_t> stored =
        access_.read(first.application, store::kPinOperator, store::kLevelSlot);
    // The value alone must not decide after a failed read, since a PIN that expects 0 could equal
    // it.
    return {!stored.failed() && stored.value == first.expectedValue, stored.error};
}

}  // namespace warden::security
