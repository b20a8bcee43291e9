// wardadm check: the driver's whole damage check of every member table of the set, and with
// --repair the rebuild of the keys found damaged, which needs the table set unused (an
// exclusive hold of every table, or the programs that hold it are named).
#include <ostream>

#include "admin/authority.h"
#include "admin/commands.h"
#include "store/table_opening.h"

namespace warden::admin {

using store::SecurityTable;

namespace {

// A table above this many records gets a progress line while it is checked.
constexpr std::int32_t kLargeTable = 20000;

}  // namespace

int checkTables(AdminSession& session) {
    const bool repair = session.invocation().has("--repair");
    const OutputFormat format = formatOf(session);
    // The check itself reads; a table whose keys are damaged does not open, so the check opens
    // each table on its own and counts that as what it found.
    security::LibraryState& library = session.library();
    session.open(repair ? Access::Exclusive : Access::Read, true);
    struct Found {
        SecurityTable which;
        int error;
        std::string text;
    };
    std::vector<Found> found;
    for (const SecurityTable which : store::kSetupOrder) {
        tables::Table& table = library.tables()[which].table();
        if (!session.present(which) && !session.damaged(which)) {
            continue;
        }
        const std::int32_t records = table.records();
        if (records > kLargeTable) {
            session.progress("checking " + table.name() + " (" + std::to_string(records) +
                             " records)...");
        }
        const int error = table.checkWhole();
        session.progress("");
        found.push_back(
            {which, error, error == tables::kNoError ? std::string("ok") : table.errorText()});
    }
    bool damaged = false;
    std::vector<SecurityTable> toRebuild;
    for (const Found& each : found) {
        damaged = damaged || each.error != tables::kNoError;
        if (each.error == tables::kKeysNeedRebuilding) {
            toRebuild.push_back(each.which);
        }
    }
    if (repair && !toRebuild.empty()) {
        Requirement requirement;
        requirement.wholeSet = true;
        requirement.what = "repair the table set";
        const Actor actor = authorize(session, requirement);
        for (Found& each : found) {
            if (each.error != tables::kKeysNeedRebuilding) {
                continue;
            }
            tables::Table& table = library.tables()[each.which].table();
            if (table.rebuildKeys() != tables::kNoError) {
                session.failOn(each.which, "rebuild the keys of");
            }
            if (!table.isOpen()) {
                // Damaged, it could not be held; mended, it is held as the others are.
                table.open(tables::OpenMode::DenyWrite);
            }
            each.error = table.checkWhole();
            each.text = each.error == tables::kNoError ? "keys rebuilt" : table.errorText();
            store::TableError failure;
            if (library.tables()[SecurityTable::Audit].table().isOpen() &&
                !security::inWriteTransaction(table, [&] {
                    return recordEntry(
                        session, actor, 0,
                        "keys rebuilt: " + std::string(store::memberName(each.which)), 0,
                        store::kTablesRepaired, failure);
                })) {
                session.failOn(SecurityTable::Audit, "write", failure);
            }
        }
        damaged = false;
        for (const Found& each : found) {
            damaged = damaged || each.error != tables::kNoError;
        }
    }
    Listing listing({"TABLE", "RECORDS", "STATE"}, {"table", "records", "state"});
    for (const Found& each : found) {
        tables::Table& table = library.tables()[each.which].table();
        const std::int32_t records = table.isOpen() ? table.records() : -1;
        listing.add({std::string(store::memberName(each.which)), static_cast<std::int64_t>(records),
                     each.error == tables::kNoError
                         ? each.text
                         : each.text + " (" + std::to_string(each.error) + ")" +
                               (each.error == tables::kKeysNeedRebuilding && !repair
                                    ? ": wardadm check --repair rebuilds the keys"
                                    : "")});
    }
    listing.print(format, session.out());
    return damaged ? 1 : 0;
}

}  // namespace warden::admin
