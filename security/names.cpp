// Name registration and the application-name cache; see names.h.
#include "security/names.h"

#include <algorithm>

#include "runtime/text/text.h"
#include "runtime/windows/message_box.h"
#include "security/scrambler.h"
#include "store/security_tables.h"
#include "store/standard_message.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

void showNamesMessage(const LibraryState& library, const std::string& text) {
    runtime::MessageBoxRequest request;
    request.text = text;
    request.caption = library.securityCaption();
    request.icon = runtime::MessageIcon::Information;
    request.buttons = runtime::message_button::Ok;
    request.defaultButton = runtime::message_button::Ok;
    runtime::showMessageBox(request);
}

}  // namespace

NameRegistry::NameRegistry(LibraryState& library) : library_(library) {}

void NameRegistry::acquireNamesTable() {
    library_.tables()[SecurityTable::Names].acquire([this](tables::Table& table) {
        const int error = table.open(tables::OpenMode::Shared);
        if (error == tables::kFileNotFound) {
            library_.opener().endForMissingTable();
        }
        // The error is shown but not returned; registerName() goes on and learns of the failure
        // from its own read of the table.
        if (error != tables::kNoError) {
            store::reportTableError(store::lastErrorOf(table));
            showNamesMessage(library_,
                             "File Error 2 Names :" + store::errorText(store::lastErrorOf(table)));
        } else {
            library_.opener().endIfProtected(table);
        }
    });
}

// Returns the application's number, or 0 with the reason in `lastFailure_`. The names table
// decides the number; the cache is only filled at the end for later look-ups by number or name.
std::int32_t NameRegistry::registerName(std::string_view name) {
    library_.loadConfiguration();
    acquireNamesTable();
    lastFailure_ = {};
    tables::Table& table = library_.tables()[SecurityTable::Names].table();
    const std::string stored = storedName(name, library_.configuration().fieldKey);
    tables::Record& record = table.record();
    // The application's number; 0 when it is not registered, nothing when the read failed.
    const auto find = [&]() -> std::optional<std::int32_t> {
        // Reads the whole table from its start, using the table's own record, so whatever that
        // record held before is lost.
        if (table.setPhysical() != tables::kNoError) {
            return std::nullopt;
        }
        int error = tables::kNoError;
        while ((error = table.next()) == tables::kNoError) {
            // A HASHNUMBER of 0 marks an application's row. Procedures' rows have a number of 1 or
            // more, so a procedure with the same stored name is not mistaken for the application.
            if (record.int16("HASHNUMBER") == 0 && record.text("NAME") == stored) {
                return record.int16("APPNUMBER");
            }
        }
        // Running out of rows is the normal end of the search; any other error means that the
        // answer is unknown.
        if (error != tables::kRecordNotAvailable) {
            return std::nullopt;
        }
        return 0;
    };
    // A name registered already is only read; a new one is looked for again and added inside
    // one write transaction, so that no other program can take its number meanwhile.
    std::optional<std::int32_t> number = find();
    // Only a certain "not registered" leads to an add. After a failed read the name might exist
    // already, and adding it could give it a second number.
    if (number && *number == 0) {
        bool added = false;
        const bool done = inWriteTransaction(table, [&] {
            number = find();
            // If another program added the name meanwhile, its number is kept and the transaction
            // ends with nothing written; a failed read ends it as a failure.
            if (!number || *number != 0) {
                return number.has_value();
            }
            // The new number is the row count plus one. Applications and procedures share the
            // table and so the same series: with 7 rows of either kind the next number is 8.
            const std::int32_t records = table.records();
            if (records < 0) {
                return false;
            }
            record.clear();
            record.setInt16("APPNUMBER", static_cast<std::int16_t>(records + 1));
            record.setText("NAME", stored);
            record.setInt16("HASHNUMBER", 0);
            added = table.add() == tables::kNoError;
            number = added ? records + 1 : 0;
            return added;
        });
        // The add went through but the transaction did not, so the number set inside it must not
        // be handed out.
        if (!done && added) {
            number = 0;  // the add was rolled back with its transaction
        }
    }
    if (!number || *number == 0) {
        // Nothing registered: the names table cannot be read or written.
        lastFailure_ = store::lastErrorOf(table);
        // Makes sure that a result of 0 comes with an error, even when the table has none to give.
        if (lastFailure_.number == tables::kNoError) {
            lastFailure_.number = tables::kFileNotOpen;
        }
        return 0;
    }
    // Registering the same name again finds its number here and adds no second entry.
    const bool cached = std::any_of(applicationNames_.begin(), applicationNames_.end(),
                                    [&](const auto& entry) { return entry.first == *number; });
    if (!cached) {
        // Kept in upper case and padded to full width; registeredNumber() brings its argument into
        // the same form before comparing.
        applicationNames_.emplace_back(
            *number, runtime::padRight(upperCase(name), store::kRegisteredNameWidth));
    }
    return *number;
}

