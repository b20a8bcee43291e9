// The dialogs' costs that must not grow with the operator table, each against its baseline in
// the same run, on the scripted window backend:
// - a line-down at the last row and a page-down of the browse-list machinery, with 1,000 and with
//   100,000 users: the cost at 100,000 is at most 1.2 times the cost at 1,000 (a scroll reads
//   one page at most, never a scan);
// - the user picker's first display, from the call to the first page shown (and the window
//   closed again), with 32,767 users against the same with 100 (both more than two pages);
// - opening the user form (change and insert mode) with 10,000 users whose level records are
//   present, against the one pass of reads its census stands on (both modes count once) done
//   with raw prepared SQLite statements in one read transaction: the scan of the operator key
//   and one level look-up per user, as the census is defined; for scale beside it, the same
//   reads in two statements (the logins and numbers in operator key order, the area's level
//   records), as the form's census makes them;
// - creating the 10,000 missing level records while the form opens, in one write transaction,
//   against the same scan, look-ups and inserts done raw in one write transaction.
#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "bench/support/figures.h"
#include "bench/support/raw_sqlite.h"
#include "bench/warden/table_set.h"
#include "dialogs/access_grid.h"
#include "dialogs/browse_list.h"
#include "dialogs/user_form.h"
#include "dialogs/user_picker.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;
using warden::bench::RawConnection;
using warden::dialogs::BrowseList;
using warden::runtime::ScrollKind;
using warden::security::WindowRequest;
using warden::store::SecurityTable;
namespace store = warden::store;

// The level a user of a benchmark's table set is given in SALES, by his number; none: no level
// record.
using LevelOf = std::function<std::optional<std::int32_t>(std::int16_t number)>;

const LevelOf kNoLevels = [](std::int16_t) { return std::nullopt; };
// The first user a Supervisor, the others Operators.
const LevelOf kFormLevels = [](std::int16_t number) -> std::optional<std::int32_t> {
    return number == 1 ? store::kSupervisor : store::kOperator;
};

// A table set with `users` operators (surnames in the order they are added, numbers counting
// from 1 and wrapping at 32,767), each with the level `levelOf` gives his number, and operator 1
// logged in to SALES as a Supervisor.
struct TableSet {
    TableSet(std::string_view name, int users, const LevelOf& levelOf) : set(name, {}) {
        set.logIn(1, store::kSupervisor);
        addUsers(users, levelOf);
    }

    void addUsers(int users, const LevelOf& levelOf) {
        warden::security::LibraryState& state = set.state();
        state.acquireOperatorTable();
        warden::tables::Table& operators = state.tables()[SecurityTable::Operators].table();
        warden::tables::Table& access = state.tables()[SecurityTable::Access].table();
        warden::security::inWriteTransaction(operators, [&] {
            for (int i = 0; i < users; ++i) {
                char surname[16];
                std::snprintf(surname, sizeof surname, "S%06d", i);
                const auto number = static_cast<std::int16_t>(i % 32767 + 1);
                warden::tables::Record& record = operators.record();
                record.setText("LOGIN",
                               set.core().scrambleField("u" + std::to_string(i)).substr(0, 8));
                record.setText("FIRSTNAME", "Al");
                record.setText("SURNAME", surname);
                record.setText("PASSWORD", "");
                record.setInt16("NUMBER", number);
                operators.add();
                const auto level = levelOf(number);
                if (level && i < 32767) {  // one level record per number
                    access.record().setInt16("APPLICATION", BenchTableSet::kApplication);
                    access.record().setInt16("OPERATOR", number);
                    access.record().setInt16("HASHNUMBER", store::kLevelSlot);
                    access.record().setInt32("ACCESS", *level);
                    access.add();
                }
            }
            return true;
        });
        state.release(SecurityTable::Operators);
    }

    warden::security::LibraryState& state() { return set.state(); }
    warden::security::SecurityCore& core() { return set.core(); }

