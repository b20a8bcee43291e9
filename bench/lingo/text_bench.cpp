// GETTEXT against the least work a look-up of its kind must do, side by side in one run:
// - INI form, unchanged files, entry found: against one stat() of the resource file, the least
//   a look-up that reads the file afresh at every call would do before it even parses; also
//   while another file of the same directory is written 100 times a second;
// - table form, entry found: against a raw prepared SQLite point lookup of the same record's two
//   text columns by the same key values (one statement, so its own read transaction);
// - both forms with no fall-back chain of languages set, found and missing: against the look-up
//   as it was before the chain (lookup_before_chain.h, its code kept for this), which is all a
//   look-up without a chain must do;
// - both forms, a chain of two languages that finds the text in the second: against the direct
//   find of the same text in the language in force (the table form's chain costs a second
//   record fetch beside the one that missed, both in the look-up's one read transaction).
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/lingo/lookup_before_chain.h"
#include "bench/support/figures.h"
#include "bench/support/raw_sqlite.h"
#include "bench/support/scratch_directory.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"

namespace {

using warden::bench::Figure;
namespace lingo = warden::lingo;
using warden::bench::RawConnection;
using warden::bench::ScratchDirectory;

// A system directory with WIN.INI, an INI-form and a table-form resource file of 1000 texts.
struct Files {
    Files() {
        setenv("WINDIR", directory.path().c_str(), 1);
        directory.write("WIN.INI", "[Intl]\nsLanguage=enu\niDate=1\n");
        std::string ini = "[Intl]\nsLanguage=enu\n[enuMessages]\n";
        for (int i = 0; i < 1000; ++i) {
            ini += "Key" + std::to_string(i) + "=The text number " + std::to_string(i) + "\n";
        }
        iniPath = directory.write("lang.ini", ini);
        // The same texts in French, with a chain to English that finds each of them there.
        std::string chained = "[Intl]\nsLanguage=fra\nsLanguageFallback=enu\n" +
                              ini.substr(ini.find("[enuMessages]"));
        chainedPath = directory.write("chained.ini", chained);
        chainedSystem.write("WIN.INI", "[Intl]\nsLanguage=fra\nsLanguageFallback=enu\n");
        tablePath = directory.file("Lang.irf");
        if (lingo::createResourceFile(tablePath) != 0) {
            throw std::runtime_error("cannot create the table-form file");
        }
        lingo::ResourceTable table;
        table.open(tablePath);
        std::vector<lingo::ResourceRecord> records;
        for (int i = 0; i < 1000; ++i) {
            records.push_back({{"enu", "Messages", 0, "Key" + std::to_string(i)},
                               "The text number " + std::to_string(i),
                               ""});
        }
        table.storeAll(records);
    }
    ~Files() { lingo::resourceTable().close(); }

    ScratchDirectory directory{"warden-text-bench"};
    // A second system directory, whose WIN.INI names French with a chain to English.
    ScratchDirectory chainedSystem{"warden-text-bench-chained"};
    std::string iniPath;
    std::string chainedPath;
    std::string tablePath;
};

Files& files() {
    static Files instance;
    return instance;
}

constexpr const char* kExpected = "The text number 500";

void lookUpIniText(benchmark::State& state, uint32_t options) {
    lingo::setProjectIni(files().iniPath);
    if (lingo::lookUpText("Key500", "dflt", "Messages", options) != kExpected) {
        state.SkipWithError("the INI-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Key500", "dflt", "Messages", options));
    }
}

void IniLookupFound(benchmark::State& state) {
    lookUpIniText(state, 0);
}
BENCHMARK(IniLookupFound);

void IniLookupFoundProjectLanguage(benchmark::State& state) {
    lookUpIniText(state, lingo::option::kProjectLanguage);
}
BENCHMARK(IniLookupFoundProjectLanguage);

// Another file beside the resource file, rewritten every 10 ms by another process for as long
// as the benchmark runs (each write raises change events in the directory the look-up watches).
// A process rather than a thread, so that the look-up's own process stays single-threaded like
// the other figures' (a second thread makes every system call on a descriptor take a reference).
void IniLookupFoundWhileTheDirectoryIsWritten(benchmark::State& state) {
    const std::string neighbour = files().directory.file("neighbour.dat");
    const pid_t writer = fork();
    if (writer == 0) {
        std::string contents;
        for (;;) {
            contents += 'x';
            const int file = ::open(neighbour.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (::write(file, contents.data(), contents.size()) < 0) {
                // A failed write is a change all the same: the file was truncated.
            }
            ::close(file);
            ::usleep(10000);
        }
    }
    lookUpIniText(state, 0);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
}
BENCHMARK(IniLookupFoundWhileTheDirectoryIsWritten);

// Anchor of the INI-form figures: one stat() of the resource file.
void StatOfResourceFile(benchmark::State& state) {
    const std::string path = files().iniPath;
    struct stat info {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(path.c_str(), &info));
    }
}
BENCHMARK(StatOfResourceFile);