std::string NameRegistry::applicationName(std::int32_t app) {
    // The last hit is kept as an index, which stays right when registerName() appends more names.
    if (lastLookedUp_ && applicationNames_[*lastLookedUp_].first == app) {
        return applicationNames_[*lastLookedUp_].second;
    }
    for (std::size_t index = 0; index < applicationNames_.size(); ++index) {
        if (applicationNames_[index].first == app) {
            lastLookedUp_ = index;
            return applicationNames_[index].second;
        }
    }
    // An unknown number gives a text of the same width as a real name, so callers need not expect
    // an empty result.
    return runtime::padRight(kNotRegistered, store::kRegisteredNameWidth);
}

// Reads the table and not the cache, so it also finds applications that were not registered
// through this object. Its own view leaves the table's record alone.
store::Reading<std::optional<std::string>> NameRegistry::storedApplicationName(std::int32_t app) {
    tables::View view(library_.tables()[SecurityTable::Names].table(), "KEY");
    store::Reading<std::optional<std::string>> found;
    int error = view.setToStart();
    // An error from setToStart() skips the loop and is reported below like one from next().
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError) {
        const tables::Record& record = view.record();
        if (record.int16("APPNUMBER") == app && record.int16("HASHNUMBER") == 0) {
            // Scrambling the stored form again gives the upper-case name back.
            const std::string plain =
                scramble(record.text("NAME"), library_.configuration().fieldKey)
                    .substr(0, store::kRegisteredNameWidth);
            // The padding is cut off here, while applicationName() returns the name at full width.
            found.value = std::string(runtime::trimRight(plain));
            return found;
        }
    }
    // Reaching the end without a match is no error: the result is empty and its error is not set.
    if (error != tables::kRecordNotAvailable) {
        found.error = store::lastErrorOf(view);
    }
    return found;
}

// Knows only the names that registerName() has put in the cache; the table is not read.
std::optional<std::int32_t> NameRegistry::registeredNumber(std::string_view name) const {
    const std::string wanted = runtime::padRight(upperCase(name), store::kRegisteredNameWidth);
    for (const auto& [number, registered] : applicationNames_) {
        if (registered == wanted) {
            return number;
        }
    }
    return std::nullopt;
}

// Works on a view of the name, so a look-up needs no string copy. The unsigned cast turns an area
// of -1 into 65535 and keeps negative numbers from being sign-extended.
std::size_t NameRegistry::ProcedureHash::operator()(const ProcedureName& procedure) const noexcept {
    return std::hash<std::string_view>{}(procedure.name) * 31 +
           static_cast<std::uint16_t>(procedure.app);
}

