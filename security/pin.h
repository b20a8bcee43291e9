// The PIN: a number a host application stores in a table set (WD_SETPIN) and demands of it
// (WD_USEPIN), so that a login succeeds only against a table set that carries the host's PIN.
// The stored value is the access record (PIN's application number, PinOperator, LevelSlot).
//
// Invariants: the PIN list only grows, in the order of announcement; the first entry is the
// one every later login checks, whichever host announced it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "security/access.h"
#include "security/library_state.h"
#include "security/names.h"

namespace warden::security {

struct PinEntry {
    std::string pin;  // at most 43 bytes
    std::int32_t expectedValue = 0;
    std::int32_t application = 0;  // the number the PIN text is registered under
};

class PinList {
  public:
    PinList(LibraryState& library, NameRegistry& names, AccessRights& access);

    // `WD_SETPIN`: stores `value` as the PIN record of `pin` (registered like an application).
    void setPin(std::string_view pin, std::int32_t value);
    // `WD_USEPIN`: adds `pin` and `value` to the end of the list.
    void usePin(std::string_view pin, std::int32_t value);
    // The PIN check of a login: passes when the list is empty or the table set's value of the
    // first PIN equals its expected value (a table set without the record answers 0). A PIN
    // that cannot be read (nor registered, when its announcement could not register it) is
    // the reading's error, and the check does not pass.
    store::Reading<bool> check();

    const std::vector<PinEntry>& entries() const { return entries_; }

  private:
    LibraryState& library_;
    NameRegistry& names_;
    AccessRights& access_;
    std::vector<PinEntry> entries_;
};

}  // namespace warden::security