void TableLookupFound(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    if (lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile) != kExpected) {
        state.SkipWithError("the table-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(TableLookupFound);

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// Anchor of the table form: the found record's two text columns by its four key values, in one
// prepared statement (its own read transaction), the short text copied out as the result. The
// file keeps the rollback journal, as the driver keeps it for a file of one table.
void RawSqlitePointLookup(benchmark::State& state) {
    RawConnection raw(files().tablePath, RawConnection::Journal::Rollback);
    sqlite3_stmt* statement = raw.prepare(
        "SELECT SHORTVARIABLE, LONGVARIABLE FROM records WHERE LANGUAGE=?1 AND "
        "FILESECTION=?2 AND USERCODE=?3 AND VARIABLE=?4");
    const std::string language = padded("enu", 3);
    const std::string section = padded("Messages", 40);
    const std::string key = padded("Key500", 40);
    sqlite3_bind_blob(statement, 1, language.data(), 3, SQLITE_STATIC);
    sqlite3_bind_blob(statement, 2, section.data(), 40, SQLITE_STATIC);
    sqlite3_bind_int(statement, 3, 0);
    sqlite3_bind_blob(statement, 4, key.data(), 40, SQLITE_STATIC);
    if (sqlite3_step(statement) != SQLITE_ROW) {
        state.SkipWithError("the raw lookup found nothing");
    }
    sqlite3_reset(statement);
    for (auto _ : state) {
        if (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(
                std::string(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, 0))));
        }
        sqlite3_reset(statement);
    }
}
BENCHMARK(RawSqlitePointLookup);

// --- without a chain, against the look-up before it had one ---------------------------------

void IniLookupFoundBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath);
    if (warden::bench::lookUpTextBeforeTheChain("Key500", "dflt", "Messages", 0) != kExpected) {
        state.SkipWithError("the INI-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::bench::lookUpTextBeforeTheChain("Key500", "dflt", "Messages", 0));
    }
}
BENCHMARK(IniLookupFoundBeforeTheChain);

void IniLookupMissing(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Absent", "dflt", "Messages", 0));
    }
}
BENCHMARK(IniLookupMissing);

void IniLookupMissingBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().iniPath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::bench::lookUpTextBeforeTheChain("Absent", "dflt", "Messages", 0));
    }
}
BENCHMARK(IniLookupMissingBeforeTheChain);

void TableLookupFoundBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    if (warden::bench::lookUpTextBeforeTheChain("Key500", "dflt", "Messages",
                                                lingo::option::kTableFile) != kExpected) {
        state.SkipWithError("the table-form text was not found");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::bench::lookUpTextBeforeTheChain(
            "Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(TableLookupFoundBeforeTheChain);

void TableLookupMissing(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Absent", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(TableLookupMissing);

void TableLookupMissingBeforeTheChain(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    for (auto _ : state) {
        benchmark::DoNotOptimize(warden::bench::lookUpTextBeforeTheChain(
            "Absent", "dflt", "Messages", lingo::option::kTableFile));
    }
}
BENCHMARK(TableLookupMissingBeforeTheChain);

// --- a chain of two that finds the text in the second language --------------------------------

void IniLookupThroughChainOfTwo(benchmark::State& state) {
    lingo::setProjectIni(files().chainedPath);
    const uint32_t options = lingo::option::kProjectLanguage;
    if (lingo::lookUpText("Key500", "dflt", "Messages", options) != kExpected) {
        state.SkipWithError("the chain did not find the text");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(lingo::lookUpText("Key500", "dflt", "Messages", options));
    }
}
BENCHMARK(IniLookupThroughChainOfTwo);

// The table form's chain of two, with its language and chain from WIN.INI: the record missing in
// French costs the table form's fall-backs and key check before English is fetched, in the same
// read transaction.
void TableLookupThroughChainOfTwo(benchmark::State& state) {
    lingo::setProjectIni(files().tablePath);
    setenv("WINDIR", files().chainedSystem.path().c_str(), 1);
    if (lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile) != kExpected) {
        state.SkipWithError("the chain did not find the text");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            lingo::lookUpText("Key500", "dflt", "Messages", lingo::option::kTableFile));
    }
    setenv("WINDIR", files().directory.path().c_str(), 1);
}
BENCHMARK(TableLookupThroughChainOfTwo);

WARDEN_FIGURE(Figure("GETTEXT, INI form, found", "IniLookupFound")
                  .against("StatOfResourceFile", "one stat() of the file")
                  .atMost(0.5));
WARDEN_FIGURE(Figure("GETTEXT, INI form, found, ProjectLanguage", "IniLookupFoundProjectLanguage")
                  .against("StatOfResourceFile", "one stat() of the file")
                  .atMost(0.5));
WARDEN_FIGURE(Figure("GETTEXT, INI form, while another file of its directory is written "
                     "100 times a second",
                     "IniLookupFoundWhileTheDirectoryIsWritten")
                  .against("StatOfResourceFile", "one stat() of the file")
                  .atMost(0.5));
WARDEN_FIGURE(Figure("GETTEXT, table form, found", "TableLookupFound")
                  .against("RawSqlitePointLookup",
                           "raw prepared point lookup in its own read transaction")
                  .atMost(1.2));

WARDEN_FIGURE(Figure("GETTEXT, INI form, found, no chain set", "IniLookupFound")
                  .against("IniLookupFoundBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, INI form, not found, no chain set", "IniLookupMissing")
                  .against("IniLookupMissingBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, table form, found, no chain set", "TableLookupFound")
                  .against("TableLookupFoundBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, table form, not found, no chain set", "TableLookupMissing")
                  .against("TableLookupMissingBeforeTheChain", "the look-up before the chain")
                  .atMost(1.05));
WARDEN_FIGURE(Figure("GETTEXT, INI form, chain of two, found in the second language",
                     "IniLookupThroughChainOfTwo")
                  .against("IniLookupFoundProjectLanguage",
                           "the direct find of the same text in the language in force")
                  .atMost(1.5));

WARDEN_FIGURE(Figure("GETTEXT, table form, chain of two, found in the second language",
                     "TableLookupThroughChainOfTwo")
                  .against("TableLookupFound",
                           "the direct find of the same text in the language in force")
                  .atMost(1.5));

}  // namespace