// Tries the cache, then a read by key, and opens a write transaction only for a name that is not
// there yet. An empty result means failure, with the reason in `lastFailure_`.
std::optional<std::int32_t> NameRegistry::procedureNumber(std::int32_t app, std::string_view name) {
    library_.loadConfiguration();
    const auto appNumber = static_cast<std::int16_t>(app);
    if (const std::optional<std::int32_t> known = knownProcedure(appNumber, name)) {
        return known;
    }
    const std::string stored = storedName(name, library_.configuration().fieldKey);
    tables::Table& table = library_.tables()[SecurityTable::Names].table();
    tables::Record& record = table.record();
    // Fills the key fields anew on each call, since the read before may have changed the record.
    const auto findIt = [&] {
        record.clear();
        record.setInt16("APPNUMBER", appNumber);
        record.setText("NAME", stored);
        return table.get("KEY");
    };
    lastFailure_ = {};
    std::optional<std::int32_t> number;
    const int error = findIt();
    if (error == tables::kNoError) {
        number = record.int16("HASHNUMBER");
    } else if (error == tables::kRecordNotFound) {
        const bool done = inWriteTransaction(table, [&] {
            // Another program may have added the name between the first read and the start of the
            // transaction; its number is then used.
            const int again = findIt();
            if (again == tables::kNoError) {
                number = record.int16("HASHNUMBER");
                return true;
            }
            if (again != tables::kRecordNotFound) {
                return false;
            }
            const std::int32_t records = table.records();
            if (records < 0) {
                return false;
            }
            // The area and name are still in the record from findIt(). With 12 rows in the table
            // the number becomes 13; it is never 0, which would mark an application's row.
            record.setInt16("HASHNUMBER", static_cast<std::int16_t>(records + 1));
            if (table.add() != tables::kNoError) {
                return false;
            }
            number = records + 1;
            return true;
        });
        // The number may have been set before the transaction failed. It is dropped so that a
        // number whose row was not kept is neither returned nor cached.
        if (!done) {
            number.reset();
        }
    }
    if (!number) {
        lastFailure_ = store::lastErrorOf(table);
    }
    // Failures are not cached, so the next call tries the table again.
    if (number) {
        rememberProcedure(appNumber, name, *number);
    }
    return number;
}

std::optional<std::int32_t> NameRegistry::knownProcedure(std::int16_t app, std::string_view name) {
    // Repeated calls for the same procedure are answered here without hashing. The name is
    // compared exactly as given, so another spelling has its own entry.
    if (lastProcedure_ != nullptr && lastProcedure_->first.first == app &&
        lastProcedure_->first.second == name) {
        return lastProcedure_->second;
    }
    const auto known = procedures_.find(ProcedureName{app, name});
    if (known == procedures_.end()) {
        return std::nullopt;
    }
    // A pointer to an entry stays valid while others are added; only clearing the cache ends it,
    // and rememberProcedure() resets it then.
    lastProcedure_ = &*known;
    return known->second;
}

void NameRegistry::rememberProcedure(std::int16_t app, std::string_view name, std::int32_t number) {
    // A full cache is emptied as a whole, which costs no more than new table reads. The pointer is
    // reset first because it points into the entries being removed.
    if (procedures_.size() >= kMaxCachedProcedures) {
        lastProcedure_ = nullptr;
        procedures_.clear();
    }
    procedures_.emplace(std::pair{app, std::string(name)}, number);
}

// Like procedureNumber(), but it never adds a name: one that is not registered gives an empty
// result without an error.
store::Reading<std::optional<std::int32_t>> NameRegistry::registeredProcedureNumber(
    std::int32_t app, std::string_view name) {
    const auto appNumber = static_cast<std::int16_t>(app);
    if (const std::optional<std::int32_t> known = knownProcedure(appNumber, name)) {
        return {known, {}};
    }
    tables::Table& table = library_.tables()[SecurityTable::Names].table();
    // Does not load the configuration or open the table itself; until both are ready the answer is
    // the same as for an unregistered name.
    if (!library_.configurationDone() || !table.isOpen()) {
        return {};
    }
    // Made at the first use and kept. The look-up has its own record, so the table's record is not
    // disturbed.
    if (!readingLookup_) {
        readingLookup_.emplace(table, "KEY", std::vector<std::string_view>{"HASHNUMBER"});
        readingValues_.emplace(table.definition());
    }
    tables::Record& values = *readingValues_;
    values.clear();
    values.setInt16("APPNUMBER", appNumber);
    values.setText("NAME", storedName(name, library_.configuration().fieldKey));
    int error = readingLookup_->get(values);
    if (error == tables::kFileNotOpen) {
        // The table was closed and opened again since the look-up was made.
        readingLookup_.emplace(table, "KEY", std::vector<std::string_view>{"HASHNUMBER"});
        error = readingLookup_->get(values);
    }
    // Not cached, so a name that is registered later is found by the next call.
    if (error == tables::kRecordNotFound) {
        return {};
    }
    if (error != tables::kNoError) {
        return {std::nullopt, store::lastErrorOf(*readingLookup_)};
    }
    const std::int32_t number = values.int16("HASHNUMBER");
    rememberProcedure(appNumber, name, number);
    return {number, {}};
}

}  // namespace warden::security