    BenchTableSet set;
    static constexpr std::int32_t app = BenchTableSet::kApplication;
};

TableSet& usersSet(int users) {
    switch (users) {
        case 100: {
            static TableSet hundred("dialogs-100", 100, kNoLevels);
            return hundred;
        }
        case 1000: {
            static TableSet thousand("dialogs-1000", 1000, kNoLevels);
            return thousand;
        }
        case 32767: {
            static TableSet most("dialogs-32767", 32767, kNoLevels);
            return most;
        }
        default: {
            static TableSet hundredThousand("dialogs-100000", 100000, kNoLevels);
            return hundredThousand;
        }
    }
}

constexpr int kFormUsers = 10000;

// The raw statements the anchors stand on: the operator key scanned from the start, and one
// access record by ACC:KEY, as the driver reads them.
constexpr const char* kOperatorKeyScan =
    "SELECT \"_recno\",\"_revision\",\"LOGIN\",\"FIRSTNAME\",\"SURNAME\",\"PASSWORD\",\"NUMBER\" "
    "FROM ope INDEXED BY \"ope.KEY\" ORDER BY \"SURNAME\",\"FIRSTNAME\",\"_recno\"";
constexpr const char* kAccessLookUp =
    "SELECT \"_recno\",\"_revision\",\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"ACCESS\" "
    "FROM access WHERE \"APPLICATION\"=?1 AND \"OPERATOR\"=?2 AND \"HASHNUMBER\"=?3 "
    "ORDER BY \"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1";

TableSet& formSet() {
    static TableSet shared("dialogs-form", kFormUsers, kFormLevels);
    return shared;
}

TableSet& formSetWithoutLevels() {
    static TableSet shared("dialogs-form-nolevels", kFormUsers, kNoLevels);
    return shared;
}

// The picker's entry: first name, surname, operator number.
class NameHooks final : public warden::dialogs::BrowseHooks {
  public:
    explicit NameHooks(warden::tables::Record& buffer) : buffer_(buffer) {}
    warden::runtime::ListRow buildEntry(const warden::tables::Record& record) override {
        return {record.text("FIRSTNAME"), record.text("SURNAME"),
                std::to_string(record.int16("NUMBER"))};
    }
    void restoreFromEntry(const warden::dialogs::PageEntry& entry) override {
        buffer_.setText("FIRSTNAME", entry.fields[0]);
        buffer_.setText("SURNAME", entry.fields[1]);
    }

  private:
    warden::tables::Record& buffer_;
};

// The machinery on the picker's window over a table set, shown at its first page.
struct Browsing {
    explicit Browsing(TableSet& set)
        : script(std::string_view{}),
          window(warden::dialogs::userPickerWindow()),
          hooks(set.state().tables()[SecurityTable::Operators].table().record()),
          list(set.core(), window, hooks, warden::dialogs::BrowseSetup{"?List", set.app},
               WindowRequest::None) {
        window.open();
        list.refreshWindow();
    }

    // The first page, its last row highlighted.
    void toLastRowOfTheTop() {
        list.processScroll(ScrollKind::Top);
        while (list.currentRow() < list.recordsInPage()) {
            list.processScroll(ScrollKind::LineDown);
        }
    }

    warden::runtime::ScopedUiScript script;
    warden::runtime::Window window;
    NameHooks hooks;
    BrowseList list;
};

// Scrolls by `kind` from the last row of the first page on; back at the top (untimed) once the
// table's end is near.
void scroll(benchmark::State& state, ScrollKind kind) {
    TableSet& set = usersSet(static_cast<int>(state.range(0)));
    Browsing browsing(set);
    browsing.toLastRowOfTheTop();
    const int page = browsing.window.pageSize("?List");
    const int step = kind == ScrollKind::LineDown ? 1 : page;
    const int moves = (static_cast<int>(state.range(0)) - 2 * page) / step;
    int moved = 0;
    for (auto _ : state) {
        browsing.list.processScroll(kind);
        if (++moved == moves) {
            state.PauseTiming();
            browsing.toLastRowOfTheTop();
            moved = 0;
            state.ResumeTiming();
        }
    }
}

