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
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "security/library_state.h"
#include "tables/table.h"

namespace warden::security {

// The name ApplicationName gives a number this library instance has not registered.
inline constexpr std::string_view kNotRegistered = "Not Registered";

// The most procedure names whose numbers a library instance keeps (one application has at most
// 32,767 procedures; different spellings of one name count once each).
inline constexpr std::size_t kMaxCachedProcedures = 32768;

class NameRegistry {
  public:
    explicit NameRegistry(LibraryState& library);
    NameRegistry(const NameRegistry&) = delete;
    NameRegistry& operator=(const NameRegistry&) = delete;

    // `RegisterName`: the application number of `name`, registering it when it is new. Reads
    // the configuration and acquires the names table first (a missing names table ends the
    // program after the "NoFile" message; another open failure is shown and work goes on).
    // 0 when the name is not registered and could not be (the names table can be neither read
    // nor written); a name is then not cached. A new name's number is never answered unless it
    // was recorded: another program could give an unrecorded number to another name. A read
    // that fails is never taken for a missing name (which would register it a second time,
    // under a new number): it answers 0.
    std::int32_t registerName(std::string_view name);

    // `ApplicationName`: the upper-case name registered under `app` by this library instance,
    // 43 bytes blank-padded, or "Not Registered" (also padded).
    std::string applicationName(std::int32_t app);
    // The name application `app` is registered under, read from the names table (which the
    // caller holds), so that it names areas other programs registered too: upper case, without
    // trailing blanks. Nothing when no application has that number; a read that fails is the
    // reading's error.
    store::Reading<std::optional<std::string>> storedApplicationName(std::int32_t app);
    // The number this library instance registered `name` under, found without a read; nothing
    // when it has not registered the name.
    std::optional<std::int32_t> registeredNumber(std::string_view name) const;

    // The procedure number of `name` in application `app`, registering the procedure when it
    // is new; the application's own name gives its application record, number 0. Nothing when
    // the names table can be neither read nor written; as for registerName(), a failed read is
    // never taken for a new procedure.
    std::optional<std::int32_t> procedureNumber(std::int32_t app, std::string_view name);

    // The number of procedure `name` of application `app` when it is registered: remembered, or
    // read through a look-up of the registry's own, which leaves the names table's record buffer
    // and position alone (a call beside a window's wait reads so). Nothing when the procedure is
    // not registered yet, or the names table is not open (either needs more than a read); a read
    // that fails is the reading's error.
    store::Reading<std::optional<std::int32_t>> registeredProcedureNumber(std::int32_t app,
                                                                          std::string_view name);

    // Why the last registerName() or procedureNumber() answered no number: the names table's
    // error (number 0 after an answer).
    const store::TableError& lastFailure() const { return lastFailure_; }

  private:
    void acquireNamesTable();
    store::TableError lastFailure_;

    // A procedure as a caller names it: the application and the name as passed.
    struct ProcedureName {
        std::int16_t app;
        std::string_view name;
    };
    struct ProcedureHash {
        using is_transparent = void;
        std::size_t operator()(const ProcedureName& procedure) const noexcept;
        std::size_t operator()(const std::pair<std::int16_t, std::string>& key) const noexcept {
            return (*this)(ProcedureName{key.first, key.second});
        }
    };
    struct ProcedureEqual {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept {
            return appOf(a) == appOf(b) && nameOf(a) == nameOf(b);
        }
        static std::int16_t appOf(const ProcedureName& procedure) { return procedure.app; }
        static std::int16_t appOf(const std::pair<std::int16_t, std::string>& key) {
            return key.first;
        }
        static std::string_view nameOf(const ProcedureName& procedure) { return procedure.name; }
        static std::string_view nameOf(const std::pair<std::int16_t, std::string>& key) {
            return key.second;
        }
    };

    // The remembered number of a procedure, or nothing.
    std::optional<std::int32_t> knownProcedure(std::int16_t app, std::string_view name);
    // Remembers the number of a procedure found.
    void rememberProcedure(std::int16_t app, std::string_view name, std::int32_t number);

    LibraryState& library_;
    // The look-up of registeredProcedureNumber() and its record (key values in, the number out),
    // made on first use, again after a reopen.
    std::optional<tables::FieldLookup> readingLookup_;
    std::optional<tables::Record> readingValues_;
    std::vector<std::pair<std::int32_t, std::string>> applicationNames_;
    std::optional<std::size_t> lastLookedUp_;
    // Procedure numbers by (application, name as passed): a warm call finds its number without
    // scrambling the name or allocating. At most kMaxCachedProcedures names; emptied when full.
    std::unordered_map<std::pair<std::int16_t, std::string>, std::int32_t, ProcedureHash,
                       ProcedureEqual>
        procedures_;
    // The entry knownProcedure() found last (a host asks for one procedure again and again),
    // until procedures_ is emptied: its entries stay where they are until then.
    const std::pair<const std::pair<std::int16_t, std::string>, std::int32_t>* lastProcedure_ =
        nullptr;
};

}  // namespace warden::security
