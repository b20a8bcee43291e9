// The dialogs' costs that must not grow with the operator table, each against its baseline in
// the same run, on the scripted window backend:
// - a line-down at the last row and a page-down of the browse-list machinery, with 1,000 and with
//   100,000 users: the cost at 100,000 is at most 1.2 times the cost at 1,000 (a scroll reads
//   one page at most, never a scan);
// - the user picker's first display, from the call to the first page shown (and the window
//   closed again), with 32,767 users against the same with 100 (both more than two pages);
// - opening the user form (change and insert mode) with 10,000 users whose level records are
//   present, against the same reads done with raw prepared SQLite statements in one read
//   transaction: the scan of the operator key and one access look-up per user, as often as the
//   form's preparation makes them (twice in change mode, once in insert mode);
// - creating the 10,000 missing level records while the form opens, in one write transaction,
//   against the same scan, look-ups and inserts done raw in one write transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/raw_sqlite.h"
#include "dialogs/browse_list.h"
#include "dialogs/user_form.h"
#include "dialogs/user_picker.h"
#include "runtime/ui_script.h"
#include "runtime/window.h"
#include "security/security_core.h"
#include "store/security_tables.h"

namespace {

using warden::bench::RawConnection;
using warden::dialogs::BrowseList;
using warden::runtime::ScrollKind;
using warden::security::LibraryState;
using warden::security::SecurityCore;
using warden::security::WindowRequest;
using warden::store::SecurityTable;

std::string plainText(std::string_view, std::string_view, std::string_view defaultText) {
    return std::string(defaultText);
}

// A table set of its own with `users` operators (surnames in the order they are added) and, when
// `levels`, a level record for each in SALES (the first a Supervisor, the others Operators).
struct TableSet {
    TableSet(int users, bool levels) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dialogs-bench-XXXXXX").string();
        directory = mkdtemp(pattern.data());
        setenv("WINDIR", directory.c_str(), 1);
        std::filesystem::current_path(directory);
        const std::string tables = directory + "/tables/";
        std::filesystem::create_directory(tables);
        std::FILE* ini = std::fopen("Warden.Ini", "w");
        std::fprintf(ini, "[Warden]\npath=%s\n", tables.c_str());
        std::fclose(ini);
        for (const SecurityTable table : warden::store::kSetupOrder) {
            warden::tables::Table(warden::store::definitionOf(table),
                                  warden::store::tableName(tables, table))
                .create();
        }
        container = tables + "Wrdn";
        state.loadConfiguration();
        state.acquireAccessTable();
        app = core.names().registerName("SALES");
        addUsers(users, levels);
    }
    ~TableSet() { std::filesystem::remove_all(directory); }

    void addUsers(int users, bool levels) {
        state.acquireOperatorTable();
        warden::tables::Table& operators = state.tables()[SecurityTable::Operators].table();
        warden::tables::Table& access = state.tables()[SecurityTable::Access].table();
        warden::security::inWriteTransaction(operators, [&] {
            for (int i = 0; i < users; ++i) {
                char surname[16];
                std::snprintf(surname, sizeof surname, "S%06d", i);
                const auto number = static_cast<std::int16_t>(i % 32767 + 1);
                warden::tables::Record& record = operators.record();
                record.setText("LOGIN", core.scrambleField("u" + std::to_string(i)).substr(0, 8));
                record.setText("FIRSTNAME", "Al");
                record.setText("SURNAME", surname);
                record.setText("PASSWORD", "");
                record.setInt16("NUMBER", number);
                operators.add();
                if (levels) {
                    access.record().setInt16("APPLICATION", static_cast<std::int16_t>(app));
                    access.record().setInt16("OPERATOR", number);
                    access.record().setInt16("HASHNUMBER", warden::store::kLevelSlot);
                    access.record().setInt32(
                        "ACCESS", i == 0 ? warden::store::kSupervisor : warden::store::kOperator);
                    access.add();
                }
            }
            return true;
        });
        state.release(SecurityTable::Operators);
    }

    std::string directory;
    std::string container;
    LibraryState state{plainText};
    SecurityCore core{state};
    std::int32_t app = 0;
};

std::map<std::pair<int, bool>, std::unique_ptr<TableSet>>& tableSets() {
    static std::map<std::pair<int, bool>, std::unique_ptr<TableSet>> sets;
    return sets;
}