void LineDownAtTheLastRow(benchmark::State& state) {
    scroll(state, ScrollKind::LineDown);
}
BENCHMARK(LineDownAtTheLastRow)->Arg(1000)->Arg(100000);

void PageDown(benchmark::State& state) {
    scroll(state, ScrollKind::PageDown);
}
BENCHMARK(PageDown)->Arg(1000)->Arg(100000);

// The login holds the operator table while it runs the picker, so the picker does not open it.
void PickerFirstDisplay(benchmark::State& state) {
    TableSet& set = usersSet(static_cast<int>(state.range(0)));
    set.state().acquireOperatorTable();
    for (auto _ : state) {
        const warden::runtime::ScopedUiScript script("close\n");
        set.state().handover().request = WindowRequest::Select;
        warden::dialogs::runUserPicker(set.core(), set.app);
    }
    set.state().release(SecurityTable::Operators);
}
BENCHMARK(PickerFirstDisplay)->Arg(100)->Arg(32767);

// Leaves the second user in the operator record buffer, read last, as the user browse does
// before it runs the form to change him.
void holdSecondUser(TableSet& set) {
    warden::tables::Table& operators = set.state().tables()[SecurityTable::Operators].table();
    operators.getRecord(2);
}

void OpenUserForm(benchmark::State& state) {
    TableSet& set = formSet();
    const auto request = static_cast<WindowRequest>(state.range(0));
    set.state().acquireOperatorTable();
    holdSecondUser(set);
    for (auto _ : state) {
        const warden::runtime::ScopedUiScript script("close\n");
        set.state().handover().request = request;
        warden::dialogs::runUserForm(set.core(), set.app);
    }
    set.state().release(SecurityTable::Operators);
}
BENCHMARK(OpenUserForm)
    ->Arg(static_cast<int>(WindowRequest::Change))
    ->Arg(static_cast<int>(WindowRequest::Insert))
    ->Unit(benchmark::kMillisecond);

