// Name registration: the numbers of applications (security areas) and of their procedures in
// the names table, and the cache that turns an application number back into its name.
//
// A new name is looked up and, when missing, added with its number ((records in the names
// table) + 1) inside one write transaction, so two programs sharing a table set never hand out
// one number twice nor register one name twice. Names records are never changed or deleted, so
// a procedure number once found stays right for the life of the library and is remembered.
//
// Invariants: names are matched by their stored form (upper case, scrambled, cut to 43 bytes);
// the application-name cache holds only names registered by this library instance.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "security/library_state.h"

namespace warden::security {

// The name ApplicationName gives a number this library instance has not registered.
inline constexpr std::string_view kNotRegistered = "Not Registered";

class NameRegistry {
  public:
    explicit NameRegistry(LibraryState& library);

    // `RegisterName`: the application number of `name`, registering it when it is new. Reads
    // the configuration and acquires the names table first (a missing names table ends the
    // program after the "NoFile" message; another open failure is shown and work goes on).
    // 0 when the name is not registered and could not be (the names table can be neither read
    // nor written); a name is then not cached. A new name's number is never answered unless it
    // was recorded: another program could give an unrecorded number to another name.
    std::int32_t registerName(std::string_view name);

    // `ApplicationName`: the upper-case name registered under `app` by this library instance,
    // 43 bytes blank-padded, or "Not Registered" (also padded).
    std::string applicationName(std::int32_t app);

    // The procedure number of `name` in application `app`, registering the procedure when it
    // is new; the application's own name gives its application record, number 0. Nothing when
    // the names table can be neither read nor written.
    std::optional<std::int32_t> procedureNumber(std::int32_t app, std::string_view name);

  private:
    void acquireNamesTable();

    LibraryState& library_;
    std::vector<std::pair<std::int32_t, std::string>> applicationNames_;
    std::optional<std::size_t> lastLookedUp_;
    std::map<std::pair<std::int16_t, std::string>, std::int32_t, std::less<>> procedures_;
};

}  // namespace warden::security