TableSet& tableSet(int users, bool levels = false) {
    auto& set = tableSets()[{users, levels}];
    if (!set) {
        set = std::make_unique<TableSet>(users, levels);
        // Registered after the table driver's own process-wide state, so the table sets close
        // before it goes.
        static const int cleanUp = std::atexit([] { tableSets().clear(); });
        (void)cleanUp;
    }
    return *set;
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
          hooks(set.state.tables()[SecurityTable::Operators].table().record()),
          list(set.core, window, hooks, warden::dialogs::BrowseSetup{"?List", set.app},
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
    TableSet& set = tableSet(static_cast<int>(state.range(0)));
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
    TableSet& set = tableSet(static_cast<int>(state.range(0)));
    set.state.acquireOperatorTable();
    for (auto _ : state) {
        const warden::runtime::ScopedUiScript script("close\n");
        set.state.handover().request = WindowRequest::Select;
        warden::dialogs::runUserPicker(set.core, set.app);
    }
    set.state.release(SecurityTable::Operators);
}
BENCHMARK(PickerFirstDisplay)->Arg(100)->Arg(32767);

constexpr int kFormUsers = 10000;

// Leaves the second user in the operator record buffer, read last, as the user browse does
// before it runs the form to change him.
void holdSecondUser(TableSet& set) {
    warden::tables::Table& operators = set.state.tables()[SecurityTable::Operators].table();
    operators.getRecord(2);
}

void OpenUserForm(benchmark::State& state) {
    TableSet& set = tableSet(kFormUsers, true);
    const auto request = static_cast<WindowRequest>(state.range(0));
    set.state.acquireOperatorTable();
    holdSecondUser(set);
    for (auto _ : state) {
        const warden::runtime::ScopedUiScript script("close\n");
        set.state.handover().request = request;
        warden::dialogs::runUserForm(set.core, set.app);
    }
    set.state.release(SecurityTable::Operators);
}
BENCHMARK(OpenUserForm)
    ->Arg(static_cast<int>(WindowRequest::Change))
    ->Arg(static_cast<int>(WindowRequest::Insert))
    ->Unit(benchmark::kMillisecond);

// The reads the form's preparation stands on, raw: `scans` times the operator key from the
// start, and for each user his level record, in one read transaction.
void RawFormReads(benchmark::State& state) {
    TableSet& set = tableSet(kFormUsers, true);
    const int scans = static_cast<int>(state.range(0));
    RawConnection raw(set.container);
    sqlite3_stmt* begin = raw.prepare("BEGIN");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* users = raw.prepare(
        "SELECT \"_recno\",\"_revision\",\"LOGIN\",\"FIRSTNAME\",\"SURNAME\",\"PASSWORD\","
        "\"NUMBER\" FROM ope INDEXED BY \"ope.KEY\" ORDER BY \"SURNAME\",\"FIRSTNAME\",\"_recno\"");
    sqlite3_stmt* level = raw.prepare(
        "SELECT \"_recno\",\"_revision\",\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"ACCESS\" "
        "FROM access WHERE \"APPLICATION\"=?1 AND \"OPERATOR\"=?2 AND \"HASHNUMBER\"=?3 "
        "ORDER BY \"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1");
    for (auto _ : state) {
        RawConnection::run(begin);
        int supervisors = 0;
        for (int scan = 0; scan < scans; ++scan) {
            while (sqlite3_step(users) == SQLITE_ROW) {
                sqlite3_bind_int(level, 1, set.app);
                sqlite3_bind_int(level, 2, sqlite3_column_int(users, 6));
                sqlite3_bind_int(level, 3, warden::store::kLevelSlot);
                if (sqlite3_step(level) == SQLITE_ROW &&
                    sqlite3_column_int(level, 5) == warden::store::kSupervisor) {
                    ++supervisors;
                }
                sqlite3_reset(level);
            }
            sqlite3_reset(users);
        }
        benchmark::DoNotOptimize(supervisors);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawFormReads)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The form opened in insert mode over users without level records: the form's preparation
// creates them, one per user.
void CreateMissingLevelRecords(benchmark::State& state) {
    TableSet& set = tableSet(kFormUsers);
    RawConnection raw(set.container);
    sqlite3_stmt* forget = raw.prepare("DELETE FROM access WHERE \"HASHNUMBER\"=0");
    for (auto _ : state) {
        state.PauseTiming();
        RawConnection::run(forget);
        const warden::runtime::ScopedUiScript script("close\n");
        set.state.handover().request = WindowRequest::Insert;
        state.ResumeTiming();
        warden::dialogs::runUserForm(set.core, set.app);
    }
}
BENCHMARK(CreateMissingLevelRecords)->Unit(benchmark::kMillisecond);

// The same raw: the scan, for each user the level and default-access look-ups that find nothing
// and the insert of his level record, in one write transaction.
void RawCreateLevelRecords(benchmark::State& state) {
    TableSet& set = tableSet(kFormUsers);
    RawConnection raw(set.container);
    sqlite3_stmt* forget = raw.prepare("DELETE FROM access WHERE \"HASHNUMBER\"=0");
    sqlite3_stmt* begin = raw.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt* commit = raw.prepare("COMMIT");
    sqlite3_stmt* users = raw.prepare(
        "SELECT \"_recno\",\"_revision\",\"LOGIN\",\"FIRSTNAME\",\"SURNAME\",\"PASSWORD\","
        "\"NUMBER\" FROM ope INDEXED BY \"ope.KEY\" ORDER BY \"SURNAME\",\"FIRSTNAME\",\"_recno\"");
    sqlite3_stmt* lookUp = raw.prepare(
        "SELECT \"_recno\",\"_revision\",\"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"ACCESS\" "
        "FROM access WHERE \"APPLICATION\"=?1 AND \"OPERATOR\"=?2 AND \"HASHNUMBER\"=?3 "
        "ORDER BY \"APPLICATION\",\"OPERATOR\",\"HASHNUMBER\",\"_recno\" LIMIT 1");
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
            for (const int slot : {warden::store::kLevelSlot, warden::store::kDefaultAccessSlot}) {
                sqlite3_bind_int(lookUp, 1, set.app);
                sqlite3_bind_int(lookUp, 2, number);
                sqlite3_bind_int(lookUp, 3, slot);
                benchmark::DoNotOptimize(sqlite3_step(lookUp));
                sqlite3_reset(lookUp);
            }
            sqlite3_bind_int(insert, 1, set.app);
            sqlite3_bind_int(insert, 2, number);
            sqlite3_bind_int(insert, 3, warden::store::kLevelSlot);
            sqlite3_bind_int(insert, 4, 0);
            RawConnection::run(insert);
        }
        sqlite3_reset(users);
        RawConnection::run(commit);
    }
}
BENCHMARK(RawCreateLevelRecords)->Unit(benchmark::kMillisecond);

}  // namespace