// The one pass of reads the form's census stands on, raw, in one read transaction: the
// operator key scanned from the start, and for each user his level record.
void RawFormReads(benchmark::State& state) {
    TableSet& set = formSet();
    RawConnection raw(set.set.container());
    sqlite3_stmt* begin = raw.prepare("BEGIN");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* users = raw.prepare(kOperatorKeyScan);
    sqlite3_stmt* level = raw.prepare(kAccessLookUp);
    for (auto _ : state) {
        RawConnection::run(begin);
        int supervisors = 0;
        while (sqlite3_step(users) == SQLITE_ROW) {
            sqlite3_bind_int(level, 1, set.app);
            sqlite3_bind_int(level, 2, sqlite3_column_int(users, 6));
            sqlite3_bind_int(level, 3, store::kLevelSlot);
            if (sqlite3_step(level) == SQLITE_ROW &&
                sqlite3_column_int(level, 5) == store::kSupervisor) {
                ++supervisors;
            }
            sqlite3_reset(level);
        }
        sqlite3_reset(users);
        benchmark::DoNotOptimize(supervisors);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawFormReads)->Unit(benchmark::kMillisecond);

// The same reads in two statements, raw, in one read transaction: the logins
// and numbers of the users in the order of the operator key, and the area's level records in
// one statement, the supervisors counted.
void RawCensusReads(benchmark::State& state) {
    TableSet& set = formSet();
    RawConnection raw(set.set.container());
    sqlite3_stmt* begin = raw.prepare("BEGIN");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* users = raw.prepare(
        "SELECT \"LOGIN\",\"NUMBER\" FROM ope INDEXED BY \"ope.KEY\" ORDER BY "
        "\"SURNAME\",\"FIRSTNAME\"");
    sqlite3_stmt* levels = raw.prepare(
        "SELECT \"OPERATOR\",\"ACCESS\" FROM access WHERE \"APPLICATION\"=?1 AND "
        "\"HASHNUMBER\"=?2");
    for (auto _ : state) {
        RawConnection::run(begin);
        int logins = 0;
        while (sqlite3_step(users) == SQLITE_ROW) {
            logins += sqlite3_column_bytes(users, 0) > 0 ? 1 : 0;
        }
        sqlite3_reset(users);
        int supervisors = 0;
        sqlite3_bind_int(levels, 1, set.app);
        sqlite3_bind_int(levels, 2, store::kLevelSlot);
        while (sqlite3_step(levels) == SQLITE_ROW) {
            supervisors += sqlite3_column_int(levels, 1) == store::kSupervisor ? 1 : 0;
        }
        sqlite3_reset(levels);
        benchmark::DoNotOptimize(logins);
        benchmark::DoNotOptimize(supervisors);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawCensusReads)->Unit(benchmark::kMillisecond);

// The form opened in insert mode over users without level records: the form's preparation
// creates them, one per user.
void CreateMissingLevelRecords(benchmark::State& state) {
    TableSet& set = formSetWithoutLevels();
    RawConnection raw(set.set.container());
    sqlite3_stmt* forget = raw.prepare("DELETE FROM access WHERE \"HASHNUMBER\"=0");
    for (auto _ : state) {
        state.PauseTiming();
        RawConnection::run(forget);
        const warden::runtime::ScopedUiScript script("close\n");
        set.state().handover().request = WindowRequest::Insert;
        state.ResumeTiming();
        warden::dialogs::runUserForm(set.core(), set.app);
    }
}
BENCHMARK(CreateMissingLevelRecords)->Unit(benchmark::kMillisecond);

// The same raw: the scan, for each user the level and default-access look-ups that find nothing
// and the insert of his level record, in one write transaction.
void RawCreateLevelRecords(benchmark::State& state) {
    TableSet& set = formSetWithoutLevels();
    RawConnection raw(set.set.container());
    sqlite3_stmt* forget = raw.prepare("DELETE FROM access WHERE \"HASHNUMBER\"=0");
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* users = raw.prepare(kOperatorKeyScan);
    sqlite3_stmt* lookUp = raw.prepare(kAccessLookUp);
    sqlite3_stmt* insert = raw.prepare(
        "INSERT INTO access(\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"ACCESS\") "
        "VALUES(?1,?2,?3,?4)");
    for (auto _ : state) {
        state.PauseTiming();
        RawConnection::run(forget);
        state.ResumeTiming();
        RawConnection::run(begin);
        while (sqlite3_step(users) == SQLITE_ROW) {
            const int number = sqlite3_column_int(users, 6);
            for (const int slot : {store::kLevelSlot, store::kDefaultAccessSlot}) {
                sqlite3_bind_int(lookUp, 1, set.app);
                sqlite3_bind_int(lookUp, 2, number);
                sqlite3_bind_int(lookUp, 3, slot);
                benchmark::DoNotOptimize(sqlite3_step(lookUp));
                sqlite3_reset(lookUp);
            }
            sqlite3_bind_int(insert, 1, set.app);
            sqlite3_bind_int(insert, 2, number);
            sqlite3_bind_int(insert, 3, store::kLevelSlot);
            sqlite3_bind_int(insert, 4, 0);
            RawConnection::run(insert);
        }
        sqlite3_reset(users);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawCreateLevelRecords)->Unit(benchmark::kMillisecond);

// --- the access grid ----------------------------------------------------------------------------

constexpr int kGridUsers = 100000;
constexpr const char* kGridProcedure = "INVOICES";

// 100,000 users whose levels are present: every user an Operator (`spacing` 1), or one user in
// `spacing` (the others Inquirers); the Operators' rights on the procedure present too.
struct GridSet {
    GridSet(std::string_view name, int spacing)
        : users(name, kGridUsers, [spacing](std::int16_t number) -> std::optional<std::int32_t> {
              return (number - 1) % spacing == 0 ? store::kOperator : store::kInquirer;
          }) {
        const std::int32_t procedure =
            *users.core().names().procedureNumber(users.app, kGridProcedure);
        for (int number = 1; number <= 32767; number += spacing) {
            users.core().access().set(users.app, number, procedure, 5);
        }
    }
    TableSet users;
};

TableSet& gridSet(int spacing) {
    if (spacing == 1) {
        static GridSet everyone("dialogs-grid-all", 1);
        return everyone.users;
    }
    static GridSet fewer("dialogs-grid-few", 100);
    return fewer.users;
}

// The grid's machinery over a table set, shown at its first page.
struct Granting {
    explicit Granting(TableSet& set)
        : script(std::string_view{}),
          window(warden::dialogs::accessGridWindow()),
          hooks(set.core(), set.app, *set.core().names().procedureNumber(set.app, kGridProcedure),
                0xFF),
          list(set.core(), window, hooks, warden::dialogs::BrowseSetup{"?List", set.app},
               WindowRequest::None) {
        window.open();
        list.refreshWindow();
    }

    warden::runtime::ScopedUiScript script;
    warden::runtime::Window window;
    warden::dialogs::AccessGridHooks hooks;
    BrowseList list;
};

// Page-downs through the grid; back at the top (untimed) near the end of the table. With one
// Operator in a hundred users, a page-down reads a page of Operators and the 99 users after
// each that Accept record skips.
void GridPageDown(benchmark::State& state) {
    const int spacing = static_cast<int>(state.range(0));
    Granting granting(gridSet(spacing));
    const int page = granting.window.pageSize("?List");
    const int moves = kGridUsers / spacing / page - 3;
    int moved = 0;
    for (auto _ : state) {
        granting.list.processScroll(ScrollKind::PageDown);
        if (++moved == moves) {
            state.PauseTiming();
            granting.list.processScroll(ScrollKind::Top);
            moved = 0;
            state.ResumeTiming();
        }
    }
    state.counters["records read"] = page * spacing;
}
BENCHMARK(GridPageDown)->Arg(100)->Arg(1);

// What a page-down of the grid with one Operator in a hundred must do, raw: in one read
// transaction, the operator key positioned after the last record read before, and for each of
// the records the page-down reads (a page of Operators and the 99 users after each) one step of
// it and one look-up of the user's level; for each Operator, whom the page shows, one look-up
// of his rights on the grid's procedure as well.
void RawGridSkipping(benchmark::State& state) {
    TableSet& set = gridSet(100);
    const int records = Granting(set).window.pageSize("?List") * 100;
    const std::int32_t procedure = *set.core().names().procedureNumber(set.app, kGridProcedure);
    RawConnection raw(set.set.container());
    sqlite3_stmt* begin = raw.prepare("BEGIN");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* users =
        raw.prepare(std::string(kOperatorKeyScan)
                        .replace(std::string(kOperatorKeyScan).find(" ORDER BY"), 0,
                                 " WHERE (\"SURNAME\",\"FIRSTNAME\",\"_recno\")>(?1,?2,?3)"));
    sqlite3_stmt* level = raw.prepare(kAccessLookUp);
    std::string surname(store::kPersonNameWidth, ' ');
    std::string firstName(store::kPersonNameWidth, ' ');
    sqlite3_int64 recordNumber = 0;
    for (auto _ : state) {
        RawConnection::run(begin);
        sqlite3_bind_blob(users, 1, surname.data(), static_cast<int>(surname.size()),
                          SQLITE_STATIC);
        sqlite3_bind_blob(users, 2, firstName.data(), static_cast<int>(firstName.size()),
                          SQLITE_STATIC);
        sqlite3_bind_int64(users, 3, recordNumber);
        int operators = 0;
        for (int read = 0; read < records; ++read) {
            if (sqlite3_step(users) != SQLITE_ROW) {
                break;
            }
            sqlite3_bind_int(level, 1, set.app);
            sqlite3_bind_int(level, 2, sqlite3_column_int(users, 6));
            sqlite3_bind_int(level, 3, store::kLevelSlot);
            const bool isOperator = sqlite3_step(level) == SQLITE_ROW &&
                                    sqlite3_column_int(level, 5) == store::kOperator;
            sqlite3_reset(level);
            if (isOperator) {
                ++operators;
                sqlite3_bind_int(level, 3, procedure);
                if (sqlite3_step(level) == SQLITE_ROW) {
                    benchmark::DoNotOptimize(sqlite3_column_int(level, 5));
                }
                sqlite3_reset(level);
            }
        }
        if (operators == 0) {  // the end of the table: from the start again
            surname.assign(store::kPersonNameWidth, ' ');
            firstName.assign(store::kPersonNameWidth, ' ');
            recordNumber = 0;
        } else {
            surname.assign(static_cast<const char*>(sqlite3_column_blob(users, 4)),
                           store::kPersonNameWidth);
            firstName.assign(static_cast<const char*>(sqlite3_column_blob(users, 3)),
                             store::kPersonNameWidth);
            recordNumber = sqlite3_column_int64(users, 0);
        }
        sqlite3_reset(users);
        RawConnection::run(commit);
        benchmark::DoNotOptimize(operators);
    }
    state.counters["records read"] = records;
}
BENCHMARK(RawGridSkipping);

WARDEN_FIGURE(Figure("access grid, page-down with one Operator in 100 users (per record read)",
                     "GridPageDown/100")
                  .against("RawGridSkipping",
                           "raw: as many steps of the operator key, each with one level look-up "
                           "and each Operator's rights look-up, one read transaction")
                  .atMost(1.3));
WARDEN_FIGURE(Figure("access grid, page-down, every user an Operator", "GridPageDown/1"));

WARDEN_FIGURE(Figure("browse list, line-down at the last row, 100,000 users",
                     "LineDownAtTheLastRow/100000")
                  .against("LineDownAtTheLastRow/1000", "the same with 1,000 users")
                  .atMost(1.2));
WARDEN_FIGURE(Figure("browse list, page-down, 100,000 users", "PageDown/100000")
                  .against("PageDown/1000", "the same with 1,000 users")
                  .atMost(1.2));
WARDEN_FIGURE(Figure("user picker, call to first page shown, 32,767 users",
                     "PickerFirstDisplay/32767")
                  .against("PickerFirstDisplay/100", "the same with 100 users")
                  .atMost(1.2));
WARDEN_FIGURE(Figure("user form opened to change a user, 10,000 users", "OpenUserForm/2")
                  .against("RawFormReads",
                           "raw: the operator key scanned once, a level look-up per user, "
                           "one read transaction")
                  .atMost(2.0));
WARDEN_FIGURE(Figure("user form opened to add a user, 10,000 users", "OpenUserForm/1")
                  .against("RawFormReads",
                           "raw: the operator key scanned once, a level look-up per user, "
                           "one read transaction")
                  .atMost(2.0));
WARDEN_FIGURE(Figure("(for scale) user form opened to change a user, 10,000 users",
                     "OpenUserForm/2")
                  .against("RawCensusReads",
                           "raw: the logins in operator key order and the area's level "
                           "records in two statements, one read transaction"));
WARDEN_FIGURE(Figure("user form creating 10,000 missing level records", "CreateMissingLevelRecords")
                  .against("RawCreateLevelRecords",
                           "raw: the scan, two look-ups and an insert per user, one write "
                           "transaction"));

}  // namespace
